#pragma once
// The process-wide state of the batch room, with one reset.

#include <QSet>
#include <QString>

#include <functional>

namespace tarvo {

// fDesfazerPedido (vNumero): removes an order (the matrix's number) and its ordered quantities;
// False makes the import that asked for it fail.
using DesfazerPedido = std::function<bool(long vNumero)>;

// Until the orders room is installed, an order deletion received in a batch is skipped with a
// problem line (the package is still imported; the order stays here).
DesfazerPedido fDesfazerPedidoAusente();

struct EstadoLote {
    // vProdutosNovos: codes of the products the last import inserted (see cadastros_recebimento.h).
    QString vProdutosNovos;
    // Remote commands refused or found malformed in this program run (by name and listing
    // entries), so each is reported once and not fetched again at every pass.
    QSet<QString> comandosRecusados;
    // The order deletion the exclusions importer calls for a deleted TABELA_PED1 row.
    DesfazerPedido fDesfazerPedido = fDesfazerPedidoAusente();
};

EstadoLote& estadoLote();
// A fresh batch state (tests).
void reiniciarEstadoLote();

}  // namespace tarvo
