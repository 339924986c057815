/*
 * Turns a typed exclusion condition into a WHERE fragment with placeholders: separar splits the
 * text into names, literals and symbols, then Leitor parses those by recursive descent, writing
 * the fragment as it goes, putting "?" for each literal and appending the value to the parameters
 * in the same order. Only columns the caller's test accepts may appear, and any text outside the
 * grammar yields nullopt, never a partial fragment. fValorExclusao reads one lone value with the
 * same splitter, and fNomeTabelaExclusao checks a table name on its own.
 */
#include "exchange/batch/condicao_exclusao.h"

#include <QDateTime>

#include <vector>

#include "common/datas.h"
#include "common/vb.h"

namespace tarvo {

namespace {

enum class Tipo { Nome, Literal, Simbolo, Fim };

// One token; valor is set only for literals, texto only for names and symbols.
struct Item {
    Tipo tipo = Tipo::Fim;
    QString texto;  // name (upper case for keywords), symbol
    QVariant valor;
};

bool letra(QChar c) {
    return c.isLetter() || c == '_';
}

// Splits the condition into names, literals and symbols; false on any character outside the
// grammar.
bool separar(const QString& s, std::vector<Item>& itens) {
    int i = 0;
    const int n = static_cast<int>(s.size());
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == '\'') {
            QString texto;
            int j = i + 1;
            for (;; ++j) {
                if (j >= n) return false;
                if (s[j] == '\'') {
                    if (j + 1 < n && s[j + 1] == '\'') {
                        texto += '\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                texto += s[j];
            }
            itens.push_back({Tipo::Literal, QString(), texto});
            i = j + 1;
        } else if (c == '#') {
            const int j = static_cast<int>(s.indexOf('#', i + 1));
            if (j < 0) return false;
            const auto serial = CVDate(s.mid(i + 1, j - i - 1).trimmed());
            if (!serial) return false;
            itens.push_back({Tipo::Literal, QString(), dataHoraDeSerial(*serial)});
            i = j + 1;
        } else if (c.isDigit() || (c == '.' && i + 1 < n && s[i + 1].isDigit())) {
            int j = i;
            while (j < n && (s[j].isDigit() || s[j] == '.')) ++j;
            const QString numero = s.mid(i, j - i);
            if (!ehNumeroLiteral(numero)) return false;
            if (numero.contains('.'))
                itens.push_back({Tipo::Literal, QString(), numero.toDouble()});
            else
                itens.push_back({Tipo::Literal, QString(), numero.toLongLong()});
            i = j;
        } else if (letra(c) || c == '[') {
            QString nome;
            int j = i;
            // A name, optionally qualified by its table, each part optionally in brackets.
            for (;;) {
                if (j < n && s[j] == '[') {
                    const int f = static_cast<int>(s.indexOf(']', j));
                    if (f < 0) return false;
                    nome += s.mid(j + 1, f - j - 1);
                    j = f + 1;
                } else {
                    const int inicio = j;
                    while (j < n && (letra(s[j]) || s[j].isDigit())) ++j;
                    // A dot followed by neither a bracket nor a letter, as in "T.", leaves an
                    // empty part and fails.
                    if (j == inicio) return false;
                    nome += s.mid(inicio, j - inicio);
                }
                if (j < n && s[j] == '.') {
                    nome += '.';
                    ++j;
                    continue;
                }
                break;
            }
            itens.push_back({Tipo::Nome, nome, {}});
            i = j;
        } else {
            // The two-character operators come first so that "<=" is not read as "<" followed by
            // "=".
            static const QStringList simbolos{"<>", "<=", ">=", "=", "<", ">", "(", ")", ",", "-"};
            bool achou = false;
            for (const QString& sim : simbolos) {
                if (s.mid(i, sim.size()) == sim) {
                    itens.push_back({Tipo::Simbolo, sim, {}});
                    i += static_cast<int>(sim.size());
                    achou = true;
                    break;
                }
            }
            if (!achou) return false;
        }
    }
    // The Fim item lets the parser peek past the last real token without checking bounds.
    itens.push_back({Tipo::Fim, QString(), {}});
    return true;
}

// Recursive descent over the items, writing the bound condition as it goes.
class Leitor {
  public:
    Leitor(std::vector<Item> itens, const std::function<bool(const QString&)>& colunaExiste)
        : itens_(std::move(itens)), colunaExiste_(colunaExiste) {}

