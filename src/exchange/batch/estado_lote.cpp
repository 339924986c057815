/*
 * Keeps the batch state in one function-local static, which a reset overwrites with defaults, and
 * supplies the default order-deletion handler.
 */
#include "exchange/batch/estado_lote.h"

#include "common/historico.h"

namespace tarvo {

DesfazerPedido fDesfazerPedidoAusente() {
    return [](long vNumero) {
        pGravarHistorico(
            1, 0, 0, true,
            QStringLiteral("### PENDÊNCIA DO SISTEMA. A exclusão do pedido %1 não foi aplicada: a "
                           "importação de pedidos não está instalada. ###")
                .arg(vNumero));
        // Answering true lets the package import continue.
        return true;
    };
}

EstadoLote& estadoLote() {
    static EstadoLote e;
    return e;
}

void reiniciarEstadoLote() {
    estadoLote() = EstadoLote{};
}

}  // namespace tarvo
