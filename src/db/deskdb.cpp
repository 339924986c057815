/*
 * Desktop-database engine on SQLite. Errors are mapped to the desktop engine's numbers, field
 * types are translated between desktop declarations and SQLite column declarations, and values are
 * converted on binding and reading. Passwords are kept as salted hashes in MSysDbProps. Each
 * canonical file path has one shared Conexao, found through a weak registry, so every Database on
 * that file shares one sqlite3 handle, its statement cache and its attached files. A single
 * Workspace holds the transaction level for all connections; each connection catches up with BEGIN
 * or SAVEPOINT just before it writes, and CommitTrans and Rollback walk every open connection.
 * Index, link, query and property records the desktop engine keeps live in the MSys tables, which
 * ordinary statements may not write.
 */
#include "db/deskdb.h"

#include "common/arquivos.h"
#include "common/datas.h"
#include "common/money.h"
#include "common/pastas.h"
#include "common/vb.h"
#include "db/deskdb_interno.h"
#include "db/reescritor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sodium.h>

#include <cmath>

namespace tarvo::deskdb {

// ---------------------------------------------------------------- errors

void lancar(int numero, const QString& argumento) {
    // Always throws. A description with %1 gets the argument in its place, and an unknown number
    // gets the argument as its whole text. For example, lancar(3010, "CLIENTES") throws "A tabela
    // 'CLIENTES' já existe.".
    QString d = descricaoErro(numero);
    if (d.contains(QLatin1String("%1")))
        d = d.arg(argumento);
    else if (d.isEmpty())
        d = argumento;
    throw DbError(numero, d);
}

namespace {

// Picks the syntax error number from the statement's first word, read after trimming and
// uppercasing. For example, "  update T set A=1" gives 3144, while SELECT or any other word gives
// the expression error 3075.
int numeroSintaxe(const QString& sql) {
    const QString p = sql.trimmed().section(' ', 0, 0).toUpper();
    if (p == "INSERT") return 3134;
    if (p == "UPDATE") return 3144;
    if (p == "DELETE") return 3128;
    if (p == "CREATE") return 3290;
    if (p == "ALTER") return 3293;
    return 3075;
}

// Returns the trimmed text after the first occurrence of marca, or an empty string when marca is
// absent. For example, ("NOT NULL constraint failed: T.NOME", "failed:") gives "T.NOME".
QString depoisDe(const QString& msg, const QString& marca) {
    const int i = msg.indexOf(marca);
    return i < 0 ? QString() : msg.mid(i + marca.size()).trimmed();
}

}  // namespace

// Checks run in a fixed order: messages already carrying an engine number, then SQLite's extended
// code for constraint kinds, then the primary result code, then the message text, and finally a
// fallback. Without a handle, the message comes from sqlite3_errstr(rc) and the extended code is
// rc itself.
DbError erroSqlite(sqlite3* db, int rc, const QString& sql) {
    const QString msg = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    // A message of the form "deskdb:N text" keeps its own number. For example, "deskdb:3022
    // duplicado" becomes DbError(3022, "duplicado").
    static const QRegularExpression proprio(QStringLiteral("^deskdb:(\\d+) ?(.*)$"));
    const auto m = proprio.match(msg);
    if (m.hasMatch()) return DbError(m.captured(1).toInt(), m.captured(2));
    // Fills %1 only when the template has one, so an argument given for a description without a
    // placeholder is dropped.
    auto com = [](int n, const QString& arg) {
        QString d = descricaoErro(n);
        return DbError(n, d.contains(QLatin1String("%1")) ? d.arg(arg) : d);
    };
    // The extended code tells unique and primary-key clashes, both 3022, apart from NOT NULL
    // failures. For a NOT NULL failure, SQLite's message names "table.column" after "failed:", and
    // that becomes the %1 of 3314.
    switch (ext) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            return com(erro::ChaveDuplicada, {});
        case SQLITE_CONSTRAINT_NOTNULL:
            return com(3314, depoisDe(msg, QStringLiteral("failed:")));
        default:
            break;
    }
    // rc & 0xff strips the extended part, so a code such as SQLITE_BUSY_SNAPSHOT counts as
    // SQLITE_BUSY and gives 3218. A generic constraint code that was not caught above, such as a
    // CHECK failure, is also reported as 3022.
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return com(erro::RegistroBloqueado, {});
        case SQLITE_CORRUPT:
            return com(erro::ArquivoDanificado, sql);
        case SQLITE_NOTADB:
            return com(erro::FormatoNaoReconhecido, sql);
        case SQLITE_IOERR:
        case SQLITE_FULL:
            return com(erro::ErroDisco, {});
        case SQLITE_CANTOPEN:
            return com(erro::ArquivoNaoEncontrado, sql);
        case SQLITE_READONLY:
            return com(3027, {});
        case SQLITE_AUTH:
            // An authorizer refusal (SQLITE_AUTH) names at most the first 60 characters of the
            // statement as the object in 3033.
            return com(3033, sql.left(60));
        case SQLITE_CONSTRAINT:
            return com(erro::ChaveDuplicada, {});
        case SQLITE_MISMATCH:
            return com(3464, {});
        default:
            break;
    }
    // The table name after the colon keeps only the part after its last dot. For example, "no such
    // table: deskdb_x1.CLIENTES" gives 3078 with "CLIENTES".
    if (msg.startsWith(QLatin1String("no such table:")))
        return com(3078, depoisDe(msg, QStringLiteral(":")).section('.', -1));
    if (msg.contains(QLatin1String("already exists"))) {
        // A table clash gives 3010. An index clash gives 3375 with the part after the last '$',
        // because CreateIndex names SQLite indexes "table$index": "CLIENTES$NOME" becomes "NOME".
        static const QRegularExpression t(QStringLiteral("^(table|index) \"?([^\" ]+)\"? already exists"));
        const auto mt = t.match(msg);
        if (mt.hasMatch())
            return mt.captured(1) == "table" ? com(3010, mt.captured(2))
                                             : com(3375, mt.captured(2).section('$', -1));
    }
    // The statement text is passed through fOcultarSenhas before it appears in the message.
    if (msg.startsWith(QLatin1String("not authorized"))) return com(3033, fOcultarSenhas(sql.left(60)));
    // An unknown column is reported as a missing parameter, 3061, the number the desktop engine
    // gives when it meets a name it cannot resolve.
    if (msg.startsWith(QLatin1String("no such column:"))) return com(erro::PoucosParametros, {});
    if (msg.startsWith(QLatin1String("no such function:")))
        return com(3085, depoisDe(msg, QStringLiteral(":")));
    if (msg.startsWith(QLatin1String("duplicate column name:")))
        return com(3380, depoisDe(msg, QStringLiteral(":")));
    if (msg.startsWith(QLatin1String("no such index:"))) return com(erro::ObjetoNaoEncontrado, {});
    // SQLite refuses ATTACH inside an open transaction; this is reported as 3211 with a text of
    // its own.
    if (msg.contains(QLatin1String("cannot ATTACH database within transaction")))
        return DbError(erro::TabelaEmUso,
                       QStringLiteral("Não é possível abrir outro arquivo de banco de dados dentro de "
                                      "uma transação já iniciada."));
    // The number follows the statement's first word, and up to 200 characters of the statement,
    // passed through fOcultarSenhas, fill %1.
    if (msg.contains(QLatin1String("syntax error")) || msg.contains(QLatin1String("incomplete input")) ||
        msg.contains(QLatin1String("unrecognized token")))
        return com(numeroSintaxe(sql), fOcultarSenhas(sql.left(200)));
    // For anything not recognised, SQLite's own message is used under the syntax number of the
    // statement.
    return DbError(numeroSintaxe(sql), msg);
}

// ---------------------------------------------------------------- types and values

QString tipoDeclarado(TipoCampo tipo, int tamanho, bool contador) {
    // A counter gets exactly this declaration whatever its type; TableDefs looks for INTEGER plus
    // AUTOINCREMENT to set AutoIncrement again. Text with size 0 or less becomes 255: (Text, 50)
    // gives "TEXT(50) COLLATE NOCASE", (Text, 0) gives "TEXT(255) COLLATE NOCASE". Text and memo
    // columns compare case-insensitively. The other names are kept so tipoDeDeclarado reads them
    // back as the same type.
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
            return QStringLiteral("TEXT(%1) COLLATE NOCASE").arg(tamanho > 0 ? tamanho : 255);
        case TipoCampo::LongBinary:
            return QStringLiteral("LONGBINARY");
        case TipoCampo::Memo:
            return QStringLiteral("LONGTEXT COLLATE NOCASE");
        case TipoCampo::Guid:
            return QStringLiteral("GUID");
    }
    // Reached only for an enum value not listed in the switch.
    return QStringLiteral("LONGTEXT COLLATE NOCASE");
}

