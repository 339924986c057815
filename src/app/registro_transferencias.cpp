#include "app/registro_transferencias.h"

#include "app/familias.h"
#include "app/motor.h"
#include "common/historico.h"
#include "exchange/documents/solicitacoes.h"
#include "exchange/documents/tnfe.h"
#include "exchange/documents/transferencias_envio.h"
#include "exchange/documents/transferencias_estado.h"
#include "exchange/documents/transferencias_estoque.h"
#include "exchange/documents/transferencias_fluxo.h"
#include "transport/nomes_pacote.h"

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

Importacao importarTransferenciaNfe(const ContextoPacote& ctx) {
    if (fReceberTRANSFERENCIAS_NFE(ctx.arquivoMdb, ctx.nome)) return Importacao::Responder;
    // The note is not here (or not as its package says): no answer, the package is tried again.
    pGravarHistorico(1, 0, 1, true,
                     QStringLiteral("Transferência ainda não recebida pela unidade de destino."));
    return Importacao::Adiar;
}

Importacao importarSolicitacao(const ContextoPacote& ctx) {
    switch (fImportarSolicitacao(ctx.nome, ctx.arquivoMdb)) {
        case ImportacaoSolicitacao::Importada:
            return Importacao::Responder;
        case ImportacaoSolicitacao::Recusada:
            return Importacao::Adiar;
        case ImportacaoSolicitacao::Falhou:
            break;
    }
    return Importacao::Falhou;
}

std::int64_t vinculoDoNome(const QString& nome, const QString& tipo) {
    const auto p = fLerNomePacote(nome, tipo);
    return p ? p->numero : -1;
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
    // A deletion notice for a transfer already in stock takes the goods out again.
    estadoTransferencias().fEstornarTransferencia = &fEstornarTransferencia;

    GanchosFamilia& n = ganchosFamilia(Familia::TransferenciasNfe);
    n.deletarPacote = &fDeletarTransferenciaNfe;
    // A header whose note has not arrived here yet waits on the server, without a line.
    n.aceitarPacote = [](const ContextoPacote& ctx) {
        return fDeveReceberTransferenciaNFE(vinculoDoNome(ctx.nome, QStringLiteral("TNFE")));
    };
    n.importarPacote = &importarTransferenciaNfe;
    n.construirLista = [](const ContextoPacote&) {
        return fEnviarTRANSFERENCIAS_NFE(motor().vDataReferencia);
    };
    n.aposEnvioLista = &fRegistrarTransferenciaNfeEnviada;

    GanchosFamilia& s = ganchosFamilia(Familia::Solicitacoes);
    s.aceitarPacote = [](const ContextoPacote& ctx) { return fAceitarSolicitacao(ctx.nome); };
    s.importarPacote = &importarSolicitacao;
    s.construirLista = [](const ContextoPacote&) { return fEnviarSOLICITACOES(motor().vDataReferencia); };
    s.aposEnvioLista = &fRegistrarSolicitacaoEnviada;
}

}  // namespace tarvo
