#include "exchange/batch/estado_lote.h"

namespace tarvo {

EstadoLote& estadoLote() {
    static EstadoLote e;
    return e;
}

void reiniciarEstadoLote() {
    estadoLote() = EstadoLote{};
}

}  // namespace tarvo
