/*
 * Turns SQL written in the desktop dialect into SQLite text (reescrever) or into server text
 * (reescreverParaServidor). Both paths first cut the text into a vector of typed tokens with
 * tokenizar. A series of passes then edits that vector in place, and juntar renders it back to a
 * string. Quoting depends on the target. reescrever checks for a single statement, dispatches on
 * the first word and fills a Reescrita with the statement kind and extracted parts. Then, in
 * order, it runs the local word rewrites, the UPDATE/DELETE/INSERT pass, TOP and ISNULL. The
 * server path skips the local and per-statement passes and runs passoServidor, TOP and ISNULL
 * only.
 */
#include "db/reescritor.h"

#include "common/datas.h"
#include "db/deskdb_interno.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace tarvo::deskdb {
namespace {

// Token kinds: Espaco holds whitespace and comments, Palavra a bare word, Nome a bracketed,
// backquoted or (in the wrapper dialect) double-quoted name, Texto a string literal, Numero a
// number, Data the inside of a #...# literal, and Simbolo anything else, including text that
// passes splice in.
enum class TT { Espaco, Palavra, Nome, Texto, Numero, Data, Simbolo };

struct Tok {
    TT t;
    QString s;  // Palavra: the word; Nome: bracket content; Texto: unescaped content; others raw
    // Renders the token for the target. On SQLite a Nome is double-quoted by citar; on the server
    // it goes through nomeServidor. A Texto is requoted with inner quotes doubled, so content it's
    // becomes 'it''s'. Every other kind is emitted exactly as stored.
    QString bruto(Alvo alvo) const {
        switch (t) {
            case TT::Nome:
                return alvo == Alvo::Sqlite ? citar(s) : nomeServidor(s);
            case TT::Texto:
                return "'" + QString(s).replace('\'', "''") + "'";
            default:
                return s;
        }
    }
};

using Toks = std::vector<Tok>;

// A word may start with any of these; digits may only continue one, so "@p1" and "a$b" are single
// words while "1a" is a number then a word.
bool ehLetra(QChar c) {
    return c.isLetter() || c == '_' || c == '$' || c == '@';
}

// How the text is read: the server target keeps comments as written and takes what the server
// would read anyway (an open bracket or quote to the end, a "#" that is no date) as plain text; the
// server's wrapper dialect quotes names in double quotes and has no #dates#.
struct Leitura {
    Alvo alvo = Alvo::Sqlite;
    Dialeto dialeto = Dialeto::Desktop;
    bool servidor() const { return alvo == Alvo::Servidor; }
};

// Scans left to right, and the first matching branch decides the token. The default Leitura reads
// for SQLite and throws on unterminated quotes, brackets and dates. Server mode instead keeps
// unterminated pieces as raw text and leaves non-date "#" as a symbol.
Toks tokenizar(const QString& sql, const Leitura& leitura = {}) {
    const bool servidor = leitura.servidor();
    const bool passagem = servidor && leitura.dialeto == Dialeto::Passagem;
    Toks r;
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            int j = i;
            while (j < n && sql[j].isSpace()) ++j;
            r.push_back({TT::Espaco, sql.mid(i, j - i)});
            i = j;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            // A line comment runs up to but not including the newline, so the newline becomes the
            // next whitespace token.
            int j = sql.indexOf('\n', i);
            if (j < 0) j = n;
            // On SQLite a comment collapses to one space so the tokens on either side still cannot
            // fuse; on the server it is kept verbatim.
            r.push_back({TT::Espaco, servidor ? sql.mid(i, j - i) : QStringLiteral(" ")});
            i = j;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            int j = sql.indexOf(QStringLiteral("*/"), i + 2);
            // An unclosed block comment swallows the rest of the text.
            j = j < 0 ? n : j + 2;
            r.push_back({TT::Espaco, servidor ? sql.mid(i, j - i) : QStringLiteral(" ")});
            i = j;
        } else if (c == '\'' || c == '"') {
            // Both quote characters delimit strings in the dialect; a doubled one is literal.
            QString s;
            int j = i + 1;
            bool fechou = false;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        s += c;
                        j += 2;
                        continue;
                    }
                    fechou = true;
                    ++j;
                    break;
                }
                s += sql[j++];
            }
            // On the server an unclosed quote keeps everything from the quote to the end as one
            // raw symbol; j is n here, so the loop ends.
            if (!fechou && servidor) {
                r.push_back({TT::Simbolo, sql.mid(i)});
            } else {
                if (!fechou) lancar(erro::SintaxeExpressao, sql.mid(i, 40));
                // In the wrapper dialect a double-quoted run is a name, not a string.
                r.push_back({passagem && c == '"' ? TT::Nome : TT::Texto, s});
            }
            i = j;
        } else if (c == '[') {
            int j = sql.indexOf(']', i + 1);
            // Setting j to n makes the server read an unclosed bracket as a name to the end of the
            // text; i then becomes n + 1 and the loop stops.
            if (j < 0 && servidor) j = n;
            if (j < 0) lancar(erro::SintaxeExpressao, sql.mid(i, 40));
            r.push_back({TT::Nome, sql.mid(i + 1, j - i - 1)});
            i = j + 1;
        } else if (c == '`' && !servidor) {
            const int j = sql.indexOf('`', i + 1);
            if (j < 0) lancar(erro::SintaxeExpressao, sql.mid(i, 40));
            r.push_back({TT::Nome, sql.mid(i + 1, j - i - 1)});
            i = j + 1;
        } else if (c == '#' && !passagem) {
            const int j = sql.indexOf('#', i + 1);
            // On the server a "#" only opens a date when a closing "#" exists and the text between
            // parses. Otherwise the "#" alone becomes a symbol and scanning resumes right after
            // it.
            if (servidor && (j < 0 || !serialDeLiteralData(sql.mid(i + 1, j - i - 1)))) {
                r.push_back({TT::Simbolo, QStringLiteral("#")});
                ++i;
                continue;
            }
            if (j < 0) lancar(erro::SintaxeExpressao, sql.mid(i, 40));
            r.push_back({TT::Data, sql.mid(i + 1, j - i - 1)});
            i = j + 1;
        } else if (c.isDigit() || (c == '.' && i + 1 < n && sql[i + 1].isDigit())) {
            int j = i;
            while (j < n && (sql[j].isDigit() || sql[j] == '.')) ++j;
            if (j < n && (sql[j] == 'e' || sql[j] == 'E') && j + 1 < n &&
                (sql[j + 1].isDigit() ||
                 ((sql[j + 1] == '+' || sql[j + 1] == '-') && j + 2 < n && sql[j + 2].isDigit()))) {
                j += 2;
                while (j < n && sql[j].isDigit()) ++j;
            }
            r.push_back({TT::Numero, sql.mid(i, j - i)});
            i = j;
        } else if (ehLetra(c)) {
            int j = i;
            while (j < n && (ehLetra(sql[j]) || sql[j].isDigit())) ++j;
            r.push_back({TT::Palavra, sql.mid(i, j - i)});
            i = j;
        } else {
            // Two-character operators are matched before single characters so "<>" is one symbol
            // rather than "<" and ">".
            static const QStringList duplos = {"<>", "<=", ">=", "||", "==", "!="};
            const QString dois = sql.mid(i, 2);
            if (duplos.contains(dois)) {
                r.push_back({TT::Simbolo, dois});
                i += 2;
            } else {
                r.push_back({TT::Simbolo, QString(c)});
                ++i;
            }
        }
    }
    return r;
}

