/*
 * Reads and replaces the engine's service set, held in the process-wide application state.
 */
#include "app/servicos.h"

#include "app/estado_processo.h"

namespace tarvo {

ServicosMotor& servicos() {
    return estadoAplicacao().servicos;
}

void definirServicos(ServicosMotor s) {
    estadoAplicacao().servicos = std::move(s);
}

}  // namespace tarvo
