/*
 * Holds one function-local static state for the whole process; the reset overwrites it with
 * defaults.
 */
#include "exchange/documents/transferencias_estado.h"

namespace tarvo {

EstadoTransferencias& estadoTransferencias() {
    static EstadoTransferencias e;
    return e;
}

void reiniciarEstadoTransferencias() {
    estadoTransferencias() = EstadoTransferencias{};
}

}  // namespace tarvo
