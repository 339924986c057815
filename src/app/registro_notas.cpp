#include "app/registro_notas.h"

#include <QFileInfo>

#include "app/ciclo.h"
#include "app/familias.h"
#include "app/motor.h"
#include "exchange/batch/exclusoes_envio.h"
#include "exchange/batch/exclusoes_recebimento.h"
#include "exchange/batch/limpar_marcas.h"
#include "exchange/batch/transacao_pacote.h"
#include "exchange/documents/notas_envio.h"
#include "exchange/documents/notas_estado.h"
#include "exchange/documents/notas_recebimento.h"
#include "exchange/documents/ressolicitacao_notas.h"
#include "exchange/documents/totais_notas.h"

namespace tarvo {

void pRegistrarNotas() {
    GanchosFamilia& g = ganchosFamilia(Familia::Notas);
    // The deletions of movement records first (and out of the package itself), so that the merge
    // that follows does not bring back what the store deleted.
    g.importacoes = {
        {QStringLiteral("EXCLUSÕES..."),
         QString(),
         {},
         [](const ContextoPacote& ctx) { return fReceberEXCLUSOES(ctx.arquivoMdb, true); }},
        {QStringLiteral("NOTAS E MOVIMENTAÇÕES..."),
         QString(),
         {},
         [](const ContextoPacote& ctx) { return fReceberNOTAS(ctx.arquivoMdb); }},
    };
    // The totals are compared once the package is committed (a failed count must not undo it),
    // before the response; the re-requests the stores have taken are then cleared away.
    g.transacaoPacote = [](const ContextoPacote& ctx, const std::function<void()>& importar) {
        pImportarEmTransacao(ctx.arquivoMdb, importar);
        pConferirTotais(ctx.arquivoMdb);
        pExcluirRessolicitacoesAtendidas();
    };
    g.receberAlternativo = [](const ContextoPacote&) { return pReceberRessolicitacoes(); };
    g.construcao = {
        {QStringLiteral("Inserindo NOTAS E MOVIMENTAÇÕES no arquivo de envio..."),
         QString(),
         {},
         [](const ContextoPacote& ctx) { return fEnviarNOTAS(ctx.arquivoMdb, motor().vDataReferencia); }},
        {QStringLiteral("Inserindo EXCLUSÕES no arquivo de envio..."),
         QString(),
         {},
         [](const ContextoPacote& ctx) {
             return fEnviarExclusoesMovimento(ctx.arquivoMdb, motor().vDataReferencia);
         }},
    };
    g.antesSeguranca = [](const ContextoPacote& ctx) {
        pGerarTotais(ctx.arquivoMdb);
        return true;
    };
    g.limparMarcas = [](const ContextoPacote& ctx) {
        return fLimparDataAtualizado(QFileInfo(ctx.arquivoMdb).fileName(),
                                     [] { pGravarUltimaTransmissao(); });
    };
    // Too many cash-flow rows in a received package: the interrupted-cycle history upload is
    // re-armed. It is not started here: it closes the FTP session the running family still uses.
    estadoNotas().envioHistorico = [] { motor().vLogTempEnviado = false; };
}

}  // namespace tarvo