TipoCampo tipoDeDeclarado(const QString& declarado, int* tamanho) {
    // Reads a declaration back: the COLLATE clause is dropped, the size is the first number inside
    // the parentheses, and the first word picks the type. For example, "TEXT(50) COLLATE NOCASE"
    // gives Text with size 50, "NUMERIC(10,2)" gives Double with size 10, and "INTEGER PRIMARY KEY
    // AUTOINCREMENT" gives Long.
    QString d = declarado.toUpper().trimmed();
    const int col = d.indexOf(QLatin1String("COLLATE"));
    if (col >= 0) d = d.left(col).trimmed();
    int n = 0;
    const int par = d.indexOf('(');
    if (par >= 0) {
        n = d.mid(par + 1).section(QRegularExpression(QStringLiteral("[,)]")), 0, 0).trimmed().toInt();
        d = d.left(par).trimmed();
    }
    // Only the first word counts, so "DOUBLE PRECISION" reads as DOUBLE and "INTEGER PRIMARY KEY"
    // as INTEGER.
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
    // Unknown words, and the empty declaration of an expression column, read as Text.
    const TipoCampo t = mapa.value(d, TipoCampo::Text);
    // Text with no size given reports 255, the same default tipoDeclarado writes; "VARCHAR" gives
    // Text, 255. The size is set only when the caller asked for it.
    if (tamanho && t == TipoCampo::Text && n == 0) *tamanho = 255;
    return t;
}

namespace {

// The number written into a numeric column: text is parsed (blank text is Null, anything else
// that is not a number is a type mismatch), other values convert directly.
std::optional<double> numeroParaColuna(const QVariant& v, bool texto) {
    if (!texto) return v.toDouble();
    if (const auto n = numeroDeTexto(v.toString())) return n;
    if (v.toString().trimmed().isEmpty()) return std::nullopt;
    // lancar always throws, so control never reaches the end of the function.
    lancar(erro::TipoIncompativel);
}

// The three kinds whose values are rounded to whole numbers on writing.
bool ehInteiro(TipoCampo t) {
    return t == TipoCampo::Byte || t == TipoCampo::Integer || t == TipoCampo::Long;
}

}  // namespace

// Null or invalid input becomes Null for every type. Money, dates and booleans are handled before
// the target type is looked at. Money is rounded with std::nearbyint for integer columns, so under
// the default rounding mode 2.5 gives 2 and 3.5 gives 4. Booleans are stored as -1 and 0, or as
// "True" and "False" in text and memo columns.
QVariant converterParaTipo(const QVariant& v, TipoCampo tipo) {
    if (!v.isValid() || v.isNull()) return {};
    const int id = v.typeId();
    if (id == QMetaType::fromType<Money>().id()) {
        const double d = v.value<Money>().paraDouble();
        return ehInteiro(tipo) ? QVariant(static_cast<qlonglong>(std::nearbyint(d))) : QVariant(d);
    }
    // Because these checks come first, a date becomes its serial number even when the target
    // column is Text.
    if (id == QMetaType::QDate) return serialDeData(v.toDate());
    if (id == QMetaType::QDateTime) return serialDeDataHora(v.toDateTime());
    if (id == QMetaType::Bool) {
        if (tipo == TipoCampo::Text || tipo == TipoCampo::Memo)
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        return qlonglong(v.toBool() ? -1 : 0);
    }
    // Only QString and QByteArray values count as text and are parsed; every other value converts
    // directly.
    const bool texto = id == QMetaType::QString || id == QMetaType::QByteArray;
    switch (tipo) {
        case TipoCampo::Date: {
            // A number is taken as a date serial as it stands. Blank text is Null, and text that
            // CVDate cannot read raises 13.
            if (!texto) return v.toDouble();
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return {};
            const auto d = CVDate(s);
            if (!d) lancar(erro::TipoIncompativel);
            return *d;
        }
        case TipoCampo::Boolean: {
            // Any non-zero number is -1. Text accepts True/Verdadeiro and False/Falso in any case,
            // otherwise a number: "2" gives -1, and text that is neither raises 13.
            if (!texto) return qlonglong(v.toDouble() != 0 ? -1 : 0);
            const QString s = v.toString().trimmed();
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
            // Blank text gives Null. A value such as 3.5 is stored as 4 through std::nearbyint.
            const auto d = numeroParaColuna(v, texto);
            if (!d) return {};
            return static_cast<qlonglong>(std::nearbyint(*d));
        }
        case TipoCampo::Currency:
        case TipoCampo::Single:
        case TipoCampo::Double: {
            const auto n = numeroParaColuna(v, texto);
            if (!n) return {};
            // Currency goes through Money and back, so the stored double is the value Money keeps
            // of it.
            const double d = tipo == TipoCampo::Currency ? Money::deDouble(*n).paraDouble() : *n;
            return d;
        }
        case TipoCampo::Text:
        case TipoCampo::Memo:
        case TipoCampo::Guid:
            // Doubles keep 15 significant digits in text, so 0.1+0.2 is written as "0.3".
            if (id == QMetaType::Double || id == QMetaType::Float)
                return QString::number(v.toDouble(), 'g', 15);
            return v.toString();
        case TipoCampo::Binary:
        case TipoCampo::LongBinary:
            return v.toByteArray();
    }
    // Reached only for an enum value not listed in the switch; the value is returned unchanged.
    return v;
}

// With conhecido, the value is fully converted to the column type first. Otherwise only booleans,
// dates and Money are converted (to -1/0, a serial, a currency double), and every other value is
// bound as it is. Integer kinds bind as int64, float kinds as double, QByteArray as a blob, and
// anything else as UTF-8 text through toString.
void vincular(sqlite3_stmt* st, int i, const QVariant& bruto, TipoCampo tipo, bool conhecido) {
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
    // The conversion can also produce Null, for example blank text for a numeric column, so this
    // check follows it.
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, i);
        return;
    }
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Char:
        case QMetaType::UChar:
            sqlite3_bind_int64(st, i, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(st, i, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once; b is a local that goes away at
            // the end of the case.
            sqlite3_bind_blob(st, i, b.constData(), b.size(), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray b = v.toString().toUtf8();
            sqlite3_bind_text(st, i, b.constData(), b.size(), SQLITE_TRANSIENT);
        }
    }
}

// SQL NULL reads as an invalid QVariant. Without a known type, SQLite's storage class decides the
// Qt type. With one, a value SQLite kept as text in a numeric or date column is returned as that
// text when it cannot be read as the column's kind.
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
            // Text is true for "True" in any case or for text numeroDeTexto reads as non-zero;
            // stored numbers are true when non-zero.
            if (t == SQLITE_TEXT) {
                const QString s = texto();
                return s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
                       (numeroDeTexto(s).value_or(0) != 0);
            }
            return sqlite3_column_double(st, i) != 0;
        case TipoCampo::Byte:
        case TipoCampo::Integer:
        case TipoCampo::Long:
            if (t == SQLITE_TEXT) return texto();
            // Reading rounds halves away from zero (std::llround: 2.5 gives 3), while writing uses
            // std::nearbyint.
            return static_cast<qlonglong>(std::llround(sqlite3_column_double(st, i)));
        case TipoCampo::Currency:
        case TipoCampo::Single:
        case TipoCampo::Double:
            if (t == SQLITE_TEXT) return texto();
            return sqlite3_column_double(st, i);
        case TipoCampo::Date:
            if (t == SQLITE_TEXT) {
                // Date text that CVDate reads becomes its serial number; other text is returned
                // unchanged.
                const auto d = CVDate(texto());
                return d ? QVariant(*d) : QVariant(texto());
            }
            return sqlite3_column_double(st, i);
        case TipoCampo::Binary:
        case TipoCampo::LongBinary:
            // A text value in a binary column comes back as its UTF-8 bytes.
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)),
                              sqlite3_column_bytes(st, i));
        default:
            return texto();
    }
}

// ---------------------------------------------------------------- passwords

QString hashSenha(const QString& senha, const QByteArray& salDado) {
    // An empty salt is replaced by 16 random bytes. The hash is libsodium's 32-byte generic hash
    // of the UTF-8 password, keyed with the salt. The result is "hex salt$hex hash": 32 + 1 + 64 =
    // 97 characters for a 16-byte salt.
    QByteArray sal = salDado;
    if (sal.isEmpty()) {
        sal.resize(16);
        randombytes_buf(sal.data(), sal.size());
    }
    const QByteArray s = senha.toUtf8();
    unsigned char h[32];
    crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(s.constData()), s.size(),
                       reinterpret_cast<const unsigned char*>(sal.constData()), sal.size());
    return QString::fromLatin1(sal.toHex()) + "$" +
           QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(h), sizeof h).toHex());
}

