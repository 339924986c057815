// Streaming copies between the server and package files (desktop files).
//
// Server -> package: the query runs on the server in single-row mode, so a table of 100,000
// products never sits in memory; each row goes through one prepared INSERT into the package, all
// of it in one transaction of that file. The package table, when absent, is created with the
// desktop engine's declared types, taken from the result's types: timestamp -> DATETIME (serials),
// numeric(19,4) -> CURRENCY, a bit column -> BIT (-1/0). Which smallint columns are bits comes from
// the catalog (PQftable/PQftablecol): see ehColunaBit.
//
// Package -> server: the desktop query is read row by row and sent with COPY FROM STDIN (one
// round trip for the whole table), converted by the server column's type.

#include "common/arquivos.h"
#include "common/datas.h"
#include "common/money.h"
#include "common/pastas.h"
#include "common/vb.h"
#include "db/deskdb_interno.h"
#include "db/reescritor.h"
#include "db/servidor_pg.h"
#include "db/servidor_pg_interno.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <charconv>
#include <cmath>

namespace tarvo::servidor {

using namespace interno;

namespace {

// ---------------------------------------------------------------- reading the statement

// The position after a quoted piece that starts at i: '...' and "..." (doubled quotes inside) or [...].
int depoisDeCitacao(const QString& t, int i) {
    // The closing mark is ']' for a bracketed name and the opening quote itself otherwise. Only
    // quotes can be doubled inside; brackets cannot. Example: for 'it''s' starting at i = 0, the
    // quote at index 3 is followed by another quote, so the scan skips to index 4 and goes on; the
    // quote at index 6 ends the piece and the function returns 7.
    const QChar fecha = t[i] == '[' ? QChar(']') : t[i];
    for (int j = i + 1; j < t.size(); ++j) {
        if (t[j] != fecha) continue;
        // A doubled quote is one quote character inside the literal, so the scan steps over both
        // and stays inside.
        if (fecha != ']' && j + 1 < t.size() && t[j + 1] == fecha) {
            ++j;
            continue;
        }
        return j + 1;
    }
    // When the piece is not closed, the rest of the text counts as quoted, so callers stop
    // scanning at the end.
    return t.size();
}

// Drops the first and last characters without checking that they match, then undoubles quotes for
// '...' and "..." only, so [a]]b] keeps its inner text as written. Example: 'a''b' becomes a'b.
// Text shorter than two characters comes back unchanged.
QString semAspas(const QString& citado) {
    if (citado.size() < 2) return citado;
    const QChar q = citado[0];
    QString dentro = citado.mid(1, citado.size() - 2);
    if (q == '\'' || q == '"') dentro.replace(QString(2, q), QString(q));
    return dentro;
}

// Digits and '$' may continue a name, but palavras only starts a word at a letter or '_', so a
// bare number is never a word.
bool ehLetraNome(QChar c) {
    return c.isLetterOrNumber() || c == '_' || c == '$';
}

// A word found by palavras: [inicio, fim) is its span in the text, profundidade the number of open
// parentheses around it, and maiuscula its upper-cased text for keyword comparison.
struct Palavra {
    int inicio = 0;
    int fim = 0;
    int profundidade = 0;
    QString maiuscula;
};

// The words of a statement outside literals and quoted names, with their parenthesis depth.
std::vector<Palavra> palavras(const QString& t) {
    // Quoted pieces are skipped whole, so a keyword inside a string or a bracketed name never
    // shows up as a word. Depth counts '(' up and ')' down without a floor, so an unbalanced ')'
    // leaves it negative. Example: in SELECT (SELECT x INTO y) INTO T, the inner INTO has depth 1
    // and the outer one depth 0.
    std::vector<Palavra> r;
    int profundidade = 0;
    for (int i = 0; i < t.size();) {
        const QChar c = t[i];
        if (c == '\'' || c == '"' || c == '[') {
            i = depoisDeCitacao(t, i);
        } else if (c == '(') {
            ++profundidade;
            ++i;
        } else if (c == ')') {
            --profundidade;
            ++i;
        } else if (c.isLetter() || c == '_') {
            int j = i;
            while (j < t.size() && ehLetraNome(t[j])) ++j;
            r.push_back({i, j, profundidade, t.mid(i, j - i).toUpper()});
            i = j;
        } else {
            ++i;
        }
    }
    return r;
}

// Returns t.size() when only blanks remain, which the readers below treat as "nothing here".
int pularEspacos(const QString& t, int i) {
    while (i < t.size() && t[i].isSpace()) ++i;
    return i;
}

// A name at i (a word or [bracketed]); returns its end, or -1.
int lerNome(const QString& t, int i, QString* nome) {
    // A bracketed name is returned without its brackets. A plain name is a run of name characters,
    // and -1 means no name character stands at i, including when i is past the end.
    if (i >= t.size()) return -1;
    if (t[i] == '[') {
        const int j = depoisDeCitacao(t, i);
        *nome = t.mid(i + 1, j - i - 2);
        return j;
    }
    int j = i;
    while (j < t.size() && ehLetraNome(t[j])) ++j;
    if (j == i) return -1;
    *nome = t.mid(i, j - i);
    return j;
}

// The word at i when it is `palavra` (whole word, any case); returns its end, or -1.
int lerPalavra(const QString& t, int i, QLatin1String palavra) {
    // The match is case-insensitive and must be a whole word: at i, INTO matches "into T" but not
    // "INTOX", because the next character may not be a name character. Past the end, mid gives an
    // empty string and the result is -1.
    if (t.mid(i, palavra.size()).compare(palavra, Qt::CaseInsensitive) != 0) return -1;
    const int fim = i + static_cast<int>(palavra.size());
    if (fim < t.size() && ehLetraNome(t[fim])) return -1;
    return fim;
}

// Used after a package table reference to refuse a keyword as a bare alias. The list is built
// once, at the first call.
bool ehPalavraReservada(const QString& maiuscula) {
    static const QStringList reservadas{"ON",   "WHERE", "INNER",  "LEFT",   "RIGHT",  "FULL",  "OUTER",
                                        "JOIN", "CROSS", "GROUP",  "ORDER",  "HAVING", "UNION", "SET",
                                        "IN",   "LIMIT", "VALUES", "SELECT", "FROM",   "INTO",  "AS"};
    return reservadas.contains(maiuscula);
}

// ---------------------------------------------------------------- files and values

// The package file named in a statement: the desktop engine's rule for files named in SQL (a
// relative name lies in the program folder; the folder must be one the engine allows).
QString arquivoPermitido(const QString& dado) {
    // Backslashes become '/' before QFileInfo looks at the path. A relative name is looked up in
    // the system folder; an absolute name that does not exist is looked up again in its own folder
    // through fLocalizarArquivo.
    QString arquivo = dado.trimmed().replace('\\', '/');
    if (QFileInfo(arquivo).isRelative())
        arquivo = fLocalizarArquivo(pastas().vPastaSistema, arquivo);
    else if (!QFileInfo::exists(arquivo))
        arquivo = fLocalizarArquivo(QFileInfo(arquivo).absolutePath(), QFileInfo(arquivo).fileName());
    // The permission check comes before the existence check. A file in a folder that is not
    // allowed raises SemPermissao with only its file name; a missing file raises
    // ArquivoNaoEncontrado with the text as the statement wrote it.
    if (!deskdb::caminhoPermitido(arquivo)) deskdb::lancar(erro::SemPermissao, QFileInfo(arquivo).fileName());
    if (!QFileInfo(arquivo).isFile()) deskdb::lancar(erro::ArquivoNaoEncontrado, dado);
    return arquivo;
}

// The server's column type for a field of a desktop table (a temporary copy of it).
QString tipoServidor(const deskdb::CampoDef& f, Oid* oid) {
    using T = deskdb::TipoCampo;
    // Boolean, Byte and Integer all become smallint; callers mark Boolean fields as bits so that
    // COPY writes 1/0 for them. The OID written to *oid is what escreverCopia converts by. A Text
    // field without a size gets varchar(255), and every type not listed here becomes text.
    switch (f.Type) {
        case T::Boolean:
        case T::Byte:
        case T::Integer:
            *oid = kInt2;
            return QStringLiteral("smallint");
        case T::Long:
            *oid = kInt4;
            return QStringLiteral("integer");
        case T::Currency:
            *oid = kNumeric;
            return QStringLiteral("numeric(19,4)");
        case T::Single:
            *oid = kFloat4;
            return QStringLiteral("real");
        case T::Double:
            *oid = kFloat8;
            return QStringLiteral("double precision");
        case T::Date:
            *oid = kTimestamp;
            return QStringLiteral("timestamp without time zone");
        case T::Binary:
        case T::LongBinary:
            *oid = kBytea;
            return QStringLiteral("bytea");
        case T::Text:
            *oid = kVarchar;
            return QStringLiteral("varchar(%1)").arg(f.Size > 0 ? f.Size : 255);
        default:
            *oid = kText;
            return QStringLiteral("text");
    }
}

// The desktop field type of a result column of the server.
deskdb::TipoCampo tipoPacote(Oid tipo, int modificador, bool bit, int* tamanho) {
    using T = deskdb::TipoCampo;
    *tamanho = 0;
    // A smallint becomes Boolean only when the catalog marked it as a bit. Numeric becomes
    // Currency only when ehMoeda accepts its modifier, otherwise Double. Types not listed become
    // Text with no size.
    switch (tipo) {
        case kBool:
            return T::Boolean;
        case kInt2:
            return bit ? T::Boolean : T::Integer;
        case kInt4:
        case kInt8:
            return T::Long;
        case kFloat4:
            return T::Single;
        case kFloat8:
            return T::Double;
        case kNumeric:
            return ehMoeda(tipo, modificador) ? T::Currency : T::Double;
        case kDate:
        case kTime:
        case kTimestamp:
        case kTimestamptz:
            return T::Date;
        case kBytea:
            return T::LongBinary;
        case kText:
            return T::Memo;
        case kVarchar:
        case kBpchar:
            *tamanho = modificador > 4 ? modificador - 4 : 0;
            return *tamanho > 0 && *tamanho <= 255 ? T::Text : T::Memo;
        default:
            return T::Text;
    }
}

// Reads exactly n characters as a decimal number, and returns -1 as soon as one of them is not a
// digit. Example: "07" gives 7 and "7a" gives -1.
int digitos(const char* s, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// A server date/time text ("yyyy-mm-dd[ hh:mm:ss[.ffffff]]", "hh:mm:ss") as a serial, in whole
// seconds as the desktop engine keeps them. nullopt for what a serial cannot hold (BC, infinity).
std::optional<double> serialDoServidor(const char* s, int n, Oid tipo) {
    // A time becomes a fraction of a day, and any fractional seconds are ignored. Example:
    // "06:00:00" gives 21600 / 86400 = 0.25.
    if (tipo == kTime) {
        if (n < 8 || s[2] != ':' || s[5] != ':') return std::nullopt;
        const int h = digitos(s, 2), m = digitos(s + 3, 2), seg = digitos(s + 6, 2);
        if (h < 0 || m < 0 || seg < 0) return std::nullopt;
        return (h * 3600 + m * 60 + seg) / 86400.0;
    }
    // The dashes must sit at positions 4 and 7, so a five-digit year or the text "infinity" is
    // refused here and comes back as nullopt.
    if (n < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    // A text longer than 19 characters that contains "BC" is refused, because a serial cannot hold
    // it.
    if (n > 19 && std::string_view(s, n).find("BC") != std::string_view::npos) return std::nullopt;
    // A field that is not digits gives -1, and the QDate built from it is invalid, so bad digits
    // return nullopt at the isValid test.
    const QDate data(digitos(s, 4), digitos(s + 5, 2), digitos(s + 8, 2));
    if (!data.isValid()) return std::nullopt;
    QTime hora(0, 0);
    // The time of day is read only when the text reaches 19 characters with colons in place.
    // Fractions and any zone offset after position 19 are dropped, so a timestamptz keeps the
    // wall-clock fields the server printed.
    if (tipo != kDate && n >= 19 && s[13] == ':' && s[16] == ':') {
        hora = QTime(digitos(s + 11, 2), digitos(s + 14, 2), digitos(s + 17, 2));
        if (!hora.isValid()) return std::nullopt;
    }
    // Wall-clock fields as they are: no time zone may move them.
    return serialDeDataHora(QDateTime(data, hora, Qt::UTC));
}

// The whole text must be consumed: "12.5" gives 12.5, while "12.5abc" and an empty text give
// nullopt. from_chars uses no locale, so the server's '.' decimal point is read as it is.
std::optional<double> numeroDoServidor(const char* s, int n) {
    double d = 0;
    const auto r = std::from_chars(s, s + n, d);
    if (r.ec != std::errc() || r.ptr != s + n) return std::nullopt;
    return d;
}

// Binds one value of a server row into the package's INSERT, converted to the package column's
// type (alvo) from the server's type (origem).
void vincularDoServidor(sqlite3_stmt* st, int k, const char* s, int n, Oid origem, deskdb::TipoCampo alvo) {
    using T = deskdb::TipoCampo;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because s belongs to the PGresult of the
    // current row, which is freed when the loop moves on.
    const auto texto = [&] { sqlite3_bind_text(st, k, s, n, SQLITE_TRANSIENT); };
    // A boolean source is 't' or 'f'. A numeric text is true when it is nonzero, and anything else
    // has no logical value, so the raw text is bound instead.
    const auto logico = [&]() -> std::optional<bool> {
        if (origem == kBool) return s[0] == 't';
        if (const auto d = numeroDoServidor(s, n)) return *d != 0;
        return std::nullopt;
    };
    switch (alvo) {
        // Truth is stored as -1 and falsehood as 0, the desktop engine's convention. Example: "3"
        // binds -1.
        case T::Boolean:
            if (const auto b = logico())
                sqlite3_bind_int64(st, k, *b ? -1 : 0);
            else
                texto();
            return;
        // Server date types go through serialDoServidor, text goes through CVDate, and any other
        // type is read as a number that is already a serial. When nothing works, the raw text is
        // stored as it is.
        case T::Date: {
            std::optional<double> serial;
            if (origem == kTimestamp || origem == kTimestamptz || origem == kDate || origem == kTime)
                serial = serialDoServidor(s, n, origem);
            else if (origem == kText || origem == kVarchar || origem == kBpchar)
                serial = CVDate(QString::fromUtf8(s, n).trimmed());
            else
                serial = numeroDoServidor(s, n);
            if (serial)
                sqlite3_bind_double(st, k, *serial);
            else
                texto();
            return;
        }
        // An exact integer text binds as is. A decimal text is rounded by nearbyint in the current
        // rounding mode, by default to the nearest even value: "2.5" binds 2 and "3.5" binds 4.
        case T::Byte:
        case T::Integer:
        case T::Long: {
            if (origem == kBool) {
                sqlite3_bind_int64(st, k, s[0] == 't' ? -1 : 0);
                return;
            }
            qlonglong v = 0;
            const auto r = std::from_chars(s, s + n, v);
            if (r.ec == std::errc() && r.ptr == s + n) {
                sqlite3_bind_int64(st, k, v);
            } else if (const auto d = numeroDoServidor(s, n)) {
                sqlite3_bind_int64(st, k, static_cast<qlonglong>(std::nearbyint(*d)));
            } else {
                texto();
            }
            return;
        }
        // A boolean source becomes -1/0 here too, so that True keeps the desktop value in number
        // columns.
        case T::Currency:
        case T::Single:
        case T::Double: {
            std::optional<double> d =
                origem == kBool ? std::optional<double>(s[0] == 't' ? -1.0 : 0.0) : numeroDoServidor(s, n);
            if (!d) {
                texto();
                return;
            }
            // Currency is kept with four decimals, as the desktop engine stores it.
            sqlite3_bind_double(st, k, alvo == T::Currency ? Money::deDouble(*d).paraDouble() : *d);
            return;
        }
        // A bytea value arrives in the server's escaped text form and is unescaped into a buffer
        // that libpq allocated. SQLITE_TRANSIENT copies that buffer, so it can be freed right
        // after the bind.
        case T::Binary:
        case T::LongBinary:
            if (origem == kBytea) {
                size_t tamanho = 0;
                unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(s), &tamanho);
                sqlite3_bind_blob(st, k, b, static_cast<int>(tamanho), SQLITE_TRANSIENT);
                PQfreemem(b);
            } else {
                texto();
            }
            return;
        // Text and every other target: a boolean is written as the words True/False. These are
        // string literals, which is why SQLITE_STATIC is enough.
        default:
            if (origem == kBool)
                sqlite3_bind_text(st, k, s[0] == 't' ? "True" : "False", -1, SQLITE_STATIC);
            else
                texto();
            return;
    }
}

// One value in COPY's text form.
void escreverCopia(QByteArray& saida, const QVariant& v, Oid tipo, bool bit) {
    // An invalid or null QVariant becomes \N, COPY's null marker.
    if (!v.isValid() || v.isNull()) {
        saida += "\\N";
        return;
    }
    const int id = v.typeId();
    std::optional<QByteArray> t;
    // The conversion depends on the server column (tipo) and not on the package value. Example: -1
    // from the package goes to a bit column as "1".
    if (bit && tipo == kInt2 && (id == QMetaType::Bool || ehTipoNumerico(id))) {
        // True is -1 in the package and 1 on the server.
        const bool verdadeiro = id == QMetaType::Bool ? v.toBool() : v.toDouble() != 0;
        t = QByteArray(verdadeiro ? "1" : "0");
    } else if ((tipo == kInt2 || tipo == kInt4 || tipo == kInt8) && ehTipoNumerico(id)) {
        // Not a bit: the number as it is (a -1 here is a value, not True).
        t = id == QMetaType::Double || id == QMetaType::Float
                ? QByteArray::number(static_cast<qlonglong>(std::nearbyint(v.toDouble())))
                : QByteArray::number(v.toLongLong());
    } else if (tipo == kBytea && id == QMetaType::QByteArray) {
        // The hex form \x... then has its backslash doubled by the loop below, and COPY reads it
        // back as \x.
        t = "\\x" + v.toByteArray().toHex();
    } else {
        // Every other case uses textoParametro, and its binary flag is not used here. A nullopt
        // from it is written as \N.
        bool binario = false;
        t = textoParametro(v, tipo, binario);
    }
    if (!t) {
        saida += "\\N";
        return;
    }
    // Tab and newline separate fields and rows, so each of them, and the backslash, is escaped
    // inside a value to keep the row layout unambiguous.
    for (const char c : *t) {
        switch (c) {
            case '\\':
                saida += "\\\\";
                break;
            case '\n':
                saida += "\\n";
                break;
            case '\r':
                saida += "\\r";
                break;
            case '\t':
                saida += "\\t";
                break;
            default:
                saida += c;
        }
    }
}

// Names the server folded to lower case come back in the ERP's upper case; quoted names keep theirs.
QString nomeNoPacote(const QString& nome) {
    // Example: codigo becomes CODIGO, while Codigo keeps its case. A name that ehNomeSimples
    // refuses is left as it is.
    return nome == nome.toLower() && ehNomeSimples(nome) ? nome.toUpper() : nome;
}

}  // namespace

// ---------------------------------------------------------------- statement forms

std::optional<CopiaParaPacote> lerCopiaParaPacote(const QString& sql) {
    // Recognises SELECT list INTO table IN 'file' FROM rest. Example: SELECT a, b INTO T IN
    // 'pacote.mdb' FROM PRODUTOS WHERE x = 1 gives lista "a, b", tabela T, arquivo pacote.mdb and
    // resto "PRODUTOS WHERE x = 1". Any other shape gives nullopt, and the statement is handled as
    // an ordinary one.
    const std::vector<Palavra> ps = palavras(sql);
    if (ps.empty() || ps[0].maiuscula != QLatin1String("SELECT")) return std::nullopt;
    size_t k = 1;
    while (k < ps.size() && !(ps[k].profundidade == 0 && ps[k].maiuscula == QLatin1String("INTO"))) ++k;
    if (k == ps.size()) return std::nullopt;
    CopiaParaPacote c;
    int i = lerNome(sql, pularEspacos(sql, ps[k].fim), &c.tabela);
    if (i < 0) return std::nullopt;
    i = pularEspacos(sql, i);
    i = lerPalavra(sql, i, QLatin1String("IN"));
    if (i < 0) return std::nullopt;
    i = pularEspacos(sql, i);
    // The file name must be a quoted literal; a bare word after IN does not make the copy form.
    if (i >= sql.size() || (sql[i] != '\'' && sql[i] != '"')) return std::nullopt;
    const int fimArquivo = depoisDeCitacao(sql, i);
    c.arquivo = semAspas(sql.mid(i, fimArquivo - i));
    i = lerPalavra(sql, pularEspacos(sql, fimArquivo), QLatin1String("FROM"));
    if (i < 0) return std::nullopt;
    // The select list is the text between the end of SELECT and the start of INTO, taken as
    // written.
    c.lista = sql.mid(ps[0].fim, ps[k].inicio - ps[0].fim).trimmed();
    c.resto = sql.mid(i).trimmed();
    // A blank list, table or file name means the text is not this form.
    if (c.lista.isEmpty() || c.tabela.isEmpty() || c.arquivo.trimmed().isEmpty()) return std::nullopt;
    return c;
}

// Finds table references of the form [MS Access;DATABASE=file;PWD=password].TABLE, each with its
// span, alias and whether it is written to. The '.' must follow the closing bracket immediately.
// Strings are skipped, so a bracket inside a literal is never read as a reference.
std::vector<ReferenciaPacote> lerReferenciasPacote(const QString& sql) {
    std::vector<ReferenciaPacote> r;
    const std::vector<Palavra> ps = palavras(sql);
    // In an UPDATE or DELETE, every package reference counts as written to, and not only the
    // target.
    const bool escrita = !ps.empty() && (ps[0].maiuscula == QLatin1String("UPDATE") ||
                                         ps[0].maiuscula == QLatin1String("DELETE"));
    for (int i = 0; i < sql.size();) {
        const QChar c = sql[i];
        if (c == '\'' || c == '"') {
            i = depoisDeCitacao(sql, i);
            continue;
        }
        if (c != '[') {
            ++i;
            continue;
        }
        const int j = depoisDeCitacao(sql, i);
        const QString conteudo = sql.mid(i + 1, j - i - 2);
        if (!conteudo.startsWith(QLatin1String("MS Access;"), Qt::CaseInsensitive) || j >= sql.size() ||
            sql[j] != '.') {
            i = j;
            continue;
        }
        ReferenciaPacote ref;
        ref.inicio = i;
        // Keys are matched in upper case and items without '=' are skipped; a repeated key keeps
        // its last value. DATABASE is trimmed while PWD is kept exactly, since blanks may belong
        // to the password.
        for (const QString& item : conteudo.split(';')) {
            const int eq = item.indexOf('=');
            if (eq < 0) continue;
            const QString chave = item.left(eq).trimmed().toUpper();
            if (chave == QLatin1String("DATABASE")) ref.arquivo = item.mid(eq + 1).trimmed();
            if (chave == QLatin1String("PWD")) ref.senha = item.mid(eq + 1);
        }
        // Without a table name after the dot, the brackets are treated as an ordinary name and the
        // scan goes on after them.
        int fim = lerNome(sql, j + 1, &ref.tabela);
        if (fim < 0) {
            i = j;
            continue;
        }
        ref.fim = fim;
        // "AS alias", or a bare alias that is not a keyword.
        int k = pularEspacos(sql, fim);
        const int depoisAs = lerPalavra(sql, k, QLatin1String("AS"));
        QString apelido;
        if (depoisAs >= 0) {
            const int f = lerNome(sql, pularEspacos(sql, depoisAs), &apelido);
            if (f > 0) {
                ref.apelido = apelido;
                ref.fim = f;
            }
        } else if (const int f = lerNome(sql, k, &apelido);
                   f > 0 && sql[k] != '[' && !ehPalavraReservada(apelido.toUpper())) {
            ref.apelido = apelido;
            ref.fim = f;
        }
        // Written to: the target of INSERT INTO, or anything in an UPDATE or DELETE.
        int antes = i - 1;
        while (antes >= 0 && sql[antes].isSpace()) --antes;
        ref.destino =
            escrita ||
            (antes >= 3 && sql.mid(antes - 3, 4).compare(QLatin1String("INTO"), Qt::CaseInsensitive) == 0);
        r.push_back(ref);
        // Scanning goes on after the alias, so an alias is never read again as the start of
        // something else.
        i = ref.fim;
    }
    return r;
}

// ---------------------------------------------------------------- reading a desktop query

// A forward-only reader of a desktop query: one row at a time, straight from SQLite.
class ServidorPg::LeitorLinhas {
  public:
    // Throws ObjetoInvalido when the database has no connection. If the constructor throws, the
    // destructor does not run; the scope guard finalizes the statement and detaches files instead.
    // Only a plain row-returning statement is accepted, so SELECT INTO, index commands and DDL are
    // refused as a copy source.
    LeitorLinhas(deskdb::Database& banco, const QString& consulta) : c_(banco.conexao()), sql_(consulta) {
        if (!c_) deskdb::lancar(erro::ObjetoInvalido);
        deskdb::Conexao& c = *c_;
        auto falhou = qScopeGuard([this] { liberar(); });
        const deskdb::Reescrita r = deskdb::reescrever(consulta, deskdb::contextoReescrita(c));
        if (r.tipo != deskdb::Reescrita::Tipo::Comum || !r.retornaLinhas)
            throw DbError(
                erro::OperacaoNaoPermitida,
                QStringLiteral("A origem da cópia para o servidor deve ser uma consulta (SELECT)."));
        c.sincronizarTransacao();
        const QByteArray texto = r.sql.toUtf8();
        const int rc =
            sqlite3_prepare_v2(c.db, texto.constData(), static_cast<int>(texto.size()), &st_, nullptr);
        if (rc != SQLITE_OK) throw deskdb::erroSqlite(c.db, rc, consulta);
        // A column with a declared type is read by that type. An expression column has no declared
        // type, so it is read as Text and marked unknown, and lerColuna gets that flag.
        for (int i = 0; i < sqlite3_column_count(st_); ++i) {
            const char* d = sqlite3_column_decltype(st_, i);
            conhecidos_.push_back(d != nullptr);
            tipos_.push_back(d ? deskdb::tipoDeDeclarado(QString::fromUtf8(d)) : deskdb::TipoCampo::Text);
        }
        falhou.dismiss();
    }
    ~LeitorLinhas() { liberar(); }
    LeitorLinhas(const LeitorLinhas&) = delete;
    LeitorLinhas& operator=(const LeitorLinhas&) = delete;

