#include "app/registro_lote.h"

#include <QFileInfo>

#include "app/ciclo.h"
#include "app/familias.h"
#include "app/motor.h"
#include "exchange/batch/cadastros_envio.h"
#include "exchange/batch/cadastros_recebimento.h"
#include "exchange/batch/limpar_marcas.h"
#include "exchange/batch/localizacao.h"
#include "exchange/batch/predicados_pasta.h"
#include "store/config_tarvo.h"

namespace tarvo {

namespace {

// Customer rule of the Rantel network: a store imports batches only from its designated source
// (unit 10 in the main network, the matrix in the test and second networks); the others are
// answered without being imported.
bool importarDoRemetente(const ContextoPacote& ctx) {
    if (!fRegraRantel()) return true;
    const ConfigBASETarvo& t = configTarvo();
    if (t.vUnidadeAtual == t.vUnidadeMatriz) return true;
    const QString pasta = fNomePastaCliente();
    return (ctx.remetente == 10 && pasta == QLatin1String("RANTEL")) ||
           (ctx.remetente == 1 && (pasta == QLatin1String("TESTE") || pasta == QLatin1String("RANTEL2")));
}

bool receberCadastros(const ContextoPacote& ctx) {
    vProdutosNovos().clear();
    if (!fReceberCADASTROS(ctx.arquivoMdb)) return false;
    if (!vProdutosNovos().isEmpty() && fRegraCornase()) pEnviarCodigosLocalizacao();
    return true;
}

bool enviarCadastros(const ContextoPacote& ctx) {
    return fEnviarCADASTROS(ctx.arquivoMdb, false, false, {}, false, motor().vDataReferencia);
}

bool limparMarcas(const ContextoPacote& ctx) {
    return fLimparDataAtualizado(QFileInfo(ctx.arquivoMdb).fileName(), [] { pGravarUltimaTransmissao(); });
}

}  // namespace

void pRegistrarLote() {
    GanchosFamilia& g = ganchosFamilia(Familia::Lote);
    g.importarDoRemetente = &importarDoRemetente;
    // Exclusions, notebook, credits and coupons plug in beside these when their importers and
    // builders exist; until then the flow skips them.
    g.importacoes = {{QStringLiteral("CADASTROS..."), QStringLiteral("02020000"), {}, &receberCadastros}};
    g.construcao = {{QStringLiteral("Inserindo CADASTROS no arquivo de envio do Lote..."),
                     QStringLiteral("01020000"),
                     {},
                     &enviarCadastros}};
    g.limparMarcas = &limparMarcas;
}

}  // namespace tarvo
