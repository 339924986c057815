#include "store/arvore_transmissoes.h"

namespace tarvo {

namespace {

bool zeros(const QString& texto) {
    for (QChar c : texto)
        if (c != '0') return false;
    return true;
}

// Digits that a node's descendants share with it: 2, 4 or 6 for P, F or N; a "B" node has none.
int prefixoDescendentes(QChar nivel) {
    if (nivel == 'P') return 2;
    if (nivel == 'F') return 4;
    if (nivel == 'N') return 6;
    return 0;
}

int nivelNumero(QChar nivel) {
    if (nivel == 'P') return 0;
    if (nivel == 'F') return 1;
    if (nivel == 'N') return 2;
    return 3;
}

// The conference switches and the payment-form item stand on their own: unmarking them never
// unmarks their parents.
bool semEfeitoNosPais(const QString& c) {
    return c.contains("02030100") || c.contains("02030101") || c.contains("02030102") ||
           c.contains("02020901");
}

// Marking receive-transfers or the conference switch does not switch on the options below them:
// those change how the receiving store works and must be chosen one by one.
bool naoMarcaFilhos(const QString& c) {
    return c.contains("02030000") || c.contains("02030100");
}

}  // namespace

QChar fLetraNivel(const QString& codigo) {
    if (codigo.mid(6, 2) != "00") return 'B';
    if (codigo.mid(4, 2) != "00") return 'N';
    if (codigo.mid(2, 2) != "00") return 'F';
    return 'P';
}

void ArvoreTransmissoes::adicionar(const QString& codigo, const QString& rotulo, bool marcado) {
    NoTransmissao no;
    no.codigo = codigo;
    no.rotulo = rotulo;
    no.nivel = fLetraNivel(codigo);
    no.chave = QString(no.nivel) + codigo;
    no.marcado = marcado;
    const int nivel = nivelNumero(no.nivel);
    if (nivel > 0) {
        for (int i = static_cast<int>(nos_.size()) - 1; i >= 0; --i) {
            const int outro = nivelNumero(nos_[i].nivel);
            if (outro == nivel - 1) {
                no.pai = i;
                break;
            }
        }
    }
    nos_.push_back(no);
}

int ArvoreTransmissoes::localizar(const QString& codigo) const {
    for (size_t i = 0; i < nos_.size(); ++i)
        if (nos_[i].codigo == codigo) return static_cast<int>(i);
    return -1;
}

bool ArvoreTransmissoes::marcado(const QString& codigo) const {
    const int i = localizar(codigo);
    return i >= 0 && nos_[i].marcado;
}

std::vector<int> ArvoreTransmissoes::raizes() const {
    std::vector<int> r;
    for (size_t i = 0; i < nos_.size(); ++i)
        if (nos_[i].pai < 0) r.push_back(static_cast<int>(i));
    return r;
}

void ArvoreTransmissoes::definirMarca(const QString& codigo, bool marcar) {
    for (NoTransmissao& n : nos_)
        if (n.codigo == codigo) n.marcado = marcar;
}

void ArvoreTransmissoes::pMarcarFilhos(int indice, bool marcar) {
    if (indice < 0 || indice >= static_cast<int>(nos_.size())) return;
    const NoTransmissao& no = nos_[indice];
    const int n = prefixoDescendentes(no.nivel);
    if (n == 0) return;
    const QString prefixo = no.codigo.left(n);
    const QString proprio = no.codigo;
    for (NoTransmissao& outro : nos_)
        if (outro.codigo != proprio && outro.codigo.startsWith(prefixo)) outro.marcado = marcar;
}

void ArvoreTransmissoes::pMarcarPais(int indice) {
    if (indice < 0 || indice >= static_cast<int>(nos_.size())) return;
    const QString c = nos_[indice].codigo;
    // The ancestors are the code cut to 6, 4 and 2 digits and padded with zeros, as far as the
    // node's level goes (a "B" node has three, an "F" node one).
    for (int k = nivelNumero(nos_[indice].nivel); k >= 1; --k)
        definirMarca(c.left(2 * k) + QString(8 - 2 * k, '0'), true);
}

void ArvoreTransmissoes::pDesmarcarPais(int indice) {
    if (indice < 0 || indice >= static_cast<int>(nos_.size())) return;
    QString c = nos_[indice].codigo;
    const QChar nivel = nos_[indice].nivel;
    // The product items are per-field choices of the import; switching one off says nothing
    // about the product table as a whole.
    if (c == "01020101") return;
    if (c.startsWith("020201") && c.mid(6, 2).toInt() >= 1 && c.mid(6, 2).toInt() <= 12) return;
    if (nivel == 'P') return;
    int n = nivel == 'B' ? 6 : nivel == 'N' ? 4 : 2;
    while (n > 0) {
        const QString prefixo = c.left(n);
        for (const NoTransmissao& outro : nos_)
            if (outro.marcado && outro.codigo.startsWith(prefixo) && !zeros(outro.codigo.mid(n))) return;
        c = prefixo + QString(8 - n, '0');
        definirMarca(c, false);
        n -= 2;
    }
}

void ArvoreTransmissoes::pMarcarNo(int indice) {
    if (indice < 0 || indice >= static_cast<int>(nos_.size())) return;
    const QString c = nos_[indice].codigo;
    if (nos_[indice].marcado) {
        pMarcarFilhos(indice, false);
        nos_[indice].marcado = false;
        if (!semEfeitoNosPais(c)) pDesmarcarPais(indice);
    } else {
        if (!naoMarcaFilhos(c)) pMarcarFilhos(indice, true);
        pMarcarPais(indice);
        nos_[indice].marcado = true;
    }
}

void pMontarArvore(ArvoreTransmissoes& arvore, const std::vector<DefinicaoTransmissao>& definicoes,
                   const std::function<bool(const QString& codigo)>& incluir,
                   const std::function<bool(const QString& codigo)>& marcado) {
    arvore.limpar();
    for (const DefinicaoTransmissao& d : definicoes) {
        if (incluir && !incluir(d.codigo)) continue;
        arvore.adicionar(d.codigo, d.rotulo, marcado ? marcado(d.codigo) : false);
    }
}

}  // namespace tarvo