    // Succeeds only when the condition uses every token up to Fim, so trailing text such as "A = 1
    // B" is refused.
    bool ler(CondicaoVinculada& saida) {
        if (!condicao()) return false;
        if (itens_[i_].tipo != Tipo::Fim) return false;
        saida.sql = sql_.trimmed();
        saida.parametros = parametros_;
        return true;
    }

  private:
    const Item& atual() const { return itens_[i_]; }
    bool palavra(const char* p) const {
        return atual().tipo == Tipo::Nome &&
               atual().texto.compare(QLatin1String(p), Qt::CaseInsensitive) == 0;
    }
    bool simbolo(const char* s) const {
        return atual().tipo == Tipo::Simbolo && atual().texto == QLatin1String(s);
    }
    // Keywords may not act as column names, so "NULL = 1" is refused.
    bool reservada() const {
        for (const char* p : {"AND", "OR", "NOT", "IS", "NULL", "IN", "BETWEEN", "TRUE", "FALSE"})
            if (palavra(p)) return true;
        return false;
    }

    // OR binds more loosely than AND, which binds more loosely than NOT, and parentheses are
    // written back into the output. Example: "Codigo = 5 AND NOT (Nome IS NULL)" becomes "Codigo =
    // ? AND NOT (Nome IS NULL)" with the parameters [5].
    bool condicao() {
        if (!termo()) return false;
        while (palavra("OR")) {
            ++i_;
            sql_ += " OR ";
            if (!termo()) return false;
        }
        return true;
    }
    bool termo() {
        if (!fator()) return false;
        while (palavra("AND")) {
            ++i_;
            sql_ += " AND ";
            if (!fator()) return false;
        }
        return true;
    }
    // The depth counts nested fator calls, whether from NOT or from parentheses; the 33rd level
    // inside another fails. The counter is decreased again on both success and failure.
    bool fator() {
        if (++profundidade_ > 32) return false;  // a forged condition cannot exhaust the stack
        bool ok;
        if (palavra("NOT")) {
            ++i_;
            sql_ += "NOT ";
            ok = fator();
        } else if (simbolo("(")) {
            ++i_;
            sql_ += "(";
            ok = condicao() && simbolo(")");
            if (ok) {
                ++i_;
                sql_ += ")";
            }
        } else {
            ok = comparacao();
        }
        --profundidade_;
        return ok;
    }
    // A literal never goes into the text itself, only "?" does. A leading minus is allowed only on
    // numbers, so "-'x'" and "-TRUE" fail.
    bool literal() {
        bool negativo = false;
        if (simbolo("-")) {
            negativo = true;
            ++i_;
        }
        QVariant v;
        if (atual().tipo == Tipo::Literal) {
            v = atual().valor;
        } else if (!negativo && (palavra("TRUE") || palavra("FALSE"))) {
            v = palavra("TRUE");
        } else {
            return false;
        }
        if (negativo) {
            if (!ehNumerico(v)) return false;
            v = v.typeId() == QMetaType::Double ? QVariant(-v.toDouble()) : QVariant(-v.toLongLong());
        }
        ++i_;
        sql_ += "?";
        parametros_ << v;
        return true;
    }
    // A comparison is a column followed by one of: an operator and a literal, IS [NOT] NULL, [NOT]
    // IN (list), or [NOT] BETWEEN a AND b. After NOT, only IN or BETWEEN may follow.
    bool comparacao() {
        if (atual().tipo != Tipo::Nome || reservada()) return false;
        QString coluna = atual().texto;
        // A qualified name may only name the table the row is about (checked by the caller through
        // the column test): the column is the last part.
        const qsizetype ponto = coluna.lastIndexOf('.');
        if (ponto >= 0) coluna = coluna.mid(ponto + 1);
        // Only the last part of a qualified name is tested and written out, so T.Codigo is checked
        // and emitted as Codigo.
        if (coluna.isEmpty() || !colunaExiste_(coluna)) return false;
        for (QChar c : coluna)
            if (!(letra(c) || c.isDigit())) return false;
        ++i_;
        sql_ += coluna;
        for (const char* op : {"=", "<>", "<=", ">=", "<", ">"}) {
            if (simbolo(op)) {
                ++i_;
                sql_ += QStringLiteral(" %1 ").arg(QLatin1String(op));
                return literal();
            }
        }
        if (palavra("IS")) {
            ++i_;
            sql_ += " IS ";
            if (palavra("NOT")) {
                ++i_;
                sql_ += "NOT ";
            }
            if (!palavra("NULL")) return false;
            ++i_;
            sql_ += "NULL";
            return true;
        }
        if (palavra("NOT")) {
            ++i_;
            sql_ += " NOT";
        }
        if (palavra("IN")) {
            ++i_;
            if (!simbolo("(")) return false;
            ++i_;
            sql_ += " IN (";
            for (;;) {
                if (!literal()) return false;
                if (simbolo(",")) {
                    ++i_;
                    sql_ += ", ";
                    continue;
                }
                break;
            }
            if (!simbolo(")")) return false;
            ++i_;
            sql_ += ")";
            return true;
        }
        if (palavra("BETWEEN")) {
            ++i_;
            sql_ += " BETWEEN ";
            if (!literal() || !palavra("AND")) return false;
            ++i_;
            sql_ += " AND ";
            return literal();
        }
        return false;
    }

