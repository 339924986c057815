#pragma once
// The note entries of the main window's transfers sub-menu: one per transfer waiting in the pending
// store, each with "Receber no estoque", "Cancelar recebimento" and "Visualizar produtos".

class QMenu;

namespace tarvo {

// Entry identifiers: 2001, 2002, … in list order; a sub-tool has its entry's identifier followed by
// 1 (receive), 3 (cancel) or 2 (products), kept in the action's data.
inline constexpr int kPrimeiraNotaMenu = 2001;

// pMontarMenuTransferencias: keeps the first tool of the sub-menu and lists the pending notes after
// it, the most recent number first.
void pMontarMenuTransferencias(QMenu* mnuTransferencias);

// Installs the transfer windows and prompts as the engine's seams (employee prompt, conference,
// sub-menu rebuild of the main window's sub-menu).
void pInstalarJanelasTransferencias(QMenu* mnuTransferencias);

}  // namespace tarvo
