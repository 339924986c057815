/*
 * Holds the one shared common state, built on first use.
 */
#include "common/estado_processo.h"

namespace tarvo {

EstadoComum& estadoComum() {
    static EstadoComum e;
    return e;
}

void reiniciarEstadoComum() {
    estadoComum() = EstadoComum{};
}

}  // namespace tarvo