bool conferirSenha(const QString& senha, const QString& guardado) {
    // The salt is the hex text before '$'. A stored value whose salt is shorter than 16 bytes,
    // including one with no '$' or with bad hex, never matches.
    const QByteArray sal = QByteArray::fromHex(guardado.section('$', 0, 0).toLatin1());
    if (sal.size() < 16) return false;
    const QByteArray a = hashSenha(senha, sal).toLatin1();
    const QByteArray b = guardado.toLatin1();
    // The whole recomputed "salt$hash" text is compared with sodium_memcmp, which takes the same
    // time wherever the bytes differ; a size difference fails first.
    return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), a.size()) == 0;
}

QString senhaDoConnect(const QString& connect) {
    // Items are split on ';' and the key is trimmed and compared case-insensitively; the first pwd
    // item wins and its value is returned untrimmed. For example, "x;PWD=abc" gives "abc", "pwd =
    // y" gives " y", and a string without pwd gives "".
    for (const QString& item : connect.split(';')) {
        const int eq = item.indexOf('=');
        if (eq > 0 && item.left(eq).trimmed().compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0)
            return item.mid(eq + 1);
    }
    return {};
}

// ---------------------------------------------------------------- allowed folders

namespace {

QStringList& pastasExtras() {
    // Process-wide list of folders allowed at run time, each canonical and ending in '/'.
    static QStringList p;
    return p;
}

QString canonico(const QString& caminho) {
    // Backslashes become '/'. Existing files resolve to their canonical path, with symbolic links
    // followed; paths that do not exist yet fall back to the cleaned absolute path. This gives one
    // key per file for the registry, the attachment map and the folder checks.
    QFileInfo fi(QString(caminho).replace('\\', '/'));
    const QString c = fi.canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : c;
}

QString pastaCanonica(const QString& pasta) {
    QString p = QString(pasta).replace('\\', '/');
    const QString c = QFileInfo(p).canonicalFilePath();
    p = c.isEmpty() ? QDir::cleanPath(QFileInfo(p).absoluteFilePath()) : c;
    // The trailing '/' keeps a prefix test on "/dados/" from accepting "/dados2/x.mdb".
    return p.endsWith('/') ? p : p + "/";
}

}  // namespace

void registrarPastaPermitida(const QString& pasta) {
    // Blank folders and folders already listed are ignored.
    if (pasta.trimmed().isEmpty()) return;
    const QString p = pastaCanonica(pasta);
    if (!pastasExtras().contains(p)) pastasExtras() << p;
}

bool caminhoPermitido(const QString& caminho) {
    // A file is allowed when its canonical path begins with one of the extra folders or with the
    // system, sent or received folder of pastas(). The prefix test is case-sensitive.
    const QString c = canonico(caminho);
    QStringList pastas = pastasExtras();
    const Pastas& w = tarvo::pastas();
    for (const QString& p : {w.vPastaSistema, w.vPastaEnviados, w.vPastaRecebidos})
        if (!p.isEmpty()) pastas << pastaCanonica(p);
    for (const QString& p : pastas)
        if (c.startsWith(p)) return true;
    return false;
}

// ---------------------------------------------------------------- connection

namespace {

QHash<QString, std::weak_ptr<Conexao>>& registro() {
    // Maps each canonical path to its connection by weak pointer, so a connection lives only while
    // some shared_ptr to it exists. conexoesAbertas removes entries that have expired.
    static QHash<QString, std::weak_ptr<Conexao>> r;
    return r;
}

int autorizador(void* p, int acao, const char* a1, const char* a2, const char*, const char*) {
    const auto* c = static_cast<const Conexao*>(p);
    if (c->interno) return SQLITE_OK;
    auto sistema = [](const char* t) { return t && qstrnicmp(t, "MSys", 4) == 0; };
    switch (acao) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
        case SQLITE_PRAGMA:
            return SQLITE_DENY;
        case SQLITE_FUNCTION:
            return a2 && qstricmp(a2, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
        case SQLITE_DROP_TABLE:
        case SQLITE_ALTER_TABLE:
            // For ALTER TABLE, SQLite passes the database name first and the table name second;
            // for the other actions here, the table name comes first.
            return sistema(acao == SQLITE_ALTER_TABLE ? a2 : a1) ? SQLITE_DENY : SQLITE_OK;
        default:
            return SQLITE_OK;
    }
}

// The four MSys tables, created when missing. Their Name columns compare NOCASE, so lookups by
// name ignore case.
const char* criarMetadados =
    "CREATE TABLE IF NOT EXISTS MSysDbProps (Name TEXT PRIMARY KEY COLLATE NOCASE, Value);"
    "CREATE TABLE IF NOT EXISTS MSysIndexes (TableName TEXT COLLATE NOCASE, IndexName TEXT COLLATE NOCASE, "
    "SqliteName TEXT, IsPrimary BIT, IsUnique BIT, IgnoreNulls BIT, Fields TEXT);"
    "CREATE TABLE IF NOT EXISTS MSysLinks (Name TEXT PRIMARY KEY COLLATE NOCASE, Connect TEXT, SourceTable "
    "TEXT, "
    "Attributes LONG);"
    "CREATE TABLE IF NOT EXISTS MSysQueries (Name TEXT PRIMARY KEY COLLATE NOCASE, SQL TEXT, Connect TEXT, "
    "ReturnsRecords BIT, ODBCTimeout LONG);";

}  // namespace

Conexao::Conexao(sqlite3* d, QString c, bool ro, bool ex)
    : db(d), caminho(std::move(c)), somenteLeitura(ro), exclusivo(ex) {
    // The authorizer receives this object as its data and reads its interno flag on every compile,
    // so the handle must not outlive this Conexao.
    sqlite3_set_authorizer(db, autorizador, this);
}

Conexao::~Conexao() {
    // Cached statements are finalized before the close. sqlite3_close_v2 defers the real close
    // while other statements on the handle are still unfinalized.
    for (sqlite3_stmt* st : std::as_const(cache_)) sqlite3_finalize(st);
    cache_.clear();
    sqlite3_close_v2(db);
}

Comando Conexao::preparar(const QString& sql) {
    // Non-internal statements are cached by their exact text. A cached statement is reused only
    // when it is not in the middle of a run, and it is reset and its bindings cleared so no values
    // carry over from the last use.
    if (!interno) {
        auto it = cache_.find(sql);
        if (it != cache_.end() && !sqlite3_stmt_busy(it.value())) {
            sqlite3_reset(it.value());
            sqlite3_clear_bindings(it.value());
            return Comando(it.value());
        }
    }
    const QByteArray b = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    const char* resto = nullptr;
    // Only the first statement in the text is compiled. Text made only of whitespace or comments
    // yields no statement and raises 3129.
    const int rc = sqlite3_prepare_v3(db, b.constData(), b.size(), SQLITE_PREPARE_PERSISTENT, &st, &resto);
    if (rc != SQLITE_OK) {
        DbError e = erroSqlite(db, rc, sql);
        sqlite3_finalize(st);
        throw e;
    }
    if (!st) lancar(3129);
    // Internal statements, and a second copy needed while the cached one is busy, are returned
    // with the flag true and never enter the cache.
    if (interno || cache_.contains(sql)) return Comando(st, true);
    // Once the cache holds more than 256 statements, every idle one is finalized before the new
    // one is added; busy ones stay.
    if (cache_.size() > 256) {
        for (auto it = cache_.begin(); it != cache_.end();) {
            if (!sqlite3_stmt_busy(it.value())) {
                sqlite3_finalize(it.value());
                it = cache_.erase(it);
            } else {
                ++it;
            }
        }
    }
    cache_.insert(sql, st);
    return Comando(st);
}

void Conexao::vincularTodos(sqlite3_stmt* st, const Parametros& p, const QString& sql) {
    // The parameter count must match exactly. For example, "UPDATE T SET A=? WHERE B=?" with one
    // value raises 3061, and with three values raises 3001 naming the first 80 characters of the
    // statement. Values bind without a known column type.
    const int n = sqlite3_bind_parameter_count(st);
    if (p.size() < n) lancar(erro::PoucosParametros);
    if (p.size() > n) lancar(erro::OperacaoNaoPermitida, sql.left(80));
    for (int i = 0; i < n; ++i) vincular(st, i + 1, p[i], TipoCampo::Text, false);
}

// Steps to the end and discards any rows. The result is sqlite3_changes, the row count of the last
// INSERT, UPDATE or DELETE on the connection; a statement that changes no rows leaves the earlier
// count in place, which is why Execute sets 0 after DDL.
int Conexao::executar(sqlite3_stmt* st, const Parametros& p, const QString& sql) {
    vincularTodos(st, p, sql);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        // The error is taken while it is still the step's, then the statement is reset so a cached
        // copy is not left busy.
        DbError e = erroSqlite(db, rc, sql);
        sqlite3_reset(st);
        throw e;
    }
    return sqlite3_changes(db);
}