// Keyword test: only bare words count, compared case-insensitively, so a bracketed [Select] is
// never taken for the keyword.
bool eh(const Tok& t, const char* palavra) {
    return t.t == TT::Palavra && t.s.compare(QLatin1String(palavra), Qt::CaseInsensitive) == 0;
}
bool simb(const Tok& t, const char* s) {
    return t.t == TT::Simbolo && t.s == QLatin1String(s);
}
bool ehNome(const Tok& t) {
    return t.t == TT::Palavra || t.t == TT::Nome;
}

// Index of the next non-blank token from i (inclusive), or size.
int prox(const Toks& v, int i) {
    while (i < static_cast<int>(v.size()) && v[i].t == TT::Espaco) ++i;
    return i;
}
// Index of the previous non-blank token before i, or -1 when there is none.
int ant(const Toks& v, int i) {
    --i;
    while (i >= 0 && v[i].t == TT::Espaco) --i;
    return i;
}

// Index of the ")" closing the "(" at i.
int fecha(const Toks& v, int i) {
    // v[i] must be "(" for the depth count to reach zero at its partner. Parentheses inside
    // strings are Texto tokens and are not counted. Running off the end throws a syntax error.
    int p = 0;
    for (int j = i; j < static_cast<int>(v.size()); ++j) {
        if (simb(v[j], "(")) ++p;
        if (simb(v[j], ")") && --p == 0) return j;
    }
    lancar(erro::SintaxeExpressao, QStringLiteral("("));
}

// Concatenates the rendered tokens. A space is inserted only where the text so far ends in a
// letter, digit or underscore and the next piece starts with one. For example, Palavra SELECT
// directly followed by Palavra DISTINCT yields "SELECT DISTINCT", while a quoted name needs no
// space.
QString juntar(const Toks& v, Alvo alvo = Alvo::Sqlite) {
    QString r;
    for (int i = 0; i < static_cast<int>(v.size()); ++i) {
        const QString b = v[i].bruto(alvo);
        // Keep words apart where two tokens would otherwise fuse.
        if (!r.isEmpty() && !b.isEmpty() && (r.back().isLetterOrNumber() || r.back() == '_') &&
            (b.front().isLetterOrNumber() || b.front() == '_'))
            r += ' ';
        r += b;
    }
    return r;
}

Tok palavra(const QString& s) {
    return {TT::Palavra, s};
}
Tok espaco() {
    return {TT::Espaco, QStringLiteral(" ")};
}
Tok simbolo(const QString& s) {
    return {TT::Simbolo, s};
}

// Seventeen significant digits let a double, such as a date serial with a time fraction, survive
// the round trip through text.
QString numeroSql(double d) {
    return QString::number(d, 'g', 17);
}

// Splits "DATABASE=...;pwd=..." items of an external reference.
void lerReferencia(const QString& conteudo, QString* arquivo, QString* senha) {
    // Keys are trimmed and compared case-insensitively. Items without "=" are skipped, and a later
    // item overwrites an earlier one. The DATABASE value is trimmed, but the PWD value is taken as
    // written.
    for (const QString& item : conteudo.split(';')) {
        const int eq = item.indexOf('=');
        if (eq < 0) continue;
        const QString chave = item.left(eq).trimmed().toUpper();
        if (chave == "DATABASE") *arquivo = item.mid(eq + 1).trimmed();
        if (chave == "PWD") *senha = item.mid(eq + 1);
    }
}

// The qualified table reference at i ([schema .] name): returns (schema, name, last index).
struct RefTabela {
    // Unqualified references report the schema "main"; when no name stands at i, nome stays empty
    // and fim stays -1, which callers test.
    QString esquema = QStringLiteral("main");
    QString nome;
    int fim = -1;
};
RefTabela lerTabela(const Toks& v, int i) {
    RefTabela r;
    if (i >= static_cast<int>(v.size()) || !ehNome(v[i])) return r;
    r.nome = v[i].s;
    r.fim = i;
    const int p = prox(v, i + 1);
    if (p < static_cast<int>(v.size()) && simb(v[p], ".")) {
        const int q = prox(v, p + 1);
        if (q < static_cast<int>(v.size()) && ehNome(v[q])) {
            // In "x . y" the first name becomes the schema and the second the table, and fim moves
            // to the second name.
            r.esquema = v[i].s;
            r.nome = v[q].s;
            r.fim = q;
        }
    }
    return r;
}

// Replaces a #...# literal with its numeric serial so SQLite compares dates as numbers; an
// unparseable literal throws, quoting it with its hashes.
Tok literalData(const QString& conteudo) {
    const auto s = serialDeLiteralData(conteudo);
    if (!s) lancar(erro::SintaxeExpressao, "#" + conteudo + "#");
    return {TT::Numero, numeroSql(*s)};
}

// ---------- passes ----------

void conferirUmaInstrucao(Toks& v) {
    // Any ";" symbol ends the statement, whatever its depth; a ";" inside a string is part of a
    // Texto and does not count. Anything other than whitespace after it throws, otherwise the
    // vector is cut at the ";".
    for (int i = 0; i < static_cast<int>(v.size()); ++i) {
        if (simb(v[i], ";")) {
            for (int j = i + 1; j < static_cast<int>(v.size()); ++j)
                if (v[j].t != TT::Espaco) lancar(erro::CaracteresAposFim);
            v.resize(i);
            return;
        }
    }
}

// Without an attach callback a reference to another file is refused; otherwise the file is
// attached with an empty password and the returned schema name is used.
QString resolverEsquemaIn(const ContextoReescrita& ctx, const QString& arquivo) {
    if (!ctx.anexar) lancar(erro::SemPermissao, arquivo);
    return ctx.anexar(arquivo, QString());
}

