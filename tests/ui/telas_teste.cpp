// Screen protocol, the About window, the Qt prompt and the windowed program's entry point.
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "apoio_ui.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/principal.h"
#include "common/protocolo_tela.h"
#include "ui/janela_principal.h"
#include "ui/janelas.h"
#include "ui/prompt_qt.h"
#include "ui/sobre.h"

namespace tarvo {
namespace {

class TelasTeste : public ::testing::Test {
  protected:
    void SetUp() override {
        h.definirArquivoEspelho("");
        janela = std::make_shared<Principal>(motor.acoes(), h);
        definirPrincipal(janela);
    }
    void TearDown() override {
        definirPrincipal(nullptr);
        definirPrompt(nullptr);
    }
    Historico h;
    teste::MotorFalso motor;
    std::shared_ptr<Principal> janela;
};

// Sets a pending status first, so the end of the test can show that this exact status comes back
// once every screen has closed.
TEST_F(TelasTeste, TelasAninhadasRestauramNaOrdemEMenusSoNoFim) {
    janela->pAlterarStatus(kConexaoPendente);
    {
        // Opening a screen at once turns off the connection status, the timer and the menus,
        // before any inner screen exists.
        ProtocoloTela externa;
        EXPECT_EQ(janela->textoStatus(), "Conexão Desativada");
        EXPECT_EQ(janela->tagTimer(), "Desabilitado");
        EXPECT_FALSE(janela->ferramenta("mnuDesligar")->isEnabled());
        {
            // profundidade counts the screens open at this moment, so two nested guards give 2.
            ProtocoloTela interna;
            EXPECT_EQ(ProtocoloTela::profundidade(), 2);
        }
        // The inner screen closed: the outer is still open, so cycles and menus stay off.
        EXPECT_EQ(janela->textoStatus(), "Conexão Desativada");
        EXPECT_FALSE(janela->ferramenta("mnuDesligar")->isEnabled());
        EXPECT_FALSE(janela->ferramenta("mnuVisualizar")->isEnabled());
    }
    // Only when the outer guard leaves scope does the depth reach 0 and the saved status, timer
    // and menus come back.
    EXPECT_EQ(ProtocoloTela::profundidade(), 0);
    EXPECT_EQ(janela->textoStatus(), "Conexão Ativa (Pendente)");
    EXPECT_EQ(janela->tagTimer(), "Habilitado");
    EXPECT_TRUE(janela->ferramenta("mnuDesligar")->isEnabled());
}

TEST(Sobre, QuatroLinhas) {
    // The version is printed as major, two-digit minor and two-digit patch, so 3.1.7 becomes
    // "3.01.07". OnLine.mdb is appended to the program folder, and the four lines are joined by
    // CRLF with no line break after the last.
    EXPECT_EQ(fTextoSobre("Tarvo On-Line", QVersionNumber(3, 1, 7), "/opt/tarvo/", "/dados/Tarvo.mdb"),
              " Programa: Tarvo On-Line\r\n"
              " Versão: 3.01.07\r\n"
              " Base On-Line: /opt/tarvo/OnLine.mdb\r\n"
              " Base Tarvo: /dados/Tarvo.mdb");
    // A two-digit minor stays as it is and a zero patch prints "00", so 10.12.0 gives "10.12.00".
    EXPECT_TRUE(fTextoSobre("T", QVersionNumber(10, 12, 0), "/opt/x", "").contains(" Versão: 10.12.00\r\n"));
    // A folder given without a trailing slash still gets one before the file name; the first case
    // shows that an existing slash is not doubled.
    EXPECT_TRUE(fTextoSobre("T", QVersionNumber(1), "/opt/x", "").contains("/opt/x/OnLine.mdb"));
}

TEST_F(TelasTeste, SobreAbreModalComOProtocoloDeTela) {
    QTemporaryDir dir;
    // Points the system folder at a temporary directory, so the base path expected in the text can
    // be built from dir.path().
    definirPastaSistema(dir.path());
    QString texto, caption;
    int profundidade = -1;
    QString status;
    // The hook runs while the modal is open, so it reads the depth and status from inside the
    // screen. The Escape key then closes the window so that trigger() can return.
    teste::aoAbrirModal([&](QWidget* w) {
        caption = w->windowTitle();
        texto = w->findChild<QPlainTextEdit*>("txtDadosSistema")->toPlainText();
        profundidade = ProtocoloTela::profundidade();
        status = janela->textoStatus();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    janela->ferramenta("mnuSobre")->trigger();
    EXPECT_EQ(caption, "Sobre Tarvo On-Line");
    QString pasta = dir.path();
    // The text box shows the lines separated by LF, not the CRLF that fTextoSobre produces.
    EXPECT_EQ(texto, " Programa: Tarvo On-Line\n Versão: 10.01.03\n Base On-Line: " + pasta +
                         "/OnLine.mdb\n Base Tarvo: /dados/erp/Tarvo.mdb");
    EXPECT_EQ(profundidade, 1);
    EXPECT_EQ(status, "Conexão Desativada");
    // After the modal closes, the status set aside when the screen opened comes back.
    EXPECT_EQ(janela->textoStatus(), "Conexão Ativa");
}

TEST(PromptQt, BotoesEmPortuguesEEscDaARespostaSegura) {
    PromptQt p;
    QStringList textos;
    QString titulo;
    teste::aoAbrirModal([&](QWidget* w) {
        auto* caixa = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(caixa, nullptr);
        titulo = caixa->windowTitle();
        for (QAbstractButton* b : caixa->buttons()) textos << b->text();
        // Clicks "Não" instead of pressing Escape, so the button itself must map to Resposta::Nao.
        for (QAbstractButton* b : caixa->buttons())
            if (b->text() == "Não") b->click();
    });
    // With no title given, the box carries the program's caption, as the title check below shows.
    EXPECT_EQ(p.mensagem("Confirma?", Botoes::SimNao, Icone::Pergunta, ""), Resposta::Nao);
    textos.sort();
    EXPECT_EQ(textos, (QStringList{"Não", "Sim"}));
    EXPECT_EQ(titulo, "Tarvo On-Line");

    const std::pair<Botoes, QStringList> conjuntos[] = {
        {Botoes::OkCancelar, {"Cancelar", "OK"}},
        {Botoes::RepetirCancelar, {"Cancelar", "Repetir"}},
        {Botoes::AnularRepetirIgnorar, {"Anular", "Ignorar", "Repetir"}},
    };
    // Escape must yield the safe answer for each set: Cancelar for OK/Cancel and for Retry/Cancel,
    // and Anular for Abort/Retry/Ignore. The index i keeps this array in step with conjuntos.
    const Resposta seguras[] = {Resposta::Cancelar, Resposta::Cancelar, Resposta::Anular};
    int i = 0;
    for (const auto& [botoes, esperados] : conjuntos) {
        textos.clear();
        teste::aoAbrirModal([&](QWidget* w) {
            for (QAbstractButton* b : static_cast<QMessageBox*>(w)->buttons()) textos << b->text();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        EXPECT_EQ(p.mensagem("x", botoes, Icone::Critico, "Outro"), seguras[i++]);
        textos.sort();
        EXPECT_EQ(textos, esperados);
    }

    // Two true calls followed by one false leave no override cursor at all, so the calls do not
    // stack.
    p.cursorEspera(true);
    p.cursorEspera(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    p.cursorEspera(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ExecutarComJanelas, InstalaAJanelaRodaEEncerraPeloFinalizar) {
    teste::MotorFalso motor;
    AcoesJanelas a;
    // Copies the fake engine's actions into the AcoesPrincipal part of AcoesJanelas. Only the
    // window-specific iniciar is set below.
    static_cast<AcoesPrincipal&>(a) = motor.acoes();
    bool instalada = false;
    // iniciar runs with the main window already installed: it records that fact, sets a status,
    // and schedules mnuSair_Click so the loop ends.
    a.iniciar = [&] {
        instalada = dynamic_cast<Principal*>(&principal()) != nullptr;
        principal().pAlterarStatus(kConexaoAtiva);
        // A zero-delay single shot runs only once the event loop is running, so visibility is
        // checked after start-up has shown the window.
        QTimer::singleShot(0, [] {
            auto* p = dynamic_cast<Principal*>(&principal());
            // Without a tray the window is shown at start-up.
            EXPECT_TRUE(p && p->isVisible());
            if (p) p->mnuSair_Click();
        });
        return true;
    };
    // A normal exit returns 0 and calls finalizar exactly once. Afterwards principal() no longer
    // refers to a Principal.
    EXPECT_EQ(fExecutarComJanelas(*qApp, a), 0);
    EXPECT_TRUE(instalada);
    EXPECT_EQ(motor.finalizar, 1);
    EXPECT_EQ(dynamic_cast<Principal*>(&principal()), nullptr);

    // A start-up that ends the program itself, or fails, does not enter the loop.
    a.iniciar = [] {
        principal().pMostrarJanela();
        dynamic_cast<Principal*>(&principal())->mnuSair_Click();
        return true;
    };
    EXPECT_EQ(fExecutarComJanelas(*qApp, a), 0);
    // A start-up that returns false ends with exit code 2.
    a.iniciar = [] { return false; };
    EXPECT_EQ(fExecutarComJanelas(*qApp, a), 2);
}

}  // namespace
}  // namespace tarvo
