/*
 * Holds the single process-wide store state and resets it after releasing the configurations.
 */
#include "store/estado_loja.h"

namespace tarvo {

EstadoLoja& estadoLoja() {
    static EstadoLoja e;
    return e;
}

void reiniciarEstadoLoja() {
    pLiberarConfiguracoes();
    estadoLoja() = EstadoLoja{};
}

}  // namespace tarvo