// SELECT ... INTO t [IN 'file'] FROM ...: takes the INTO clause out.
void extrairSelectInto(Toks& v, Reescrita& r, const ContextoReescrita& ctx) {
    int profundidade = 0;
    for (int i = 0; i < static_cast<int>(v.size()); ++i) {
        if (simb(v[i], "(")) ++profundidade;
        if (simb(v[i], ")")) --profundidade;
        if (profundidade != 0) continue;
        if (eh(v[i], "FROM")) return;
        if (!eh(v[i], "INTO")) continue;
        const int a = prox(v, i + 1);
        RefTabela alvo = lerTabela(v, a);
        if (alvo.nome.isEmpty()) lancar(erro::SintaxeExpressao, QStringLiteral("INTO"));
        int fim = alvo.fim;
        int p = prox(v, fim + 1);
        if (p < static_cast<int>(v.size()) && eh(v[p], "IN")) {
            const int q = prox(v, p + 1);
            if (q >= static_cast<int>(v.size()) || v[q].t != TT::Texto)
                lancar(erro::SintaxeExpressao, QStringLiteral("IN"));
            fim = q;
            QString arquivo = v[q].s;
            QString senha;
            const int w = prox(v, q + 1);
            // An empty file string followed by a bracketed connection string takes the file and
            // password from that string, as in IN '' [DATABASE=a.db;PWD=k].
            if (arquivo.isEmpty() && w < static_cast<int>(v.size()) && v[w].t == TT::Nome) {
                lerReferencia(v[w].s, &arquivo, &senha);
                fim = w;
            }
            // When no callback exists, resolverEsquemaIn throws SemPermissao with the file name.
            alvo.esquema = ctx.anexar ? ctx.anexar(arquivo, senha) : resolverEsquemaIn(ctx, arquivo);
        }
        r.tipo = Reescrita::Tipo::SelectInto;
        r.intoEsquema = alvo.esquema;
        r.intoTabela = alvo.nome;
        // Erases from INTO through the last consumed token; the whitespace around it stays, so the
        // remaining SELECT still reads correctly.
        v.erase(v.begin() + i, v.begin() + fim + 1);
        return;
    }
}

// Local rewrites that need no statement structure.
void passoLocal(Toks& v, const ContextoReescrita& ctx) {
    // Works token by token; the one rewrite that changes the vector's length resets i to stay on
    // the replacement.
    for (int i = 0; i < static_cast<int>(v.size()); ++i) {
        Tok& t = v[i];
        if (t.t == TT::Data) {
            t = literalData(t.s);
        } else if (t.t == TT::Palavra) {
            const int a = ant(v, i);
            const bool qualificado = a >= 0 && simb(v[a], ".");
            const int p = prox(v, i + 1);
            const bool chamada = p < static_cast<int>(v.size()) && simb(v[p], "(");
            // A word after "." is a qualified column name such as t.True and is left untouched.
            if (qualificado) continue;
            if (eh(t, "TRUE") || eh(t, "YES") || eh(t, "ON")) {
                // ON and YES become -1 only right after "=" or "<>", which keeps JOIN ... ON and
                // other keyword uses intact; TRUE is converted everywhere. True is -1 and false 0
                // in this dialect.
                if (eh(t, "ON") && !(a >= 0 && (simb(v[a], "=") || simb(v[a], "<>")))) continue;
                if (eh(t, "YES") && !(a >= 0 && (simb(v[a], "=") || simb(v[a], "<>")))) continue;
                t = {TT::Numero, QStringLiteral("-1")};
            } else if (eh(t, "FALSE") || (eh(t, "NO") && a >= 0 && (simb(v[a], "=") || simb(v[a], "<>")))) {
                t = {TT::Numero, QStringLiteral("0")};
            } else if (eh(t, "DISTINCTROW")) {
                t.s = QStringLiteral("DISTINCT");
            } else if (eh(t, "NOW") && !chamada) {
                // A bare NOW becomes a call; NOW(...) already written as a call is left alone.
                t.s = QStringLiteral("NOW()");
            } else if ((eh(t, "LEFT") || eh(t, "RIGHT")) && chamada) {
                // Only the function forms are renamed, to DDB_LEFT and DDB_RIGHT; LEFT JOIN and
                // RIGHT JOIN are not followed by "(" and stay.
                t.s = "DDB_" + t.s.toUpper();
            } else if (eh(t, "MOD")) {
                t = simbolo(QStringLiteral("%"));
            } else if (eh(t, "IN") && p < static_cast<int>(v.size()) && v[p].t == TT::Texto && a >= 0 &&
                       ehNome(v[a])) {
                // "table IN 'file'": a table of another file.
                const QString esquema = resolverEsquemaIn(ctx, v[p].s);
                const QString nome = v[a].s;
                // Replaces the span from the table name through the file string, blanks included,
                // with schema "." [name]. For example, t IN 'b.db' becomes schema."t".
                const Toks novo{palavra(esquema), simbolo(QStringLiteral(".")), {TT::Nome, nome}};
                v.erase(v.begin() + a, v.begin() + p + 1);
                v.insert(v.begin() + a, novo.begin(), novo.end());
                // Points i at the inserted name token; the loop increment then moves past it.
                i = a + 2;
            }
        } else if (t.t == TT::Simbolo) {
            if (t.s == "&") {
                t.s = QStringLiteral("||");
            } else if (t.s == "!") {
                // [T]![C] or T!C: a field of a table.
                const int a = ant(v, i);
                const int p = prox(v, i + 1);
                if (a >= 0 && p < static_cast<int>(v.size()) && ehNome(v[a]) && ehNome(v[p])) t.s = ".";
            }
        } else if (t.t == TT::Nome) {
            // A bracketed name that is a connection string is handled here: an ODBC one throws.
            // One holding both "DATABASE=" and ";" is attached through the callback and replaced
            // by the returned schema word.
            const QString conteudo = t.s.trimmed();
            if (conteudo.startsWith(QLatin1String("ODBC;"), Qt::CaseInsensitive))
                lancar(erro::ChamadaOdbcFalhou);
            if (conteudo.contains(QLatin1String("DATABASE="), Qt::CaseInsensitive) &&
                conteudo.contains(';')) {
                QString arquivo;
                QString senha;
                lerReferencia(conteudo, &arquivo, &senha);
                if (!ctx.anexar) lancar(erro::SemPermissao, arquivo);
                t = palavra(ctx.anexar(arquivo, senha));
            }
        }
    }
}

// ISNULL(x) -> ((x) IS NULL); in the server's wrapper ISNULL(x, y) is COALESCE(x, y).
void passoIsNull(Toks& v, Dialeto dialeto = Dialeto::Desktop) {
    // Only ISNULL followed by "(" is rewritten. Erasing the word and any blanks before "(" leaves
    // i on the replaced parenthesis, and nested ISNULL calls inside the arguments are reached
    // later by the same loop.
    for (int i = 0; i < static_cast<int>(v.size()); ++i) {
        if (!eh(v[i], "ISNULL")) continue;
        const int p = prox(v, i + 1);
        if (p >= static_cast<int>(v.size()) || !simb(v[p], "(")) continue;
        if (dialeto == Dialeto::Passagem) {
            // In the wrapper dialect the arguments are kept and only the name changes, so
            // ISNULL(x, y) becomes COALESCE(x, y).
            v[p] = simbolo(QStringLiteral("COALESCE("));
        } else {
            // The closing parenthesis is replaced first, because fecha needs v[p] still to be "("
            // to count depth. ISNULL ( x ) becomes (( x ) IS NULL).
            v[fecha(v, p)] = simbolo(QStringLiteral(") IS NULL)"));
            v[p] = simbolo(QStringLiteral("(("));
        }
        v.erase(v.begin() + i, v.begin() + p);
    }
}

