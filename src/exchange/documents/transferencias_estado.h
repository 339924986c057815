#pragma once
// The process-wide state of the documents room, with one reset.

#include <cstdint>
#include <functional>

namespace tarvo {

struct EstadoTransferencias {
    // Reverses the stock entry of a transfer received into stock whose issuing unit cancelled it
    // (fEstornarTransferencia of the receipt into stock). Until the receipt is installed there is
    // nothing to reverse with: the notice then stays unanswered and is tried again every cycle.
    std::function<bool(std::int64_t vLink)> fEstornarTransferencia;
};

EstadoTransferencias& estadoTransferencias();
// A fresh state (tests).
void reiniciarEstadoTransferencias();

}  // namespace tarvo
