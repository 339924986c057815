// Declared types and value conversions between QVariant and SQLite.

#include "db/deskdb.h"

#include "common/datas.h"
#include "common/money.h"
#include "common/vb.h"
#include "db/deskdb_interno.h"

#include <QRegularExpression>

#include <cmath>

namespace tarvo::deskdb {

// ---------------------------------------------------------------- types and values

QString tipoDeclarado(TipoCampo tipo, int tamanho, bool contador) {
    // A counter column always becomes SQLite's autoincrementing integer key, whatever tipo says.
    if (contador) return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    switch (tipo) {
        case TipoCampo::Boolean:
            return QStringLiteral("BIT");
        case TipoCampo::Byte:
            return QStringLiteral("BYTE");
        case TipoCampo::Integer:
            return QStringLiteral("SHORT");
        case TipoCampo::Long:
            return QStringLiteral("LONG");
        case TipoCampo::Currency:
            return QStringLiteral("CURRENCY");
        case TipoCampo::Single:
            return QStringLiteral("SINGLE");
        case TipoCampo::Double:
            return QStringLiteral("DOUBLE");
        case TipoCampo::Date:
            return QStringLiteral("DATETIME");
        case TipoCampo::Binary:
            return QStringLiteral("BINARY");
        case TipoCampo::Text:
            // A length of zero or less becomes 255; for example, 50 gives "TEXT(50) COLLATE
            // NOCASE". NOCASE makes SQLite compare the text without regard to case.
            return QStringLiteral("TEXT(%1) COLLATE NOCASE").arg(tamanho > 0 ? tamanho : 255);
        case TipoCampo::LongBinary:
            return QStringLiteral("LONGBINARY");
        case TipoCampo::Memo:
            return QStringLiteral("LONGTEXT COLLATE NOCASE");
        case TipoCampo::Guid:
            return QStringLiteral("GUID");
    }
    // Reached only for a TipoCampo value that the switch does not list.
    return QStringLiteral("LONGTEXT COLLATE NOCASE");
}

// Reverses tipoDeclarado. For example, "text(50) collate nocase" is uppercased, cut at COLLATE to
// "TEXT(50)", and yields n = 50 and the name "TEXT", so Text with length 50. For "DECIMAL(10,2)"
// only the first number, 10, is kept.
TipoCampo tipoDeDeclarado(const QString& declarado, int* tamanho) {
    QString d = declarado.toUpper().trimmed();
    const int col = d.indexOf(QLatin1String("COLLATE"));
    if (col >= 0) d = d.left(col).trimmed();
    int n = 0;
    const int par = d.indexOf('(');
    if (par >= 0) {
        n = d.mid(par + 1).section(QRegularExpression(QStringLiteral("[,)]")), 0, 0).trimmed().toInt();
        d = d.left(par).trimmed();
    }
    // Only the first word is looked up, so "INTEGER PRIMARY KEY AUTOINCREMENT" maps through
    // "INTEGER" to Long.
    d = d.section(' ', 0, 0);
    if (tamanho) *tamanho = n;
    static const QHash<QString, TipoCampo> mapa = {
        {"BIT", TipoCampo::Boolean},
        {"YESNO", TipoCampo::Boolean},
        {"BOOLEAN", TipoCampo::Boolean},
        {"LOGICAL", TipoCampo::Boolean},
        {"LOGICAL1", TipoCampo::Boolean},
        {"BYTE", TipoCampo::Byte},
        {"TINYINT", TipoCampo::Byte},
        {"INTEGER1", TipoCampo::Byte},
        {"SHORT", TipoCampo::Integer},
        {"SMALLINT", TipoCampo::Integer},
        {"INTEGER2", TipoCampo::Integer},
        {"LONG", TipoCampo::Long},
        {"INT", TipoCampo::Long},
        {"INTEGER", TipoCampo::Long},
        {"INTEGER4", TipoCampo::Long},
        {"BIGINT", TipoCampo::Long},
        {"COUNTER", TipoCampo::Long},
        {"AUTOINCREMENT", TipoCampo::Long},
        {"CURRENCY", TipoCampo::Currency},
        {"MONEY", TipoCampo::Currency},
        {"SINGLE", TipoCampo::Single},
        {"REAL", TipoCampo::Single},
        {"FLOAT4", TipoCampo::Single},
        {"DOUBLE", TipoCampo::Double},
        {"FLOAT", TipoCampo::Double},
        {"FLOAT8", TipoCampo::Double},
        {"NUMBER", TipoCampo::Double},
        {"NUMERIC", TipoCampo::Double},
        {"DECIMAL", TipoCampo::Double},
        {"DATETIME", TipoCampo::Date},
        {"DATE", TipoCampo::Date},
        {"TIME", TipoCampo::Date},
        {"TIMESTAMP", TipoCampo::Date},
        {"TEXT", TipoCampo::Text},
        {"VARCHAR", TipoCampo::Text},
        {"CHAR", TipoCampo::Text},
        {"CHARACTER", TipoCampo::Text},
        {"STRING", TipoCampo::Text},
        {"NVARCHAR", TipoCampo::Text},
        {"NCHAR", TipoCampo::Text},
        {"ALPHANUMERIC", TipoCampo::Text},
        {"LONGTEXT", TipoCampo::Memo},
        {"MEMO", TipoCampo::Memo},
        {"NOTE", TipoCampo::Memo},
        {"LONGCHAR", TipoCampo::Memo},
        {"CLOB", TipoCampo::Memo},
        {"LONGBINARY", TipoCampo::LongBinary},
        {"BLOB", TipoCampo::LongBinary},
        {"OLEOBJECT", TipoCampo::LongBinary},
        {"IMAGE", TipoCampo::LongBinary},
        {"GENERAL", TipoCampo::LongBinary},
        {"BINARY", TipoCampo::Binary},
        {"VARBINARY", TipoCampo::Binary},
        {"GUID", TipoCampo::Guid},
        {"UNIQUEIDENTIFIER", TipoCampo::Guid},
    };
    // Unknown or empty names fall back to Text. A Text column with no length gets 255, matching
    // the default in tipoDeclarado; other types report whatever number was in the parentheses, or
    // 0.
    const TipoCampo t = mapa.value(d, TipoCampo::Text);
    if (tamanho && t == TipoCampo::Text && n == 0) *tamanho = 255;
    return t;
}

namespace {

// The number written into a numeric column: text is parsed (blank text is Null, anything else
// that is not a number is a type mismatch), other values convert directly.
std::optional<double> numeroParaColuna(const QVariant& v, bool texto) {
    if (!texto) return v.toDouble();
    // Text that numeroDeTexto accepts is used as the number.
    if (const auto n = numeroDeTexto(v.toString())) return n;
    if (v.toString().trimmed().isEmpty()) return std::nullopt;
    lancar(erro::TipoIncompativel);
}

bool ehInteiro(TipoCampo t) {
    return t == TipoCampo::Byte || t == TipoCampo::Integer || t == TipoCampo::Long;
}

}  // namespace

QVariant converterParaTipo(const QVariant& v, TipoCampo tipo) {
    if (!v.isValid() || v.isNull()) return {};
    const int id = v.typeId();
    // Money is turned into a double and, for integer columns, rounded with nearbyint under the
    // current rounding mode; with the default mode, 2.5 becomes 2.
    if (id == QMetaType::fromType<Money>().id()) {
        const double d = v.value<Money>().paraDouble();
        return ehInteiro(tipo) ? QVariant(static_cast<qlonglong>(std::nearbyint(d))) : QVariant(d);
    }
    // Dates and date-times become serial values whatever the target column type is.
    if (id == QMetaType::QDate) return serialDeData(v.toDate());
    if (id == QMetaType::QDateTime) return serialDeDataHora(v.toDateTime());
    if (id == QMetaType::Bool) {
        if (tipo == TipoCampo::Text || tipo == TipoCampo::Memo)
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        // True is stored as -1 and false as 0 in every non-text column, while text and memo
        // columns get the words "True" and "False".
        return qlonglong(v.toBool() ? -1 : 0);
    }
    const bool texto = id == QMetaType::QString || id == QMetaType::QByteArray;
    switch (tipo) {
        // Non-text values pass through as numbers. Blank text becomes Null, and text that CVDate
        // cannot read raises a type mismatch.
        case TipoCampo::Date: {
            if (!texto) return v.toDouble();
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return {};
            const auto d = CVDate(s);
            if (!d) lancar(erro::TipoIncompativel);
            return *d;
        }
        case TipoCampo::Boolean: {
            // Any non-zero number counts as true (-1).
            if (!texto) return qlonglong(v.toDouble() != 0 ? -1 : 0);
            const QString s = v.toString().trimmed();
            // The English and Portuguese words are matched ignoring case and surrounding blanks;
            // otherwise numeric text decides, so "2" gives -1 and "abc" throws.
            if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
                s.compare(QLatin1String("Verdadeiro"), Qt::CaseInsensitive) == 0)
                return qlonglong(-1);
            if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 ||
                s.compare(QLatin1String("Falso"), Qt::CaseInsensitive) == 0)
                return qlonglong(0);
            const auto d = numeroDeTexto(s);
            if (!d) lancar(erro::TipoIncompativel);
            return qlonglong(*d != 0 ? -1 : 0);
        }
        case TipoCampo::Byte:
        case TipoCampo::Integer:
        case TipoCampo::Long: {
            const auto d = numeroParaColuna(v, texto);
            if (!d) return {};
            // Rounded with nearbyint, so with the default rounding mode "2.5" stores 2.
            return static_cast<qlonglong>(std::nearbyint(*d));
        }
        case TipoCampo::Currency:
        case TipoCampo::Single:
        case TipoCampo::Double: {
            const auto n = numeroParaColuna(v, texto);
            if (!n) return {};
            // Currency values take a round trip through Money, so the stored double carries
            // Money's precision.
            const double d = tipo == TipoCampo::Currency ? Money::deDouble(*n).paraDouble() : *n;
            return d;
        }
        case TipoCampo::Text:
        case TipoCampo::Memo:
        case TipoCampo::Guid:
            // Floating values are written with 15 significant digits, so 0.1 is stored as "0.1".
            if (id == QMetaType::Double || id == QMetaType::Float)
                return QString::number(v.toDouble(), 'g', 15);
            return v.toString();
        case TipoCampo::Binary:
        case TipoCampo::LongBinary:
            return v.toByteArray();
    }
    // Reached only for a TipoCampo value that the switch does not list.
    return v;
}

