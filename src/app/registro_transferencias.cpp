#include "app/registro_transferencias.h"

#include "app/familias.h"
#include "app/motor.h"
#include "exchange/documents/transferencias_envio.h"
#include "exchange/documents/transferencias_fluxo.h"

namespace tarvo {

namespace {

Importacao importarTransferencia(const ContextoPacote& ctx) {
    switch (fImportarTransferencia(ctx.nome, ctx.arquivoMdb)) {
        case ImportacaoTransferencia::Importada:
        case ImportacaoTransferencia::Recusada:
            // Answered only once the goods leave the pending store (receipt, settling,
            // cancellation, a deletion notice): the answer is queued then.
            return Importacao::Adiar;
        case ImportacaoTransferencia::Falhou:
            break;
    }
    return Importacao::Falhou;
}

}  // namespace

void pRegistrarTransferencias() {
    GanchosFamilia& g = ganchosFamilia(Familia::Transferencias);
    g.deletarPacote = &fDeletarTransferencia;
    g.aposDeletar = [](const ContextoPacote&) { return fExcluirArquivosEnfileirados(); };
    g.aceitarPacote = [](const ContextoPacote& ctx) { return fAceitarTransferencia(ctx.nome); };
    g.importarPacote = &importarTransferencia;
    // Its result does not stop the family: a notice that cannot be applied now is tried again.
    g.aposReceber = [](const ContextoPacote&) {
        fProcessarExclusoesTransferencias();
        return true;
    };
    g.receberAlternativo = [](const ContextoPacote&) { return pReceberTransferenciasFiliais(); };
    g.construirLista = [](const ContextoPacote&) { return fEnviarTRANSFERENCIAS(motor().vDataReferencia); };
    g.aposEnvioLista = &fRegistrarTransferenciaEnviada;
    g.enviarExtra = [](const ContextoPacote&) { return fEnviarRespostasTransferencias(); };
}

}  // namespace tarvo
