// The configuration screen on a real OnLine.mdb and a real ERP database: field rules and their
// messages, saving through the command line's path, the transmission tree, the report, and the
// screen protocol while it is open.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "apoio_ui.h"
#include "app/instalacao.h"
#include "app/motor.h"
#include "common/historico.h"
#include "common/principal.h"
#include "common/protocolo_tela.h"
#include "common/senha_dia.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"
#include "store/unidade_teste.h"
#include "ui/configuracoes.h"
#include "ui/janela_principal.h"

namespace tarvo::teste {
namespace {

// Each test gets a fresh unit and a Principal wired to a MotorFalso, with the engine marked
// configured and not transmitting. Tests open the screen through abrir, which records documents
// opened, texts printed and calls to finish the program instead of performing them.
class ConfiguracoesTeste : public UnidadeTeste {
  protected:
    void SetUp() override {
        UnidadeTeste::SetUp();
        h.definirArquivoEspelho("");
        janela = std::make_shared<Principal>(motorFalso.acoes(), h);
        // Registered here and cleared with nullptr in TearDown before the base teardown, so no
        // window stays registered once the unit is torn down.
        definirPrincipal(janela);
        motor().vConfigurado = true;
        motor().vTransmitindo = false;
        // Codes are nested by their digit pairs; the tree test relies on 02020101 lying under
        // 02020100, then 02020000, then 02000000.
        escreverDefinicoes({"01000000 ENVIAR", "01010000 ESTOQUE", "01020000 CADASTROS", "01020100 PRODUTOS",
                            "02000000 RECEBER", "02020000 CADASTROS", "02020100 PRODUTOS",
                            "02020101 PREÇO DE VENDA", "02020102 CUSTO MÉDIO"});
        // Ordered after escreverDefinicoes so the codes just written are present when it runs.
        pIncluirTransmissoesNovas();
    }
    void TearDown() override {
        definirPrincipal(nullptr);
        UnidadeTeste::TearDown();
    }
    // `carga` feeds cargaInicialRecebida, which with vConfigurado decides whether closing calls
    // finalizarPrograma. The FecharSem… test traces each combination.
    std::unique_ptr<Configuracoes> abrir(bool carga = false) {
        Configuracoes::Opcoes o;
        o.cargaInicialRecebida = carga;
        o.finalizarPrograma = [this] { ++finalizou; };
        auto c = std::make_unique<Configuracoes>(o);
        c->abrirDocumento = [this](const QString& arquivo) {
            abertos << arquivo;
            return true;
        };
        c->imprimir = [this](const QString& texto) { impressos << texto; };
        c->show();  // closing runs its rules on a shown window, as the operator's does
        return c;
    }
    // A configured unit: folder, ERP and unit 2 switched on.
    void configurar() {
        configurarErp();
        QString erro;
        ASSERT_EQ(fInstalarDefinir({"vPasta=LOJA5"}, {}, erro), 0) << erro.toStdString();
        ASSERT_EQ(fInstalarUnidades({"2=1"}, erro), 0) << erro.toStdString();
    }

