/*
 * Keeps a fixed number of rows, each holding a code that was read and its counted quantity, and
 * compares them with the rows of a note. Readings go through ler, which finds or claims a row and
 * rounds every quantity to three decimals with comoMostrada. ocupadas feeds the display, and
 * diferencas builds the three-section report from the table and the note's items. The row count is
 * set once, at construction.
 */
#include "exchange/documents/conferencia_produtos.h"

#include "common/vb.h"

namespace tarvo {

namespace {

const QString kQuebra = QStringLiteral("\r\n");

// Quantities are compared as shown: three decimals at most.
double comoMostrada(double v) {
    // Rounds through the shown text, so 0.1 + 0.2 becomes 0.3 and the equality tests in diferencas
    // are not upset by float noise.
    return FormatNumero(v, QStringLiteral("0.000")).toDouble();
}
QString mostrar(double v) {
    const double r = comoMostrada(v);
    // The second argument tells whether r has a fractional part: 2.0 passes false and 2.5 passes
    // true.
    return fFormatarNumero(r, r != static_cast<double>(static_cast<long long>(r)));
}

}  // namespace

TabelaConferencia::TabelaConferencia(int vCapacidade)
    : linhas_(static_cast<std::size_t>(std::max(0, vCapacidade))) {}

const TabelaConferencia::Linha* TabelaConferencia::linhaDe(const QString& codigo) const {
    for (const Linha& l : linhas_)
        if (!l.codigo.isEmpty() && l.codigo == codigo) return &l;
    return nullptr;
}

TabelaConferencia::Leitura TabelaConferencia::ler(const QString& vCodigo, double vQuantidade, bool vSomar) {
    const QString codigo = vCodigo.trimmed().toUpper();
    for (Linha& l : linhas_) {
        if (l.codigo.isEmpty() || l.codigo != codigo) continue;
        l.quantidade = comoMostrada(vSomar ? l.quantidade + vQuantidade : l.quantidade - vQuantidade);
        // A freed row keeps its old quantity; the add branch below overwrites it when the row is
        // taken again.
        if (l.quantidade <= 0) l.codigo.clear();
        return Leitura::Contada;
    }
    if (!vSomar) return Leitura::Ignorada;
    for (Linha& l : linhas_) {
        if (!l.codigo.isEmpty()) continue;
        l.codigo = codigo;
        l.quantidade = comoMostrada(vQuantidade);
        return Leitura::Contada;
    }
    // With capacity 2 and codes A and B already held, reading C changes nothing and returns
    // Excedeu.
    return Leitura::Excedeu;
}

void TabelaConferencia::limpar() {
    for (Linha& l : linhas_) l = Linha{};
}

std::vector<std::pair<QString, QString>> TabelaConferencia::ocupadas() const {
    std::vector<std::pair<QString, QString>> r;
    for (const Linha& l : linhas_)
        if (!l.codigo.isEmpty()) r.emplace_back(l.codigo, mostrar(l.quantidade));
    return r;
}

QString TabelaConferencia::diferencas(const std::vector<ItemConferido>& vItens) const {
    QString sobrando, faltando, erradas;
    for (const Linha& l : linhas_) {
        if (l.codigo.isEmpty()) continue;
        bool naNota = false;
        for (const ItemConferido& i : vItens) naNota = naNota || i.codigo.trimmed().toUpper() == l.codigo;
        if (!naNota) sobrando += kQuebra + "Produto " + l.codigo;
    }
    // A code repeated among the items is compared against the same row once for each item.
    for (const ItemConferido& i : vItens) {
        const Linha* l = linhaDe(i.codigo.trimmed().toUpper());
        if (!l) {
            faltando += kQuebra + "Produto " + i.codigo;
            continue;
        }
        // This is the note minus the count: a note of 5 against 3 counted reports "+2", and
        // against 7 counted it reports "-2".
        const double diferenca = comoMostrada(i.quantidade - l->quantidade);
        if (diferenca != 0)
            erradas += kQuebra + "Produto " + i.codigo + ": " +
                       (diferenca > 0 ? QStringLiteral("+") : QString()) + mostrar(diferenca);
    }
    QString r;
    const auto secao = [&r](const QString& titulo, const QString& linhas) {
        if (!linhas.isEmpty()) r += titulo + linhas + kQuebra + kQuebra;
    };
    secao(QStringLiteral("PRODUTOS QUE NÃO DEVERIAM TER SIDO INFORMADOS"), sobrando);
    secao(QStringLiteral("PRODUTOS NÃO INFORMADOS"), faltando);
    secao(QStringLiteral("QUANTIDADES ERRADAS"), erradas);
    return r;
}

}  // namespace tarvo
