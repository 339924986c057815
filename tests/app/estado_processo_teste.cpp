// One reset brings every room of the process back to its start-up state.
#include <QDir>

#include <gtest/gtest.h>

#include "app/agendador.h"
#include "app/ciclo.h"
#include "app/estado_processo.h"
#include "common/ajustes.h"
#include "common/eventos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/principal.h"
#include "common/prompt.h"
#include "common/relogio.h"
#include "exchange/batch/cadastros_recebimento.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "support/pasta_temporaria.h"
#include "support/prompt_gravado.h"
#include "transport/modulo_ftp.h"

namespace tarvo::teste {
namespace {

TEST(EstadoProcesso, UmaChamadaReiniciaTodasAsSalas) {
    PastaTemporaria pasta;
    // Every room away from its start-up state.
    definirPastaSistema(pasta.caminho());
    Ajustes a = Ajustes::padrao();
    a.senhaModulo = "outra";
    definirAjustes(a);
    historico().definirArquivoEspelho(QString());
    pGravarHistorico(0, 0, 0, false, "linha");
    auto gravado = std::make_shared<PromptGravado>();
    definirPrompt(gravado);
    definirPrincipal(std::make_shared<PrincipalSemJanela>());
    principal().pAlterarStatus(kConexaoPendente);
    // A fixed clock; after the reset agora() must report another date, showing the installed clock
    // was dropped.
    definirRelogio([] { return QDateTime(QDate(2001, 2, 3), QTime(4, 5)); });
    int bombeadas = 0;
    // Counts every pump; after the reset pProcessarEventos must no longer reach this lambda, so
    // the count stays 0.
    definirBombaEventos([&bombeadas] { ++bombeadas; });
    ganchosFamilia(Familia::Lote).construirEstoque = [](const ContextoPacote&) { return true; };
    servicos().fTransmitirTrocarConfiguracao = [] { return 1; };
    motor().vTransmitindo = true;
    // A scheduler owned by the test and registered by pointer: it outlives the reset, so the reset
    // must both forget the pointer and stop its timer.
    Agendador relogioDoCiclo;
    definirAgendador(&relogioDoCiclo);
    relogioDoCiclo.habilitar(true);
    definirSituacaoUltimoCiclo(3);
    vProdutosNovos() = "'1'";
    moduloFTP().vArquivosFTP.push_back({});
    // Creating OnLine.mdb and loading its configuration makes configOnlineCarregada() true, so the
    // last check sees the reset unload it.
    pCriarBaseOnLine(fCaminhoBaseOnLine());
    configOnline();

    reiniciarEstadoProcesso();

    EXPECT_TRUE(pastas().vPastaSistema.isEmpty());
    EXPECT_EQ(ajustes().senhaModulo, Ajustes::padrao().senhaModulo);
    EXPECT_TRUE(historico().texto().isEmpty());
    // gravado is still held here, so a different address shows prompt() was switched rather than
    // the object being freed.
    EXPECT_NE(&prompt(), gravado.get());
    EXPECT_NE(principal().fStatusAtual(), kConexaoPendente);
    EXPECT_NE(agora().date(), QDate(2001, 2, 3));
    pProcessarEventos();
    EXPECT_EQ(bombeadas, 0);
    EXPECT_FALSE(ganchosFamilia(Familia::Lote).construirEstoque);
    // The hook was replaced by one returning 1; 2 is the start-up services' answer, so the whole
    // service set was rebuilt.
    EXPECT_EQ(servicos().fTransmitirTrocarConfiguracao(), 2);
    EXPECT_FALSE(motor().vTransmitindo);
    EXPECT_EQ(agendador(), nullptr);
    EXPECT_FALSE(relogioDoCiclo.Timer1().isActive());  // a scheduler left behind stops ticking
    EXPECT_EQ(fSituacaoUltimoCiclo(), -1);
    EXPECT_TRUE(vProdutosNovos().isEmpty());
    EXPECT_TRUE(moduloFTP().vArquivosFTP.empty());
    EXPECT_FALSE(configOnlineCarregada());
}

}  // namespace
}  // namespace tarvo::teste

namespace tarvo::teste {
namespace {

// With the neutral services every call has an answer: the cycle runs through, finds no
// connection and ends "Sem Conexão", as with a transport that is not installed.
TEST(EstadoProcesso, CicloComServicosNeutrosTerminaSemConexao) {
    // Reset first, so state left by another test in this process cannot change this cycle's
    // outcome.
    reiniciarEstadoProcesso();
    PastaTemporaria pasta;
    definirPastaSistema(pasta.caminho());
    historico().definirArquivoEspelho(QString());
    motor().vConfigurado = true;
    pTransmitir(0, 0);
    EXPECT_EQ(fSituacaoUltimoCiclo(), 3);
    EXPECT_TRUE(historico().texto().contains(">>> FIM DA TRANSMISSÃO <<<"))
        << qPrintable(historico().texto());
    // Reset again, so the folder and history set here do not reach later tests.
    reiniciarEstadoProcesso();
}

}  // namespace
}  // namespace tarvo::teste
