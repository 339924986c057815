/*
 * Fills the batch family hooks: whom to import from, the ordered import and build steps, the
 * transaction around an import and the clearing of change marks. Each step pairs a status message,
 * a code string, an optional predicate and an action, all taking the package context. The steps
 * read the cycle's cut-off vDataReferencia from the engine state. The notebook builder raises
 * vCadernoEnviado there, and the mark clearing calls pGravarUltimaTransmissao.
 */
#include "app/registro_lote.h"

#include <QFileInfo>

#include "app/ciclo.h"
#include "app/familias.h"
#include "app/motor.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/batch/cadastros_envio.h"
#include "exchange/batch/cadastros_recebimento.h"
#include "exchange/batch/caderno_envio.h"
#include "exchange/batch/caderno_recebimento.h"
#include "exchange/batch/exclusoes_envio.h"
#include "exchange/batch/exclusoes_recebimento.h"
#include "exchange/batch/limpar_marcas.h"
#include "exchange/batch/localizacao.h"
#include "exchange/batch/predicados_pasta.h"
#include "exchange/batch/transacao_pacote.h"
#include "store/config_tarvo.h"

namespace tarvo {

namespace {

// Customer rule of the Rantel network: a store imports batches only from its designated source
// (unit 10 in the main network, the matrix in the test and second networks); the others are
// answered without being imported.
bool importarDoRemetente(const ContextoPacote& ctx) {
    // Without the Rantel rule every sender is imported, and the matrix itself also imports from
    // all.
    if (!fRegraRantel()) return true;
    const ConfigBASETarvo& t = configTarvo();
    if (t.vUnidadeAtual == t.vUnidadeMatriz) return true;
    // The customer folder picks the network: RANTEL takes only unit 10, and TESTE and RANTEL2 take
    // only unit 1. Any other folder imports from no sender.
    const QString pasta = fNomePastaCliente();
    return (ctx.remetente == 10 && pasta == QLatin1String("RANTEL")) ||
           (ctx.remetente == 1 && (pasta == QLatin1String("TESTE") || pasta == QLatin1String("RANTEL2")));
}

bool receberCadastros(const ContextoPacote& ctx) {
    // The new-products list is cleared first, so it holds only what this package added. When it is
    // not empty and the Cornase rule holds, the location codes are sent.
    vProdutosNovos().clear();
    if (!fReceberCADASTROS(ctx.arquivoMdb)) return false;
    if (!vProdutosNovos().isEmpty() && fRegraCornase()) pEnviarCodigosLocalizacao();
    return true;
}

bool enviarCadastros(const ContextoPacote& ctx) {
    return fEnviarCADASTROS(ctx.arquivoMdb, false, false, {}, false, motor().vDataReferencia);
}

bool enviarCaderno(const ContextoPacote& ctx) {
    bool pendente = false;
    // pendente comes back true when this package covers the notebook up to today. The flag is only
    // ever raised here, never lowered.
    if (!fEnviarCADERNO(ctx.arquivoMdb, false, motor().vDataReferencia, pendente)) return false;
    // The last notebook date moves to today once this package is away (pGravarUltimaTransmissao).
    if (pendente) motor().vCadernoEnviado = true;
    return true;
}

// The notebook travels only on the primary connection or through the shared folder.
bool conexaoDoCaderno(const ContextoPacote& ctx) {
    // vEstConexao 1 is the primary connection; with the secondary (2) or none, only vOffLine lets
    // the notebook step pass.
    return ctx.vEstConexao == 1 || ctx.vOffLine;
}

// These predicates look only at the ERP and ignore the package context.
bool creditosComData(const ContextoPacote&) {
    return fErpTemCreditosComData();
}
bool temUsoCupons(const ContextoPacote&) {
    return fErpTemUsoCupons();
}

bool limparMarcas(const ContextoPacote& ctx) {
    // Marks are cleared by the package file's name without its folder. The callback records the
    // last transmission.
    return fLimparDataAtualizado(QFileInfo(ctx.arquivoMdb).fileName(), [] { pGravarUltimaTransmissao(); });
}

}  // namespace

void pRegistrarLote() {
    GanchosFamilia& g = ganchosFamilia(Familia::Lote);
    g.importarDoRemetente = &importarDoRemetente;
    // Exclusions first on both sides: a deletion or code change is replayed before the records
    // that travel with it are merged.
    g.importacoes = {
        {QStringLiteral("EXCLUSÕES..."),
         QString(),
         {},
         [](const ContextoPacote& ctx) { return fReceberEXCLUSOES(ctx.arquivoMdb, false); }},
        {QStringLiteral("CADASTROS..."), QStringLiteral("02020000"), {}, &receberCadastros},
        {QStringLiteral("CADERNO..."),
         QStringLiteral("02040000"),
         {},
         [](const ContextoPacote& ctx) { return fReceberCADERNO(ctx.arquivoMdb); }},
        {QStringLiteral("CRÉDITOS..."), QStringLiteral("02070000"), &creditosComData,
         [](const ContextoPacote& ctx) { return fReceberCREDITOS(ctx.arquivoMdb); }},
        {QStringLiteral("CUPONS..."), QStringLiteral("02023000"), &temUsoCupons,
         [](const ContextoPacote& ctx) { return fReceberCUPONS(ctx.arquivoMdb); }},
    };
    // importar goes to pImportarEmTransacao with the package file. The batch adds no step after
    // the commit, unlike the notes family, which checks totals there.
    g.transacaoPacote = [](const ContextoPacote& ctx, const std::function<void()>& importar) {
        pImportarEmTransacao(ctx.arquivoMdb, importar);
    };
    g.construcao = {
        {QStringLiteral("Inserindo EXCLUSÕES no arquivo de envio do Lote..."),
         QString(),
         {},
         [](const ContextoPacote& ctx) {
             // Every builder in this list uses the cycle's cut-off date vDataReferencia.
             return fEnviarEXCLUSOES(ctx.arquivoMdb, false, motor().vDataReferencia);
         }},
        {QStringLiteral("Inserindo CADASTROS no arquivo de envio do Lote..."),
         QStringLiteral("01020000"),
         {},
         &enviarCadastros},
        {QStringLiteral("Inserindo CADERNO no arquivo de envio do Lote..."), QStringLiteral("01040000"),
         &conexaoDoCaderno, &enviarCaderno},
        {QStringLiteral("Inserindo CRÉDITOS no arquivo de envio do Lote..."), QStringLiteral("01070000"),
         &creditosComData,
         [](const ContextoPacote& ctx) {
             return fEnviarCREDITOS(ctx.arquivoMdb, false, motor().vDataReferencia);
         }},
        {QStringLiteral("Inserindo CUPONS utilizados no arquivo de envio..."), QStringLiteral("01023000"),
         &temUsoCupons,
         [](const ContextoPacote& ctx) {
             return fEnviarCUPONS(ctx.arquivoMdb, false, motor().vDataReferencia);
         }},
    };
    g.limparMarcas = &limparMarcas;
}

}  // namespace tarvo
