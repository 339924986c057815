/*
 * Keeps the single transport state, created on first use, and resets it by assigning a fresh one.
 */
#include "transport/estado_transporte.h"

namespace tarvo {

EstadoTransporte& estadoTransporte() {
    static EstadoTransporte e;
    return e;
}

void reiniciarEstadoTransporte() {
    estadoTransporte() = EstadoTransporte{};
}

}  // namespace tarvo
