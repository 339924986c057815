// Main window: connection states, tray tip, menus, refusals during a cycle, switching off and on,
// the updater start, geometry, keys and the history view.
#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "apoio_ui.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/principal.h"
#include "ui/janela_principal.h"

namespace tarvo {
namespace {

using teste::MotorFalso;
using teste::PromptGravado;

// Fixture shared by the window tests. SetUp disables the history's mirror file and installs a
// recorded prompt globally, so tests can read back each message and wait request. TearDown
// releases the window first, then clears the global prompt and principal.
class PrincipalTeste : public ::testing::Test {
  protected:
    void SetUp() override {
        historicoTeste.definirArquivoEspelho("");
        prompt_ = std::make_shared<PromptGravado>();
        definirPrompt(prompt_);
    }
    void TearDown() override {
        janela.reset();
        definirPrompt(nullptr);
        definirPrincipal(nullptr);
    }
    // Builds the window from the fake engine's default actions and keeps it in janela so TearDown
    // can release it. Tests that need their own actions build Principal directly instead.
    Principal& criar() {
        janela = std::make_shared<Principal>(motor.acoes(), historicoTeste);
        return *janela;
    }
    // Collects the object names of the file menu's visible, non-separator entries, which is how
    // the tests read what pHabilitarMenus chose to show.
    QStringList visiveis() const {
        QStringList v;
        for (QAction* a : janela->mnuArquivos()->actions())
            if (!a->isSeparator() && a->isVisible()) v << a->objectName();
        return v;
    }

    Historico historicoTeste;
    MotorFalso motor;
    std::shared_ptr<PromptGravado> prompt_;
    std::shared_ptr<Principal> janela;
};

// Table-driven: each case sets a state and complement, then checks the status text, tray image,
// timer tag, state read back, caption, tray tooltip and icon together.
TEST_F(PrincipalTeste, CadaEstadoMostraSeuTextoImagemEMarca) {
    struct Caso {
        int status;
        QString complemento;
        QString texto, imagem, tag;
        int statusLido;
    };
    // The last case reads back state 0 although state 2 was passed, because the complement takes
    // over and the cycle counts as active.
    const Caso casos[] = {
        {0, "", "Conexão Ativa", "imgON", "Habilitado", 0},
        {1, "", "Conexão Ativa (Pendente)", "imgPEND", "Habilitado", 1},
        {2, "", "Conexão Desativada", "imgOFF", "Desabilitado", 2},
        {3, "", "Sem Conexão", "imgX", "Habilitado", 3},
        {0, " - Em Processamento", "Conexão Ativa - Em Processamento", "imgProc", "Habilitado", 0},
        // A complement wins over the state, even state 2: the cycle is running.
        {2, " - Em Processamento", "Conexão Ativa - Em Processamento", "imgProc", "Habilitado", 0},
    };
    Principal& p = criar();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        // The fake timer log is cleared on each pass, so the expectation sees only the switch made
        // by this one call.
        motor.timer.clear();
        p.pAlterarStatus(c.status, c.complemento);
        EXPECT_EQ(p.textoStatus(), c.texto);
        EXPECT_EQ(p.imagemAtual(), c.imagem);
        EXPECT_EQ(p.tagTimer(), c.tag);
        EXPECT_EQ(p.fStatusAtual(), c.statusLido);
        EXPECT_EQ(p.windowTitle(), "Tarvo On-Line - " + c.texto);
        EXPECT_EQ(p.bandeja()->toolTip(), p.windowTitle());
        EXPECT_FALSE(p.windowIcon().isNull());
        // Every state change switches the scheduler's timer on again.
        EXPECT_EQ(motor.timer, std::vector<bool>{true});
    }
    // Only state 2 resets the interval counter (and only the one time it was shown without complement).
    EXPECT_EQ(motor.zerar, 1);