void Conexao::executarInterno(const QString& sql, const Parametros& p) {
    // Runs under AcessoInterno and discards the row count.
    AcessoInterno acesso(*this);
    Comando c = preparar(sql);
    executar(c, p, sql);
}

void Conexao::sincronizarTransacao() {
    // Brings this connection up to the workspace level, never down. Level 0 to 1 issues BEGIN, and
    // each deeper level issues SAVEPOINT deskdb_N. For example, with the workspace at 3 and the
    // connection at 0: BEGIN, SAVEPOINT deskdb_2, SAVEPOINT deskdb_3. The level is raised only
    // after each step succeeds.
    const int alvo = workspace().nivel();
    while (nivel < alvo) {
        if (nivel == 0) {
            char* msg = nullptr;
            const int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, &msg);
            sqlite3_free(msg);
            if (rc != SQLITE_OK) throw erroSqlite(db, rc);
        } else {
            const QByteArray s = "SAVEPOINT deskdb_" + QByteArray::number(nivel + 1);
            const int rc = sqlite3_exec(db, s.constData(), nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) throw erroSqlite(db, rc);
        }
        ++nivel;
    }
}

void Conexao::invalidarEsquema() {
    // Called after DDL, rollbacks and detaches, since cached columns can then be stale.
    colunas_.clear();
}

const std::vector<InfoColuna>& Conexao::colunas(const QString& tabela, const QString& esquema) {
    // Cached under "SCHEMA.TABLE" in uppercase: ("Clientes", "main") gives "MAIN.CLIENTES". A
    // missing table gives an empty list, which is cached as well until invalidarEsquema.
    const QString chave = esquema.toUpper() + "." + tabela.toUpper();
    auto it = colunas_.find(chave);
    if (it != colunas_.end()) return it.value();
    std::vector<InfoColuna> r;
    {
        AcessoInterno acesso(*this);
        Comando c = preparar("SELECT name, type, pk FROM " + citar(esquema) + ".pragma_table_info(?)");
        vincular(c, 1, tabela, TipoCampo::Text, false);
        while (sqlite3_step(c) == SQLITE_ROW) {
            InfoColuna ic;
            ic.nome = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(c, 0)));
            ic.declarado = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(c, 1)));
            ic.tipo = tipoDeDeclarado(ic.declarado, &ic.tamanho);
            ic.pk = sqlite3_column_int(c, 2) > 0;
            r.push_back(ic);
        }
    }
    return colunas_.insert(chave, r).value();
}

// Returns the stored spelling of a table or view name matched case-insensitively, or "" when there
// is none. Callers use the empty result as the test for existence and the spelling as the exact
// name.
QString Conexao::nomeTabela(const QString& tabela, const QString& esquema) {
    AcessoInterno acesso(*this);
    Comando c = preparar("SELECT name FROM " + citar(esquema) +
                         ".sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE");
    vincular(c, 1, tabela, TipoCampo::Text, false);
    if (sqlite3_step(c) == SQLITE_ROW)
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(c, 0)));
    return {};
}

QString Conexao::anexar(const QString& arquivoDado, const QString& senha) {
    // Relative names are looked up by fLocalizarArquivo in the system folder; absolute names that
    // do not exist are looked up by file name in their own folder.
    QString arquivo = QString(arquivoDado).trimmed().replace('\\', '/');
    if (QFileInfo(arquivo).isRelative())
        arquivo = fLocalizarArquivo(pastas().vPastaSistema, arquivo);
    else if (!QFileInfo::exists(arquivo))
        arquivo = fLocalizarArquivo(QFileInfo(arquivo).absolutePath(), QFileInfo(arquivo).fileName());
    const QString c = canonico(arquivo);
    // caminho is canonical, so opening the connection's own file from a statement means main.
    if (c == caminho) return QStringLiteral("main");
    if (anexados.contains(c)) return anexados.value(c);
    // Files outside the allowed folders raise 3033; missing files raise 3024.
    if (!caminhoPermitido(c)) lancar(3033, QFileInfo(c).fileName());
    if (!QFileInfo::exists(c)) lancar(erro::ArquivoNaoEncontrado, arquivoDado);
    // Aliases are deskdb_x0, deskdb_x1 and so on. The counter only grows, so an alias is never
    // reused on this connection.
    const QString alias = "deskdb_x" + QString::number(proximoAlias++);
    // The path is bound as a parameter. executarInterno is needed because the authorizer refuses
    // ATTACH.
    executarInterno(QStringLiteral("ATTACH ? AS ") + alias, {c});
    anexados.insert(c, alias);
    try {
        if (!nomeTabela(QStringLiteral("MSysDbProps"), alias).isEmpty()) {
            AcessoInterno acesso(*this);
            Comando q = preparar("SELECT Value FROM " + alias + ".MSysDbProps WHERE Name = 'Senha'");
            if (sqlite3_step(q) == SQLITE_ROW) {
                const QString guardado =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
                // An empty stored value means the file has no password.
                if (!guardado.isEmpty() && !conferirSenha(senha, guardado)) lancar(erro::SenhaInvalida);
            }
        }
    } catch (...) {
        // On any failure, including a wrong password, the file is forgotten and detached before
        // the original error is rethrown; a failing DETACH is ignored so it cannot hide that
        // error.
        anexados.remove(c);
        try {
            executarInterno(QStringLiteral("DETACH ") + alias);
        } catch (...) {
        }
        throw;
    }
    return alias;
}

void Conexao::desanexarTodos() {
    // DETACH errors are ignored. Clearing the map and the column cache keeps stale aliases out of
    // later lookups.
    if (anexados.isEmpty()) return;
    for (const QString& alias : std::as_const(anexados)) {
        try {
            executarInterno(QStringLiteral("DETACH ") + alias);
        } catch (const DbError&) {
        }
    }
    anexados.clear();
    colunas_.clear();
}

std::vector<std::shared_ptr<Conexao>> conexoesAbertas() {
    // Returns only live connections, and erases the expired registry entries while walking it.
    std::vector<std::shared_ptr<Conexao>> r;
    for (auto it = registro().begin(); it != registro().end();) {
        if (auto c = it.value().lock()) {
            r.push_back(c);
            ++it;
        } else {
            it = registro().erase(it);
        }
    }
    return r;
}

// ---------------------------------------------------------------- workspace

Workspace& workspace() {
    // One workspace for the whole process, so a transaction spans every open file.
    static Workspace w;
    return w;
}

namespace {
std::vector<std::pair<int, ParticipanteTransacao>>& participantes() {
    // Each entry pairs the id from registrarParticipante with its callback.
    static std::vector<std::pair<int, ParticipanteTransacao>> p;
    return p;
}
// Copies the list first: a participant may go away while it is told.
void avisarParticipantes(int nivel, bool confirmar) {
    const auto lista = participantes();
    // Each callback gets the level being closed and whether it was committed.
    for (const auto& [id, p] : lista) p(nivel, confirmar);
}
}  // namespace

int registrarParticipante(ParticipanteTransacao participante) {
    // Ids count up from 0 and are never reused; removerParticipante takes the same id.
    static int proximo = 0;
    participantes().emplace_back(proximo, std::move(participante));
    return proximo++;
}

void removerParticipante(int id) {
    auto& p = participantes();
    // An unknown id changes nothing.
    std::erase_if(p, [id](const auto& x) { return x.first == id; });
}

void Workspace::BeginTrans() {
    // Only raises the counter. No SQL runs until a connection writes and calls
    // sincronizarTransacao, so nested BeginTrans without writes touch no file.
    ++nivel_;
}

void Workspace::CommitTrans() {
    // Without an open transaction this raises 3034. Connections below the current level never
    // joined it and are skipped. Level 1 ends with COMMIT and deeper levels with RELEASE deskdb_N:
    // at level 2, RELEASE deskdb_2 takes the connection to 1. A connection that reaches 0 detaches
    // its files.
    if (nivel_ == 0) lancar(erro::SemTransacao);
    for (const auto& c : conexoesAbertas()) {
        if (c->nivel < nivel_) continue;
        const QByteArray s =
            nivel_ == 1 ? QByteArray("COMMIT") : "RELEASE deskdb_" + QByteArray::number(nivel_);
        const int rc = sqlite3_exec(c->db, s.constData(), nullptr, nullptr, nullptr);
        // A failure throws before the workspace level goes down, so the level is still the one
        // being committed.
        if (rc != SQLITE_OK) throw erroSqlite(c->db, rc);
        c->nivel = nivel_ - 1;
        if (c->nivel == 0) c->desanexarTodos();
    }
    --nivel_;
    // Participants hear of the commit after the level has gone down, with the number of the level
    // that closed.
    avisarParticipantes(nivel_ + 1, true);
}