// With a known column type, the full conversion applies. Otherwise only booleans, dates,
// date-times and Money are normalised, as Boolean, Date and Currency respectively. The result is
// then sorted by its QVariant type into one of SQLite's four storage classes, with text encoded as
// UTF-8.
Ligavel paraLigar(const QVariant& bruto, TipoCampo tipo, bool conhecido) {
    QVariant v = bruto;
    if (conhecido) {
        v = converterParaTipo(bruto, tipo);
    } else if (v.isValid() && !v.isNull()) {
        const int id = v.typeId();
        if (id == QMetaType::Bool || id == QMetaType::QDate || id == QMetaType::QDateTime ||
            id == QMetaType::fromType<Money>().id())
            v = converterParaTipo(v, id == QMetaType::Bool                     ? TipoCampo::Boolean
                                     : id == QMetaType::fromType<Money>().id() ? TipoCampo::Currency
                                                                               : TipoCampo::Date);
    }
    Ligavel r;
    // Null or invalid input returns an empty Ligavel, which ligar binds as NULL through its
    // default branch.
    if (!v.isValid() || v.isNull()) return r;
    const int id = v.typeId();
    if (id == QMetaType::Double || id == QMetaType::Float) {
        r.classe = SQLITE_FLOAT;
        r.real = v.toDouble();
    } else if (ehTipoNumerico(id)) {
        r.classe = SQLITE_INTEGER;
        r.inteiro = v.toLongLong();
    } else if (id == QMetaType::QByteArray) {
        r.classe = SQLITE_BLOB;
        r.bytes = v.toByteArray();
    } else {
        r.classe = SQLITE_TEXT;
        r.bytes = v.toString().toUtf8();
    }
    return r;
}