    // A state outside the table with no complement changes nothing.
    p.pAlterarStatus(3);
    // State 3 is set first, so the unchanged text and image expected after state 7 are state 3's.
    p.pAlterarStatus(7);
    EXPECT_EQ(p.textoStatus(), "Sem Conexão");
    EXPECT_EQ(p.imagemAtual(), "imgX");
}

// The prefix "Tarvo On-Line - Conexão Ativa" is 29 characters, the complement is 22 + 60 = 82, so
// the full caption is 111 characters and both the title and the tooltip are cut to the first 63,
// inside the run of 'ç'.
TEST_F(PrincipalTeste, CaptionEDicaCortadasEm63Caracteres) {
    Principal& p = criar();
    const QString complemento = " - Em Processamento - " + QString(60, QChar(u'ç'));
    p.pAlterarStatus(0, complemento);
    const QString inteiro = "Tarvo On-Line - Conexão Ativa" + complemento;
    EXPECT_EQ(p.windowTitle(), inteiro.left(63));
    EXPECT_EQ(p.windowTitle().size(), 63);
    EXPECT_EQ(p.bandeja()->toolTip(), inteiro.left(63));
    // fCaptionJanela only prefixes "Tarvo On-Line - " when the text is short enough to need no
    // cut.
    EXPECT_EQ(fCaptionJanela("Sem Conexão"), "Tarvo On-Line - Sem Conexão");
}

// Optional entries depend on the concentrator flag and the marked transmission keys, while the ten
// listed at the end must show in every case. For example, a concentrator with no marked keys shows
// Carregamento Inicial but neither Logs de Pedidos nor Transferências.
TEST_F(PrincipalTeste, MenusPorUnidadeEChavesDeTransmissao) {
    struct Caso {
        bool concentrador;
        QStringList marcadas;
        bool carregamento, logsPedidos, transferencias;
    };
    const Caso casos[] = {
        {false, {"01030000"}, false, true, true},
        {true, {"01030000"}, true, false, true},
        {false, {"02030000"}, false, true, true},
        {true, {}, true, false, false},
        {false, {"01010000", "02040000"}, false, true, false},
    };
    Principal& p = criar();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.marcadas.join(",").toStdString() + (c.concentrador ? " concentrador" : " loja"));
        motor.concentrador = c.concentrador;
        motor.marcadas = c.marcadas;
        // Each call re-reads the engine's flag and keys, so one window is reused across all cases.
        p.pHabilitarMenus(true);
        const QStringList v = visiveis();
        EXPECT_EQ(v.contains("mnuCarregamentoInicial"), c.carregamento);
        EXPECT_EQ(v.contains("mnuLogsPedidos"), c.logsPedidos);
        EXPECT_EQ(v.contains("mnuTransferencias"), c.transferencias);
        for (const char* sempre :
             {"mnuConfiguracoes", "mnuLogs", "mnuEnviarManualmente", "mnuReceberManualmente", "mnuVisualizar",
              "mnuAtivar", "mnuDesligar", "mnuAtualizar", "mnuSobre", "mnuSair"})
            EXPECT_TRUE(v.contains(sempre)) << sempre;
    }
}

