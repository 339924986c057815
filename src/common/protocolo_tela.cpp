/*
 * Counts open screens in the shared process state; each ProtocoloTela remembers the state it
 * found, shows state 2, and puts that state back when it is destroyed.
 */
#include "common/protocolo_tela.h"

#include "common/estado_processo.h"
#include "common/principal.h"

namespace tarvo {

namespace {
int& profundidade_() {
    return estadoComum().profundidadeProtocoloTela;
}
}  // namespace

// The state is read before the constructor body switches it to 2.
ProtocoloTela::ProtocoloTela() : statusAnterior_(principal().fStatusAtual()) {
    ++profundidade_();
    principal().pHabilitarMenus(false);
    principal().pAlterarStatus(kConexaoDesativada);
}

ProtocoloTela::~ProtocoloTela() {
    --profundidade_();
    if (profundidade_() == 0) principal().pHabilitarMenus(true);
    principal().pAlterarStatus(statusAnterior_);
}

int ProtocoloTela::profundidade() {
    return profundidade_();
}

}  // namespace tarvo