// SELECT [DISTINCT] TOP n ... -> SELECT [DISTINCT] ... LIMIT n (at the end of that SELECT).
void passoTop(Toks& v) {
    // Each TOP is handled where it appears, so a TOP in a subquery gets its own LIMIT. It counts
    // only after SELECT, DISTINCT or ALL and before a number; TOP followed by anything else is
    // left as written.
    for (int i = 0; i < static_cast<int>(v.size()); ++i) {
        if (!eh(v[i], "TOP")) continue;
        const int a = ant(v, i);
        if (a < 0 || !(eh(v[a], "SELECT") || eh(v[a], "DISTINCT") || eh(v[a], "ALL"))) continue;
        const int n = prox(v, i + 1);
        if (n >= static_cast<int>(v.size()) || v[n].t != TT::Numero) continue;
        const QString limite = v[n].s;
        int fim = n + 1;
        const int pc = prox(v, fim);
        if (pc < static_cast<int>(v.size()) && eh(v[pc], "PERCENT"))
            fim = pc + 1;  // not supported: plain limit
        // Erases TOP, the count, any PERCENT and the blanks after them, so "SELECT TOP 5 a FROM t"
        // continues as "SELECT a FROM t".
        v.erase(v.begin() + i, v.begin() + prox(v, fim));
        int profundidade = 0;
        int j = i;
        // The SELECT ends at an unmatched ")" (its subquery closes) or at a depth-0 set operator;
        // reaching the end means it is the outermost statement.
        for (; j < static_cast<int>(v.size()); ++j) {
            if (simb(v[j], "(")) ++profundidade;
            if (simb(v[j], ")")) {
                if (profundidade == 0) break;
                --profundidade;
            }
            if (profundidade == 0 && (eh(v[j], "UNION") || eh(v[j], "EXCEPT") || eh(v[j], "INTERSECT")))
                break;
        }
        const Toks clausula{espaco(), palavra(QStringLiteral("LIMIT")), espaco(), {TT::Numero, limite}};
        if (j < static_cast<int>(v.size())) {
            // Inside: "(SELECT TOP 1 x FROM t) q" becomes "(SELECT x FROM t LIMIT 1 ) q", with a
            // space kept before the closer or set operator.
            v.insert(v.begin() + j, clausula.begin(), clausula.end());
            v.insert(v.begin() + j + clausula.size(), espaco());
        } else {
            while (!v.empty() && v.back().t == TT::Espaco) v.pop_back();
            v.insert(v.end(), clausula.begin(), clausula.end());
        }
    }
}

// Splits tokens [de, ate) at depth-0 commas.
std::vector<std::pair<int, int>> partes(const Toks& v, int de, int ate) {
    // Ranges are half-open and exclude the commas. At least one range is always returned, so an
    // empty span [de, de) yields one empty part, which callers check.
    std::vector<std::pair<int, int>> r;
    int profundidade = 0;
    int inicio = de;
    for (int i = de; i < ate; ++i) {
        if (simb(v[i], "(")) ++profundidade;
        if (simb(v[i], ")")) --profundidade;
        if (profundidade == 0 && simb(v[i], ",")) {
            r.push_back({inicio, i});
            inicio = i + 1;
        }
    }
    r.push_back({inicio, ate});
    return r;
}

// Words that can open a join in an UPDATE target or end an ON condition.
bool ehChaveJuncao(const Tok& t) {
    return eh(t, "INNER") || eh(t, "LEFT") || eh(t, "RIGHT") || eh(t, "JOIN") || eh(t, "FULL") ||
           eh(t, "CROSS");
}

// Wraps the expression [de, ate) in CVDATE( ) so text stored into a date column becomes a serial.
void envolverData(Toks& v, int de, int ate) {
    // ")" goes in first at ate so that de still points at the same token when "CVDATE(" is
    // inserted.
    v.insert(v.begin() + ate, simbolo(QStringLiteral(")")));
    v.insert(v.begin() + de, simbolo(QStringLiteral("CVDATE(")));
}

