/*
 * Keeps one process-wide EstadoNotas, reset by assigning a default value.
 */
#include "exchange/documents/notas_estado.h"

namespace tarvo {

EstadoNotas& estadoNotas() {
    static EstadoNotas e;
    return e;
}

void reiniciarEstadoNotas() {
    estadoNotas() = EstadoNotas{};
}

}  // namespace tarvo