    int colunas() const { return static_cast<int>(tipos_.size()); }
    // Errors are reported with the original desktop text, not the rewritten SQL.
    bool proximo() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw deskdb::erroSqlite(c_->db, rc, sql_);
    }
    QVariant valor(int i) const { return deskdb::lerColuna(st_, i, tipos_[i], conhecidos_[i]); }
    // Only a column declared Boolean counts as a bit, so a computed truth value is never treated
    // as one.
    bool ehBit(int i) const { return conhecidos_[i] && tipos_[i] == deskdb::TipoCampo::Boolean; }

  private:
    // Finalizing the statement first and clearing the pointer makes a second call harmless, which
    // matters because both the failed constructor and the destructor call this.
    void liberar() {
        if (st_) sqlite3_finalize(st_);
        st_ = nullptr;
        // Files the query attached stay only while a transaction needs them.
        if (c_ && c_->nivel == 0) c_->desanexarTodos();
    }
    // The shared_ptr keeps the connection alive for as long as the prepared statement exists.
    std::shared_ptr<deskdb::Conexao> c_;
    QString sql_;
    sqlite3_stmt* st_ = nullptr;
    std::vector<deskdb::TipoCampo> tipos_;
    std::vector<bool> conhecidos_;
};

// ---------------------------------------------------------------- package -> server

int ServidorPg::copiarLinhas(const QString& tabela, const QStringList& colunas, const std::vector<Oid>& tipos,
                             const std::vector<bool>& bits, LeitorLinhas& leitor, int vTimeOut) {
    // Sends the reader's rows with one COPY FROM STDIN and returns the number of rows sent. The
    // table and column names arrive already quoted for the server.
    erros_.clear();
    const QString sql = "COPY " + tabela + " (" + colunas.join(QStringLiteral(", ")) + ") FROM STDIN";
    if (!conectado()) {
        Resultado r;
        falhar(r, Rota::Desktop, sql);
    }
    // Columns are taken by position: when the reader has 5 columns and the copy asks for 3, the
    // first three are sent and the others are ignored. Fewer columns than asked for is an error.
    if (leitor.colunas() < colunas.size())
        throw DbError(erro::OperacaoNaoPermitida,
                      QStringLiteral("A consulta de origem tem %1 colunas; a cópia pede %2.")
                          .arg(leitor.colunas())
                          .arg(colunas.size()));
    sincronizarTransacao();
    definirTempoLimite(vTimeOut);
    // A savepoint is requested only inside an open transaction (nivel_ > 0). It is confirmed only
    // after the server has accepted the whole copy.
    PontoSalvamento ponto(con_, "tarvo_comando", nivel_ > 0);
    Resultado r;
    // The server must answer PGRES_COPY_IN. Once that result is released, the connection stays in
    // copy mode until PQputCopyEnd.
    r.r.reset(PQexec(con_, sql.toUtf8().constData()));
    if (PQresultStatus(r.r.get()) != PGRES_COPY_IN) falhar(r, Rota::Desktop, sql);
    r.r.reset();

    int linhas = 0;
    QByteArray bloco;
    // Data goes out in blocks of about 256 KiB (1 << 18 = 262144 bytes), so the whole table never
    // has to sit in memory.
    bloco.reserve(1 << 18);
    const auto enviar = [&] {
        // PQputCopyData returns 1 on success; anything else is reported as a lost connection with
        // libpq's message.
        if (!bloco.isEmpty() && PQputCopyData(con_, bloco.constData(), static_cast<int>(bloco.size())) != 1)
            throw DbError(kErroConexaoPerdida, QString::fromUtf8(PQerrorMessage(con_)).trimmed());
        bloco.clear();
    };
    // The server takes nothing of an interrupted copy.
    auto interromper = qScopeGuard([this] {
        PQputCopyEnd(con_, "copia interrompida");
        while (PGresult* x = PQgetResult(con_)) PQclear(x);
    });
    while (leitor.proximo()) {
        for (int k = 0; k < colunas.size(); ++k) {
            // Each row is tab-separated and ends with a newline. A column is a bit when either the
            // server's catalog or the reader's declared Boolean type says so.
            if (k) bloco += '\t';
            escreverCopia(bloco, leitor.valor(k), tipos[k], bits[k] || leitor.ehBit(k));
        }
        bloco += '\n';
        ++linhas;
        if (bloco.size() >= (1 << 18)) enviar();
    }
    enviar();
    interromper.dismiss();
    // A null message ends the COPY normally. The first result that is not COMMAND_OK is kept for
    // the error report, and every other result is freed.
    PQputCopyEnd(con_, nullptr);
    Resultado falha;
    while (PGresult* x = PQgetResult(con_)) {
        if (PQresultStatus(x) != PGRES_COMMAND_OK && !falha.r)
            falha.r.reset(x);
        else
            PQclear(x);
    }
    if (falha.r) falhar(falha, Rota::Desktop, sql);
    ponto.confirmar();
    return linhas;
}

// Copies a desktop query into an existing server table and returns the number of rows. The server
// table's columns are checked first and the desktop query is read afterwards.
int ServidorPg::copiarDoDesktop(deskdb::Database& origem, const QString& consulta, const QString& tabela,
                                const QStringList& colunas, int vTimeOut) {
    // "[server].dbo.TABLE" names the table of this database.
    const QString nome = semColchetes(tabela.split('.').last());
    // to_regclass returns null for an unknown name, and the query then has no rows, so zero rows
    // means the table was not found.
    Resultado cat =
        rodar(QStringLiteral("SELECT a.attname, a.atttypid, pg_get_expr(d.adbin, d.adrelid), "
                             "col_description(a.attrelid, a.attnum), a.attidentity <> '' "
                             "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid "
                             "AND d.adnum = a.attnum WHERE a.attrelid = to_regclass(?) "
                             "AND a.attnum > 0 AND NOT a.attisdropped"),
              {nomeServidor(nome)}, 10, Rota::Desktop);
    PGresult* c = cat.r.get();
    if (PQntuples(c) == 0) deskdb::lancar(erro::TabelaEntradaNaoEncontrada, nome);
    QStringList nomes;
    std::vector<Oid> tipos;
    std::vector<bool> bits;
    bool identidade = false;
    // The requested columns are matched case-insensitively against the catalog. The catalog's own
    // spelling, type, bit status and identity flag are taken, and a column the table lacks raises
    // ItemNaoEncontrado.
    for (const QString& coluna : colunas) {
        const QString procurada = semColchetes(coluna);
        int l = 0;
        while (l < PQntuples(c) &&
               QString::fromUtf8(PQgetvalue(c, l, 0)).compare(procurada, Qt::CaseInsensitive) != 0)
            ++l;
        if (l == PQntuples(c)) deskdb::lancar(erro::ItemNaoEncontrado, procurada);
        const Oid tipo = static_cast<Oid>(QByteArray(PQgetvalue(c, l, 1)).toUInt());
        nomes << QString::fromUtf8(PQgetvalue(c, l, 0));
        tipos.push_back(tipo);
        bits.push_back(ehColunaBit(tipo, QString::fromUtf8(PQgetvalue(c, l, 2)),
                                   QString::fromUtf8(PQgetvalue(c, l, 3))));
        identidade = identidade || PQgetvalue(c, l, 4)[0] == 't';
    }
    // Each name is quoted with PQescapeIdentifier from the exact catalog spelling, so mixed-case
    // server names match.
    QStringList citadas;
    for (const QString& n : nomes) {
        const QByteArray bruto = n.toUtf8();
        char* citado = PQescapeIdentifier(con_, bruto.constData(), static_cast<size_t>(bruto.size()));
        citadas << QString::fromUtf8(citado);
        PQfreemem(citado);
    }
    // The reader is prepared only after the catalog checks, so an unknown column fails before the
    // desktop query runs.
    LeitorLinhas leitor(origem, consulta);
    const int n = copiarLinhas(nomeServidor(nome), citadas, tipos, bits, leitor, vTimeOut);
    // Explicit keys in a counter column move the identity past them, as the desktop engine's
    // counter does.
    if (identidade && n > 0) ajustarIdentidade(nome);
    return n;
}

// ---------------------------------------------------------------- server -> package

QSet<int> ServidorPg::colunasBit(Oid tabela) {
    // Results are cached per table OID in bits_, so each table's catalog is read once. The set
    // holds attnums, which are the numbers PQftablecol returns.
    if (const auto it = bits_.find(tabela); it != bits_.end()) return it.value();
    Resultado r =
        rodar(QStringLiteral("SELECT a.attnum, a.atttypid, pg_get_expr(d.adbin, d.adrelid), "
                             "col_description(a.attrelid, a.attnum) FROM pg_attribute a "
                             "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                             "WHERE a.attrelid = ?::oid AND a.attnum > 0 AND NOT a.attisdropped"),
              {QString::number(tabela)}, 10, Rota::Desktop);
    QSet<int> bits;
    for (int l = 0; l < PQntuples(r.r.get()); ++l)
        if (ehColunaBit(static_cast<Oid>(QByteArray(PQgetvalue(r.r.get(), l, 1)).toUInt()),
                        QString::fromUtf8(PQgetvalue(r.r.get(), l, 2)),
                        QString::fromUtf8(PQgetvalue(r.r.get(), l, 3))))
            bits.insert(QByteArray(PQgetvalue(r.r.get(), l, 0)).toInt());
    bits_.insert(tabela, bits);
    return bits;
}

// Copies one package table into a new temporary server table and returns that table's name. Names
// come from an increasing counter, e.g. tarvo_pacote_1, then tarvo_pacote_2. A password is passed
// as ";pwd=..." only when one was given.
QString ServidorPg::trazerTabelaPacote(const ReferenciaPacote& ref, int vTimeOut) {
    const QString arquivo = arquivoPermitido(ref.arquivo);
    auto banco = deskdb::Database::OpenDatabase(arquivo, false, false,
                                                ref.senha.isEmpty() ? QString() : ";pwd=" + ref.senha);
    if (!banco->ExisteTabela(ref.tabela)) deskdb::lancar(erro::TabelaEntradaNaoEncontrada, ref.tabela);
    const deskdb::TableDef def = banco->TableDefs(ref.tabela);
    const QString nome = QStringLiteral("tarvo_pacote_%1").arg(++contadorTemporarias_);
    QStringList definicoes, colunas, selecao;
    std::vector<Oid> tipos;
    std::vector<bool> bits;
    // Columns keep the package's order and names (through nomeServidor). The desktop SELECT
    // brackets each field, and Boolean fields are marked as bits so that COPY turns -1 into 1.
    for (const auto& f : def.Fields) {
        Oid oid = 0;
        const QString tipo = tipoServidor(f, &oid);
        colunas << nomeServidor(f.Name);
        definicoes << colunas.back() + ' ' + tipo;
        selecao << '[' + f.Name + ']';
        tipos.push_back(oid);
        bits.push_back(f.Type == deskdb::TipoCampo::Boolean);
    }
    rodar("CREATE TEMPORARY TABLE " + nome + " (" + definicoes.join(QStringLiteral(", ")) + ")", {}, vTimeOut,
          Rota::Desktop, false);
    // If the copy throws, the guard drops the half-filled temporary table.
    auto descartar = qScopeGuard([&] { descartarTemporaria(nome); });
    {
        // The reader lives inside this block, so its statement is finalized and attached files are
        // released before the name is returned.
        LeitorLinhas leitor(*banco,
                            "SELECT " + selecao.join(QStringLiteral(", ")) + " FROM [" + def.Name + "]");
        copiarLinhas(nome, colunas, tipos, bits, leitor, vTimeOut);
    }
    descartar.dismiss();
    return nome;
}

// Errors are swallowed because this runs from scope guards, where throwing would replace the error
// that is already being reported.
void ServidorPg::descartarTemporaria(const QString& nome) {
    try {
        rodar("DROP TABLE IF EXISTS " + nome, {}, 0, Rota::Desktop, false);
    } catch (const DbError&) {
        // The table goes with the session anyway.
    }
}

// Sends a desktop statement to the server. A SELECT ... INTO ... IN 'file' goes to the package
// copy. A statement without package references is translated and run directly. Package tables may
// only be read: any reference that is written to is refused before anything is copied.
int ServidorPg::executarDesktop(const QString& sql, const deskdb::Parametros& parametros, int vTimeOut) {
    if (const auto copia = lerCopiaParaPacote(sql)) return copiarParaPacote(*copia, parametros, vTimeOut);
    const std::vector<ReferenciaPacote> refs = lerReferenciasPacote(sql);
    if (refs.empty()) return executar(traduzirDesktop(sql), parametros, vTimeOut, Rota::Desktop);
    for (const auto& ref : refs)
        if (ref.destino)
            throw DbError(erro::OperacaoNaoPermitida,
                          QStringLiteral("A tabela %1 de um arquivo local só pode ser lida num comando do "
                                         "servidor.")
                              .arg(ref.tabela));
    std::vector<QString> temporarias;
    const auto descartar = qScopeGuard([&] {
        for (const QString& t : temporarias) descartarTemporaria(t);
    });
    QString texto = sql;
    // References are replaced from the last one to the first, so the offsets of earlier references
    // stay valid while the text changes length. Example: with spans 10..60 and 80..130, replacing
    // 80..130 first leaves 10..60 in place.
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
        temporarias.push_back(trazerTabelaPacote(*it, vTimeOut));
        // The temporary table gets the alias, or the original table name when there is none, so
        // qualifiers such as PRODUTOS.CODIGO still resolve.
        texto.replace(it->inicio, it->fim - it->inicio,
                      temporarias.back() + " AS " + (it->apelido.isEmpty() ? it->tabela : it->apelido));
    }
    return executar(traduzirDesktop(texto), parametros, vTimeOut, Rota::Desktop);
}

// Reads the FROM part of a SELECT ... INTO ... IN 'file' on the server and writes the rows into
// the package. Offsets come from copia.resto, so replacements are made in resto and not in the
// full statement. The temporary tables are dropped when this returns, whether it succeeds or
// throws.
int ServidorPg::copiarParaPacote(const CopiaParaPacote& copia, const deskdb::Parametros& parametros,
                                 int vTimeOut) {
    const std::vector<ReferenciaPacote> refs = lerReferenciasPacote(copia.resto);
    std::vector<QString> temporarias;
    const auto descartar = qScopeGuard([&] {
        for (const QString& t : temporarias) descartarTemporaria(t);
    });
    QString resto = copia.resto;
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
        temporarias.push_back(trazerTabelaPacote(*it, vTimeOut));
        resto.replace(it->inicio, it->fim - it->inicio,
                      temporarias.back() + " AS " + (it->apelido.isEmpty() ? it->tabela : it->apelido));
    }
    return despejarNoPacote(traduzirDesktop("SELECT " + copia.lista + " FROM " + resto), copia, parametros,
                            vTimeOut);
}