    std::vector<Item> itens_;
    // A reference to the caller's test, so the Leitor must not outlive the function object it was
    // built with.
    const std::function<bool(const QString&)>& colunaExiste_;
    size_t i_ = 0;
    int profundidade_ = 0;
    QString sql_;
    deskdb::Parametros parametros_;
};

}  // namespace

// The name must be "TABELA_" in any case followed by at least one more character, using only ASCII
// letters, digits and "_". For example, TABELA_X passes, while TABELA_ and TABELA-X fail.
bool fNomeTabelaExclusao(const QString& vTabela) {
    if (!vTabela.startsWith(QLatin1String("TABELA_"), Qt::CaseInsensitive) || vTabela.size() <= 7)
        return false;
    for (QChar c : vTabela)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

std::optional<CondicaoVinculada> fCondicaoExclusao(const QString& vOnde,
                                                   const std::function<bool(const QString&)>& colunaExiste) {
    std::vector<Item> itens;
    // Blank text is refused here, before splitting, so an empty condition never turns into an
    // empty WHERE.
    if (vOnde.trimmed().isEmpty() || !separar(vOnde, itens)) return std::nullopt;
    CondicaoVinculada c;
    if (!Leitor(std::move(itens), colunaExiste).ler(c)) return std::nullopt;
    return c;
}

std::optional<QVariant> fValorExclusao(const QString& vOnde) {
    std::vector<Item> itens;
    if (!separar(vOnde, itens)) return std::nullopt;
    bool negativo = false;
    size_t i = 0;
    if (itens[i].tipo == Tipo::Simbolo && itens[i].texto == QLatin1String("-")) {
        negativo = true;
        ++i;
    }
    // There must be exactly one literal and then Fim: "-5" splits into [-, 5, Fim], size 3 = 1 +
    // 2, and gives -5. Empty text splits into [Fim] alone and gives nullopt.
    if (itens.size() != i + 2 || itens[i].tipo != Tipo::Literal) return std::nullopt;
    QVariant v = itens[i].valor;
    if (negativo) {
        if (!ehNumerico(v)) return std::nullopt;
        v = v.typeId() == QMetaType::Double ? QVariant(-v.toDouble()) : QVariant(-v.toLongLong());
    }
    return v;
}

}  // namespace tarvo