void Workspace::Rollback() {
    // SQLite errors from ROLLBACK are not checked. At deeper levels, ROLLBACK TO undoes the work
    // and RELEASE removes the savepoint itself. The column cache is cleared because rolled-back
    // DDL may have changed the tables.
    if (nivel_ == 0) lancar(erro::SemTransacao);
    for (const auto& c : conexoesAbertas()) {
        if (c->nivel < nivel_) continue;
        if (nivel_ == 1) {
            sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
        } else {
            const QByteArray s = "ROLLBACK TO deskdb_" + QByteArray::number(nivel_) + "; RELEASE deskdb_" +
                                 QByteArray::number(nivel_);
            sqlite3_exec(c->db, s.constData(), nullptr, nullptr, nullptr);
        }
        c->nivel = nivel_ - 1;
        c->invalidarEsquema();
        if (c->nivel == 0) c->desanexarTodos();
    }
    // A failing participant must not keep the level from going down.
    try {
        avisarParticipantes(nivel_, false);
    } catch (...) {
    }
    --nivel_;
}

// ---------------------------------------------------------------- database

namespace {

sqlite3* abrirBruto(const QString& caminho, bool somenteLeitura, bool criar) {
    // Writable files open read-write, and CREATE is added only on request. SQLITE_OPEN_NOFOLLOW
    // refuses a path that is a symbolic link. A failed open raises 3024 for SQLITE_CANTOPEN and
    // 3343 otherwise.
    sqlite3* db = nullptr;
    const int flags = (somenteLeitura ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      (criar ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOFOLLOW;
    const int rc = sqlite3_open_v2(caminho.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, so it is closed before throwing.
        sqlite3_close_v2(db);
        lancar(rc == SQLITE_CANTOPEN ? erro::ArquivoNaoEncontrado : erro::FormatoNaoReconhecido, caminho);
    }
    // Extended codes are needed by erroSqlite's first switch. The 5000 ms busy timeout waits for
    // locks before SQLITE_BUSY, and the C-level extension loading is switched off.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    return db;
}

// The stored password hash ("" when the file has none).
QString senhaGuardada(Conexao& c) {
    // A file without MSysDbProps has no password.
    if (c.nomeTabela(QStringLiteral("MSysDbProps")).isEmpty()) return {};
    AcessoInterno acesso(c);
    Comando q = c.preparar(QStringLiteral("SELECT Value FROM MSysDbProps WHERE Name = 'Senha'"));
    if (sqlite3_step(q) == SQLITE_ROW)
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
    return {};
}

void conferirSenhaConexao(Conexao& c, const QString& connect) {
    // When no hash is stored, any password in the connect string is accepted.
    const QString guardado = senhaGuardada(c);
    if (!guardado.isEmpty() && !conferirSenha(senhaDoConnect(connect), guardado)) lancar(erro::SenhaInvalida);
}

}  // namespace

Database::Database(std::shared_ptr<Conexao> c, QString nome)
    : conexao_(std::move(c)), nome_(std::move(nome)) {}
Database::~Database() = default;

std::shared_ptr<Database> Database::OpenDatabase(const QString& caminho, bool exclusivo, bool somenteLeitura,
                                                 const QString& connect) {
    // The canonical path must be a regular file; otherwise this raises 3024.
    const QString c = canonico(caminho);
    if (!QFileInfo(c).isFile()) lancar(erro::ArquivoNaoEncontrado, caminho);
    // An existing connection for the file is reused. Then the exclusivo and somenteLeitura of this
    // call have no effect, and only the password is checked again.
    std::shared_ptr<Conexao> con = registro().value(c).lock();
    if (!con) {
        sqlite3* db = abrirBruto(c, somenteLeitura, false);
        con = std::make_shared<Conexao>(db, c, somenteLeitura, exclusivo);
        char* msg = nullptr;
        // Reading sqlite_master tests that the file is a database: busy gives 3262, corrupt gives
        // 3049, and anything else gives 3343.
        int rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &msg);
        sqlite3_free(msg);
        if (rc != SQLITE_OK) {
            const int n = (rc & 0xff) == SQLITE_BUSY      ? erro::TabelaBloqueada
                          : (rc & 0xff) == SQLITE_CORRUPT ? erro::ArquivoDanificado
                                                          : erro::FormatoNaoReconhecido;
            lancar(n, QFileInfo(c).fileName());
        }
        {
            AcessoInterno acesso(*con);
            // The DELETE journal keeps no extra files next to a writable database.
            if (!somenteLeitura) sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
            if (exclusivo) {
                // In EXCLUSIVE locking mode, the lock taken by this empty exclusive transaction is
                // kept until the connection closes. A failure raises 3262.
                sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
                rc = sqlite3_exec(db, "BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr, nullptr);
                if (rc != SQLITE_OK) lancar(erro::TabelaBloqueada, QFileInfo(c).fileName());
            }
        }
        registrarFuncoes(db);
        conferirSenhaConexao(*con, connect);
        // The connection is registered only after the password check passes. On any earlier throw,
        // con is destroyed and the handle closed.
        registro().insert(c, con);
    } else {
        conferirSenhaConexao(*con, connect);
    }
    // The file's own folder becomes allowed for attachments.
    registrarPastaPermitida(QFileInfo(c).absolutePath());
    // Every call returns a new Database whose Name is the path as given, not the canonical one.
    return std::shared_ptr<Database>(new Database(con, caminho));
}

std::shared_ptr<Database> Database::CreateDatabase(const QString& caminho, const QString& localidade) {
    // An existing file raises 3204. Inside the scope, the file is created with the MSys tables and
    // its properties. The temporary Conexao is closed when the scope ends, before the file is
    // opened again.
    if (QFileInfo::exists(caminho)) lancar(3204);
    {
        sqlite3* db = abrirBruto(caminho, false, true);
        Conexao con(db, canonico(caminho), false, false);
        AcessoInterno acesso(con);
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        char* msg = nullptr;
        const int rc = sqlite3_exec(db, criarMetadados, nullptr, nullptr, &msg);
        sqlite3_free(msg);
        if (rc != SQLITE_OK) throw erroSqlite(db, rc);
        QString semSenha = localidade;
        // The connect string, minus its pwd items, is stored as Localidade, and the pwd value is
        // stored only as a hash. For example, "x;pwd=abc" stores Localidade "x" and the hash of
        // "abc" under Senha.
        semSenha.remove(
            QRegularExpression(QStringLiteral(";?\\s*pwd=[^;]*"), QRegularExpression::CaseInsensitiveOption));
        con.executarInterno(
            QStringLiteral("INSERT OR REPLACE INTO MSysDbProps (Name, Value) VALUES ('Localidade', ?)"),
            {semSenha});
        const QString senha = senhaDoConnect(localidade);
        if (!senha.isEmpty())
            con.executarInterno(
                QStringLiteral("INSERT OR REPLACE INTO MSysDbProps (Name, Value) VALUES ('Senha', ?)"),
                {hashSenha(senha)});
    }
    QFile::setPermissions(caminho, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The new file is opened normally, so the password check runs with the same connect string.
    return OpenDatabase(caminho, false, false, localidade);
}

void Database::CompactDatabase(const QString& origem, const QString& destino, const QString& destinoConnect) {
    // The source must exist and the destination must not (3204). The source is opened read-only on
    // a connection outside the registry, its password is checked with destinoConnect, and VACUUM
    // INTO writes the compacted copy, MSys tables included.
    if (!QFileInfo::exists(origem)) lancar(erro::ArquivoNaoEncontrado, origem);
    if (QFileInfo::exists(destino)) lancar(3204);
    sqlite3* db = abrirBruto(canonico(origem), true, false);
    Conexao con(db, canonico(origem), true, false);
    conferirSenhaConexao(con, destinoConnect);
    AcessoInterno acesso(con);
    Comando c = con.preparar(QStringLiteral("VACUUM INTO ?"));
    con.executar(c, {destino}, QStringLiteral("VACUUM INTO"));
}

void Database::CompactarNoLugar(const QString& caminho) {
    // VACUUM INTO first writes the compacted file as caminho plus ".compactando", removing any
    // leftover from a previous run.
    const QString temporario = caminho + ".compactando";
    QFile::remove(temporario);
    {
        sqlite3* db = abrirBruto(canonico(caminho), true, false);
        Conexao con(db, canonico(caminho), true, false);
        AcessoInterno acesso(con);
        Comando c = con.preparar(QStringLiteral("VACUUM INTO ?"));
        con.executar(c, {temporario}, QStringLiteral("VACUUM INTO"));
    }
    // For example, /d/ERP.mdb keeps /d/ERP.BAK. completeBaseName keeps inner dots, so "a.b.mdb"
    // gives "a.b.BAK".
    const QString bak = QFileInfo(caminho).path() + "/" + QFileInfo(caminho).completeBaseName() + ".BAK";
    QFile::remove(bak);
    // If the first rename fails, the original is untouched. If the second fails, the original
    // remains as the .BAK. Either case raises 3043. The new file then takes the permissions of the
    // old one.
    if (!QFile::rename(caminho, bak) || !QFile::rename(temporario, caminho)) lancar(erro::ErroDisco);
    QFile::setPermissions(caminho, QFile::permissions(bak));
}

void Database::Close() {
    // Drops only this Database's reference; the connection closes once no other holder remains.
    conexao_.reset();
}
bool Database::aberto() const {
    return conexao_ != nullptr;
}
QString Database::Name() const {
    return nome_;
}
sqlite3* Database::handle() const {
    // Null after Close.
    return conexao_ ? conexao_->db : nullptr;
}

namespace {

Conexao& viva(const std::shared_ptr<Conexao>& c) {
    // A closed Database raises 3420 on every operation that goes through viva.
    if (!c) lancar(erro::ObjetoInvalido);
    return *c;
}

ContextoReescrita contexto(Conexao& c) {
    // Callbacks for the rewriter: attach a file named in a statement, tell whether a column is a
    // date, and list a table's columns. They hold c by reference, so the context is used only
    // while that connection is alive.
    ContextoReescrita ctx;
    ctx.anexar = [&c](const QString& arquivo, const QString& senha) { return c.anexar(arquivo, senha); };
    ctx.ehData = [&c](const QString& esquema, const QString& tabela, const QString& coluna) {
        for (const auto& ic : c.colunas(tabela, esquema))
            if (ic.nome.compare(coluna, Qt::CaseInsensitive) == 0) return ic.tipo == TipoCampo::Date;
        return false;
    };
    ctx.colunas = [&c](const QString& esquema, const QString& tabela) {
        QStringList r;
        for (const auto& ic : c.colunas(tabela, esquema)) r << ic.nome;
        return r;
    };
    return ctx;
}

// Detaches what a statement attached once it is over, unless a transaction still needs it.
struct FimInstrucao {
    Conexao& c;
    // The destructor runs on normal return and on a throw alike, so files attached for one
    // statement outside a transaction never stay attached.
    ~FimInstrucao() {
        if (c.nivel == 0) c.desanexarTodos();
    }
};

void garantirMetadados(Conexao& c) {
    // Creates any missing MSys table under AcessoInterno before a record is written to it.
    AcessoInterno acesso(c);
    char* msg = nullptr;
    const int rc = sqlite3_exec(c.db, criarMetadados, nullptr, nullptr, &msg);
    sqlite3_free(msg);
    if (rc != SQLITE_OK) throw erroSqlite(c.db, rc);
}

int selectInto(Conexao& c, const Reescrita& r, const Parametros& p) {
    // An existing target raises 3010. The SELECT is prepared only to read column names and
    // declared types, then reset without being run.
    if (!c.nomeTabela(r.intoTabela, r.intoEsquema).isEmpty()) lancar(erro::TabelaExiste, r.intoTabela);
    Comando sel = c.preparar(r.sql);
    const int n = sqlite3_column_count(sel);
    QStringList defs;
    QStringList nomes;
    for (int i = 0; i < n; ++i) {
        QString nome = QString::fromUtf8(sqlite3_column_name(sel, i));
        while (nomes.contains(nome, Qt::CaseInsensitive)) nome += "1";
        nomes << nome;
        const char* d = sqlite3_column_decltype(sel, i);
        QString tipo;
        // Expression columns have no declared type and are created without one. Others are
        // normalised: "VARCHAR(30)" becomes "TEXT(30) COLLATE NOCASE".
        if (d) {
            int tamanho = 0;
            const TipoCampo t = tipoDeDeclarado(QString::fromUtf8(d), &tamanho);
            tipo = tipoDeclarado(t, tamanho);
        }
        defs << (citar(nome) + (tipo.isEmpty() ? QString() : " " + tipo));
    }
    sqlite3_reset(sel);
    const QString alvo = citar(r.intoEsquema) + "." + citar(r.intoTabela);
    // CREATE and INSERT ... SELECT share the savepoint deskdb_into, so a failed copy leaves no
    // half-made table. The result is the number of rows copied.
    sqlite3_exec(c.db, "SAVEPOINT deskdb_into", nullptr, nullptr, nullptr);
    try {
        {
            Comando criar = c.preparar("CREATE TABLE " + alvo + " (" + defs.join(", ") + ")");
            c.executar(criar, {}, r.intoTabela);
        }
        Comando ins = c.preparar("INSERT INTO " + alvo + " " + r.sql);
        const int afetados = c.executar(ins, p, r.sql);
        sqlite3_exec(c.db, "RELEASE deskdb_into", nullptr, nullptr, nullptr);
        c.invalidarEsquema();
        return afetados;
    } catch (...) {
        sqlite3_exec(c.db, "ROLLBACK TO deskdb_into; RELEASE deskdb_into", nullptr, nullptr, nullptr);
        c.invalidarEsquema();
        throw;
    }
}

}  // namespace

int Database::Execute(const QString& sql, const Parametros& parametros) {
    // The rewrite may attach files, and FimInstrucao detaches them afterwards when no transaction
    // is open. The transaction is synced before any write. Index statements and SELECT INTO take
    // their own paths; a statement that returns rows raises 3065.
    Conexao& c = viva(conexao_);
    registrosAfetados_ = 0;
    FimInstrucao fim{c};
    const Reescrita r = reescrever(sql, contexto(c));
    c.sincronizarTransacao();
    switch (r.tipo) {
        case Reescrita::Tipo::CriarIndice:
            CreateIndex(r.indiceTabela, r.indice);
            return 0;
        case Reescrita::Tipo::ApagarIndice:
            DeleteIndex(r.indiceTabela, r.indice.Name);
            return 0;
        case Reescrita::Tipo::SelectInto:
            registrosAfetados_ = selectInto(c, r, parametros);
            return registrosAfetados_;
        default:
            break;
    }
    if (r.retornaLinhas) lancar(3065);
    Comando st = c.preparar(r.sql);
    try {
        registrosAfetados_ = c.executar(st, parametros, sql);
    } catch (DbError& e) {
        if (r.tipo == Reescrita::Tipo::Ddl) c.invalidarEsquema();
        // 3061 and the syntax numbers 3075 to 3293 carry statement text, which is passed through
        // fOcultarSenhas.
        if (e.numero == erro::PoucosParametros || (e.numero >= 3075 && e.numero <= 3293))
            e.descricao = fOcultarSenhas(e.descricao);
        throw;
    }
    if (r.tipo == Reescrita::Tipo::Ddl) {
        c.invalidarEsquema();
        // sqlite3_changes would otherwise report the count of an earlier statement.
        registrosAfetados_ = 0;
        // A dropped table takes its index names with it.
        static const QRegularExpression drop(QStringLiteral("^\\s*DROP\\s+TABLE\\s+(.+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
        const auto m = drop.match(sql.trimmed());
        if (m.hasMatch() && !c.nomeTabela(QStringLiteral("MSysIndexes")).isEmpty()) {
            QString t = m.captured(1).trimmed();
            // Brackets are stripped: "DROP TABLE [Itens Pedido]" removes the records of "Itens
            // Pedido". TableName compares NOCASE.
            if (t.startsWith('[')) t = t.mid(1, t.size() - 2);
            c.executarInterno(QStringLiteral("DELETE FROM MSysIndexes WHERE TableName = ?"), {t});
        }
    }
    return registrosAfetados_;
}

void Database::NewPassword(const QString& senhaAntiga, const QString& senhaNova) {
    Conexao& c = viva(conexao_);
    // Works only on a file opened exclusively (3621 otherwise). When a hash is stored, the old
    // password must match it (3031 otherwise); an empty new password removes the password.
    if (!c.exclusivo) lancar(3621);
    const QString guardado = senhaGuardada(c);
    if (!guardado.isEmpty() && !conferirSenha(senhaAntiga, guardado)) lancar(erro::SenhaInvalida);
    garantirMetadados(c);
    if (senhaNova.isEmpty())
        c.executarInterno(QStringLiteral("DELETE FROM MSysDbProps WHERE Name = 'Senha'"));
    else
        c.executarInterno(
            QStringLiteral("INSERT OR REPLACE INTO MSysDbProps (Name, Value) VALUES ('Senha', ?)"),
            {hashSenha(senhaNova)});
}

QStringList Database::TableNames() {
    Conexao& c = viva(conexao_);
    AcessoInterno acesso(c);
    // User tables only, sorted case-insensitively. ESCAPE makes '_' literal, so "sqlite_x" is
    // hidden and "sqliteX" is listed. Views and links are left out.
    Comando q = c.preparar(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "AND name NOT LIKE 'MSys%' ORDER BY name COLLATE NOCASE"));
    QStringList r;
    while (sqlite3_step(q) == SQLITE_ROW)
        r << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
    return r;
}

bool Database::ExisteTabela(const QString& tabela) {
    // True for local tables and views, not for links.
    return !viva(conexao_).nomeTabela(tabela).isEmpty();
}

TableDef Database::TableDefs(const QString& tabela) {
    Conexao& c = viva(conexao_);
    // A local table comes first. With none, a matching MSysLinks row gives only the name, connect
    // string, source table and attributes; with neither, this raises 3265.
    const QString nome = c.nomeTabela(tabela);
    TableDef d;
    if (nome.isEmpty()) {
        // A link without a local table is still a definition.
        if (!c.nomeTabela(QStringLiteral("MSysLinks")).isEmpty()) {
            AcessoInterno acesso(c);
            Comando q = c.preparar(QStringLiteral(
                "SELECT Name, Connect, SourceTable, Attributes FROM MSysLinks WHERE Name = ?"));
            vincular(q, 1, tabela, TipoCampo::Text, false);
            if (sqlite3_step(q) == SQLITE_ROW) {
                d.Name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
                d.Connect = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 1)));
                d.SourceTableName =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 2)));
                d.Attributes = sqlite3_column_int(q, 3);
                return d;
            }
        }
        lancar(erro::ItemNaoEncontrado);
    }
    d.Name = nome;
    QString sqlTabela;
    {
        AcessoInterno acesso(c);
        Comando q =
            c.preparar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name = ?"));
        vincular(q, 1, nome, TipoCampo::Text, false);
        if (sqlite3_step(q) == SQLITE_ROW)
            sqlTabela = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
        Comando info = c.preparar(
            QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"));
        vincular(info, 1, nome, TipoCampo::Text, false);
        while (sqlite3_step(info) == SQLITE_ROW) {
            CampoDef f;
            f.Name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 0)));
            const QString decl =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
            f.Type = tipoDeDeclarado(decl, &f.Size);
            f.Required = sqlite3_column_int(info, 2) != 0;
            // The default is the expression text as declared, so a text default reads back with
            // its quotes, for example 'abc'.
            if (sqlite3_column_type(info, 3) != SQLITE_NULL)
                f.DefaultValue =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 3)));
            // Only a key column declared exactly INTEGER, in a table whose CREATE text contains
            // AUTOINCREMENT, counts: "ID INTEGER PRIMARY KEY AUTOINCREMENT".
            f.AutoIncrement = sqlite3_column_int(info, 4) > 0 && decl.toUpper() == "INTEGER" &&
                              sqlTabela.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
            d.Fields.push_back(f);
        }
    }
    // Indexes: the engine's own records first, then indexes other tools made.
    QStringList conhecidos;
    if (!c.nomeTabela(QStringLiteral("MSysIndexes")).isEmpty()) {
        AcessoInterno acesso(c);
        Comando q =
            c.preparar(QStringLiteral("SELECT IndexName, IsPrimary, IsUnique, IgnoreNulls, Fields, "
                                      "SqliteName FROM MSysIndexes WHERE TableName = ?"));
        vincular(q, 1, nome, TipoCampo::Text, false);
        while (sqlite3_step(q) == SQLITE_ROW) {
            IndiceDef i;
            i.Name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
            i.Primary = sqlite3_column_int(q, 1) != 0;
            i.Unique = sqlite3_column_int(q, 2) != 0;
            i.IgnoreNulls = sqlite3_column_int(q, 3) != 0;
            i.Fields = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 4))).split(',');
            // SqliteName marks the SQLite indexes already described, so the second pass skips
            // them. Fields keep the '-' prefix of descending columns.
            conhecidos << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 5)));
            d.Indexes.push_back(i);
        }
    }
    {
        AcessoInterno acesso(c);
        Comando q = c.preparar(QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?)"));
        vincular(q, 1, nome, TipoCampo::Text, false);
        std::vector<std::pair<QString, std::pair<bool, QString>>> lista;
        while (sqlite3_step(q) == SQLITE_ROW)
            lista.push_back({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))),
                             {sqlite3_column_int(q, 1) != 0,
                              QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 2)))}});
        for (const auto& [sqliteNome, info] : lista) {
            if (conhecidos.contains(sqliteNome)) continue;
            IndiceDef i;
            // Indexes made by other tools: a primary-key origin is named PrimaryKey, and others
            // take the part after the last '$' of their SQLite name.
            i.Name = info.second == "pk" ? QStringLiteral("PrimaryKey") : sqliteNome.section('$', -1);
            i.Unique = info.first;
            i.Primary = info.second == "pk";
            Comando cols = c.preparar(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"));
            vincular(cols, 1, sqliteNome, TipoCampo::Text, false);
            while (sqlite3_step(cols) == SQLITE_ROW)
                i.Fields << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(cols, 0)));
            d.Indexes.push_back(i);
        }
    }
    // An INTEGER PRIMARY KEY has no separate index: it is the table's key.
    bool temPrimaria = false;
    for (const auto& i : d.Indexes) temPrimaria = temPrimaria || i.Primary;
    if (!temPrimaria) {
        IndiceDef pk;
        for (const auto& ic : c.colunas(nome))
            if (ic.pk) pk.Fields << ic.nome;
        if (!pk.Fields.isEmpty()) {
            pk.Name = QStringLiteral("PrimaryKey");
            pk.Primary = pk.Unique = true;
            d.Indexes.push_back(pk);
        }
    }
    return d;
}