// UPDATE: qualifiers out of SET targets, text into date columns converted, and the join form.
void passoUpdate(Toks& v, const ContextoReescrita& ctx) {
    // Searching from index 1 skips the UPDATE word in v[0]; without a depth-0 SET the statement is
    // left as it is.
    int iSet = -1;
    int profundidade = 0;
    for (int i = 1; i < static_cast<int>(v.size()); ++i) {
        if (simb(v[i], "(")) ++profundidade;
        if (simb(v[i], ")")) --profundidade;
        if (profundidade == 0 && eh(v[i], "SET")) {
            iSet = i;
            break;
        }
    }
    if (iSet < 0) return;
    // End of the SET list: WHERE / FROM at depth 0.
    int fimSet = static_cast<int>(v.size());
    profundidade = 0;
    for (int i = iSet + 1; i < static_cast<int>(v.size()); ++i) {
        if (simb(v[i], "(")) ++profundidade;
        if (simb(v[i], ")")) --profundidade;
        if (profundidade == 0 && (eh(v[i], "WHERE") || eh(v[i], "FROM"))) {
            fimSet = i;
            break;
        }
    }
    // Target segment between UPDATE and SET.
    Toks alvo(v.begin() + 1, v.begin() + iSet);
    // Peels every outer parenthesis pair off the target, so "((a INNER JOIN b ON ...))" is read as
    // the bare join; the closer is erased before the opener so its index stays valid.
    while (true) {
        const int a = prox(alvo, 0);
        if (a < static_cast<int>(alvo.size()) && simb(alvo[a], "(")) {
            const int f = fecha(alvo, a);
            alvo.erase(alvo.begin() + f);
            alvo.erase(alvo.begin() + a);
        } else {
            break;
        }
    }
    int iJuncao = -1;
    profundidade = 0;
    for (int i = 0; i < static_cast<int>(alvo.size()); ++i) {
        if (simb(alvo[i], "(")) ++profundidade;
        if (simb(alvo[i], ")")) --profundidade;
        if (profundidade == 0 && ehChaveJuncao(alvo[i])) {
            iJuncao = i;
            break;
        }
    }
    // The first table of the target is the one whose column types decide the date conversions
    // below.
    const RefTabela tabela = lerTabela(alvo, prox(alvo, 0));

    Toks setLista(v.begin() + iSet + 1, v.begin() + fimSet);
    auto itens = partes(setLista, 0, static_cast<int>(setLista.size()));
    Toks novoSet;
    for (size_t k = 0; k < itens.size(); ++k) {
        auto [de, ate] = itens[k];
        int igual = -1;
        // The first "=" in an item separates target from value, so "=" inside the value does not
        // matter.
        for (int i = de; i < ate; ++i)
            if (simb(setLista[i], "=")) {
                igual = i;
                break;
            }
        if (igual < 0) lancar(erro::SintaxeUpdate);
        // The column is the last name before "=" (qualifiers dropped).
        int c = ant(setLista, igual);
        if (c < de || !ehNome(setLista[c])) lancar(erro::SintaxeUpdate);
        const QString coluna = setLista[c].s;
        Toks expr(setLista.begin() + igual + 1, setLista.begin() + ate);
        // The value is wrapped in CVDATE only when the callback exists and reports a date column
        // of the first target table.
        if (ctx.ehData && ctx.ehData(tabela.esquema, tabela.nome, coluna))
            envolverData(expr, 0, static_cast<int>(expr.size()));
        if (k) novoSet.push_back(simbolo(QStringLiteral(",")));
        novoSet.push_back(espaco());
        novoSet.push_back({TT::Nome, coluna});
        // The leading space in " =" keeps the quoted column and the operator apart, since juntar
        // only adds spaces between word characters.
        novoSet.push_back(simbolo(QStringLiteral(" =")));
        novoSet.insert(novoSet.end(), expr.begin(), expr.end());
    }
    Toks resto(v.begin() + fimSet, v.end());

    Toks r;
    r.push_back(v[0]);
    r.push_back(espaco());
    // Without a join the statement is rebuilt as UPDATE target SET items followed by the rest,
    // with qualifiers gone from the SET targets.
    if (iJuncao < 0) {
        r.insert(r.end(), alvo.begin(), alvo.end());
        r.push_back(espaco());
        r.push_back(palavra(QStringLiteral("SET")));
        r.insert(r.end(), novoSet.begin(), novoSet.end());
        r.push_back(espaco());
        r.insert(r.end(), resto.begin(), resto.end());
        v = r;
        return;
    }
    // a INNER JOIN b ON cond [more joins] -> a SET ... FROM b [more joins] WHERE (cond) AND (where)
    int iJoin = iJuncao;
    while (iJoin < static_cast<int>(alvo.size()) && !eh(alvo[iJoin], "JOIN")) ++iJoin;
    int iOn = -1;
    profundidade = 0;
    for (int i = iJoin; i < static_cast<int>(alvo.size()); ++i) {
        if (simb(alvo[i], "(")) ++profundidade;
        if (simb(alvo[i], ")")) --profundidade;
        if (profundidade == 0 && eh(alvo[i], "ON")) {
            iOn = i;
            break;
        }
    }
    if (iOn < 0) lancar(erro::SintaxeUpdate);
    // The ON condition runs to the next depth-0 join keyword, or to the end of the target.
    int fimOn = static_cast<int>(alvo.size());
    profundidade = 0;
    for (int i = iOn + 1; i < static_cast<int>(alvo.size()); ++i) {
        if (simb(alvo[i], "(")) ++profundidade;
        if (simb(alvo[i], ")")) --profundidade;
        if (profundidade == 0 && ehChaveJuncao(alvo[i])) {
            fimOn = i;
            break;
        }
    }
    // For example, UPDATE a INNER JOIN b ON a.k=b.k SET a.x=b.y WHERE b.z=1 becomes UPDATE a SET
    // "x" = b.y FROM b WHERE (a.k=b.k) AND (b.z=1). Further joins follow b in the FROM.
    r.insert(r.end(), alvo.begin(), alvo.begin() + iJuncao);
    r.push_back(espaco());
    r.push_back(palavra(QStringLiteral("SET")));
    r.insert(r.end(), novoSet.begin(), novoSet.end());
    r.push_back(espaco());
    r.push_back(palavra(QStringLiteral("FROM")));
    r.push_back(espaco());
    r.insert(r.end(), alvo.begin() + iJoin + 1, alvo.begin() + iOn);
    r.push_back(espaco());
    r.insert(r.end(), alvo.begin() + fimOn, alvo.end());
    r.push_back(espaco());
    r.push_back(palavra(QStringLiteral("WHERE")));
    r.push_back(simbolo(QStringLiteral(" (")));
    r.insert(r.end(), alvo.begin() + iOn + 1, alvo.begin() + fimOn);
    r.push_back(simbolo(QStringLiteral(")")));
    const int w = prox(resto, 0);
    // A WHERE in the rest is appended after AND with its own parentheses; a rest that does not
    // start with WHERE is not copied into the join form.
    if (w < static_cast<int>(resto.size()) && eh(resto[w], "WHERE")) {
        r.push_back(palavra(QStringLiteral(" AND (")));
        r.insert(r.end(), resto.begin() + w + 1, resto.end());
        r.push_back(simbolo(QStringLiteral(")")));
    }
    v = r;
}

// DELETE t.* FROM t ... / DELETE * FROM t ...
void passoDelete(Toks& v) {
    // Only DELETE with something between the verb and FROM is changed; "DELETE FROM t" passes
    // through.
    const int a = prox(v, 1);
    if (a >= static_cast<int>(v.size()) || eh(v[a], "FROM")) return;
    int iFrom = -1;
    for (int i = a; i < static_cast<int>(v.size()); ++i)
        if (eh(v[i], "FROM")) {
            iFrom = i;
            break;
        }
    if (iFrom < 0) lancar(erro::SintaxeDelete);
    QString qualificador;
    // For "t.* FROM" the qualifier is t; for "* FROM" it stays empty and falls back to the first
    // FROM table.
    if (ehNome(v[a])) qualificador = v[a].s;
    const RefTabela tabela = lerTabela(v, prox(v, iFrom + 1));
    bool juncao = false;
    int profundidade = 0;
    // Any depth-0 JOIN or comma after FROM means several tables, which SQLite's DELETE cannot take
    // directly.
    for (int i = iFrom; i < static_cast<int>(v.size()); ++i) {
        if (simb(v[i], "(")) ++profundidade;
        if (simb(v[i], ")")) --profundidade;
        if (profundidade == 0 && (eh(v[i], "JOIN") || simb(v[i], ","))) juncao = true;
    }
    Toks resto(v.begin() + iFrom + 1, v.end());
    Toks r{v[0], espaco(), palavra(QStringLiteral("FROM")), espaco()};
    // A single table just drops what stood between DELETE and FROM: DELETE * FROM t WHERE c
    // becomes DELETE FROM t WHERE c.
    if (!juncao) {
        r.insert(r.end(), resto.begin(), resto.end());
        v = r;
        return;
    }
    if (qualificador.isEmpty()) qualificador = tabela.nome;
    const QString alvo =
        tabela.esquema == "main" ? citar(tabela.nome) : tabela.esquema + "." + citar(tabela.nome);
    // With a join the first table's rows are picked by rowid. For example, DELETE t.* FROM t INNER
    // JOIN u ON ... WHERE ... becomes DELETE FROM "t" WHERE rowid IN (SELECT "t".rowid FROM t
    // INNER JOIN u ON ... WHERE ...).
    r.push_back(palavra(alvo + " WHERE rowid IN (SELECT " + citar(qualificador) + ".rowid FROM "));
    r.insert(r.end(), resto.begin(), resto.end());
    r.push_back(simbolo(QStringLiteral(")")));
    v = r;
}