// Only configuracoes and transferencias get their own actions here, and only those two entries are
// expected enabled at start. The five listed after them must stay disabled.
TEST_F(PrincipalTeste, EntradasSemTelaFicamDesabilitadasEPHabilitarMenusDesligaAsNove) {
    int configuracoes = 0;
    AcoesPrincipal a = motor.acoes();
    a.configuracoes = [&] { ++configuracoes; };
    a.transferencias = [] {};
    motor.concentrador = true;
    janela = std::make_shared<Principal>(a, historicoTeste);
    Principal& p = *janela;

    // Looks an entry up by object name through ferramenta.
    auto habilitada = [&](const char* n) { return p.ferramenta(n)->isEnabled(); };
    EXPECT_TRUE(habilitada("mnuConfiguracoes"));
    EXPECT_TRUE(habilitada("mnuTransferencias"));
    for (const char* n : {"mnuLogs", "mnuLogsPedidos", "mnuEnviarManualmente", "mnuReceberManualmente",
                          "mnuCarregamentoInicial"})
        EXPECT_FALSE(habilitada(n)) << n;
    p.ferramenta("mnuConfiguracoes")->trigger();
    EXPECT_EQ(configuracoes, 1);

    // Switching menus off disables the six listed entries, but Sobre and Sair stay usable.
    p.pHabilitarMenus(false);
    for (const char* n : {"mnuTransferencias", "mnuConfiguracoes", "mnuDesligar", "mnuAtivar", "mnuAtualizar",
                          "mnuVisualizar"})
        EXPECT_FALSE(habilitada(n)) << n;
    EXPECT_TRUE(habilitada("mnuSobre"));
    EXPECT_TRUE(habilitada("mnuSair"));
    p.pHabilitarMenus(true);
    EXPECT_TRUE(habilitada("mnuDesligar"));

    // pHabilitarBotoes toggles Copiar, Executar and Imprimir as a group.
    p.pHabilitarBotoes(false);
    for (QPushButton* b : {p.botCopiar(), p.botExecutar(), p.botImprimir()}) EXPECT_FALSE(b->isEnabled());
    p.pHabilitarBotoes(true);
    for (QPushButton* b : {p.botCopiar(), p.botExecutar(), p.botImprimir()}) EXPECT_TRUE(b->isEnabled());
}

// While the engine reports a transmission, neither the point menu nor the F1 menu opens. Each of
// the three conflicting entries shows the same exclamation prompt and has no effect: no action
// call, no state change, no liberar, no process and no finalizar.
TEST_F(PrincipalTeste, DuranteUmCicloMenusConflitantesSaoRecusados) {
    int transferencias = 0;
    AcoesPrincipal a = motor.acoes();
    a.transferencias = [&] { ++transferencias; };
    janela = std::make_shared<Principal>(a, historicoTeste);
    Principal& p = *janela;
    motor.transmitindo = true;
    motor.timer.clear();

    EXPECT_FALSE(p.pAbrirMenu(QPoint(100, 100)));
    EXPECT_FALSE(p.pMostrarMenuF1());
    EXPECT_TRUE(motor.timer.empty());  // nothing opened, the timer was left alone

    p.ferramenta("mnuAbrirTransferencias")->trigger();
    p.ferramenta("mnuDesligar")->trigger();
    p.ferramenta("mnuAtualizar")->trigger();
    ASSERT_EQ(prompt_->pedidos.size(), 3u);
    for (const auto& pedido : prompt_->pedidos) {
        EXPECT_EQ(pedido.texto, "Aguarde o fim do Processamento!");
        EXPECT_EQ(pedido.icone, Icone::Exclamacao);
    }
    EXPECT_EQ(transferencias, 0);
    EXPECT_EQ(p.textoStatus(), "Conexão Ativa");
    EXPECT_FALSE(p.ferramenta("mnuDesligar")->isChecked());
    EXPECT_EQ(motor.liberar, 0);
    EXPECT_TRUE(motor.processos.empty());
    EXPECT_EQ(motor.finalizar, 0);

    // Once the cycle ends, the same entry runs its action.
    motor.transmitindo = false;
    p.ferramenta("mnuAbrirTransferencias")->trigger();
    EXPECT_EQ(transferencias, 1);
}

// A right-click (Context) on the tray opens mnuArquivos modally. The scheduler timer is switched
// off before the menu runs and on after it, giving {false, true}.
TEST_F(PrincipalTeste, MenuAbreComOTimerDesligadoEmenuDaBandejaPeloBotaoDireito) {
    Principal& p = criar();
    motor.timer.clear();
    QString aberto;
    // The modal hook records which widget opened and closes it, so the blocking call returns.
    teste::aoAbrirModal([&](QWidget* w) {
        aberto = w->objectName();
        w->close();
    });
    p.pAtivacaoBandeja(QSystemTrayIcon::Context);
    EXPECT_EQ(aberto, "mnuArquivos");
    EXPECT_EQ(motor.timer, (std::vector<bool>{false, true}));
}