    Historico h;
    MotorFalso motorFalso;
    std::shared_ptr<Principal> janela;
    int finalizou = 0;
    QStringList abertos, impressos;
};

TEST_F(ConfiguracoesTeste, AbreComOsPadroesESuspendeOsCiclosAteFechar) {
    // Sets a status before opening, so the test can check that closing restores it.
    janela->pAlterarStatus(kConexaoPendente);
    auto c = abrir();
    EXPECT_EQ(c->windowTitle(), "Configurações");
    EXPECT_EQ(c->txtIntervalo()->text(), "1");
    EXPECT_EQ(c->txtPeriodo()->text(), "10");
    // Without a connection the fallback accounts come with a wait of 60 seconds.
    EXPECT_EQ(c->txtTempoEspera()->text(), QString::number(configOnline().vTempoEspera));
    EXPECT_FALSE(c->tabConfiguracoes()->isTabVisible(2));
    EXPECT_TRUE(c->chkOffLine()->isHidden());
    // No cycle starts while it is open: the scheduler only counts in state 2.
    EXPECT_EQ(janela->textoStatus(), "Conexão Desativada");
    EXPECT_EQ(janela->tagTimer(), "Desabilitado");
    for (const char* menu : {"mnuDesligar", "mnuLogs", "mnuSobre"})
        EXPECT_FALSE(janela->ferramenta(menu)->isEnabled()) << menu;
    c->close();
    EXPECT_EQ(finalizou, 0);  // the program was already usable
    EXPECT_EQ(janela->textoStatus(), "Conexão Ativa (Pendente)");
    EXPECT_EQ(janela->tagTimer(), "Habilitado");
    EXPECT_TRUE(janela->ferramenta("mnuSobre")->isEnabled());
    // Zero depth means opening and closing left no screen protocol entry behind.
    EXPECT_EQ(ProtocoloTela::profundidade(), 0);
}

// Table-driven. Each case clears the recorded prompts, opens a fresh screen, runs its action, then
// compares the prompts and, when `resultado` is set, one read-back value.
TEST_F(ConfiguracoesTeste, RegrasDosCamposComSuasMensagens) {
    configurar();
    // `outro` is a file that is not a Tarvo database. The lower-case copy of Tarvo.mdb checks that
    // the name's case does not matter.
    const QString outro = pasta.escrever("dados/outro.mdb", "x");
    QFile::copy(pasta.arquivo("Tarvo.mdb"), pasta.arquivo("dados/tarvo.mdb"));
    const struct {
        const char* caso;
        std::function<void(Configuracoes&)> acao;
        const char* mensagem;
        std::function<QString(Configuracoes&)> resultado;
        const char* esperado;
    } casos[] = {
        {"75 minutos",
         [](Configuracoes& c) {
             c.txtIntervalo()->setText("75");
             c.txtIntervalo_Validar();
         },
         "Para minutos o valor máximo é 59!", [](Configuracoes& c) { return c.txtIntervalo()->text(); },
         "59"},
        {"30 e depois horas",
         [](Configuracoes& c) {
             c.txtIntervalo()->setText("30");
             // Switching the unit to hours reapplies the limit, so 30 becomes 23 without a
             // separate validation call.
             c.cboTempo()->setCurrentIndex(1);
         },
         "Para horas o valor máximo é 23!", [](Configuracoes& c) { return c.txtIntervalo()->text(); }, "23"},
        {"outro arquivo",
         [&](Configuracoes& c) {
             c.txtLocalBancoTarvo()->setText(outro);
             c.txtLocalBancoTarvo_Validar();
         },
         "Caminho inválido ou não é um banco de dados do Tarvo!",
         [](Configuracoes& c) { return c.txtLocalBancoTarvo()->text(); }, ""},
        {"tarvo.mdb em minúsculas",
         [&](Configuracoes& c) {
             c.txtLocalBancoTarvo()->setText(pasta.arquivo("dados/tarvo.mdb"));
             c.txtLocalBancoTarvo_Validar();
         },
         "", [](Configuracoes& c) { return QString::number(c.lstUnidades()->count()); }, "2"},
        {"seletor com outro arquivo",
         [&](Configuracoes& c) {
             c.escolherArquivo = [&](const QString&, const QString&) { return outro; };
             c.imgAbrir_Click();
         },
         "Caminho inválido ou não é um banco de dados do Tarvo!", nullptr, ""},
        {"pasta inexistente",
         [&](Configuracoes& c) {
             c.escolherPasta = [&](const QString&) { return pasta.arquivo("nao/existe"); };
             c.imgPasta_Click();
         },
         "Diretório incorreto!", [](Configuracoes& c) { return c.txtPasta()->text(); }, "LOJA5"},
        {"pasta existente",
         [&](Configuracoes& c) {
             c.escolherPasta = [&](const QString&) { return pasta.caminho() + "/dados"; };
             c.imgPasta_Click();
         },
         "",
         [&](Configuracoes& c) { return c.txtPasta()->text() == pasta.caminho() + "/dados/" ? "ok" : "?"; },
         "ok"},
    };
    for (const auto& caso : casos) {
        promptGravado->textos.clear();
        auto c = abrir();
        caso.acao(*c);
        // An empty `mensagem` means the case expects no prompt at all.
        const QStringList esperadas =
            QString(caso.mensagem).isEmpty() ? QStringList() : QStringList{QString::fromUtf8(caso.mensagem)};
        EXPECT_EQ(promptGravado->textos, esperadas) << caso.caso;
        if (caso.resultado) {
            EXPECT_EQ(caso.resultado(*c), QString::fromUtf8(caso.esperado)) << caso.caso;
        }
        c->close();
    }
}

TEST_F(ConfiguracoesTeste, ModoPastaTrocaRotulosEPrecisaDePastaExistente) {
    configurar();
    auto c = abrir();
    // The folder-mode box appears only for the service code of the day.
    c->perguntar = [](const QString&) { return std::optional<QString>("000000"); };
    QTest::keyClick(c.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(c->chkOffLine()->isHidden());
    c->perguntar = [](const QString& p) -> std::optional<QString> {
        EXPECT_EQ(p, "Informa a senha.");
        // The accepted answer is the service code derived from today's date and the configured
        // service secret.
        return fCodigoServico(agora().date(), ajustes().segredoServico);
    };
    QTest::keyClick(c.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_FALSE(c->chkOffLine()->isHidden());
    EXPECT_TRUE(c->botGravar()->isEnabled());
    // Switching to folder mode relabels the field and re-checks it, which disables saving.
    c->chkOffLine()->click();
    EXPECT_EQ(c->lblPasta()->text(), "Local do Servidor de Arquivos:");
    // "LOJA5" is no folder here.
    EXPECT_FALSE(c->botGravar()->isEnabled());
    c->close();
    // Closing without saving forgets the switch.
    EXPECT_FALSE(configOnline().vOffLine);
}

// Save stays enabled only while at least one unit is checked.
TEST_F(ConfiguracoesTeste, GravarSemUnidadeMarcadaFicaDesabilitado) {
    configurar();
    auto c = abrir();
    ASSERT_EQ(c->lstUnidades()->count(), 2);
    EXPECT_TRUE(c->botGravar()->isEnabled());
    for (int i = 0; i < c->lstUnidades()->count(); ++i)
        c->lstUnidades()->item(i)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(c->botGravar()->isEnabled());
}

TEST_F(ConfiguracoesTeste, GravarELerDeVoltaDaOQueMostrarImprime) {
    configurar();
    auto c = abrir();
    c->txtIntervalo()->setText("15");
    c->txtPeriodo()->setText("7");
    c->txtTempoEspera()->setText("45");
    c->txtPasta()->setText("LOJA D'ÁVILA");  // an apostrophe travels as a value, never as SQL
    c->chkFTPPassivo()->setChecked(true);
    for (int i = 0; i < c->lstUnidades()->count(); ++i) {
        QListWidgetItem* item = c->lstUnidades()->item(i);
        // UserRole holds the unit code. Only unit 3 ends up checked.
        item->setCheckState(item->data(Qt::UserRole).toInt() == 3 ? Qt::Checked : Qt::Unchecked);
    }
    // Marks an item deeper than the checked code, so that 02020100 being marked after saving shows
    // the parent was marked with it.
    c->pMarcarNo(c->itemDoCodigo("02020101"));
    // Captured before saving, so the comparisons below show that the saved configuration reads
    // back as the screen showed it.
    const QString tela = c->fTextoRelatorio();
    c->botGravar()->click();
    EXPECT_TRUE(promptGravado->textos.isEmpty()) << promptGravado->textos.join("|").toStdString();
    EXPECT_EQ(c->result(), QDialog::Accepted);
    EXPECT_TRUE(motor().vConfigurado);

    QString mostrado, erro;
    ASSERT_EQ(fInstalarMostrar(mostrado, erro), 0) << erro.toStdString();
    // The command line's output must begin with the screen's report; anything after it is not
    // compared.
    EXPECT_TRUE(mostrado.startsWith(tela)) << mostrado.toStdString();
    EXPECT_TRUE(tela.contains("Enviar e Receber dados a cada: 15 Minuto(s)"));
    EXPECT_TRUE(tela.contains("Local do Servidor de Internet: LOJA D'ÁVILA"));
    EXPECT_TRUE(tela.contains("FTP Passivo = Sim"));
    EXPECT_TRUE(fTransmissaoMarcada("02020100"));
    const ConfigBASEONLINE& lida = configOnline();
    // After saving, each unit's online flag is set exactly when its code is 3.
    for (const ConfigBASETarvo_Unidades& u : lida.OnLineUNMR) EXPECT_EQ(u.UNMROnLine, u.UNMRCodigo == 3);

    // Opened again it shows exactly what was saved.
    auto outra = abrir();
    EXPECT_EQ(outra->fTextoRelatorio(), tela);
}

TEST_F(ConfiguracoesTeste, MarcasDaArvoreComBotaoDireito) {
    configurar();
    auto c = abrir();
    QTreeWidget* t = c->TreeView();
    t->expandAll();
    t->show();
    // Clicks at the centre of the item's visual rectangle. expandAll and show above give nested
    // items a real rectangle to hit.
    auto clicarDireito = [&](const char* codigo) {
        QTreeWidgetItem* item = c->itemDoCodigo(codigo);
        QTest::mouseClick(t->viewport(), Qt::RightButton, {}, t->visualItemRect(item).center());
    };
    auto estado = [&](const char* codigo) { return c->itemDoCodigo(codigo)->checkState(0); };
    clicarDireito("02020101");
    // Marking an item marks its group, family and direction; the direction shows partly marked.
    EXPECT_TRUE(c->arvore().marcado("02020100"));
    EXPECT_TRUE(c->arvore().marcado("02000000"));
    EXPECT_FALSE(c->arvore().marcado("02020102"));
    EXPECT_EQ(estado("02020101"), Qt::Checked);
    EXPECT_EQ(estado("02000000"), Qt::PartiallyChecked);
    // No tooltip is expected after a right click.
    EXPECT_TRUE(t->toolTip().isEmpty());
    // Unmarking a product item leaves its parents alone.
    clicarDireito("02020101");
    EXPECT_TRUE(c->arvore().marcado("02020100"));
    // Unmarking the group's last marked child unmarks the group, the family and the direction.
    clicarDireito("02020100");
    EXPECT_FALSE(c->arvore().marcado("02020000"));
    EXPECT_FALSE(c->arvore().marcado("02000000"));
    EXPECT_EQ(estado("02000000"), Qt::Unchecked);
    // The left button only selects.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                      t->visualItemRect(c->itemDoCodigo("01010000")).center());
    EXPECT_FALSE(c->arvore().marcado("01010000"));
}

// Closing finishes the program exactly when there is no usable configuration and either the engine
// was not configured or an initial load was received: (false,false,false) gives 1,
// (true,true,false) gives 1.
TEST_F(ConfiguracoesTeste, FecharSemConfiguracaoUsavelEncerraOPrograma) {
    const struct {
        bool configurado, carga, usavel;
        int finaliza;
    } casos[] = {
        {false, false, false, 1},  // first start with a blank ERP path
        {true, false, false, 0},   // already usable: the running configuration stays
        {true, true, false, 1},    // an initial load was just received
        {false, false, true, 0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(testing::Message() << caso.configurado << caso.carga << caso.usavel);
        // Only the last case configures the unit, so the earlier cases all run on the blank one;
        // reordering the table would change what they see.
        if (caso.usavel) configurar();
        finalizou = 0;
        motor().vConfigurado = caso.configurado;
        auto c = abrir(caso.carga);
        // Save is enabled exactly when the unit has a usable configuration.
        EXPECT_EQ(c->botGravar()->isEnabled(), caso.usavel);
        c->close();
        EXPECT_EQ(finalizou, caso.finaliza);
    }
}

// Copying writes the report into the unit folder under a name built from the folder field and
// opens it through abrirDocumento. Printing hands the same text to `imprimir`.
TEST_F(ConfiguracoesTeste, RelatorioImpressoOuNumArquivoEDadosDaConexaoMascarados) {
    configurar();
    QString erro;
    ASSERT_EQ(fInstalarDefinir({"vPassWord1=segredo1"}, {}, erro), 0);
    auto c = abrir();
    c->botCopiar()->click();
    const QString arquivo = pasta.arquivo("Configuração On-line (LOJA5 - 1).txt");
    ASSERT_EQ(abertos, QStringList{arquivo});
    EXPECT_EQ(QString::fromUtf8(pasta.ler("Configuração On-line (LOJA5 - 1).txt")), c->fTextoRelatorio());
    EXPECT_TRUE(c->fTextoRelatorio().startsWith("### CONFIGURAÇÃO DO ON-LINE ###\r\n\r\n"));
    c->botImprimir()->click();
    EXPECT_EQ(impressos, QStringList{c->fTextoRelatorio()});
    // When the folder field holds a path instead of a name, the file name uses "Local" in its
    // place.
    c->txtPasta()->setText("/srv/troca/");
    EXPECT_TRUE(c->fArquivoRelatorio().endsWith("/Configuração On-line (Local - 1).txt"));

    // Ctrl+Shift+A reveals the hidden third tab and switches to it.
    QTest::keyClick(c.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(c->tabConfiguracoes()->isTabVisible(2));
    EXPECT_EQ(c->tabConfiguracoes()->currentIndex(), 2);
    auto* senha = c->findChild<QLineEdit*>("txtPassword1");
    EXPECT_EQ(senha->text(), "********");
    EXPECT_TRUE(senha->isReadOnly());
    // Searches every line edit on the screen, not only the password field, for the stored
    // password.
    for (QLineEdit* e : c->findChildren<QLineEdit*>()) EXPECT_FALSE(e->text().contains("segredo1"));
}

}  // namespace
}  // namespace tarvo::teste