// INSERT INTO t [(cols)] VALUES (...): text for date columns converted.
void passoInsert(Toks& v, const ContextoReescrita& ctx) {
    const int iInto = prox(v, 1);
    if (iInto >= static_cast<int>(v.size()) || !eh(v[iInto], "INTO")) return;
    const RefTabela tabela = lerTabela(v, prox(v, iInto + 1));
    // Without a date callback nothing here can change, so the pass returns before reading columns.
    if (tabela.nome.isEmpty() || !ctx.ehData) return;
    int i = prox(v, tabela.fim + 1);
    QStringList colunas;
    if (i < static_cast<int>(v.size()) && simb(v[i], "(")) {
        const int f = fecha(v, i);
        for (auto [de, ate] : partes(v, i + 1, f)) {
            const int c = ant(v, ate);
            // Each listed column is the last name in its part; an unreadable part keeps an empty
            // slot so positions still line up with the values.
            colunas << (c >= de && ehNome(v[c]) ? v[c].s : QString());
        }
        i = prox(v, f + 1);
    } else if (ctx.colunas) {
        // Without a column list the callback supplies the table's columns in order; without that
        // callback the list stays empty and nothing is wrapped.
        colunas = ctx.colunas(tabela.esquema, tabela.nome);
    }
    // Only the VALUES form is handled; INSERT ... SELECT returns unchanged.
    if (i >= static_cast<int>(v.size()) || !eh(v[i], "VALUES")) return;
    std::vector<bool> datas;
    bool alguma = false;
    for (const QString& c : colunas) {
        datas.push_back(!c.isEmpty() && ctx.ehData(tabela.esquema, tabela.nome, c));
        alguma = alguma || datas.back();
    }
    if (!alguma) return;
    int p = prox(v, i + 1);
    while (p < static_cast<int>(v.size()) && simb(v[p], "(")) {
        const int f = fecha(v, p);
        auto ps = partes(v, p + 1, f);
        // Values are wrapped from last to first because each wrap inserts tokens that would shift
        // the ranges of later values. Values past the known columns are skipped.
        for (int k = static_cast<int>(ps.size()) - 1; k >= 0; --k)
            if (k < static_cast<int>(datas.size()) && datas[k]) envolverData(v, ps[k].first, ps[k].second);
        // fecha is called again because the wraps moved this row's closing parenthesis; the loop
        // continues only while rows are separated by commas.
        p = prox(v, fecha(v, p) + 1);
        if (p < static_cast<int>(v.size()) && simb(v[p], ","))
            p = prox(v, p + 1);
        else
            break;
    }
}

// Type words of a Jet column definition at [de, ate) rewritten to declared SQLite types.
void mapearDefinicao(Toks& v, int de, int ate) {
    // The first token of the part must be the column name; table-level constraints start with one
    // of the listed words and are left as written.
    const int n = prox(v, de);
    if (n >= ate || !ehNome(v[n])) return;
    if (eh(v[n], "CONSTRAINT") || eh(v[n], "PRIMARY") || eh(v[n], "UNIQUE") || eh(v[n], "FOREIGN") ||
        eh(v[n], "CHECK"))
        return;
    const int t = prox(v, n + 1);
    if (t >= ate || v[t].t != TT::Palavra) return;
    int fimTipo = t;
    int tamanho = 0;
    const int p = prox(v, t + 1);
    // A size in parentheses is read from its first number, so DECIMAL(10,2) passes 10 and the
    // whole parenthesised group is removed with the type.
    if (p < ate && simb(v[p], "(")) {
        const int f = fecha(v, p);
        const int num = prox(v, p + 1);
        if (num < f && v[num].t == TT::Numero) tamanho = v[num].s.toInt();
        fimTipo = f;
    }
    bool contador = false;
    const QString declarado = mapearTipoDdl(v[t].s, tamanho, &contador);
    // The extra type tokens are erased and the type word itself becomes the declared type returned
    // by mapearTipoDdl.
    v.erase(v.begin() + t + 1, v.begin() + fimTipo + 1);
    v[t] = palavra(declarado);
    if (contador) {
        // "COUNTER PRIMARY KEY" would name the key twice.
        for (int i = t + 1; i < static_cast<int>(v.size()) - 1; ++i) {
            if (simb(v[i], ",") || simb(v[i], ")")) break;
            if (eh(v[i], "PRIMARY")) {
                const int k = prox(v, i + 1);
                if (k < static_cast<int>(v.size()) && eh(v[k], "KEY")) {
                    v[i] = espaco();
                    v[k] = espaco();
                }
            }
        }
    }
}

void passoCreateTable(Toks& v) {
    int i = 0;
    while (i < static_cast<int>(v.size()) && !simb(v[i], "(")) ++i;
    if (i >= static_cast<int>(v.size())) lancar(erro::SintaxeCreateTable);
    // Only the first parenthesised list is mapped. Parts go from last to first because
    // mapearDefinicao erases tokens and would shift the ranges of later parts.
    const int f = fecha(v, i);
    auto ps = partes(v, i + 1, f);
    for (int k = static_cast<int>(ps.size()) - 1; k >= 0; --k) {
        if (prox(v, ps[k].first) >= ps[k].second)
            lancar(erro::SintaxeCreateTable);  // empty column list or ",,"
        mapearDefinicao(v, ps[k].first, ps[k].second);
    }
}

void passoAlterTable(Toks& v) {
    // ALTER TABLE t ADD [COLUMN] c type ...
    for (int i = 0; i < static_cast<int>(v.size()); ++i) {
        // Only the first ADD is rewritten, and COLUMN is inserted when missing.
        if (!eh(v[i], "ADD")) continue;
        int c = prox(v, i + 1);
        if (c < static_cast<int>(v.size()) && eh(v[c], "COLUMN"))
            c = prox(v, c + 1);
        else
            v.insert(v.begin() + i + 1, {espaco(), palavra(QStringLiteral("COLUMN"))});
        // When COLUMN was just inserted at i + 1, c now points at the inserted COLUMN word, and
        // this step moves it to the column name.
        if (c < static_cast<int>(v.size()) && eh(v[c], "COLUMN")) c = prox(v, c + 1);
        mapearDefinicao(v, c, static_cast<int>(v.size()));
        return;
    }
}