TableDef Database::definicao(const std::shared_ptr<Conexao>& c, const QString& tabela) {
    // A temporary Database on the given connection, with an empty name, so TableDefs can run
    // without an open Database object.
    Database d(c, QString());
    return d.TableDefs(tabela);
}

void Database::CreateTableDef(const TableDef& def) {
    Conexao& c = viva(conexao_);
    // An existing name raises 3010. Counters never get NOT NULL. A default is converted to the
    // field type and written as a literal: text is quoted with doubled quotes ("O'Neil" becomes
    // 'O''Neil'), a Boolean true becomes -1, and a date becomes its serial.
    if (!c.nomeTabela(def.Name).isEmpty()) lancar(erro::TabelaExiste, def.Name);
    QStringList cols;
    for (const CampoDef& f : def.Fields) {
        QString s = citar(f.Name) + " " + tipoDeclarado(f.Type, f.Size, f.AutoIncrement);
        if (f.Required && !f.AutoIncrement) s += " NOT NULL";
        if (f.DefaultValue.isValid() && !f.DefaultValue.isNull()) {
            const QVariant v = converterParaTipo(f.DefaultValue, f.Type);
            s +=
                " DEFAULT " + (v.typeId() == QMetaType::QString ? "'" + v.toString().replace('\'', "''") + "'"
                                                                : v.toString());
        }
        cols << s;
    }
    // A definition without fields raises 3290.
    if (cols.isEmpty()) lancar(3290);
    c.sincronizarTransacao();
    Comando st = c.preparar("CREATE TABLE " + citar(def.Name) + " (" + cols.join(", ") + ")");
    c.executar(st, {}, def.Name);
    c.invalidarEsquema();
    // Indexes are created one by one after the table, each with its MSysIndexes record.
    for (const IndiceDef& i : def.Indexes) CreateIndex(def.Name, i);
}