// Switching off remembers the pending state, and switching on restores it. liberar runs once, and
// activation bumps versaoTarvo. The two check marks stay mutually exclusive throughout.
TEST_F(PrincipalTeste, DesativarEAtivarVoltamAoEstadoAnterior) {
    Principal& p = criar();
    p.pAlterarStatus(kConexaoPendente);

    p.ferramenta("mnuDesligar")->trigger();
    EXPECT_EQ(p.textoStatus(), "Conexão Desativada");
    EXPECT_EQ(p.imagemAtual(), "imgOFF");
    EXPECT_EQ(p.tagTimer(), "Desabilitado");
    EXPECT_EQ(p.bandeja()->toolTip(), "Tarvo On-Line - Conexão Desativada");
    EXPECT_TRUE(p.ferramenta("mnuDesligar")->isChecked());
    EXPECT_FALSE(p.ferramenta("mnuAtivar")->isChecked());
    EXPECT_EQ(motor.liberar, 1);

    // Switching off again must not make "Desativada" the state to return to.
    p.ferramenta("mnuDesligar")->trigger();
    EXPECT_TRUE(p.ferramenta("mnuDesligar")->isChecked());

    p.ferramenta("mnuAtivar")->trigger();
    EXPECT_EQ(p.textoStatus(), "Conexão Ativa (Pendente)");
    EXPECT_EQ(p.tagTimer(), "Habilitado");
    EXPECT_TRUE(p.ferramenta("mnuAtivar")->isChecked());
    EXPECT_FALSE(p.ferramenta("mnuDesligar")->isChecked());
    EXPECT_EQ(motor.versaoTarvo, 1);

    // Activating what is already active keeps it (and its check mark).
    p.ferramenta("mnuAtivar")->trigger();
    EXPECT_EQ(p.textoStatus(), "Conexão Ativa (Pendente)");
    EXPECT_TRUE(p.ferramenta("mnuAtivar")->isChecked());
}