void lerIndice(const Toks& v, Reescrita& r) {
    // CREATE [UNIQUE] INDEX n ON t (c1 [ASC|DESC], ...) [WITH PRIMARY | DISALLOW NULL | IGNORE NULL]
    int i = prox(v, 1);
    if (eh(v[i], "UNIQUE")) {
        r.indice.Unique = true;
        i = prox(v, i + 1);
    }
    // Steps over the INDEX word to the index name.
    i = prox(v, i + 1);  // past INDEX
    if (i >= static_cast<int>(v.size()) || !ehNome(v[i])) lancar(erro::SintaxeCreateTable);
    r.indice.Name = v[i].s;
    i = prox(v, i + 1);
    if (i >= static_cast<int>(v.size()) || !eh(v[i], "ON")) lancar(erro::SintaxeCreateTable);
    const RefTabela t = lerTabela(v, prox(v, i + 1));
    // The indexed table must be unqualified; a table of another schema is refused.
    if (t.nome.isEmpty() || t.esquema != "main") lancar(erro::SintaxeCreateTable);
    r.indiceTabela = t.nome;
    i = prox(v, t.fim + 1);
    if (i >= static_cast<int>(v.size()) || !simb(v[i], "(")) lancar(erro::SintaxeCreateTable);
    const int f = fecha(v, i);
    for (auto [de, ate] : partes(v, i + 1, f)) {
        const int c = prox(v, de);
        if (c >= ate || !ehNome(v[c])) lancar(erro::SintaxeCreateTable);
        const int d = prox(v, c + 1);
        const bool desc = d < ate && eh(v[d], "DESC");
        // A DESC column is recorded with a leading "-", so "b DESC" becomes "-b"; ASC or no order
        // gives the bare name.
        r.indice.Fields << (desc ? "-" : "") + v[c].s;
    }
    for (int k = f + 1; k < static_cast<int>(v.size()); ++k) {
        // Options after the column list are found by word: PRIMARY makes the index primary and
        // unique, and IGNORE sets IgnoreNulls.
        if (eh(v[k], "PRIMARY")) {
            r.indice.Primary = true;
            r.indice.Unique = true;
        }
        if (eh(v[k], "IGNORE")) r.indice.IgnoreNulls = true;
    }
    // The statement is not rewritten into SQL; the caller returns r with only the index details
    // filled.
    r.tipo = Reescrita::Tipo::CriarIndice;
}

// ---------- server target ----------

// The words and symbols of the desktop dialect (or the wrapper's) that PostgreSQL spells otherwise.
void passoServidor(Toks& v, Dialeto dialeto) {
    // Each token is changed in place and the vector never changes length, so n stays valid
    // throughout.
    const bool desktop = dialeto == Dialeto::Desktop;
    const int n = static_cast<int>(v.size());
    for (int i = 0; i < n; ++i) {
        Tok& t = v[i];
        if (t.t == TT::Data) {
            // In server mode tokenizar only makes a Data token when the date parses, so the serial
            // is always present. #1/2/2024# becomes TIMESTAMP '2024-01-02 00:00:00'.
            t = {TT::Simbolo, QStringLiteral("TIMESTAMP '") +
                                  dataHoraDeSerial(*serialDeLiteralData(t.s))
                                      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                                  QLatin1Char('\'')};
        } else if (t.t == TT::Simbolo) {
            // Desktop concatenation and the bang separator are rewritten only for the desktop
            // dialect; the wrapper dialect keeps them as written.
            if (desktop && t.s == "&") t.s = QStringLiteral("||");
            if (desktop && t.s == "!") t.s = QStringLiteral(".");  // [T]![C]
        } else if (t.t == TT::Palavra) {
            const int abre = prox(v, i + 1);
            const bool chamada = abre < n && simb(v[abre], "(");
            // fecha here is the first non-blank token after "("; vazia is true only for an empty
            // call such as NOW ( ).
            const int fecha = chamada ? prox(v, abre + 1) : n;
            const bool vazia = fecha < n && simb(v[fecha], ")");
            // Bits are smallint 0/1 on the server.
            if (eh(t, "TRUE")) {
                t = {TT::Numero, QStringLiteral("1")};
            } else if (eh(t, "FALSE")) {
                t = {TT::Numero, QStringLiteral("0")};
            } else if ((eh(t, "GETDATE") || eh(t, "NOW")) && vazia) {
                t = palavra(QStringLiteral("LOCALTIMESTAMP(0)"));
                // The call's parentheses and blanks become empty whitespace tokens, so "GETDATE()"
                // renders as LOCALTIMESTAMP(0) alone.
                for (int k = i + 1; k <= fecha; ++k) v[k] = {TT::Espaco, QString()};
            } else if (desktop && eh(t, "DATE") && vazia) {
                t = palavra(QStringLiteral("CURRENT_DATE"));
                for (int k = i + 1; k <= fecha; ++k) v[k] = {TT::Espaco, QString()};
            } else if (chamada && eh(t, "UCASE")) {
                t.s = QStringLiteral("UPPER");
            } else if (chamada && eh(t, "LCASE")) {
                t.s = QStringLiteral("LOWER");
            } else if (chamada && eh(t, "LEN")) {
                t.s = QStringLiteral("LENGTH");
            } else if (desktop && chamada && eh(t, "MID")) {
                t.s = QStringLiteral("SUBSTR");
            } else if (eh(t, "DISTINCTROW")) {
                t.s = QStringLiteral("DISTINCT");
            }
        }
    }
}

}  // namespace

// Doubles embedded quotes, so a"b becomes "a""b".
QString citar(const QString& nome) {
    return "\"" + QString(nome).replace('"', "\"\"") + "\"";
}

bool ehNomeSimples(const QString& nome) {
    // An ASCII letter or underscore first, then letters, digits, underscores or dollars.
    static const QRegularExpression forma(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_$]*$)"));
    return forma.match(nome).hasMatch();
}