void Database::DeleteTableDef(const QString& tabela) {
    // A missing table raises 3265. After the drop, its index and link records are removed.
    Conexao& c = viva(conexao_);
    const QString nome = c.nomeTabela(tabela);
    if (nome.isEmpty()) lancar(erro::ItemNaoEncontrado);
    c.sincronizarTransacao();
    Comando st = c.preparar("DROP TABLE " + citar(nome));
    c.executar(st, {}, nome);
    c.invalidarEsquema();
    if (!c.nomeTabela(QStringLiteral("MSysIndexes")).isEmpty())
        c.executarInterno(QStringLiteral("DELETE FROM MSysIndexes WHERE TableName = ?"), {nome});
    if (!c.nomeTabela(QStringLiteral("MSysLinks")).isEmpty())
        c.executarInterno(QStringLiteral("DELETE FROM MSysLinks WHERE Name = ?"), {nome});
}

void Database::AppendField(const QString& tabela, const CampoDef& f) {
    // A missing table raises 3265. A name already in the table, in any case, raises 3191. Added
    // fields get neither NOT NULL nor a counter.
    Conexao& c = viva(conexao_);
    const QString nome = c.nomeTabela(tabela);
    if (nome.isEmpty()) lancar(erro::ItemNaoEncontrado);
    for (const auto& ic : c.colunas(nome))
        if (ic.nome.compare(f.Name, Qt::CaseInsensitive) == 0) lancar(3191, f.Name);
    QString s = citar(f.Name) + " " + tipoDeclarado(f.Type, f.Size, false);
    if (f.DefaultValue.isValid() && !f.DefaultValue.isNull()) {
        const QVariant v = converterParaTipo(f.DefaultValue, f.Type);
        s += " DEFAULT " +
             (v.typeId() == QMetaType::QString ? "'" + v.toString().replace('\'', "''") + "'" : v.toString());
    }
    c.sincronizarTransacao();
    Comando st = c.preparar("ALTER TABLE " + citar(nome) + " ADD COLUMN " + s);
    c.executar(st, {}, nome);
    c.invalidarEsquema();
}