// Writes the rows of a server query into a package table, creating the table when it is missing,
// and returns the number of rows written. Both the server and the package work under a savepoint,
// and each is confirmed only after the last row.
int ServidorPg::despejarNoPacote(const QString& consulta, const CopiaParaPacote& copia,
                                 const deskdb::Parametros& parametros, int vTimeOut) {
    // The package first: a file outside the allowed folders, or missing, stops the copy before the
    // server does any work.
    auto pacote = deskdb::Database::OpenDatabase(arquivoPermitido(copia.arquivo));
    const std::shared_ptr<deskdb::Conexao> conexao = pacote->conexao();
    deskdb::Conexao& c = *conexao;

    erros_.clear();
    if (!conectado()) {
        Resultado r;
        falhar(r, Rota::Desktop, consulta);
    }
    sincronizarTransacao();
    // The statement runs while its rows are written into the package, so its time grows with the
    // package (a whole catalogue in an initial load) and the caller's few seconds would cut a
    // sound copy short. It is a plain read: nothing on the server waits on it.
    Q_UNUSED(vTimeOut);
    definirTempoLimite(0);
    int esperados = 0;
    // numerarParametros reports how many placeholders the query has. Fewer parameters than that
    // raises PoucosParametros before the server is asked anything.
    const QByteArray texto = numerarParametros(consulta, &esperados).toUtf8();
    if (esperados > parametros.size())
        throw DbError(erro::PoucosParametros, descricaoErro(erro::PoucosParametros));

    // The result's columns and the parameters' types, before any row is read.
    PontoSalvamento pontoServidor(con_, "tarvo_copia", nivel_ > 0);
    Resultado descricao;
    // The unnamed statement is prepared and then described, which gives the result columns and the
    // parameter types without running the query.
    descricao.r.reset(PQprepare(con_, "", texto.constData(), 0, nullptr));
    if (PQresultStatus(descricao.r.get()) == PGRES_COMMAND_OK)
        descricao.r.reset(PQdescribePrepared(con_, ""));
    if (PQresultStatus(descricao.r.get()) != PGRES_COMMAND_OK) falhar(descricao, Rota::Desktop, consulta);
    PGresult* d = descricao.r.get();
    // One result column: its package name, the server type and modifier, whether it is a bit, and
    // the package type and size the values are converted to.
    struct Coluna {
        QString nome;
        Oid tipo = 0;
        int modificador = -1;
        bool bit = false;
        deskdb::TipoCampo alvo = deskdb::TipoCampo::Text;
        int tamanho = 0;
    };
    std::vector<Coluna> colunas(PQnfields(d));
    QStringList vistos;
    std::optional<ValoresParametros> v;
    for (int k = 0; k < static_cast<int>(colunas.size()); ++k) {
        Coluna& col = colunas[k];
        col.nome = nomeNoPacote(QString::fromUtf8(PQfname(d, k)));
        // Repeated names get a "1", as the desktop engine names them.
        while (vistos.contains(col.nome, Qt::CaseInsensitive)) col.nome += '1';
        vistos << col.nome;
        col.tipo = PQftype(d, k);
        col.modificador = PQfmod(d, k);
        // Only a smallint that comes straight from a table column can be a bit; a computed
        // smallint has no table and stays Integer.
        if (col.tipo == kInt2 && PQftable(d, k) != InvalidOid)
            col.bit = colunasBit(PQftable(d, k)).contains(PQftablecol(d, k));
        col.alvo = tipoPacote(col.tipo, col.modificador, col.bit, &col.tamanho);
    }
    // A parameter index beyond the ones the server described gets type 0.
    v.emplace(parametros, esperados, [d](int i) -> Oid { return i < PQnparams(d) ? PQparamtype(d, i) : 0; });

    // The package's table: created when absent, else its columns are matched by name.
    c.sincronizarTransacao();
    deskdb::PontoSalvamento pontoPacote(c.db, "tarvo_copia");
    // The package's schema cache is invalidated on every way out, success or throw.
    const auto esquemaMudou = qScopeGuard([&c] { c.invalidarEsquema(); });
    bool enviando = false;
    // Acts only while the server query is streaming: enviando is set after the send and cleared
    // after the results are drained. If an SQLite insert throws in the middle, the server query is
    // cancelled instead of leaving rows pending on the connection.
    const auto pararEnvio = qScopeGuard([&] {
        if (!enviando) return;
        // Stop the server's rows and take what is still on the wire.
        if (PGcancel* cancelar = PQgetCancel(con_)) {
            // PQcancel writes any failure message into this buffer; the message is not used.
            char erro[256];
            PQcancel(cancelar, erro, sizeof erro);
            PQfreeCancel(cancelar);
        }
        while (PGresult* x = PQgetResult(con_)) PQclear(x);
    });
    deskdb::Comando insercao;
    int linhas = 0;
    QString tabela = c.nomeTabela(copia.tabela);
    // An empty name means the package has no such table. It is then created from the mapped types,
    // and the schema cache is invalidated before rc is checked, because the exec may have changed
    // the schema even when it reports an error.
    if (tabela.isEmpty()) {
        QStringList definicoes;
        for (const Coluna& col : colunas)
            definicoes << deskdb::citar(col.nome) + ' ' + deskdb::tipoDeclarado(col.alvo, col.tamanho);
        const QByteArray criar = ("CREATE TABLE " + deskdb::citar(copia.tabela) + " (" +
                                  definicoes.join(QStringLiteral(", ")) + ")")
                                     .toUtf8();
        const int rc = sqlite3_exec(c.db, criar.constData(), nullptr, nullptr, nullptr);
        c.invalidarEsquema();
        if (rc != SQLITE_OK) throw deskdb::erroSqlite(c.db, rc, copia.tabela);
        tabela = copia.tabela;
    } else {
        // For an existing table, each result column must match a package column by name regardless
        // of case. The package's own spelling and type are used, so values are converted to that
        // existing type. Package columns not in the result are simply left out of the INSERT.
        const std::vector<deskdb::InfoColuna>& existentes = c.colunas(tabela);
        for (Coluna& col : colunas) {
            auto it = std::find_if(existentes.begin(), existentes.end(), [&](const deskdb::InfoColuna& ic) {
                return ic.nome.compare(col.nome, Qt::CaseInsensitive) == 0;
            });
            if (it == existentes.end()) deskdb::lancar(erro::ItemNaoEncontrado, col.nome);
            col.nome = it->nome;
            col.alvo = it->tipo;
        }
    }
    QStringList nomes, marcas;
    for (const Coluna& col : colunas) {
        nomes << deskdb::citar(col.nome);
        marcas << QStringLiteral("?");
    }
    // The placeholders are numbered by result position, so column k binds at index k + 1.
    const QByteArray inserir =
        ("INSERT INTO " + deskdb::citar(tabela) + " (" + nomes.join(QStringLiteral(", ")) + ") VALUES (" +
         marcas.join(QStringLiteral(", ")) + ")")
            .toUtf8();
    sqlite3_stmt* preparada = nullptr;
    int rc =
        sqlite3_prepare_v2(c.db, inserir.constData(), static_cast<int>(inserir.size()), &preparada, nullptr);
    // The statement is wrapped before rc is checked, so it is released even when preparing fails
    // and the error is thrown.
    insercao = deskdb::Comando(preparada, true);
    if (rc != SQLITE_OK) throw deskdb::erroSqlite(c.db, rc, copia.tabela);

    // The rows, one at a time (single-row mode): nothing but the current row is held.
    if (!PQsendQueryParams(con_, texto.constData(), esperados, nullptr, v->valores.data(), v->tamanhos.data(),
                           v->formatos.data(), 0)) {
        Resultado r;
        falhar(r, Rota::Desktop, consulta);
    }
    enviando = true;
    // Single-row mode must be set right after the send and before the first PQgetResult, otherwise
    // libpq collects the whole result in memory.
    PQsetSingleRowMode(con_);
    Resultado falha;
    // Each row arrives as SINGLE_TUPLE, and a final TUPLES_OK with no rows ends the stream. After
    // an error, the results are still drained but no row is written.
    while (PGresult* x = PQgetResult(con_)) {
        std::unique_ptr<PGresult, LiberaResultado> linha(x);
        const ExecStatusType status = PQresultStatus(x);
        if (status == PGRES_TUPLES_OK) continue;
        if (status != PGRES_SINGLE_TUPLE) {
            if (!falha.r) falha.r = std::move(linha);
            continue;
        }
        if (falha.r) continue;
        for (int k = 0; k < static_cast<int>(colunas.size()); ++k) {
            // A server NULL binds NULL; every other value is converted to the column's package
            // type.
            if (PQgetisnull(x, 0, k))
                sqlite3_bind_null(insercao, k + 1);
            else
                vincularDoServidor(insercao, k + 1, PQgetvalue(x, 0, k), PQgetlength(x, 0, k),
                                   colunas[k].tipo, colunas[k].alvo);
        }
        rc = sqlite3_step(insercao);
        // After a reset, the statement is reused for the next row. Every column is bound again
        // each time, so no value from the previous row is left behind.
        sqlite3_reset(insercao);
        if (rc != SQLITE_DONE) throw deskdb::erroSqlite(c.db, rc, copia.tabela);
        ++linhas;
    }
    // Cleared only after the stream is fully drained, so the guard does not cancel a query that
    // has already finished.
    enviando = false;
    if (falha.r) falhar(falha, Rota::Desktop, consulta);
    // The INSERT statement is released before either savepoint is confirmed.
    insercao = deskdb::Comando();
    // The package is confirmed before the server. Anything that throws before this line leaves
    // both savepoints unconfirmed.
    pontoPacote.confirmar();
    pontoServidor.confirmar();
    return linhas;
}

}  // namespace tarvo::servidor
