// The password prompts, the logs windows and Qt's own texts in Portuguese.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "apoio_ui.h"
#include "app/motor.h"
#include "common/datas.h"
#include "common/historico.h"
#include "common/protocolo_tela.h"
#include "common/traducao.h"
#include "store/funcionarios_teste.h"
#include "store/permissoes.h"
#include "store/unidade_teste.h"
#include "ui/janela_principal.h"
#include "ui/logs.h"
#include "ui/senha.h"

namespace tarvo::teste {
namespace {

// Fixture over a unit database: a Principal is registered globally, the engine's transmitting flag
// is reset before and after each test, and the clock is fixed to one constant time.
class JanelasTeste : public UnidadeTeste {
  protected:
    void SetUp() override {
        UnidadeTeste::SetUp();
        h.definirArquivoEspelho("");
        janela = std::make_shared<Principal>(motorFalso.acoes(), h);
        definirPrincipal(janela);
        motor().vTransmitindo = false;
        definirRelogio([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); });
    }
    void TearDown() override {
        motor().vTransmitindo = false;
        definirPrincipal(nullptr);
        UnidadeTeste::TearDown();
    }
    Historico h;
    MotorFalso motorFalso;
    std::shared_ptr<Principal> janela;
};

// OK turns on only at nine characters: eight keep it off, and nine turn it on even when wrong. A
// wrong password gives a critical "Senha inválida!", clears the field and keeps the dialog. The
// right one during a transmission only shows the wait message. Once transmission ends, OK with the
// field still filled accepts, and the timer tag stays Desabilitado while the dialog is open.
TEST_F(JanelasTeste, SenhaDoDiaRecusadaErradaAceitaCerta) {
    Senha s(Senha::Destino::Configuracao);
    s.show();
    EXPECT_EQ(s.windowTitle(), "Informe a senha da Configuração");
    EXPECT_EQ(fCaptionSenha(Senha::Destino::CarregamentoInicial),
              "Informe a senha para o Carregamento Inicial");
    EXPECT_EQ(janela->tagTimer(), "Desabilitado");
    EXPECT_FALSE(s.botOk()->isEnabled());
    QTest::keyClicks(s.txtSenha(), "40553053");
    EXPECT_FALSE(s.botOk()->isEnabled());
    s.txtSenha()->setText("405530537");  // nine characters enable OK, even wrong ones
    ASSERT_TRUE(s.botOk()->isEnabled());
    s.botOk()->click();
    EXPECT_EQ(promptGravado->textos, QStringList{"Senha inválida!"});
    EXPECT_EQ(promptGravado->pedidos.back().icone, Icone::Critico);
    EXPECT_TRUE(s.txtSenha()->text().isEmpty());
    EXPECT_TRUE(s.isVisible());

    motor().vTransmitindo = true;
    s.txtSenha()->setText("405530536");
    s.botOk()->click();
    EXPECT_EQ(promptGravado->textos.last(), "Aguarde o fim do Processamento!");
    EXPECT_TRUE(s.isVisible());
    motor().vTransmitindo = false;
    s.botOk()->click();
    EXPECT_EQ(s.result(), QDialog::Accepted);
    EXPECT_FALSE(s.isVisible());
}

// The master code from the settings enables OK at its own two characters and is accepted. Esc
// rejects another dialog.
TEST_F(JanelasTeste, SenhaMestreDoArquivoDeAjustesEEscFecha) {
    Ajustes a = Ajustes::padrao();
    a.codigoMestre = "58";
    definirAjustes(a);
    Senha s(Senha::Destino::CarregamentoInicial);
    s.show();
    s.txtSenha()->setText("58");
    EXPECT_TRUE(s.botOk()->isEnabled());
    s.botOk()->click();
    EXPECT_EQ(s.result(), QDialog::Accepted);

    Senha outra(Senha::Destino::Configuracao);
    outra.show();
    QTest::keyClick(&outra, Qt::Key_Escape);
    EXPECT_FALSE(outra.isVisible());
    EXPECT_EQ(outra.result(), QDialog::Rejected);
}

// For each case, carregar resets vFuncionario to 0 and fills the combo with two employees. Missing
// permission and a wrong password each give one message and keep the dialog open. A valid employee
// with the right gives no message, sets vFuncionario to 7 and closes.
TEST_F(JanelasTeste, FuncionarioSemDireitoRecusadoComDireitoAceito) {
    pCriarFuncionarios(configurarErp());
    const struct {
        const char* operacao;
        const char* nome;
        const char* senha;
        const char* mensagem;
        int funcionario;
    } casos[] = {
        {"EXCLUIR", "ANA", "abc", "Você não tem permissão para fazer esta operação!", 0},
        {"RECEBER", "ANA", "abd", "Senha inválida!", 0},
        {"RECEBER", "CAIO", "senhalonga", nullptr, 7},
    };
    for (const auto& c : casos) {
        promptGravado->textos.clear();
        vFuncionario() = 99;
        SenhaFuncionario s(c.operacao);
        ASSERT_TRUE(s.carregar());
        EXPECT_EQ(vFuncionario(), 0);
        s.show();
        EXPECT_EQ(s.windowTitle(), "Informe usuário e senha");
        EXPECT_EQ(s.cbFuncionario()->count(), 2);
        s.cbFuncionario()->setCurrentIndex(s.cbFuncionario()->findText(c.nome));
        EXPECT_FALSE(s.botOk()->isEnabled());  // no password yet
        s.txtSenha()->setText(c.senha);
        s.botOk()->click();
        EXPECT_EQ(promptGravado->textos, c.mensagem ? QStringList{c.mensagem} : QStringList()) << c.nome;
        EXPECT_EQ(vFuncionario(), c.funcionario) << c.nome;
        EXPECT_EQ(s.isVisible(), c.mensagem != nullptr);
    }
}

// Without an ERP database the request returns 0 after one message, and no screen is left open
// (depth 0).
TEST_F(JanelasTeste, FuncionarioSemBancoDoErpNaoQuebra) {
    // No ERP database configured: a message, nobody authorised, nothing opened.
    EXPECT_EQ(fPedirFuncionario("RECEBER"), 0);
    EXPECT_EQ(promptGravado->textos.size(), 1);
    EXPECT_EQ(ProtocoloTela::profundidade(), 0);
}

TEST_F(JanelasTeste, LogsFiltraPelaPendenciaEMostraOHistorico) {
    // (history, pending, runs that ended pending); the later entries are newer.
    const struct {
        const char* historico;
        bool pendente;
        int pendencias;
    } linhas[] = {
        {"A", true, 1}, {"B", false, 0}, {"C\r\nsegunda linha", false, 3}, {"D", false, 25}, {"E", true, 22}};
    double quando = serialDeData(QDate(2024, 3, 1));
    for (const auto& l : linhas)
        executar(
            "INSERT INTO TABELA_LOG (LOG_DATAHORA, LOG_HISTORICO, LOG_ESTAPENDENTE, LOG_PENDENCIAS) "
            "VALUES (?, ?, ?, ?)",
            {quando += 0.25, l.historico, l.pendente, l.pendencias});
    janela->pAlterarStatus(kConexaoPendente);
    Logs logs;
    logs.show();
    EXPECT_EQ(logs.windowTitle(), "Logs de Atividade");
    // Read-only: the main window's state stays.
    EXPECT_EQ(janela->tagTimer(), "Habilitado");
    auto mostradas = [&] {
        QStringList l;
        // Uses the first character of the history column to tell the rows apart.
        for (int i = 0; i < logs.grdLogs()->rowCount(); ++i) l << logs.grdLogs()->item(i, 1)->text().left(1);
        return l;
    };
    const struct {
        bool pendentes, estiveram;
        QStringList esperadas;
        bool emOrdem;
    } filtros[] = {
        {true, true, {"E", "D", "C", "A"}, true},
        {true, false, {"E", "A"}, true},
        {false, true, {"D", "C"}, true},
        {false, false, {"D", "E"}, false},  // in no particular order
    };
    for (const auto& f : filtros) {
        if (logs.chkFiltro(0)->isChecked() != f.pendentes) logs.chkFiltro(0)->click();
        if (logs.chkFiltro(1)->isChecked() != f.estiveram) logs.chkFiltro(1)->click();
        QStringList m = mostradas();
        if (!f.emOrdem) m.sort();
        EXPECT_EQ(m, f.esperadas) << f.pendentes << f.estiveram;
    }
    logs.chkFiltro(0)->click();  // both ticked again
    logs.chkFiltro(1)->click();
    ASSERT_EQ(mostradas(), QStringList({"E", "D", "C", "A"}));
    EXPECT_EQ(logs.grdLogs()->item(0, 2)->checkState(), Qt::Checked);  // E is pending
    EXPECT_EQ(logs.grdLogs()->item(1, 2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(logs.grdLogs()->item(0, 0)->text(), "02/03/2024 06:00:00");

    EXPECT_TRUE(logs.painelHistorico()->isHidden());
    // A double-click on row 2 (C) opens the history panel, whose text shows C's "\r\n" as a plain
    // newline. Voltar hides it again.
    const QPoint ponto = logs.grdLogs()->visualItemRect(logs.grdLogs()->item(2, 1)).center();
    QTest::mouseClick(logs.grdLogs()->viewport(), Qt::LeftButton, {}, ponto);
    QTest::mouseDClick(logs.grdLogs()->viewport(), Qt::LeftButton, {}, ponto);
    ASSERT_FALSE(logs.painelHistorico()->isHidden());
    EXPECT_EQ(logs.txtHistorico()->toPlainText(), "C\nsegunda linha");
    logs.botVoltar()->click();
    EXPECT_TRUE(logs.painelHistorico()->isHidden());
}

// Only orders from units listed in TABELA_UNIDADES_ONLINE appear, newest receipt first. The
// columns are the old number, the new number, the date and the unit's description.
TEST_F(JanelasTeste, LogsPedidosSoDeUnidadesConhecidasNaOrdem) {
    executar("INSERT INTO TABELA_UNIDADES_ONLINE (UNI_COD, UNI_DESC, UNI_ONLINE) VALUES (1, 'MATRIZ', -1)");
    const double jan = serialDeData(QDate(2024, 1, 20)), fev = serialDeData(QDate(2024, 2, 3));
    const struct {
        int antigo, novo;
        double recebido;
        int unidade;
        double atualizado;
    } pedidos[] = {{100, 500, jan, 1, jan}, {101, 501, fev, 1, fev}, {102, 502, fev, 9, fev}};
    for (const auto& p : pedidos)
        executar(
            "INSERT INTO TABELA_PEDIDOS_RECEBIDOS (PED_NUMEROANTIGO, PED_NUMERONOVO, PED_DATARECEBIDO, "
            "PED_UNIDADEENVIO, PED_ATUALIZADO) VALUES (?, ?, ?, ?, ?)",
            {p.antigo, p.novo, p.recebido, p.unidade, p.atualizado});
    LogsPedidos logs;
    EXPECT_EQ(logs.windowTitle(), "Logs de Pedidos");
    QTableWidget* g = logs.grdLogs();
    ASSERT_EQ(g->rowCount(), 2);  // unit 9 is not in the module's list
    // February before January: dates sort as dates, not as day-first text.
    EXPECT_EQ(g->item(0, 0)->text(), "101");
    EXPECT_EQ(g->item(0, 1)->text(), "501");
    EXPECT_EQ(g->item(0, 2)->text(), "03/02/2024");
    EXPECT_EQ(g->item(0, 3)->text(), "MATRIZ");
    EXPECT_EQ(g->item(1, 0)->text(), "100");
    EXPECT_EQ(g->horizontalHeaderItem(0)->text(), "Número Recebido");
}

// Loads Qt's own translations, then checks one string from the history box's context menu and one
// from the line edit's.
TEST(TraducaoQt, TextosPadraoEmPortugues) {
    ASSERT_TRUE(fCarregarTraducoesQt(*QCoreApplication::instance()));
    // The context menus of the history box and of every text field.
    EXPECT_EQ(QCoreApplication::translate("QWidgetTextControl", "Select All"), "Selecionar tudo");
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), "&Copiar");
}

}  // namespace
}  // namespace tarvo::teste
