#pragma once
// The switch tree (ArvoreTransmissoes) shown in a QTreeWidget, as the configuration window and the
// manual send window show it: one item per node, holding the node's index, changed by the right
// button only.

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace tarvo {

class ArvoreTransmissoes;

// Role of an item's data with the index of its node in the tree model.
constexpr int kIndiceNo = 0x0100;  // Qt::UserRole
// Role with the node's key ("B02020101").
constexpr int kChaveNo = kIndiceNo + 1;

// Clears the widget and adds the tree's nodes, the roots expanded. The marks are left to the caller.
void pMostrarArvore(QTreeWidget* tree, const ArvoreTransmissoes& arvore);
// The item of the node with that code; nullptr when the tree has no such node.
QTreeWidgetItem* fItemDoCodigo(QTreeWidget* tree, const ArvoreTransmissoes& arvore, const QString& codigo);

}  // namespace tarvo
