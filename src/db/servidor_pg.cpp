// The server engine over libpq: connection from a link's connect string, the two statement
// routes (pass-through wrapper and desktop dialect), results as desktop recordsets, the error
// list and the workspace's transactions.

#include "db/servidor_pg.h"

#include "common/datas.h"
#include "common/money.h"
#include "common/senhas.h"
#include "common/vb.h"
#include "db/reescritor.h"
#include "db/servidor_pg_interno.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <libpq-fe.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace tarvo::servidor {

namespace interno {

// Trims the name, then strips one enclosing pair of square brackets, so " [Clientes] " becomes
// "Clientes". A name with a bracket on one side only is returned trimmed but otherwise unchanged,
// and "[]" becomes empty.
QString semColchetes(QString nome) {
    nome = nome.trimmed();
    if (nome.startsWith('[') && nome.endsWith(']')) nome = nome.mid(1, nome.size() - 2);
    return nome;
}

}  // namespace interno

using namespace interno;

namespace {

// Source named on the DbError that falhar throws and on the connection failure in abrir.
const QString kOrigem = QStringLiteral("ODBC.QueryDef");

// Maps a result column's server type OID to a desktop field definition. Any OID not listed here
// (uuid, json and so on) falls to Text, and its value is then kept as the server's text.
deskdb::CampoDef campoDeResultado(PGresult* r, int coluna) {
    deskdb::CampoDef f;
    f.Name = QString::fromUtf8(PQfname(r, coluna));
    // The type modifier is read once and used only by the numeric and character cases below.
    const int mod = PQfmod(r, coluna);
    switch (PQftype(r, coluna)) {
        case kBool:
            f.Type = deskdb::TipoCampo::Boolean;
            break;
        case kInt2:
            f.Type = deskdb::TipoCampo::Integer;
            break;
        case kInt4:
        case kInt8:
            f.Type = deskdb::TipoCampo::Long;
            break;
        case kFloat4:
            f.Type = deskdb::TipoCampo::Single;
            break;
        case kFloat8:
            f.Type = deskdb::TipoCampo::Double;
            break;
        case kNumeric:
            // numeric(19,4) is currency; other scales are plain decimals.
            f.Type = ehMoeda(kNumeric, mod) ? deskdb::TipoCampo::Currency : deskdb::TipoCampo::Double;
            break;
        case kDate:
        case kTime:
        case kTimestamp:
        case kTimestamptz:
            f.Type = deskdb::TipoCampo::Date;
            break;
        case kBytea:
            f.Type = deskdb::TipoCampo::LongBinary;
            break;
        case kText:
            f.Type = deskdb::TipoCampo::Memo;
            break;
        case kVarchar:
        case kBpchar:
            f.Type = deskdb::TipoCampo::Text;
            // For varchar and bpchar the modifier is the declared length plus a 4-byte header, so
            // varchar(50) gives mod 54 and Size 50. An undeclared length gives -1, and Size 0.
            f.Size = mod > 4 ? mod - 4 : 0;
            break;
        default:
            f.Type = deskdb::TipoCampo::Text;
            break;
    }
    return f;
}

// Turns one cell into a QVariant by the desktop type chosen in campoDeResultado. A SQL NULL gives
// an invalid QVariant. Parsing assumes the text result format, which every execution call here
// requests.
QVariant valorDeResultado(PGresult* r, int linha, int coluna, deskdb::TipoCampo tipo) {
    if (PQgetisnull(r, linha, coluna)) return {};
    const char* bruto = PQgetvalue(r, linha, coluna);
    const QString texto = QString::fromUtf8(bruto, PQgetlength(r, linha, coluna));
    switch (tipo) {
        case deskdb::TipoCampo::Boolean:
            // The server writes booleans as "t" or "f" in text results, so anything other than "t"
            // reads as false.
            return QVariant(texto == QLatin1String("t"));
        case deskdb::TipoCampo::Integer:
        case deskdb::TipoCampo::Long:
            // Text that does not parse as an integer becomes 0, as toLongLong reports failure that
            // way.
            return QVariant(texto.toLongLong());
        case deskdb::TipoCampo::Single:
        case deskdb::TipoCampo::Double:
            return QVariant(texto.toDouble());
        case deskdb::TipoCampo::Currency: {
            const auto m = Money::deTexto(texto);
            // When the money parser rejects the text, a plain double conversion is used instead.
            return QVariant(m ? m->paraDouble() : texto.toDouble());
        }
        case deskdb::TipoCampo::Date: {
            // The Date field type covers four server types, so the column OID is read again to
            // choose the format.
            const Oid oid = PQftype(r, coluna);
            if (oid == kTime) {
                const QTime h = QTime::fromString(texto.left(8), QStringLiteral("HH:mm:ss"));
                // A time becomes a fraction of a day: 12:00:00 is 43200000 ms, divided by 86400000
                // gives 0.5. Text that does not parse is passed on as text.
                return h.isValid() ? QVariant(h.msecsSinceStartOfDay() / 86400000.0) : QVariant(texto);
            }
            if (oid == kDate) {
                const QDate d = QDate::fromString(texto.left(10), QStringLiteral("yyyy-MM-dd"));
                return d.isValid() ? QVariant(serialDeData(d)) : QVariant(texto);
            }
            // Whole seconds, as the desktop engine keeps them.
            const QDateTime dh = QDateTime::fromString(texto.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            return dh.isValid() ? QVariant(serialDeDataHora(dh)) : QVariant(texto);
        }
        case deskdb::TipoCampo::LongBinary: {
            size_t tamanho = 0;
            // The bytea text form is escaped, and PQunescapeBytea decodes it into a buffer libpq
            // allocates. The buffer is copied into the QByteArray before PQfreemem releases it.
            unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(bruto), &tamanho);
            QByteArray dados(reinterpret_cast<const char*>(b), static_cast<qsizetype>(tamanho));
            PQfreemem(b);
            return QVariant(dados);
        }
        default:
            return QVariant(texto);
    }
}

// Writes the shortest text that reads back as the same double, so 0.1 is sent as "0.1" and not as
// a 17-digit expansion. The result holds only ASCII, so Latin-1 is enough.
QByteArray textoDouble(double d) {
    return QString::number(d, 'g', QLocale::FloatingPointShortest).toLatin1();
}

// Converts a desktop serial date to the text form of the target server type. Date keeps only the
// day and time keeps only the clock. Timestamp and timestamptz both get the full date and time.
QByteArray textoSerial(double serial, Oid tipo) {
    const QDateTime dh = dataHoraDeSerial(serial);
    if (tipo == kDate) return dh.date().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    if (tipo == kTime) return dh.time().toString(QStringLiteral("HH:mm:ss")).toLatin1();
    return dh.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

}  // namespace

namespace {
// yyyy-MM-dd[ HH:mm:ss] written directly (the format text is read again on every call of
// QDate::toString); nullopt for what only the general formatting writes as the server reads it
// (an invalid value, a year outside 1000-9999).
std::optional<QByteArray> textoDataHora(const QDate& d, const QTime* hora) {
    // The year check keeps this fast path to exactly four digits. Anything else returns nullopt,
    // and the caller then formats with QDate or QDateTime::toString.
    if (!d.isValid() || d.year() < 1000 || d.year() > 9999 || (hora && !hora->isValid())) return std::nullopt;
    // 24 bytes hold the 19 characters of "yyyy-MM-dd HH:mm:ss" plus the terminator.
    char b[24];
    const int n = hora ? std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(),
                                       d.day(), hora->hour(), hora->minute(), hora->second())
                       : std::snprintf(b, sizeof b, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    return QByteArray(b, n);
}
}  // namespace

// Builds the wire text for one parameter from the OID the server inferred for it. A nullopt result
// means SQL NULL. binario is set to true only for a QByteArray, which then goes in binary format.
// First the target type is tried; when that gives nothing, the variant's own type decides.
std::optional<QByteArray> textoParametro(const QVariant& v, unsigned int tipo, bool& binario) {
    binario = false;
    // Both an invalid variant and a null one are sent as SQL NULL.
    if (!v.isValid() || v.isNull()) return std::nullopt;
    const int id = v.typeId();
    const bool numero = ehTipoNumerico(id);
    const bool moeda = id == QMetaType::fromType<Money>().id();
    // By the type the server gave the parameter: callers hold dates as serials (Date(), values
    // read from desktop recordsets), yes/no as bool or -1/0, currency as Money.
    switch (tipo) {
        case kTimestamp:
        case kTimestamptz:
        case kDate:
        case kTime:
            // A number aimed at a date or time parameter is taken as a desktop serial and
            // converted with textoSerial.
            if (numero) return textoSerial(v.toDouble(), tipo);
            if (id == QMetaType::QString) {
                // Text is read as the desktop engine reads it in a date column (day first).
                if (const auto serial = CVDate(v.toString().trimmed())) return textoSerial(*serial, tipo);
            }
            // Date text that CVDate cannot read, and any other type, falls through to the general
            // rules below. The server then parses that text itself.
            break;
        case kInt2:
        case kInt4:
        case kInt8:
            // A bool sent to an integer column becomes 1 or 0, never the desktop -1.
            if (id == QMetaType::Bool) return QByteArray(v.toBool() ? "1" : "0");
            if (tipo == kInt2 && numero && v.toDouble() == -1) return QByteArray("1");  // True stored as -1
            // Money is rounded to the nearest integer, because the server rejects a decimal
            // literal for an integer parameter. nearbyint rounds halves to even in the default
            // mode, so 12.5 becomes "12" and 13.5 becomes "14".
            if (moeda)
                return QByteArray::number(
                    static_cast<qlonglong>(std::nearbyint(v.value<Money>().paraDouble())));
            // Doubles are rounded the same way, so 3.7 is sent as "4". Whole-number types skip
            // this branch and go out through toString below, so an int -1 bound to int4 stays
            // "-1".
            if (id == QMetaType::Double || id == QMetaType::Float)
                return QByteArray::number(static_cast<qlonglong>(std::nearbyint(v.toDouble())));
            break;
        case kBool:
            if (id == QMetaType::Bool) return QByteArray(v.toBool() ? "true" : "false");
            // Any nonzero number is true, so both the desktop -1 and a 1 become "true".
            if (numero) return QByteArray(v.toDouble() != 0 ? "true" : "false");
            break;
        case kNumeric:
        case kFloat4:
        case kFloat8:
            // In numeric and float columns a bool is written in the desktop convention, -1 for
            // True. Money is written with four decimals, so 12.5 becomes "12.5000".
            if (id == QMetaType::Bool) return QByteArray(v.toBool() ? "-1" : "0");
            if (moeda) return QByteArray::number(v.value<Money>().paraDouble(), 'f', 4);
            if (id == QMetaType::Double || id == QMetaType::Float) return textoDouble(v.toDouble());
            break;
        default:
            break;
    }
    // This is the general path, used when the parameter's type gave no rule or the value did not
    // fit the rule for that type.
    if (id == QMetaType::Bool) return QByteArray(v.toBool() ? "1" : "0");
    if (id == QMetaType::QDate) {
        const QDate d = v.toDate();
        if (const auto t = textoDataHora(d, nullptr)) return t;
        // This fallback is reached for invalid dates and for years outside 1000-9999.
        return d.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    }
    if (id == QMetaType::QDateTime) {
        const QDateTime dh = v.toDateTime();
        const QTime hora = dh.time();
        if (const auto t = textoDataHora(dh.date(), &hora)) return t;
        return dh.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    }
    // A QTime is written to the whole second, so milliseconds are dropped.
    if (id == QMetaType::QTime) return v.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8();
    if (moeda) return QByteArray::number(v.value<Money>().paraDouble(), 'f', 4);
    if (id == QMetaType::Double || id == QMetaType::Float) return textoDouble(v.toDouble());
    if (id == QMetaType::QByteArray) {
        binario = true;
        return v.toByteArray();
    }
    // Everything else goes out as its string form in UTF-8, so an int 42 becomes "42" and a
    // QString is sent unchanged.
    return v.toString().toUtf8();
}

namespace {

// The first word of a statement (after blanks and opening parentheses), in upper case.
QString primeiraPalavra(const QString& sql) {
    // Leading blanks and opening parentheses are skipped, then letters are read until the first
    // non-letter. "  ((select 1" gives "SELECT". A statement that starts with a digit or a quote
    // gives "".
    int i = 0;
    while (i < sql.size() && (sql[i].isSpace() || sql[i] == '(')) ++i;
    int j = i;
    while (j < sql.size() && sql[j].isLetter()) ++j;
    return sql.mid(i, j - i).toUpper();
}

// The decision rests on the first word alone. rodar uses it to skip preparing a statement and to
// clear the caches after the statement runs.
bool ehDdl(const QString& sql) {
    static const QStringList ddl{QStringLiteral("CREATE"),  QStringLiteral("ALTER"),
                                 QStringLiteral("DROP"),    QStringLiteral("TRUNCATE"),
                                 QStringLiteral("COMMENT"), QStringLiteral("GRANT"),
                                 QStringLiteral("REVOKE")};
    return ddl.contains(primeiraPalavra(sql));
}

// SELECT ... INTO creates a table: never kept prepared, and it changes the catalog.
bool ehSelectInto(const QString& sql) {
    // Matches a statement that starts with SELECT and has the word INTO anywhere after it, even
    // across lines. "INSERT INTO" does not match, because it does not start with SELECT.
    static const QRegularExpression forma(
        QStringLiteral(R"(^\s*SELECT\b.*\bINTO\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return forma.match(sql).hasMatch();
}

// Only statements led by these six words may become named prepared statements. Anything else, such
// as SET, BEGIN or CALL, is sent unprepared each time.
bool ehPreparavel(const QString& sql) {
    static const QStringList formas{QStringLiteral("SELECT"), QStringLiteral("INSERT"),
                                    QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
                                    QStringLiteral("WITH"),   QStringLiteral("VALUES")};
    return formas.contains(primeiraPalavra(sql)) && !ehSelectInto(sql);
}

}  // namespace

// ---------------------------------------------------------------- connect string

DadosConexao lerConexao(const QString& connect) {
    // Reads the SERVER, UID, DATABASE and PWD keys of the connect string and splits an optional
    // port off the server value.
    DadosConexao d;
    QString servidor = valorChave(connect, QStringLiteral("SERVER=")).trimmed();
    // "host,port" (the original server's form) or "host:port"; a socket folder has no port.
    int separador = servidor.lastIndexOf(',');
    if (separador < 0 && !servidor.startsWith('/') && servidor.count(':') == 1)
        separador = servidor.indexOf(':');
    // A separator at position 0 does not split, so the whole value stays as the server.
    if (separador > 0) {
        d.porta = servidor.mid(separador + 1).trimmed();
        servidor = servidor.left(separador).trimmed();
    }
    d.servidor = servidor;
    d.usuario = valorChave(connect, QStringLiteral("UID=")).trimmed();
    d.base = valorChave(connect, QStringLiteral("DATABASE=")).trimmed();
    // The password is not trimmed. It is read only so that pCriarBaseVinculada can refuse it;
    // abrir never passes it on.
    d.senha = valorChave(connect, QStringLiteral("PWD="));
    return d;
}

// ---------------------------------------------------------------- translation

static Passagem traduzirPassagemSemMemoria(const QString& texto);

namespace {

// Translations already made: an importer sends the same few statement texts for every record, and
// translating them again (a walk over every token, a few patterns) cost more than the statement.
template <typename T>
class MemoriaTraducoes {
  public:
    // The returned pointer points into the hash. It is valid only until the next guardar or
    // limpar, which is why the callers copy the value while still holding the lock.
    const T* achar(const QString& texto) const {
        const auto it = itens_.constFind(texto);
        return it == itens_.cend() ? nullptr : &it.value();
    }
    const T& guardar(const QString& texto, T valor) {
        // When 512 entries are held, the whole memory is cleared rather than one entry being
        // evicted. The new entry is then the only one.
        if (itens_.size() >= 512) itens_.clear();
        return itens_.insert(texto, std::move(valor)).value();
    }

    void limpar() { itens_.clear(); }

  private:
    QHash<QString, T> itens_;
};

// The engine's process-wide state: the open connections (one per connect string, shared) and the
// translations already made, behind one lock.
struct EstadoServidor {
    // Guards all three members below. Every function that reads or changes them takes it first.
    std::mutex mutex;
    // Weak pointers, so the registry does not keep a connection alive. abrir removes expired
    // entries as it walks the list.
    std::vector<std::weak_ptr<ServidorPg>> conexoes;
    MemoriaTraducoes<Passagem> passagens;
    MemoriaTraducoes<QString> desktop;
};

EstadoServidor& estado() {
    // A function-local static, so it is built on first use and the lazy construction is
    // thread-safe.
    static EstadoServidor e;
    return e;
}

}  // namespace

// Forgets the shared connections and both translation memories. Callers that already hold a
// shared_ptr keep their connection, but a later abrir will not find it.
void reiniciarEstado() {
    EstadoServidor& e = estado();
    std::lock_guard trava(e.mutex);
    e.conexoes.clear();
    e.passagens.limpar();
    e.desktop.limpar();
}

// The copy is made under the lock. A translation not yet remembered is also computed under the
// lock, so concurrent callers wait for it.
Passagem traduzirPassagem(const QString& texto) {
    EstadoServidor& e = estado();
    std::lock_guard trava(e.mutex);
    if (const Passagem* p = e.passagens.achar(texto)) return *p;
    return e.passagens.guardar(texto, traduzirPassagemSemMemoria(texto));
}

// Same lookup-or-translate scheme as traduzirPassagem, using the desktop dialect and its own
// memory.
QString traduzirDesktop(const QString& texto) {
    EstadoServidor& e = estado();
    std::lock_guard trava(e.mutex);
    if (const QString* t = e.desktop.achar(texto)) return *t;
    return e.desktop.guardar(texto, deskdb::reescreverParaServidor(texto, deskdb::Dialeto::Desktop));
}

// Strips session settings the server does not need from the front of a pass-through batch, and
// records each table named by IDENTITY_INSERT ... ON. It then cuts a trailing @@ROWCOUNT select
// and trailing IDENTITY_INSERT OFF or NOCOUNT settings, and rewrites what is left. "SET NOCOUNT
// ON; SET IDENTITY_INSERT [Pedidos] ON; INSERT ...; SET IDENTITY_INSERT [Pedidos] OFF; SELECT
// @@ROWCOUNT" yields identidades ["Pedidos"], contarRegistros true and the rewritten INSERT as
// corpo.
static Passagem traduzirPassagemSemMemoria(const QString& texto) {
    static const QRegularExpression::PatternOptions ci = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression inicio[] = {
        QRegularExpression(QStringLiteral(R"(^\s*SET\s+NOCOUNT\s+(ON|OFF)\s*;?)"), ci),
        QRegularExpression(QStringLiteral(R"(^\s*SET\s+LANGUAGE\s+('[^']*'|\w+)\s*;?)"), ci),
        QRegularExpression(QStringLiteral(R"(^\s*SET\s+DATEFORMAT\s+\w+\s*;?)"), ci),
        QRegularExpression(
            QStringLiteral(
                R"(^\s*SET\s+TRANSACTION\s+ISOLATION\s+LEVEL\s+READ\s+(UNCOMMITTED|COMMITTED)\s*;?)"),
            ci),
    };
    static const QRegularExpression identidadeLiga(
        QStringLiteral(R"(^\s*SET\s+IDENTITY_INSERT\s+(\[[^\]]+\]|[^\s;]+)\s+ON\s*;?)"), ci);
    static const QRegularExpression contagem(
        QStringLiteral(R"(;?\s*SELECT\s+@@ROWCOUNT(\s+AS\s+\w+)?\s*;?\s*$)"), ci);
    static const QRegularExpression fim[] = {
        QRegularExpression(
            QStringLiteral(R"(;?\s*SET\s+IDENTITY_INSERT\s+(\[[^\]]+\]|[^\s;]+)\s+OFF\s*;?\s*$)"), ci),
        QRegularExpression(QStringLiteral(R"(;?\s*SET\s+NOCOUNT\s+(ON|OFF)\s*;?\s*$)"), ci),
    };

    Passagem p;
    QString corpo = texto;
    // The leading settings may come in any order. Each pass removes whatever matches at the front,
    // and the loop ends after a pass that removed nothing.
    for (bool mudou = true; mudou;) {
        mudou = false;
        for (const auto& re : inicio) {
            const auto m = re.match(corpo);
            if (m.hasMatch()) {
                corpo.remove(0, m.capturedLength());
                mudou = true;
            }
        }
        const auto m = identidadeLiga.match(corpo);
        if (m.hasMatch()) {
            // The table name is stored without brackets. executarPassagem later hands it to
            // ajustarIdentidade.
            p.identidades << semColchetes(m.captured(1));
            corpo.remove(0, m.capturedLength());
            mudou = true;
        }
    }
    // The trailing pieces are cut repeatedly too, so the row-count select may come before or after
    // a closing NOCOUNT or IDENTITY_INSERT OFF.
    for (bool mudou = true; mudou;) {
        mudou = false;
        const auto m = contagem.match(corpo);
        if (m.hasMatch()) {
            p.contarRegistros = true;
            corpo.truncate(m.capturedStart());
            mudou = true;
        }
        for (const auto& re : fim) {
            const auto f = re.match(corpo);
            if (f.hasMatch()) {
                corpo.truncate(f.capturedStart());
                mudou = true;
            }
        }
    }
    // Only the remaining body goes through the rewriter. The removed settings never reach the
    // server.
    p.corpo = deskdb::reescreverParaServidor(corpo, deskdb::Dialeto::Passagem);
    return p;
}

// Replaces each '?' outside single or double quotes with $1, $2 and so on, in order, and reports
// the count through quantidade. "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c =
// $2" with count 2.
QString numerarParametros(const QString& texto, int* quantidade) {
    QString saida;
    saida.reserve(texto.size() + 8);
    int numero = 0;
    QChar aspa;
    for (int i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        // Inside a quoted run, characters are copied until the same quote character appears. A
        // doubled '' closes the run and reopens it at once, so the escaped quote still counts as
        // quoted text.
        if (!aspa.isNull()) {
            saida += c;
            if (c == aspa) aspa = QChar();
            continue;
        }
        if (c == '\'' || c == '"') {
            aspa = c;
            saida += c;
        } else if (c == '?') {
            saida += QLatin1Char('$') + QString::number(++numero);
        } else {
            saida += c;
        }
    }
    if (quantidade) *quantidade = numero;
    return saida;
}

// ---------------------------------------------------------------- errors

int numeroDeSqlstate(const QByteArray& sqlstate, Rota rota) {
    // Maps well-known SQLSTATEs to error numbers. 23505 is unique violation, and its number
    // depends on the route. 40P01 is deadlock. Class 08 and 57P01-57P03 are connection loss and
    // server shutdown. 53100 (disk full) and class 54 are size limits. Anything else, including an
    // empty state, gives the generic ODBC failure.
    if (sqlstate == "23505") return rota == Rota::Passagem ? kErroDuplicadoServidor : erro::ChaveDuplicada;
    if (sqlstate == "40P01") return kErroVitimaImpasse;
    if (sqlstate.startsWith("08") || sqlstate == "57P01" || sqlstate == "57P02" || sqlstate == "57P03")
        return kErroConexaoPerdida;
    if (sqlstate == "53100" || sqlstate.startsWith("54")) return kErroLimiteTamanho;
    return erro::ChamadaOdbcFalhou;
}

QString textoLimiteTamanho() {
    return QStringLiteral("(Tamanho do banco de dados atingiu o limite de dados)");
}

// ---------------------------------------------------------------- connection

ServidorPg::ServidorPg(QString connect) : connect_(std::move(connect)) {}

// Unregisters the workspace callback before closing the connection. A negative participante_ means
// abrir never registered one.
ServidorPg::~ServidorPg() {
    if (participante_ >= 0) deskdb::removerParticipante(participante_);
    if (con_) PQfinish(con_);
}

// False before a connection is made and after libpq has seen the link drop on some earlier call.
bool ServidorPg::conectado() const {
    return con_ && PQstatus(con_) == CONNECTION_OK;
}

// Returns a live connection whose connect string matches byte for byte, so two strings that differ
// only in spacing open separate connections. Otherwise it opens a new one from the parsed keys,
// registers it with the workspace and adds it to the registry. A failed connect throws.
std::shared_ptr<ServidorPg> ServidorPg::abrir(const QString& connect) {
    EstadoServidor& e = estado();
    std::lock_guard trava(e.mutex);
    auto& r = e.conexoes;
    for (auto it = r.begin(); it != r.end();) {
        auto s = it->lock();
        if (!s) {
            it = r.erase(it);
            continue;
        }
        if (s->connect_ == connect && s->conectado()) return s;
        ++it;
    }

    const DadosConexao d = lerConexao(connect);
    std::vector<QByteArray> chaves, valores;
    // Keys with empty values are left out, so libpq falls back to its defaults and environment for
    // them.
    const auto por = [&](const char* chave, const QString& valor) {
        if (valor.isEmpty()) return;
        chaves.emplace_back(chave);
        valores.push_back(valor.toUtf8());
    };
    por("host", d.servidor);
    por("port", d.porta);
    por("user", d.usuario);
    por("dbname", d.base);
    // No "password": libpq takes it from ~/.pgpass (or PGPASSFILE), never from the link.
    por("connect_timeout", QStringLiteral("10"));
    por("client_encoding", QStringLiteral("UTF8"));
    por("application_name", QStringLiteral("tarvoon"));
    // ISO, YMD date output gives yyyy-MM-dd text, which is the fixed format valorDeResultado
    // parses.
    por("options", QStringLiteral("-c DateStyle=ISO,YMD"));
    // The keyword and value arrays end with a null pointer, as PQconnectdbParams requires. Their
    // pointers point into chaves and valores, which outlive the call.
    std::vector<const char*> k, v;
    for (size_t i = 0; i < chaves.size(); ++i) {
        k.push_back(chaves[i].constData());
        v.push_back(valores[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);

    std::shared_ptr<ServidorPg> s(new ServidorPg(connect));
    // expand_dbname is 0, so dbname is used as a plain name and not parsed as a connection string.
    s->con_ = PQconnectdbParams(k.data(), v.data(), 0);
    if (PQstatus(s->con_) != CONNECTION_OK) {
        const QString motivo = QString::fromUtf8(PQerrorMessage(s->con_)).trimmed();
        // Throwing here drops the only shared_ptr. The destructor then closes the failed
        // connection, which PQconnectdbParams still allocated.
        throw DbError(kErroConexaoFalhou,
                      fOcultarSenhas(QStringLiteral("Falha na conexão ODBC com '") + d.servidor +
                                     QStringLiteral("'. ") + motivo),
                      kOrigem);
    }
    // A connection made inside a workspace transaction joins it at its first statement.
    std::weak_ptr<ServidorPg> fraco = s;
    // The callback runs at each workspace commit or rollback with the level and the outcome. It
    // holds only a weak pointer, so it does nothing once the connection is gone.
    const int id = deskdb::registrarParticipante([fraco](int nivel, bool confirmar) {
        if (auto vivo = fraco.lock()) vivo->concluirTransacao(nivel, confirmar);
    });
    s->participante_ = id;
    r.push_back(s);
    return s;
}

// Seconds become milliseconds, so 30 sends "SET statement_timeout = 30000". 0 means no limit. The
// value is cached, so repeating it costs no round trip. A failed SET leaves the cache untouched,
// and the next call tries again.
void ServidorPg::definirTempoLimite(int segundos) {
    if (segundos < 0) segundos = 0;
    if (segundos == tempoLimite_) return;
    const QByteArray sql = "SET statement_timeout = " + QByteArray::number(segundos * 1000);
    std::unique_ptr<PGresult, LiberaResultado> r(PQexec(con_, sql.constData()));
    if (PQresultStatus(r.get()) == PGRES_COMMAND_OK) tempoLimite_ = segundos;
}

// Catches the connection up to the workspace's nesting level, one step at a time. From level 0 to
// 3 it sends BEGIN, SAVEPOINT tarvo_2 and SAVEPOINT tarvo_3. It never lowers the level;
// concluirTransacao does that. A failed step throws before nivel_ advances.
void ServidorPg::sincronizarTransacao() {
    const int alvo = deskdb::workspace().nivel();
    while (nivel_ < alvo && conectado()) {
        const QByteArray sql =
            nivel_ == 0 ? QByteArray("BEGIN") : "SAVEPOINT tarvo_" + QByteArray::number(nivel_ + 1);
        std::unique_ptr<PGresult, LiberaResultado> r(PQexec(con_, sql.constData()));
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
            Resultado falha{std::move(r)};
            falhar(falha, Rota::Desktop, QString::fromLatin1(sql));
        }
        ++nivel_;
    }
}

// Ignored when this connection never reached that level, for example when it ran nothing inside
// the transaction. Level 1 ends the whole transaction. Deeper levels release the savepoint tarvo_n
// that sincronizarTransacao created, or roll back to it and then release it.
void ServidorPg::concluirTransacao(int nivel, bool confirmar) {
    if (nivel_ < nivel || !con_) return;
    // Deferred statements belong to the innermost level begun here: written before it is
    // confirmed, dropped with its rollback.
    if (confirmar) {
        enviarAdiados();
    } else {
        adiados_.clear();
        textosAdiados_.clear();
    }
    QByteArray sql;
    const QByteArray ponto = "tarvo_" + QByteArray::number(nivel);
    if (nivel == 1)
        sql = confirmar ? "COMMIT" : "ROLLBACK";
    else
        sql = confirmar ? "RELEASE SAVEPOINT " + ponto
                        : "ROLLBACK TO SAVEPOINT " + ponto + "; RELEASE SAVEPOINT " + ponto;
    // The level is lowered before the statement is sent, so even a failed statement leaves nivel_
    // matching the workspace.
    nivel_ = nivel - 1;
    // A rollback also takes back the settings made inside the transaction, and any change of the
    // catalog made in it.
    if (!confirmar) {
        // -1 makes the next definirTempoLimite send its SET, because a statement_timeout set
        // inside the rolled-back span is undone. The column caches go too, in case DDL was undone.
        tempoLimite_ = -1;
        colunas_.clear();
        bits_.clear();
    }
    std::unique_ptr<PGresult, LiberaResultado> r(PQexec(con_, sql.constData()));
    // A failed rollback is ignored. Only a failed commit or release throws.
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK && confirmar) {
        Resultado falha{std::move(r)};
        falhar(falha, Rota::Desktop, QString::fromLatin1(sql));
    }
}

// Always throws. The SQLSTATE and message come from the result when there is one, otherwise from
// the connection. erros_ is replaced by exactly one entry. Duplicate keys and size limits get
// fixed descriptions; other errors carry the server message with passwords masked.
void ServidorPg::falhar(Resultado& r, Rota rota, const QString& sql) {
    QByteArray sqlstate;
    QString mensagem;
    if (r.r) {
        if (const char* s = PQresultErrorField(r.r.get(), PG_DIAG_SQLSTATE)) sqlstate = s;
        mensagem = QString::fromUtf8(PQresultErrorMessage(r.r.get())).trimmed();
    }
    if (mensagem.isEmpty()) mensagem = QString::fromUtf8(PQerrorMessage(con_)).trimmed();
    // 08006 is connection failure, so a lost link always maps to kErroConexaoPerdida, whatever the
    // result said.
    if (!conectado()) sqlstate = "08006";
    const int numero = numeroDeSqlstate(sqlstate, rota);
    mensagem = fOcultarSenhas(mensagem);
    erros_.clear();
    erros_.push_back({numero, QStringLiteral("[PostgreSQL][SQLSTATE ") + QString::fromLatin1(sqlstate) +
                                  QStringLiteral("] ") + mensagem});
    QString descricao = mensagem;
    if (numero == erro::ChaveDuplicada) descricao = descricaoErro(erro::ChaveDuplicada);
    if (numero == kErroLimiteTamanho) descricao = textoLimiteTamanho();
    Q_UNUSED(sql);
    throw DbError(numero, descricao, kOrigem);
}

// A least-recently-used cache of named prepared statements, keyed by the exact UTF-8 text. A hit
// moves the entry to the front. A miss evicts from the back, prepares the text as tarvo_sN and
// reads its parameter types. On failure it returns null and leaves the result in falha.r. The
// returned pointer stays valid until that entry is evicted or forgotten.
const ServidorPg::Preparado* ServidorPg::preparado(const QByteArray& texto, Resultado& falha) {
    if (auto it = preparados_.find(texto); it != preparados_.end()) {
        // splice moves the list node without invalidating it, so the stored posicao stays valid.
        ordem_.splice(ordem_.begin(), ordem_, it->second.posicao);
        return &it->second;
    }
    // Least recently used out: the server keeps every named statement until it is deallocated.
    while (preparados_.size() >= kMaximoPreparados) {
        const QByteArray velho = ordem_.back();
        ordem_.pop_back();
        const auto it = preparados_.find(velho);
        // The result of DEALLOCATE is ignored. The entry is dropped from the cache either way.
        PQclear(PQexec(con_, ("DEALLOCATE " + it->second.nome).constData()));
        preparados_.erase(it);
    }
    Preparado p;
    // The counter only grows within a connection, so a new name never clashes with one the server
    // still holds.
    p.nome = "tarvo_s" + QByteArray::number(++contadorPreparados_);
    // With no types given, the server infers every parameter type. PQdescribePrepared then reads
    // them back.
    falha.r.reset(PQprepare(con_, p.nome.constData(), texto.constData(), 0, nullptr));
    if (PQresultStatus(falha.r.get()) != PGRES_COMMAND_OK) return nullptr;
    std::unique_ptr<PGresult, LiberaResultado> d(PQdescribePrepared(con_, p.nome.constData()));
    if (PQresultStatus(d.get()) != PGRES_COMMAND_OK) {
        falha.r = std::move(d);
        // The statement was prepared but will not be cached, so it is deallocated at once.
        PQclear(PQexec(con_, ("DEALLOCATE " + p.nome).constData()));
        return nullptr;
    }
    falha.r.reset();
    // These OIDs drive textoParametro's choice of wire format for each argument.
    for (int i = 0; i < PQnparams(d.get()); ++i) p.tipos.push_back(PQparamtype(d.get(), i));
    ordem_.push_front(texto);
    p.posicao = ordem_.begin();
    return &preparados_.emplace(texto, std::move(p)).first->second;
}

// Does nothing for a text that is not cached.
void ServidorPg::esquecerPreparado(const QByteArray& texto) {
    const auto it = preparados_.find(texto);
    if (it == preparados_.end()) return;
    PQclear(PQexec(con_, ("DEALLOCATE " + it->second.nome).constData()));
    ordem_.erase(it->second.posicao);
    preparados_.erase(it);
}

// DEALLOCATE ALL drops every prepared statement of the session. It is sent only when some are
// held, and preparados_ and ordem_ are emptied together with it.
void ServidorPg::limparCaches() {
    colunas_.clear();
    bits_.clear();
    if (!preparados_.empty() && con_) PQclear(PQexec(con_, "DEALLOCATE ALL"));
    preparados_.clear();
    ordem_.clear();
}

// The single execution path. In order, it flushes deferred writes, clears errors, checks the link,
// syncs the transaction level and numbers the parameters. It then tries a pipelined prepared run,
// and falls back to step-by-step execution. It returns only on COMMAND_OK or TUPLES_OK; every
// failure throws through falhar. Fewer parameters than placeholders throws PoucosParametros.
ServidorPg::Resultado ServidorPg::rodar(const QString& sql, const deskdb::Parametros& parametros,
                                        int vTimeOut, Rota rota, bool guardar) {
    // What was deferred reaches the server before anything that could read it.
    if (!adiados_.empty()) enviarAdiados();
    erros_.clear();
    if (!conectado()) {
        Resultado r;
        falhar(r, rota, sql);
    }
    sincronizarTransacao();

    int esperados = 0;
    const QString numerado = numerarParametros(sql, &esperados);
    const QByteArray texto = numerado.toUtf8();
    if (esperados > parametros.size())
        throw DbError(erro::PoucosParametros, descricaoErro(erro::PoucosParametros));
    // Numbering does not change the first word, so DDL is detected as well on the numbered text as
    // on the original.
    const bool ddl = ehDdl(numerado) || ehSelectInto(numerado);
    // Each distinct statement is prepared once per connection: the server parses it once, and
    // tells the type of each parameter, by which the values are written.
    const bool preparar = guardar && !ddl && ehPreparavel(numerado);

    // Inside a transaction a failed statement must not doom the rest of it (the original server
    // keeps the transaction going; importers branch on a duplicate key and go on).
    const bool protegido = nivel_ > 0;
    Resultado r;
    bool ok = false;
    if (preparar) {
        // A prepared statement goes with its time-out and savepoint in one round trip.
        for (int tentativa = 0; tentativa < 2; ++tentativa) {
            const Preparado* p = preparado(texto, r);
            // Preparation failed and r holds the server's answer, which the check after the loop
            // throws.
            if (!p) break;
            const ValoresParametros v(parametros, esperados, [p](int i) -> Oid {
                return i < static_cast<int>(p->tipos.size()) ? p->tipos[i] : 0;
            });
            // A false return means pipeline mode could not be entered. r is then empty, so the
            // check after the loop does not throw, and the step-by-step path runs instead.
            if (!executarEmLinha(*p, esperados, v.valores.data(), v.tamanhos.data(), v.formatos.data(),
                                 protegido, vTimeOut, r))
                break;  // no pipeline on this connection: the statement goes below, step by step
            const ExecStatusType status = PQresultStatus(r.r.get());
            ok = r.r && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
            if (ok) return r;
            // In a pipeline, the RELEASE queued after a failed statement does not run, so the
            // savepoint is still open here. It is rolled back and released.
            if (protegido && conectado())
                PQclear(PQexec(con_, "ROLLBACK TO SAVEPOINT tarvo_comando; RELEASE SAVEPOINT tarvo_comando"));
            // A statement prepared before a change of its tables by another connection ("cached
            // plan must not change result type") is prepared again, once.
            const char* estado = r.r ? PQresultErrorField(r.r.get(), PG_DIAG_SQLSTATE) : nullptr;
            // Any error other than 0A000 on a live link is thrown at once.
            if (!estado || qstrcmp(estado, "0A000") != 0 || !conectado()) falhar(r, rota, sql);
            esquecerPreparado(texto);
        }
        // Reached after a failed preparation or a second 0A000, both of which leave a result in r.
        if (!ok && r.r) falhar(r, rota, sql);
    }
    // Step-by-step path, used when the statement is not prepared or no pipeline was available.
    definirTempoLimite(vTimeOut);
    // The result of SAVEPOINT is ignored. A failure there surfaces in the statement that follows.
    if (protegido) PQclear(PQexec(con_, "SAVEPOINT tarvo_comando"));
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        const Preparado* p = preparar ? preparado(texto, r) : nullptr;
        // A failed preparation ends the loop with the server's answer in r, which is thrown below
        // once the savepoint is rolled back.
        if (preparar && !p) break;
        const ValoresParametros v(parametros, esperados, [p](int i) -> Oid {
            return p && i < static_cast<int>(p->tipos.size()) ? p->tipos[i] : 0;
        });
        if (p)
            r.r.reset(PQexecPrepared(con_, p->nome.constData(), esperados, v.valores.data(),
                                     v.tamanhos.data(), v.formatos.data(), 0));
        else
            r.r.reset(PQexecParams(con_, texto.constData(), esperados, nullptr, v.valores.data(),
                                   v.tamanhos.data(), v.formatos.data(), 0));
        const ExecStatusType status = PQresultStatus(r.r.get());
        ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        // An unprepared statement is never retried.
        if (ok || !p) break;
        // A statement prepared before a change of its tables by another connection ("cached plan
        // must not change result type") is prepared again, once.
        const char* estado = PQresultErrorField(r.r.get(), PG_DIAG_SQLSTATE);
        if (!estado || qstrcmp(estado, "0A000") != 0 || !conectado()) break;
        // ROLLBACK TO keeps the savepoint itself, so the retry runs inside the same savepoint.
        if (protegido) PQclear(PQexec(con_, "ROLLBACK TO SAVEPOINT tarvo_comando"));
        esquecerPreparado(texto);
    }
    // Closes this statement's savepoint. On failure it rolls back first, so the transaction stays
    // usable.
    if (protegido && conectado())
        PQclear(PQexec(con_, ok ? "RELEASE SAVEPOINT tarvo_comando"
                                : "ROLLBACK TO SAVEPOINT tarvo_comando; RELEASE SAVEPOINT tarvo_comando"));
    if (!ok) falhar(r, rota, sql);
    // A change of the catalog through this connection: the column lists and the prepared
    // statements (a SELECT * prepared before an ALTER TABLE) no longer hold.
    if (ddl && guardar) limparCaches();
    return r;
}

// The end of a pipelined round trip (its sync), then back to one statement at a time.
static void encerrarRodada(PGconn* con) {
    while (PGresult* res = PQgetResult(con)) {
        const bool fim = PQresultStatus(res) == PGRES_PIPELINE_SYNC;
        PQclear(res);
        if (fim) break;
    }
    PQexitPipelineMode(con);
}

// Sends, in one round trip, an optional SET statement_timeout, an optional SAVEPOINT, the prepared
// statement, an optional RELEASE and a sync. It keeps only the statement's own result in r. It
// returns false only when pipeline mode cannot be entered; a failed statement still returns true,
// and the caller inspects r.
bool ServidorPg::executarEmLinha(const Preparado& p, int quantidade, const char* const* valores,
                                 const int* tamanhos, const int* formatos, bool protegido, int tempo,
                                 Resultado& r) {
    if (tempo < 0) tempo = 0;
    if (PQenterPipelineMode(con_) != 1) return false;
    const bool mudarTempo = tempo != tempoLimite_;
    const QByteArray definicao = "SET statement_timeout = " + QByteArray::number(tempo * 1000);
    int enviados = 0;
    int doComando = -1;
    const auto enviar = [&](const char* sql) {
        PQsendQueryParams(con_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
        ++enviados;
    };
    if (mudarTempo) enviar(definicao.constData());
    if (protegido) enviar("SAVEPOINT tarvo_comando");
    PQsendQueryPrepared(con_, p.nome.constData(), quantidade, valores, tamanhos, formatos, 0);
    // doComando is the statement's position among the commands sent. With a time-out change and a
    // savepoint, the order is 0 SET, 1 SAVEPOINT, 2 statement, 3 RELEASE, so doComando is 2.
    doComando = enviados++;
    if (protegido) enviar("RELEASE SAVEPOINT tarvo_comando");
    PQpipelineSync(con_);

    r.r.reset();
    // Each inner loop ends at the null result that separates one command's results from the next.
    // After an error, the commands that follow yield aborted results, which are discarded.
    for (int i = 0; i < enviados; ++i) {
        while (PGresult* res = PQgetResult(con_)) {
            if (i == doComando && !r.r)
                r.r.reset(res);
            else
                PQclear(res);
        }
    }
    encerrarRodada(con_);
    // A missing result counts as a failure.
    const ExecStatusType status = r.r ? PQresultStatus(r.r.get()) : PGRES_FATAL_ERROR;
    // A failed statement takes back a time-out set in the same round trip outside a savepoint.
    tempoLimite_ = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? tempo : -1;
    return true;
}

// PQcmdTuples is empty for commands that report no row count, and that empty string converts to 0.
int ServidorPg::executar(const QString& sql, const deskdb::Parametros& parametros, int vTimeOut, Rota rota) {
    Resultado r = rodar(sql, parametros, vTimeOut, rota);
    return QByteArray(PQcmdTuples(r.r.get())).toInt();
}

// Runs the translated body, then raises the identity sequence of each table that IDENTITY_INSERT
// ON named. Later inserts that leave the key out then do not collide with the explicit keys just
// written. The count returned is the body's.
int ServidorPg::executarPassagem(const QString& texto, const deskdb::Parametros& parametros, int vTimeOut) {
    const Passagem p = traduzirPassagem(texto);
    const int n = executar(p.corpo, parametros, vTimeOut, Rota::Passagem);
    for (const auto& tabela : p.identidades) ajustarIdentidade(tabela);
    return n;
}

// ---------------------------------------------------------------- deferred writes

namespace {
// Statements per window: enough to hide the round trip, few enough that a failure near the end
// of a window costs little to send again.
constexpr size_t kJanelaAdiados = 1000;
// Distinct statements per window stay far below the prepared statements kept, so none of them
// is deallocated while queued.
constexpr int kTextosPorJanela = 32;
// Queued texts whose translation is kept (an importer queues a few texts thousands of times).
constexpr qsizetype kFormasAdiadas = 64;
}  // namespace

// Queues a pass-through statement to go later in a pipelined window, instead of costing one round
// trip each. Each text's translation is cached in formasAdiadas_, which is cleared whole at 64
// entries. The statement runs at once instead outside a transaction, without a link, or when it
// names identities, is DDL, SELECT INTO or not preparable. The text is prepared now, so its errors
// surface here and not later in enviarAdiados.
void ServidorPg::adiarPassagem(const QString& texto, const deskdb::Parametros& parametros, int vTimeOut,
                               AoFalhar aoFalhar) {
    auto forma = formasAdiadas_.constFind(texto);
    if (forma == formasAdiadas_.cend()) {
        if (formasAdiadas_.size() >= kFormasAdiadas) formasAdiadas_.clear();
        const Passagem p = traduzirPassagem(texto);
        FormaAdiada f;
        f.corpo = p.corpo;
        const QString numerado = numerarParametros(p.corpo, &f.esperados);
        f.adiavel =
            p.identidades.isEmpty() && !ehDdl(numerado) && !ehSelectInto(numerado) && ehPreparavel(numerado);
        f.bytes = numerado.toUtf8();
        forma = formasAdiadas_.insert(texto, f);
    }
    const FormaAdiada f = *forma;
    // Only statements of the current transaction level share a window: a savepoint begun after
    // them would take them back with its rollback.
    if (!adiados_.empty() && deskdb::workspace().nivel() != nivel_) enviarAdiados();
    // Syncing first makes a workspace transaction that has not run anything here yet count as
    // open.
    if (conectado()) sincronizarTransacao();
    // Deferral needs a transaction, because each window runs inside savepoint tarvo_janela, and a
    // savepoint exists only inside one.
    if (nivel_ == 0 || !conectado() || !f.adiavel) {
        executarPassagem(texto, parametros, vTimeOut);
        return;
    }
    if (f.esperados > parametros.size())
        throw DbError(erro::PoucosParametros, descricaoErro(erro::PoucosParametros));
    // A window holds few distinct texts, each thousands of characters long: a scan that compares
    // lengths first costs less than hashing the text.
    const bool conhecido = std::any_of(textosAdiados_.cbegin(), textosAdiados_.cend(),
                                       [&f](const QByteArray& t) { return t == f.bytes; });
    // A new text would exceed 32 distinct texts in the window, so the window is flushed first.
    if (!conhecido && textosAdiados_.size() >= kTextosPorJanela) enviarAdiados();
    erros_.clear();
    Resultado falha;
    // Preparing also moves the text to the front of the prepared cache. A failure throws before
    // anything is queued.
    if (!preparado(f.bytes, falha)) falhar(falha, Rota::Passagem, f.corpo);
    // A negative time-out is stored as 0, which means no limit when enviarJanela sends it.
    adiados_.push_back({f.bytes, parametros, f.esperados, vTimeOut < 0 ? 0 : vTimeOut, std::move(aoFalhar)});
    if (!conhecido) textosAdiados_.push_back(f.bytes);
    // The window is flushed as soon as it holds 1000 statements.
    if (adiados_.size() >= kJanelaAdiados) enviarAdiados();
}

// Sends the queue window by window until it is empty. When item k fails, the whole window is
// rolled back, item k is removed and its error goes to its handler, and the rest is sent again. If
// item 2 of 5 fails, items 0, 1, 3 and 4 go again in the next pass. A lost link, a missing handler
// or a handler that throws discards the queue and throws.
void ServidorPg::enviarAdiados() {
    const auto descartar = [this] {
        adiados_.clear();
        textosAdiados_.clear();
    };
    bool repreparado = false;
    while (!adiados_.empty()) {
        Resultado falha;
        const int k = conectado() ? enviarJanela(falha) : -2;
        // -1 means the whole window succeeded, so the queue is emptied.
        if (k == -1) {
            descartar();
            return;
        }
        // The window is taken back whole; what ran before the failed statement runs again.
        if (conectado())
            PQclear(PQexec(con_, "ROLLBACK TO SAVEPOINT tarvo_janela; RELEASE SAVEPOINT tarvo_janela"));
        // The rollback also undid any SET statement_timeout sent in the window, so the cached
        // value is no longer known.
        tempoLimite_ = -1;
        if (k < 0) {
            // A negative k other than -1 means no pipeline, a lost link or a failed helper
            // command; none of these is tied to one item.
            descartar();
            falhar(falha, Rota::Passagem, QString());
        }
        // Prepared before a change of its tables by another connection: prepared again, once.
        const char* estado = falha.r ? PQresultErrorField(falha.r.get(), PG_DIAG_SQLSTATE) : nullptr;
        // Only the first 0A000 in a row re-prepares. repreparado is reset once a failure has been
        // handed to a handler.
        if (estado && qstrcmp(estado, "0A000") == 0 && !repreparado && conectado()) {
            repreparado = true;
            esquecerPreparado(adiados_[k].texto);
            Resultado outra;
            // continue sends the window again with the item still in place.
            if (preparado(adiados_[k].texto, outra)) continue;
            falha = std::move(outra);
        }
        repreparado = false;
        Adiado item = std::move(adiados_[k]);
        adiados_.erase(adiados_.begin() + k);
        std::optional<DbError> erro;
        try {
            // falhar always throws. Catching the DbError turns it into a value that can be passed
            // to the handler.
            falhar(falha, Rota::Passagem, QString::fromUtf8(item.texto));
        } catch (const DbError& e) {
            erro = e;
        }
        if (!conectado() || !item.aoFalhar) {
            descartar();
            // erro is set here, since falhar always throws DbError.
            throw *erro;
        }
        try {
            item.aoFalhar(*erro);
        } catch (const std::exception&) {  // the handler ends the work: nothing queued runs
            descartar();
            throw;
        }
    }
    // The queue is now empty, so the list of distinct texts starts over.
    textosAdiados_.clear();
}

// Sends the whole queue in one pipeline: SAVEPOINT tarvo_janela, then each item, with a SET before
// any item whose time-out differs from the one before, then RELEASE and a sync. itemDoComando maps
// each command sent to its queue index, with -2 for helper commands. It returns -1 on success, the
// index of the first failing item, or -2.
int ServidorPg::enviarJanela(Resultado& falha) {
    if (PQenterPipelineMode(con_) != 1) return -2;
    std::vector<int> itemDoComando;
    const auto enviar = [&](const QByteArray& sql) {
        PQsendQueryParams(con_, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        itemDoComando.push_back(-2);
    };
    // Starting from the cached value skips the first SET when the time-out already matches. A
    // cached -1 never matches the stored values, which are 0 or more, so a SET is sent.
    int tempo = tempoLimite_;
    enviar("SAVEPOINT tarvo_janela");
    for (size_t i = 0; i < adiados_.size(); ++i) {
        const Adiado& a = adiados_[i];
        if (a.tempo != tempo) {
            tempo = a.tempo;
            enviar("SET statement_timeout = " + QByteArray::number(tempo * 1000));
        }
        const auto it = preparados_.find(a.texto);
        // The text is normally cached, since adiarPassagem prepared it and a window holds at most
        // 32 distinct texts. Without it, the item goes unprepared.
        const Preparado* p = it == preparados_.end() ? nullptr : &it->second;
        const ValoresParametros v(a.parametros, a.quantidade, [p](int n) -> Oid {
            return p && n < static_cast<int>(p->tipos.size()) ? p->tipos[n] : 0;
        });
        if (p)
            PQsendQueryPrepared(con_, p->nome.constData(), a.quantidade, v.valores.data(), v.tamanhos.data(),
                                v.formatos.data(), 0);
        else
            PQsendQueryParams(con_, a.texto.constData(), a.quantidade, nullptr, v.valores.data(),
                              v.tamanhos.data(), v.formatos.data(), 0);
        itemDoComando.push_back(static_cast<int>(i));
    }
    enviar("RELEASE SAVEPOINT tarvo_janela");
    PQpipelineSync(con_);

    int falhou = -1;
    for (size_t c = 0; c < itemDoComando.size(); ++c) {
        while (PGresult* res = PQgetResult(con_)) {
            // After the first error the server aborts the rest of the pipeline, so only that first
            // failure is kept. A failed helper command records -2.
            if (falhou == -1 && PQresultStatus(res) == PGRES_FATAL_ERROR) {
                falhou = itemDoComando[c];
                falha.r.reset(res);
            } else {
                PQclear(res);
            }
        }
    }
    encerrarRodada(con_);
    if (falhou == -1 && !conectado()) return -2;
    // The window's last SET statement_timeout is now in effect on the session.
    if (falhou == -1) tempoLimite_ = tempo;
    return falhou;
}

// Runs the statement through rodar and copies rows into a desktop recordset. With limiteLinhas >
// 0, the rows are cut to that count and cortado reports it: a limit of 100 with 101 rows gives 100
// rows and cortado true. Zero or less means no limit. A command with no result columns gives an
// empty recordset.
std::unique_ptr<deskdb::Recordset> ServidorPg::consultar(const QString& sql,
                                                         const deskdb::Parametros& parametros, int vTimeOut,
                                                         Rota rota, const QString& origem, int limiteLinhas,
                                                         bool* cortado) {
    Resultado r = rodar(sql, parametros, vTimeOut, rota);
    PGresult* res = r.r.get();
    const int colunas = PQnfields(res);
    int linhas = PQntuples(res);
    if (cortado) *cortado = limiteLinhas > 0 && linhas > limiteLinhas;
    if (limiteLinhas > 0 && linhas > limiteLinhas) linhas = limiteLinhas;
    std::vector<deskdb::CampoDef> campos;
    for (int c = 0; c < colunas; ++c) campos.push_back(campoDeResultado(res, c));
    std::vector<std::vector<QVariant>> dados;
    dados.reserve(linhas);
    for (int l = 0; l < linhas; ++l) {
        std::vector<QVariant> linha;
        linha.reserve(colunas);
        for (int c = 0; c < colunas; ++c) linha.push_back(valorDeResultado(res, l, c, campos[c].Type));
        dados.push_back(std::move(linha));
    }
    return deskdb::Recordset::deLinhas(origem, std::move(campos), std::move(dados));
}

// Refuses to run inside a workspace transaction. It wraps the translated SQL in a subquery limited
// to limite+1 rows, so the one extra row shows that the result was cut. It runs inside a read-only
// transaction, which is always rolled back.
std::unique_ptr<deskdb::Recordset> ServidorPg::consultarSomenteLeitura(const QString& sql, int limiteLinhas,
                                                                       int vTimeOut, bool& cortado) {
    if (nivel_ > 0) throw DbError(erro::OperacaoNaoPermitida, descricaoErro(erro::OperacaoNaoPermitida));
    if (!conectado()) throw DbError(kErroConexaoPerdida, QStringLiteral("Sem conexão com o servidor."));
    // Inside a subquery a second statement is a syntax error, and the server stops after the
    // rows the answer may hold.
    QString texto =
        QStringLiteral("SELECT * FROM (") + traduzirDesktop(sql) + QStringLiteral(") AS consulta_remota");
    if (limiteLinhas > 0) texto += QStringLiteral(" LIMIT ") + QString::number(limiteLinhas + 1);
    // The result of BEGIN READ ONLY is ignored.
    PQclear(PQexec(con_, "BEGIN READ ONLY"));
    std::unique_ptr<deskdb::Recordset> rs;
    try {
        rs = consultar(texto, {}, vTimeOut, Rota::Desktop, sql, limiteLinhas, &cortado);
    } catch (const std::exception&) {  // end the read-only transaction, then let it go on
        if (conectado()) PQclear(PQexec(con_, "ROLLBACK"));
        throw;
    }
    if (conectado()) PQclear(PQexec(con_, "ROLLBACK"));
    return rs;
}

// Finds the table's identity columns in pg_attribute. It then sets each sequence to the greater of
// the column's maximum and the sequence's last value, with a floor of 1. With max 120 and last
// value 80, setval(s, 120, true) makes the next value 121. With an empty table and a fresh
// sequence, setval(s, 1, false) makes the next value 1.
void ServidorPg::ajustarIdentidade(const QString& tabela) {
    const QString nome = ehNomeSimples(tabela) ? tabela : nomeServidor(tabela);
    Resultado colunas =
        rodar(QStringLiteral("SELECT a.attrelid::regclass::text, a.attname, quote_ident(a.attname) "
                             "FROM pg_attribute a WHERE a.attrelid = to_regclass(?) "
                             "AND a.attidentity <> '' AND NOT a.attisdropped"),
              {nome}, tempoLimite_ < 0 ? 0 : tempoLimite_, Rota::Passagem);
    for (int l = 0; l < PQntuples(colunas.r.get()); ++l) {
        const QString relacao = QString::fromUtf8(PQgetvalue(colunas.r.get(), l, 0));
        const QString coluna = QString::fromUtf8(PQgetvalue(colunas.r.get(), l, 1));
        const QString citada = QString::fromUtf8(PQgetvalue(colunas.r.get(), l, 2));
        // Never lower the identity (the original server only raises its seed past explicit keys);
        // the catalog gives the names already quoted.
        rodar(QStringLiteral(
                  "SELECT setval(s, GREATEST(COALESCE(m, 0), COALESCE(pg_sequence_last_value(s::regclass), "
                  "0), 1), GREATEST(COALESCE(m, 0), COALESCE(pg_sequence_last_value(s::regclass), 0)) > 0) "
                  "FROM (SELECT pg_get_serial_sequence(?, ?) AS s, (SELECT max(") +
                  citada + QStringLiteral(") FROM ") + relacao + QStringLiteral(") AS m) x"),
              {relacao, coluna}, 0, Rota::Passagem);
    }
}

// Returns the lowercased column names of a table in the search-path schemas, cached under the
// lowercased name without brackets. The pointer stays valid until limparCaches or a rollback
// clears colunas_. A failed query throws DbError from rodar.
const QSet<QString>* ServidorPg::colunasTabela(const QString& tabela) {
    const QString chave = semColchetes(tabela).toLower();
    if (const auto it = colunas_.find(chave); it != colunas_.end()) return &it.value();
    Resultado r =
        rodar(QStringLiteral("SELECT lower(column_name) FROM information_schema.columns WHERE "
                             "table_schema = ANY (current_schemas(false)) AND lower(table_name) = ?"),
              {chave}, 10, Rota::Desktop);
    // A table that is not there is not remembered: it may be created by anyone at any time.
    if (PQntuples(r.r.get()) == 0) return nullptr;
    QSet<QString> nomes;
    for (int l = 0; l < PQntuples(r.r.get()); ++l)
        nomes.insert(QString::fromUtf8(PQgetvalue(r.r.get(), l, 0)));
    return &colunas_.insert(chave, std::move(nomes)).value();
}

// Tries the cached column lookup first and falls back to the tables view for a table with no
// columns. Any DbError, including a lost link, reads as "table absent".
bool ServidorPg::existeTabela(const QString& tabela) {
    try {
        if (colunasTabela(tabela)) return true;
        // A table without columns.
        Resultado r = rodar(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = "
                                           "ANY (current_schemas(false)) AND lower(table_name) = lower(?)"),
                            {semColchetes(tabela)}, 10, Rota::Desktop);
        return PQntuples(r.r.get()) > 0;
    } catch (const DbError&) {
        return false;
    }
}

// Comparison ignores case and brackets, so "[Nome]" matches column nome. Any DbError reads as
// "field absent".
bool ServidorPg::existeCampo(const QString& tabela, const QString& campo) {
    try {
        const QSet<QString>* colunas = colunasTabela(tabela);
        return colunas && colunas->contains(semColchetes(campo).toLower());
    } catch (const DbError&) {
        return false;
    }
}

// ---------------------------------------------------------------- front-end file

void pCriarBaseVinculada(const QString& arquivo, const QString& connect) {
    // Checks in order that there is no password, that a database is named, that the file does not
    // exist yet and that the server has TABELA_CONFIG. Only then does it create the desktop file
    // linking that table. Every failed check throws before the file is created.
    const DadosConexao d = lerConexao(connect);
    if (!d.senha.isEmpty())
        throw DbError(
            erro::OperacaoNaoPermitida,
            QStringLiteral("A conexão não pode levar a senha do servidor: deixe a chave PWD vazia e guarde a "
                           "senha em ~/.pgpass (modo 0600)."),
            QStringLiteral("pCriarBaseVinculada"));
    if (d.base.isEmpty())
        throw DbError(erro::OperacaoNaoPermitida,
                      QStringLiteral("A conexão precisa de DATABASE= com o nome da base no servidor."),
                      QStringLiteral("pCriarBaseVinculada"));
    if (QFile::exists(arquivo))
        throw DbError(erro::BaseJaExiste, descricaoErro(erro::BaseJaExiste),
                      QStringLiteral("pCriarBaseVinculada"));
    auto servidor = ServidorPg::abrir(connect);
    if (!servidor->existeTabela(QStringLiteral("TABELA_CONFIG")))
        throw DbError(erro::TabelaEntradaNaoEncontrada,
                      QStringLiteral("A base '") + d.base +
                          QStringLiteral("' do servidor não tem a tabela TABELA_CONFIG."),
                      QStringLiteral("pCriarBaseVinculada"));
    auto base = deskdb::Database::CreateDatabase(arquivo);
    base->DefinirVinculo(QStringLiteral("TABELA_CONFIG"), connect, QStringLiteral("TABELA_CONFIG"));
    base->Close();
    // Leaves the new file readable and writable by its owner only.
    QFile::setPermissions(arquivo, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace tarvo::servidor
