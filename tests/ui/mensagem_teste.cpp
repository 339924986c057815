// The message window: kinds, the automatic closing timer and the closing consequences.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "apoio_ui.h"
#include "common/historico.h"
#include "ui/janela_principal.h"
#include "ui/mensagem.h"

namespace tarvo {
namespace {

// Kind names match in any case. An unknown or empty kind keeps the previous icon, here CONEXAO
// from the case before. pFecharSemConsequencias closes without running callbacks.
TEST(Mensagem, CadaTipoMostraSuaImagemEUmDesconhecidoMantemAAnterior) {
    Mensagem m;
    const std::pair<QString, QString> casos[] = {
        {"CRITICO", "CRITICO"},
        {"interrogacao", "INTERROGACAO"},
        {"Exclamacao", "EXCLAMACAO"},
        {"INFORMACAO", "INFORMACAO"},
        {"conexao", "CONEXAO"},
        {"XYZ", "CONEXAO"},
        {"", "CONEXAO"},
    };
    for (const auto& [tipo, esperado] : casos) {
        m.pMostrarMensagem("T", "texto " + tipo, tipo, false, true, false, 0);
        EXPECT_EQ(m.iconeAtual(), esperado) << tipo.toStdString();
        EXPECT_EQ(m.lblMensagem()->text(), "texto " + tipo);
        EXPECT_EQ(m.windowTitle(), "T");
    }
    m.pFecharSemConsequencias();
}

// The message belongs to Principal, has a fixed 418x161 size and stays on top. A timed message is
// non-modal, with an interval of seconds × 1000 (20 → 20000). The tick acts as OK: it hides, stops
// the timer, switches the scheduler timer back on and re-enables the buttons, without finalizing.
TEST(Mensagem, FechaSozinhaComoOkEDevolveTimerEBotoes) {
    Historico h;
    h.definirArquivoEspelho("");
    teste::MotorFalso motor;
    Principal p(motor.acoes(), h);
    p.pHabilitarBotoes(false);
    motor.timer.clear();

    Mensagem& m = *p.mensagem();
    EXPECT_EQ(m.size(), QSize(418, 161));
    EXPECT_TRUE(m.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    p.pMostrarMensagem("T", "texto", "INFORMACAO", false, true, true, 20);
    EXPECT_TRUE(m.isVisible());
    EXPECT_FALSE(m.isModal());
    EXPECT_TRUE(m.Timer1()->isActive());
    EXPECT_EQ(m.Timer1()->interval(), 20000);

    m.Timer1_Timer();  // the tick presses OK
    EXPECT_FALSE(m.isVisible());
    EXPECT_FALSE(m.Timer1()->isActive());
    EXPECT_EQ(motor.timer, std::vector<bool>{true});
    EXPECT_TRUE(p.botExecutar()->isEnabled());
    EXPECT_EQ(motor.finalizar, 0);
}

// An early OK stops the timer and fires aoFechar once. An untimed message leaves the timer off.
// Reshowing a visible message replaces it without aoFechar and restarts the timer at 5 × 1000. Esc
// then closes it and fires aoFechar.
TEST(Mensagem, TimerDeUmaMensagemFechadaAntesNaoFechaAProxima) {
    Mensagem m;
    int fechamentos = 0;
    m.aoFechar = [&] { ++fechamentos; };
    m.pMostrarMensagem("T", "com tempo", "INFORMACAO", false, true, true, 20);
    m.botOk()->click();  // closed early
    EXPECT_FALSE(m.Timer1()->isActive());
    EXPECT_EQ(fechamentos, 1);

    m.pMostrarMensagem("T", "sem tempo", "CRITICO", false, true, false, 20);
    EXPECT_FALSE(m.Timer1()->isActive());

    // Shown again while showing: the first makes way without its closing consequences.
    m.pMostrarMensagem("T", "outra", "CRITICO", false, true, true, 5);
    EXPECT_EQ(fechamentos, 1);
    EXPECT_TRUE(m.isVisible());
    EXPECT_EQ(m.Timer1()->interval(), 5000);
    QTest::keyClick(&m, Qt::Key_Escape);
    EXPECT_FALSE(m.isVisible());
    EXPECT_EQ(fechamentos, 2);
}

// With modal set, pMostrarMensagem blocks until the hook clicks OK. With these arguments, OK calls
// aoFinalizar and not aoFechar.
TEST(Mensagem, ModalEsperaOOkEFinalizarEncerraOPrograma) {
    Mensagem m;
    int finalizar = 0, fechar = 0;
    m.aoFinalizar = [&] { ++finalizar; };
    m.aoFechar = [&] { ++fechar; };
    bool modal = false;
    teste::aoAbrirModal([&](QWidget* w) {
        modal = (w == &m);
        m.botOk()->click();
    });
    m.pMostrarMensagem("Tarvo On-Line", "O Tarvo On-Line está parado!", "CRITICO", true, false, false, 0);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(m.isVisible());
    EXPECT_EQ(finalizar, 1);
    EXPECT_EQ(fechar, 0);
}

}  // namespace
}  // namespace tarvo