void ligar(sqlite3_stmt* st, int i, const Ligavel& v, bool copiar) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. SQLITE_STATIC instead requires the
    // Ligavel's bytes to stay alive until the statement no longer uses them; vincular passes true
    // because its Ligavel is a temporary.
    const auto destino = copiar ? SQLITE_TRANSIENT : SQLITE_STATIC;
    switch (v.classe) {
        case SQLITE_FLOAT:
            sqlite3_bind_double(st, i, v.real);
            break;
        case SQLITE_INTEGER:
            sqlite3_bind_int64(st, i, v.inteiro);
            break;
        case SQLITE_BLOB:
            sqlite3_bind_blob(st, i, v.bytes.constData(), static_cast<int>(v.bytes.size()), destino);
            break;
        case SQLITE_TEXT:
            sqlite3_bind_text(st, i, v.bytes.constData(), static_cast<int>(v.bytes.size()), destino);
            break;
        default:
            sqlite3_bind_null(st, i);
    }
}

void vincular(sqlite3_stmt* st, int i, const QVariant& bruto, TipoCampo tipo, bool conhecido) {
    ligar(st, i, paraLigar(bruto, tipo, conhecido), true);
}

// For a column of unknown type, the value is read by its storage class alone; otherwise the
// declared type decides how stored values are read back.
QVariant lerColuna(sqlite3_stmt* st, int i, TipoCampo tipo, bool conhecido) {
    const int t = sqlite3_column_type(st, i);
    if (t == SQLITE_NULL) return {};
    auto texto = [&] {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                 sqlite3_column_bytes(st, i));
    };
    if (!conhecido) {
        switch (t) {
            case SQLITE_INTEGER:
                return static_cast<qlonglong>(sqlite3_column_int64(st, i));
            case SQLITE_FLOAT:
                return sqlite3_column_double(st, i);
            case SQLITE_BLOB:
                return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)),
                                  sqlite3_column_bytes(st, i));
            default:
                return texto();
        }
    }
    switch (tipo) {
        case TipoCampo::Boolean:
            if (t == SQLITE_TEXT) {
                const QString s = texto();
                // Text counts as true only if it is "True" in any case or parses as a non-zero
                // number; any other text, including unparsable text, is false.
                return s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
                       (numeroDeTexto(s).value_or(0) != 0);
            }
            // Integer, float and blob values are all read as a double and compared with zero, so
            // the -1 written for true reads back as true.
            return sqlite3_column_double(st, i) != 0;
        case TipoCampo::Byte:
        case TipoCampo::Integer:
        case TipoCampo::Long:
            // Text in an integer column comes back unparsed, as a string.
            if (t == SQLITE_TEXT) return texto();
            // llround rounds halves away from zero, so a stored 2.5 reads as 3.
            return static_cast<qlonglong>(std::llround(sqlite3_column_double(st, i)));
        case TipoCampo::Currency:
        case TipoCampo::Single:
        case TipoCampo::Double:
            // Text in a numeric column comes back unparsed, as a string.
            if (t == SQLITE_TEXT) return texto();
            return sqlite3_column_double(st, i);
        case TipoCampo::Date:
            if (t == SQLITE_TEXT) {
                const auto d = CVDate(texto());
                // Text that CVDate cannot read is returned as the original string.
                return d ? QVariant(*d) : QVariant(texto());
            }
            return sqlite3_column_double(st, i);
        case TipoCampo::Binary:
        case TipoCampo::LongBinary:
            // Text stored in a binary column is also returned as its raw bytes.
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)),
                              sqlite3_column_bytes(st, i));
        default:
            // Text, Memo and Guid columns, and any other type, are read as UTF-8 text.
            return texto();
    }
}

}  // namespace tarvo::deskdb
