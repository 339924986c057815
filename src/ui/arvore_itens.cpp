/*
 * Shows an ArvoreTransmissoes in a QTreeWidget and finds items again by node code; each item
 * stores its node's position in nos() under kIndiceNo, which the lookup compares.
 */
#include "ui/arvore_itens.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <vector>

#include "store/arvore_transmissoes.h"

namespace tarvo {

// Stops the build if the header's numeric kIndiceNo ever differs from Qt::UserRole.
static_assert(kIndiceNo == Qt::UserRole);

void pMostrarArvore(QTreeWidget* tree, const ArvoreTransmissoes& arvore) {
    tree->clear();
    std::vector<QTreeWidgetItem*> itens;
    for (int i = 0; i < static_cast<int>(arvore.nos().size()); ++i) {
        const NoTransmissao& no = arvore.nos()[i];
        // Items are created in node order and a child is attached through itens[no.pai], so a
        // node's parent must come before it in nos().
        auto* item = no.pai < 0 ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(itens[no.pai]);
        item->setText(0, no.rotulo);
        item->setData(0, kIndiceNo, i);
        item->setData(0, kChaveNo, no.chave);
        // The marks change by the right button only (their rules reach other nodes).
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        itens.push_back(item);
    }
    for (int raiz : arvore.raizes()) itens[raiz]->setExpanded(true);
}

QTreeWidgetItem* fItemDoCodigo(QTreeWidget* tree, const ArvoreTransmissoes& arvore, const QString& codigo) {
    const int indice = arvore.localizar(codigo);
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, kIndiceNo).toInt() == indice) return *it;
    return nullptr;
}

}  // namespace tarvo