// The updater argument is the server version's part before the first dot, trimmed. When the server
// gives nothing or a non-version, the module's own major number is used: "9.02.00" with 10 gives
// "9", while "" with 10 gives "10".
TEST(ParametroAtualizador, VersaoDoServidorOuAPropria) {
    struct Caso {
        QString servidor;
        int maior;
        QString esperado;
    };
    const Caso casos[] = {
        {"", 10, "10"},
        {"", 9, "9"},
        {"9.02.00", 10, "9"},
        {"10.01.03", 9, "10"},
        {"1.05.00", 9, "1."},
        {" 6.00.01 ", 9, "6"},
        {"", 1, "1"},
        // Not a version: the offer is ignored.
        {"; rm -rf /", 9, "9"},
        {"A1", 10, "10"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(fParametroAtualizador(c.servidor, c.maior), c.esperado)
            << c.servidor.toStdString() << " " << c.maior;
}

// The system folder points at an empty temp dir, so the first trigger only reports the missing
// updater and neither starts a process nor finalizes.
TEST_F(PrincipalTeste, AtualizarIniciaOAtualizadorPeloCaminhoEEncerra) {
    QTemporaryDir dir;
    definirPastaSistema(dir.path());
    Principal& p = criar();

    p.ferramenta("mnuAtualizar")->trigger();
    ASSERT_EQ(prompt_->pedidos.size(), 1u);
    EXPECT_EQ(prompt_->pedidos[0].texto, "Arquivo ATUALIZA.EXE não encontrado na pasta do On-line.");
    EXPECT_TRUE(motor.processos.empty());
    EXPECT_EQ(motor.finalizar, 0);

    // Found without regard to case.
    QFile f(dir.filePath("Atualiza"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The file is named "Atualiza" yet matches the expected ATUALIZA.EXE. It is launched with
    // "Online" plus the major number. finalizar runs once, and the prompt's wait is turned on and
    // then off.
    p.ferramenta("mnuAtualizar")->trigger();
    ASSERT_EQ(motor.processos.size(), 1u);
    EXPECT_EQ(motor.processos[0].first, dir.filePath("Atualiza"));
    EXPECT_EQ(motor.processos[0].second, QStringList{"Online10"});
    EXPECT_EQ(motor.finalizar, 1);
    EXPECT_EQ(prompt_->esperas, (std::vector<bool>{true, false}));

    // The updater did not start: the module stays.
    motor.processoInicia = false;
    motor.versaoServidor = "9.02.00";
    p.ferramenta("mnuAtualizar")->trigger();
    ASSERT_EQ(motor.processos.size(), 2u);
    EXPECT_EQ(motor.processos[1].second, QStringList{"Online9"});
    EXPECT_EQ(motor.finalizar, 1);
    EXPECT_EQ(prompt_->pedidos.back().icone, Icone::Critico);
}

// Width and height snap independently. A width at or below 600 becomes 600 at x = 1280 - 600 - 1 =
// 679. A height at or below 233 becomes 233 with its bottom on the work area: y = 760 - 233 = 527.
TEST(GeometriaPrincipal, PequenaDemaisVoltaAoMinimoNoCantoInferiorDireito) {
    const QRect tela(0, 0, 1280, 800), area(0, 0, 1280, 760);
    struct Caso {
        QRect janela, esperada;
    };
    const Caso casos[] = {
        {QRect(100, 100, 500, 200), QRect(1280 - 600 - 1, 760 - 233, 600, 233)},
        {QRect(100, 100, 800, 200), QRect(100, 760 - 233, 800, 233)},  // only the height snaps
        {QRect(100, 100, 500, 400), QRect(1280 - 600 - 1, 100, 600, 400)},
        {QRect(100, 100, 800, 400), QRect(100, 100, 800, 400)},
        {QRect(100, 100, 600, 233), QRect(1280 - 600 - 1, 760 - 233, 600, 233)},  // "or less"
    };
    // When the work area (900 high) passes the 800 px screen, the bottom is taken 40 px above the
    // screen's bottom: y = 800 - 233 - 40 = 527.
    for (const Caso& c : casos)
        EXPECT_EQ(fGeometriaAjustada(c.janela, area, tela), c.esperada) << c.janela.width();
    // A work area reaching below the screen: 40 px above the screen's bottom.
    EXPECT_EQ(fGeometriaAjustada(QRect(0, 0, 700, 100), QRect(0, 0, 1280, 900), tela).top(), 800 - 233 - 40);
}

// The real window applies the same snapping on setGeometry. At 800x400 the history box is inset 9
// px on both sides, starts at y 35 and is 400 - 47 - 27 = 326 high, and the button panel sits 9 px
// from the right and bottom edges.
TEST_F(PrincipalTeste, JanelaRedimensionadaEDispostaComoAsRegras) {
    Principal& p = criar();
    p.pMostrarJanela();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    const QRect area = p.screen()->availableGeometry();
    p.setGeometry(50, 50, 500, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(p.size(), QSize(600, 233));
    EXPECT_EQ(p.geometry().bottom(), area.bottom());
    EXPECT_EQ(p.geometry().right(), area.right() - 1);

    p.setGeometry(40, 40, 800, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(p.txtHistorico()->geometry(), QRect(9, 35, 800 - 18, 400 - 47 - 27));
    const QRect botoes = p.botImprimir()->parentWidget()->geometry();
    EXPECT_EQ(botoes.right(), 800 - 9 - 1);
    EXPECT_EQ(botoes.bottom(), 400 - 9 - 1);
    EXPECT_EQ(p.botCopiar()->text(), "&Copiar");
    EXPECT_EQ(p.botExecutar()->text(), "&Executar");
    EXPECT_EQ(p.botImprimir()->text(), "Im&primir");
}

// Offscreen there is no tray, so close is refused and the window minimizes instead. Esc does the
// same without finalizing. Only after pPermitirFechar does close succeed.
TEST_F(PrincipalTeste, FecharEEscNaoEncerramSemBandejaMinimizam) {
    Principal& p = criar();
    p.pMostrarJanela();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    ASSERT_FALSE(p.bandeja()->isVisible());  // no tray host offscreen
    EXPECT_FALSE(p.close());
    EXPECT_TRUE(p.isMinimized() || p.windowState().testFlag(Qt::WindowMinimized));

    p.pMostrarJanela();
    QTest::keyClick(p.txtHistorico(), Qt::Key_Escape);
    EXPECT_TRUE(p.windowState().testFlag(Qt::WindowMinimized));
    EXPECT_EQ(motor.finalizar, 0);

    p.pPermitirFechar();
    EXPECT_TRUE(p.close());
}

// Enter in the history box moves focus on, and Enter on a button presses it (executar counts 1).
// The menu opens on F1's release, not on the press.
TEST_F(PrincipalTeste, TeclasEnterAvancaF1AbreOMenu) {
    Principal& p = criar();
    p.pMostrarJanela();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    p.activateWindow();
    p.txtHistorico()->setFocus();
    QTest::keyClick(p.txtHistorico(), Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), p.txtHistorico());

    // Enter on a button presses it.
    QTest::keyClick(p.botExecutar(), Qt::Key_Return);
    EXPECT_EQ(motor.executar, 1);

    QString aberto;
    teste::aoAbrirModal([&](QWidget* w) {
        aberto = w->objectName();
        w->close();
    });
    QTest::keyRelease(p.txtHistorico(), Qt::Key_F1);
    EXPECT_EQ(aberto, "mnuArquivos");
}

// The view follows the Historico: it shows the existing text at creation, then each later write.
// The '\r' are stripped from the expected text because the view holds plain newlines. The cursor
// is kept at the end and the box is read-only.
TEST_F(PrincipalTeste, HistoricoAcompanhaOTextoECopiarLevaParaAAreaDeTransferencia) {
    historicoTeste.gravar(0, 0, 0, false, "Inicio");
    Principal& p = criar();
    EXPECT_EQ(p.txtHistorico()->toPlainText(), "Inicio");

    historicoTeste.gravar(1, 0, 1, false, "Conectando...");
    historicoTeste.gravar(0, 0, 0, false, " Ok");
    QString esperado = historicoTeste.texto();
    esperado.remove(QChar('\r'));
    EXPECT_EQ(p.txtHistorico()->toPlainText(), esperado);
    EXPECT_TRUE(p.txtHistorico()->textCursor().atEnd());
    EXPECT_TRUE(p.txtHistorico()->isReadOnly());

    p.botCopiar()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), esperado);

    // After limpar the view empties, and Copiar with nothing selected leaves the clipboard as it
    // was.
    historicoTeste.limpar();
    EXPECT_EQ(p.txtHistorico()->toPlainText(), "");
    // Nothing to copy: the clipboard keeps what it had.
    p.botCopiar()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), esperado);
    // Nothing to print, and no printer anyway: no error.
    p.botImprimir()->click();
}

// The window starts hidden. A tray double-click shows it with its bottom on the work area's
// bottom.
TEST_F(PrincipalTeste, DuploCliqueNaBandejaMostraAJanela) {
    Principal& p = criar();
    EXPECT_FALSE(p.isVisible());
    p.pAtivacaoBandeja(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(p.isVisible());
    const QRect area = p.screen()->availableGeometry();
    EXPECT_EQ(p.geometry().bottom(), area.bottom());
}

}  // namespace
}  // namespace tarvo