// Simple names stay bare; any other name is lowercased and double-quoted, so [Order Date] becomes
// "order date".
QString nomeServidor(const QString& nome) {
    if (ehNomeSimples(nome)) return nome;
    return QLatin1Char('"') + QString(nome).toLower().replace('"', QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString reescreverParaServidor(const QString& sql, Dialeto dialeto) {
    // Whitespace around the text is trimmed before tokenizing in server mode for the given
    // dialect.
    Toks v = tokenizar(sql.trimmed(), {Alvo::Servidor, dialeto});
    // One statement: a trailing ";" goes (the server refuses several statements in one call).
    while (!v.empty() && (v.back().t == TT::Espaco || simb(v.back(), ";"))) v.pop_back();
    passoServidor(v, dialeto);
    passoTop(v);
    passoIsNull(v, dialeto);
    return juntar(v, Alvo::Servidor);
}

// Parses the text of a #...# literal into a day serial with the time as a fraction; anything that
// does not match, or names an impossible date or time, gives nullopt.
std::optional<double> serialDeLiteralData(const QString& texto) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,4})[/\\-.](\\d{1,2})[/"
                       "\\-.](\\d{1,4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*([AaPp][Mm])?)?\\s*$"));
    static const QRegularExpression soHora(
        QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*([AaPp][Mm])?\\s*$"));
    int h = 0, mi = 0, s = 0;
    QString ampm;
    // A time-only literal keeps this date, and only its time of day is added.
    QDate data(1899, 12, 30);
    auto m = re.match(texto);
    if (m.hasMatch()) {
        const int a = m.captured(1).toInt(), b = m.captured(2).toInt(), c = m.captured(3).toInt();
        // Two-digit years below 30 fall in 2000 to 2029, the rest in 1900 to 1999.
        auto ano = [](int y) { return y < 100 ? (y < 30 ? 2000 + y : 1900 + y) : y; };
        // A four-digit first group means year-month-day. Otherwise month/day/year is tried, then
        // day/month/year: 13/2/24 fails as month 13 and becomes 13 February 2024.
        if (m.captured(1).size() == 4) {
            data = QDate(a, b, c);
        } else {
            data = QDate(ano(c), a, b);
            if (!data.isValid()) data = QDate(ano(c), b, a);
        }
        if (!data.isValid()) return std::nullopt;
        h = m.captured(4).toInt();
        mi = m.captured(5).toInt();
        s = m.captured(6).toInt();
        ampm = m.captured(7);
    } else {
        auto mh = soHora.match(texto);
        if (!mh.hasMatch()) return std::nullopt;
        h = mh.captured(1).toInt();
        mi = mh.captured(2).toInt();
        s = mh.captured(3).toInt();
        ampm = mh.captured(4);
    }
    // With AM/PM an hour above 12 is rejected; 12 AM maps to 0, 12 PM to 12 and 1 PM to 13.
    if (!ampm.isEmpty()) {
        if (h > 12) return std::nullopt;
        h = h % 12 + (ampm.toUpper() == "PM" ? 12 : 0);
    }
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    // Seconds of the day divided by 86400 give the fraction: 6:00 adds 21600 / 86400 = 0.25.
    // Missing seconds read as 0.
    return serialDeData(data) + (h * 3600 + mi * 60 + s) / 86400.0;
}

QString mapearTipoDdl(const QString& tipo, int tamanho, bool* contador) {
    // Type names are compared in upper case, and the counter flag is always reset before any
    // match.
    const QString t = tipo.toUpper();
    *contador = false;
    // Every autonumber spelling maps to Long with the flag set, telling mapearDefinicao to blank
    // any explicit PRIMARY KEY.
    if (t == "COUNTER" || t == "AUTOINCREMENT" || t == "IDENTITY" || t == "AUTONUMBER") {
        *contador = true;
        return tipoDeclarado(TipoCampo::Long, 0, true);
    }
    if (t == "INTEGER" || t == "INT") return tipoDeclarado(TipoCampo::Long);
    if (t == "TEXT" || t == "VARCHAR" || t == "CHAR" || t == "CHARACTER" || t == "STRING" ||
        t == "NVARCHAR" || t == "ALPHANUMERIC" || t == "NCHAR")
        return tipoDeclarado(TipoCampo::Text, tamanho > 0 ? tamanho : 255);
    return tipoDeclarado(tipoDeDeclarado(t), tamanho);
}

Reescrita reescrever(const QString& sql, const ContextoReescrita& ctx) {
    Reescrita r;
    Toks v = tokenizar(sql);
    conferirUmaInstrucao(v);
    const int p = prox(v, 0);
    // A statement that is empty or only whitespace and comments is refused.
    if (p >= static_cast<int>(v.size())) lancar(erro::InstrucaoInvalida);
    // Leading blanks are dropped so v[0] is always the verb. The verb is copied because later
    // passes replace the whole vector.
    v.erase(v.begin(), v.begin() + p);
    const Tok primeiro = v[0];

    if (eh(primeiro, "SELECT")) {
        extrairSelectInto(v, r, ctx);
        // A SELECT returns rows unless its INTO clause turned it into a table-creating statement.
        r.retornaLinhas = r.tipo != Reescrita::Tipo::SelectInto;
    } else if (eh(primeiro, "CREATE")) {
        const int a = prox(v, 1);
        const int b = a < static_cast<int>(v.size()) ? prox(v, a + 1) : a;
        if (a < static_cast<int>(v.size()) &&
            (eh(v[a], "INDEX") ||
             (eh(v[a], "UNIQUE") && b < static_cast<int>(v.size()) && eh(v[b], "INDEX")))) {
            lerIndice(v, r);
            return r;
        }
        r.tipo = Reescrita::Tipo::Ddl;
        // Other CREATE statements are marked as DDL, but only CREATE TABLE gets its column types
        // mapped; all of them still go through the later passes.
        if (a < static_cast<int>(v.size()) && eh(v[a], "TABLE")) passoCreateTable(v);
    } else if (eh(primeiro, "DROP")) {
        r.tipo = Reescrita::Tipo::Ddl;
        const int a = prox(v, 1);
        if (a < static_cast<int>(v.size()) && eh(v[a], "INDEX")) {
            // DROP INDEX n ON t
            const int n = prox(v, a + 1);
            const int on = n < static_cast<int>(v.size()) ? prox(v, n + 1) : n;
            // DROP INDEX must name its table with ON. The index name and table are recorded, and
            // the result carries no SQL text.
            if (on >= static_cast<int>(v.size()) || !eh(v[on], "ON")) lancar(erro::SintaxeCreateTable);
            const RefTabela t = lerTabela(v, prox(v, on + 1));
            r.tipo = Reescrita::Tipo::ApagarIndice;
            r.indice.Name = v[n].s;
            r.indiceTabela = t.nome;
            return r;
        }
    } else if (eh(primeiro, "ALTER")) {
        r.tipo = Reescrita::Tipo::Ddl;
        passoAlterTable(v);
    }

    // Local rewrites run before the statement passes, so those passes already see "." for "!" and
    // numbers for dates and booleans.
    passoLocal(v, ctx);
    if (eh(primeiro, "UPDATE"))
        passoUpdate(v, ctx);
    else if (eh(primeiro, "DELETE"))
        passoDelete(v);
    else if (eh(primeiro, "INSERT"))
        passoInsert(v, ctx);
    // TOP and ISNULL run last on every statement that reaches this point, whatever its verb.
    passoTop(v);
    passoIsNull(v);
    r.sql = juntar(v);
    return r;
}

}  // namespace tarvo::deskdb
