#pragma once
// The tree of transmission switches as the configuration screen shows it, without any widget:
// nodes in the order of the definition file, each with its level letter, parent and check mark.
// The screen draws it and forwards the right-click on a node to pMarcarNo.
//
// Codes are DDFFGGII (direction, family, group, item). The level letter follows from the zero
// groups: "P" (FFGGII zero), "F" (GGII zero), "N" (II zero), "B" otherwise.

#include <QString>

#include <functional>
#include <vector>

namespace tarvo {

// Level letter of an 8-digit code.
QChar fLetraNivel(const QString& codigo);

struct NoTransmissao {
    QString chave;   // letter & code ("B02020101"), the node key of the screen
    QString codigo;  // the 8 digits
    QString rotulo;
    QChar nivel;
    int pai = -1;  // index of the parent node, -1 for a root
    bool marcado = false;
};

class ArvoreTransmissoes {
  public:
    void limpar() { nos_.clear(); }
    // Adds a node under the last node of the level above ("F" under the last "P", and so on).
    // A node whose level has no such parent yet becomes a root.
    void adicionar(const QString& codigo, const QString& rotulo, bool marcado);

    const std::vector<NoTransmissao>& nos() const { return nos_; }
    // Index of the node with that code, -1 when absent.
    int localizar(const QString& codigo) const;
    bool marcado(const QString& codigo) const;
    // The root nodes, which the screen expands (pExpandirRaizes).
    std::vector<int> raizes() const;

    // Right-button toggle of a node, with the rules for descendants and ancestors.
    void pMarcarNo(int indice);
    // Marks or unmarks every descendant of the node.
    void pMarcarFilhos(int indice, bool marcar);
    // Marks every ancestor of the node.
    void pMarcarPais(int indice);
    // After unmarking a node: unmarks its ancestors, level by level, while they have no other
    // marked descendant.
    void pDesmarcarPais(int indice);

  private:
    void definirMarca(const QString& codigo, bool marcar);
    std::vector<NoTransmissao> nos_;
};

// Fills the tree from the definition lines (code, label) in file order. incluir decides whether a
// code's data can exist in this ERP database; marcado gives the stored switch.
struct DefinicaoTransmissao {
    QString codigo;
    QString rotulo;
};
void pMontarArvore(ArvoreTransmissoes& arvore, const std::vector<DefinicaoTransmissao>& definicoes,
                   const std::function<bool(const QString& codigo)>& incluir,
                   const std::function<bool(const QString& codigo)>& marcado);

}  // namespace tarvo
