/*
 * Connects the order family's hooks to the order documents. The builder asks for the packages of
 * the reference date and cuts the returned name string into package names. After a package is
 * sent, its number is read from its name and the order's change mark is cleared. The batch state
 * also gets an undo hook for deleted orders.
 */
#include "app/registro_pedidos.h"

#include "app/familias.h"
#include "app/motor.h"
#include "exchange/batch/estado_lote.h"
#include "exchange/documents/pedidos.h"
#include "transport/nomes_pacote.h"

namespace tarvo {

namespace {

QStringList construirPedidos(const ContextoPacote&) {
    const QString lista = fEnviarPEDIDOS(motor().vDataReferencia);
    // A list equal to "0" is passed on unchanged as a single item instead of being cut.
    if (lista == QLatin1String("0")) return {lista};
    QStringList nomes;
    const int largura = fLarguraNomePacote(QStringLiteral("PEDD"));
    // Only whole names are taken, each PEDD-width slice in turn.
    for (int i = 0; i + largura <= lista.size(); i += largura) nomes << lista.mid(i, largura);
    return nomes;
}

bool limparMarca(const QString& nome) {
    const auto pacote = fLerNomePacote(nome, QStringLiteral("PEDD"));
    // Fails when the name does not parse as a PEDD package.
    return pacote && fLimparMarcaPedido(pacote->numero);
}

}  // namespace

void pRegistrarPedidos() {
    GanchosFamilia& g = ganchosFamilia(Familia::Pedidos);
    g.pacoteDivergente = [](const ContextoPacote& ctx) {
        return fPedidoDivergente(ctx.arquivoMdb, ctx.nome);
    };
    g.importacoes = {{QStringLiteral("Atualizando o banco de dados do Tarvo..."),
                      QString(),
                      {},
                      [](const ContextoPacote& ctx) { return fReceberPEDIDOS(ctx.arquivoMdb); }}};
    g.construirLista = &construirPedidos;
    g.aposEnvioLista = &limparMarca;
    // An order deleted at the matrix travels as an exclusion of the batch package; its store
    // undoes the order it received (quantities included).
    estadoLote().fDesfazerPedido = [](long vNumero) { return fDesfazerPedido(vNumero); };
}

}  // namespace tarvo