void Database::DeleteField(const QString& tabela, const QString& campo) {
    // A missing table raises 3265. Anything SQLite refuses about the drop is reported through
    // erroSqlite.
    Conexao& c = viva(conexao_);
    const QString nome = c.nomeTabela(tabela);
    if (nome.isEmpty()) lancar(erro::ItemNaoEncontrado);
    c.sincronizarTransacao();
    Comando st = c.preparar("ALTER TABLE " + citar(nome) + " DROP COLUMN " + citar(campo));
    c.executar(st, {}, nome);
    c.invalidarEsquema();
}

void Database::CreateIndex(const QString& tabela, const IndiceDef& i) {
    // A missing table raises 3371 and an empty field list raises 3290. A name used by any index of
    // TableDefs, in any case, raises 3375, and a second primary index raises 3283.
    Conexao& c = viva(conexao_);
    const QString nome = c.nomeTabela(tabela);
    if (nome.isEmpty()) lancar(3371);
    if (i.Fields.isEmpty()) lancar(3290);
    const TableDef atual = TableDefs(nome);
    for (const auto& x : atual.Indexes) {
        if (x.Name.compare(i.Name, Qt::CaseInsensitive) == 0) lancar(erro::IndiceNomeExiste, i.Name);
        if (i.Primary && x.Primary) lancar(erro::IndicePrimarioExiste);
    }
    QStringList cols;
    QStringList condicoes;
    for (QString f : i.Fields) {
        // A leading '-' marks a descending column. Fields {"Nome", "-Data"} give ("Nome", "Data"
        // DESC) and, with IgnoreNulls, a partial index WHERE "Nome" IS NOT NULL AND "Data" IS NOT
        // NULL.
        const bool desc = f.startsWith('-');
        if (desc) f = f.mid(1);
        cols << citar(f) + (desc ? " DESC" : "");
        condicoes << citar(f) + " IS NOT NULL";
    }
    // The SQLite name is "table$index": ("Clientes", "Nome") becomes "Clientes$Nome". Primary
    // indexes are created UNIQUE too.
    const QString sqliteNome = nome + "$" + i.Name;
    c.sincronizarTransacao();
    garantirMetadados(c);
    QString sql =
        QString("CREATE %1INDEX %2 ON %3 (%4)")
            .arg(i.Unique || i.Primary ? "UNIQUE " : "", citar(sqliteNome), citar(nome), cols.join(", "));
    if (i.IgnoreNulls) sql += " WHERE " + condicoes.join(" AND ");
    Comando st = c.preparar(sql);
    c.executar(st, {}, sql);
    // The record keeps the flags as -1/0 and the fields as written, with their '-' prefixes.
    c.executarInterno(
        QStringLiteral("INSERT INTO MSysIndexes (TableName, IndexName, SqliteName, IsPrimary, IsUnique, "
                       "IgnoreNulls, Fields) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {nome, i.Name, sqliteNome, i.Primary ? -1 : 0, (i.Unique || i.Primary) ? -1 : 0,
         i.IgnoreNulls ? -1 : 0, i.Fields.join(',')});
}

void Database::DeleteIndex(const QString& tabela, const QString& indice) {
    // The SQLite name comes from the MSysIndexes record. Without one, the given name is used as
    // the SQLite name. A missing table raises 3371.
    Conexao& c = viva(conexao_);
    const QString nome = c.nomeTabela(tabela);
    if (nome.isEmpty()) lancar(3371);
    QString sqliteNome;
    if (!c.nomeTabela(QStringLiteral("MSysIndexes")).isEmpty()) {
        AcessoInterno acesso(c);
        Comando q = c.preparar(
            QStringLiteral("SELECT SqliteName FROM MSysIndexes WHERE TableName = ? AND IndexName = ?"));
        vincular(q, 1, nome, TipoCampo::Text, false);
        vincular(q, 2, indice, TipoCampo::Text, false);
        if (sqlite3_step(q) == SQLITE_ROW)
            sqliteNome = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
    }
    if (sqliteNome.isEmpty()) sqliteNome = indice;
    c.sincronizarTransacao();
    Comando st = c.preparar("DROP INDEX " + citar(sqliteNome));
    c.executar(st, {}, sqliteNome);
    if (!c.nomeTabela(QStringLiteral("MSysIndexes")).isEmpty())
        c.executarInterno(QStringLiteral("DELETE FROM MSysIndexes WHERE TableName = ? AND IndexName = ?"),
                          {nome, indice});
}

void Database::DefinirVinculo(const QString& tabela, const QString& connect, const QString& tabelaOrigem) {
    // Inserts or replaces the link record with Attributes 0; the table name is not checked against
    // existing tables.
    Conexao& c = viva(conexao_);
    garantirMetadados(c);
    c.executarInterno(
        QStringLiteral(
            "INSERT OR REPLACE INTO MSysLinks (Name, Connect, SourceTable, Attributes) VALUES (?, ?, ?, 0)"),
        {tabela, connect, tabelaOrigem});
}

QStringList Database::QueryNames() {
    // An empty list when the file has no MSysQueries.
    Conexao& c = viva(conexao_);
    QStringList r;
    if (c.nomeTabela(QStringLiteral("MSysQueries")).isEmpty()) return r;
    AcessoInterno acesso(c);
    Comando q = c.preparar(QStringLiteral("SELECT Name FROM MSysQueries ORDER BY Name COLLATE NOCASE"));
    while (sqlite3_step(q) == SQLITE_ROW)
        r << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
    return r;
}

std::optional<QueryDef> Database::QueryDefs(const QString& nome) {
    // nullopt when MSysQueries is missing or the name is not found. txt turns NULL columns into
    // empty strings.
    Conexao& c = viva(conexao_);
    if (c.nomeTabela(QStringLiteral("MSysQueries")).isEmpty()) return std::nullopt;
    AcessoInterno acesso(c);
    Comando q = c.preparar(QStringLiteral(
        "SELECT Name, SQL, Connect, ReturnsRecords, ODBCTimeout FROM MSysQueries WHERE Name = ?"));
    vincular(q, 1, nome, TipoCampo::Text, false);
    if (sqlite3_step(q) != SQLITE_ROW) return std::nullopt;
    auto txt = [&](int i) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(q, i));
        return p ? QString::fromUtf8(p) : QString();
    };
    QueryDef d;
    d.Name = txt(0);
    d.SQL = txt(1);
    d.Connect = txt(2);
    d.ReturnsRecords = sqlite3_column_int(q, 3) != 0;
    d.ODBCTimeout = sqlite3_column_int(q, 4);
    return d;
}

void Database::CreateQueryDef(const QueryDef& d) {
    // An existing name raises 3012.
    if (QueryDefs(d.Name)) lancar(erro::ObjetoExiste, d.Name);
    SaveQueryDef(d);
}

void Database::SaveQueryDef(const QueryDef& d) {
    // Replaces any query of the same name, in any case, and stores ReturnsRecords as -1 or 0.
    Conexao& c = viva(conexao_);
    garantirMetadados(c);
    c.executarInterno(
        QStringLiteral("INSERT OR REPLACE INTO MSysQueries (Name, SQL, Connect, ReturnsRecords, ODBCTimeout) "
                       "VALUES (?, ?, ?, ?, ?)"),
        {d.Name, d.SQL, d.Connect, d.ReturnsRecords ? -1 : 0, d.ODBCTimeout});
}

void Database::DeleteQueryDef(const QString& nome) {
    // A missing name raises 3265.
    Conexao& c = viva(conexao_);
    if (!QueryDefs(nome)) lancar(erro::ItemNaoEncontrado);
    c.executarInterno(QStringLiteral("DELETE FROM MSysQueries WHERE Name = ?"), {nome});
}

}  // namespace tarvo::deskdb
