#pragma once
// The process-wide state of the documents room, with one reset.

#include <QString>

#include <cstdint>
#include <functional>

namespace tarvo {

struct EstadoTransferencias {
    // Reverses the stock entry of a transfer received into stock whose issuing unit cancelled it
    // (fEstornarTransferencia of the receipt into stock). Until the receipt is installed there is
    // nothing to reverse with: the notice then stays unanswered and is tried again every cycle.
    std::function<bool(std::int64_t vLink)> fEstornarTransferencia;
    // The conference of the goods of a pending note (the conference window): "T" and the
    // differences the user confirmed, "F" otherwise. Unset (no windows): nobody can count, "F".
    std::function<QString(std::int64_t vLink)> fAbrirConferencia;
    // The employee password prompt ("RECEBER" or "EXCLUIR"): the employee identified, 0 or less
    // when none. Unset (no windows): nobody.
    std::function<int(const QString& vOperacao)> fPedirFuncionario;
    // Rebuilds the transfers sub-menu of the main window after a window changed the pending store.
    std::function<void()> pMontarMenuTransferencias;
    // The progress bar of the transfers window during a receipt (value, maximum).
    std::function<void(int vValor, int vMaximo)> pProgresso;
    bool vMostrarProgresso = false;
    int vProgressoValor = 0;
    int vProgressoMaximo = 1;
};

EstadoTransferencias& estadoTransferencias();
// A fresh state (tests).
void reiniciarEstadoTransferencias();

}  // namespace tarvo
