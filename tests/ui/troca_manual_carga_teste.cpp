// The initial-load window and the manual exchange windows on a real OnLine.mdb and ERP database
// (the matrix of the sample network): which requests the list shows and stores, the switches the
// send window changes only for its own send, and how each window ends.
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "apoio_ui.h"
#include "app/instalacao.h"
#include "common/protocolo_tela.h"
#include "exchange/batch/carga_inicial.h"
#include "exchange/batch/troca_manual.h"
#include "store/transmissoes.h"
#include "store/unidade_teste.h"
#include "ui/carga_inicial.h"
#include "ui/troca_manual.h"

namespace tarvo::teste {
namespace {

class TelasTrocaTeste : public UnidadeTeste {
  protected:
    void SetUp() override {
        UnidadeTeste::SetUp();
        configurarErp();
        QString erro;
        ASSERT_EQ(fInstalarUnidades({"2=1", "3=1"}, erro), 0) << erro.toStdString();
        destino = pasta.caminho() + "/disco";
        QDir().mkpath(destino);
    }
    QStringList noDestino() const { return QDir(destino).entryList(QDir::Files, QDir::Name); }
    QString destino;
};

QStringList textos(QListWidget* l) {
    QStringList r;
    for (int i = 0; i < l->count(); ++i) r << l->item(i)->text();
    return r;
}

QListWidgetItem* entrada(QListWidget* l, const QString& texto) {
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->text() == texto) return l->item(i);
    return nullptr;
}

TEST_F(TelasTrocaTeste, CarregamentoInicialMarcaConfirmaERetiraPedidos) {
    {
        CarregamentoInicial c;
        EXPECT_EQ(ProtocoloTela::profundidade(), 1);
        // The other units, sorted by description: the code comes from the entry, not its position.
        ASSERT_EQ(textos(c.lstUnidades()), (QStringList{"LOJA CENTRO", "LOJA SHOPPING"}));
        EXPECT_FALSE(c.botConfirmar()->isEnabled());
        entrada(c.lstUnidades(), "LOJA SHOPPING")->setCheckState(Qt::Checked);
        EXPECT_TRUE(c.botConfirmar()->isEnabled());
        entrada(c.lstUnidades(), "LOJA SHOPPING")->setCheckState(Qt::Unchecked);
        EXPECT_FALSE(c.botConfirmar()->isEnabled());
        entrada(c.lstUnidades(), "LOJA SHOPPING")->setCheckState(Qt::Checked);
        c.botConfirmar_Click();
        EXPECT_EQ(c.result(), QDialog::Accepted);
    }
    EXPECT_EQ(ProtocoloTela::profundidade(), 0);
    EXPECT_EQ(promptGravado->textos.last(),
              "O Carregamento Inical será enviado para a unidade marcada na próxima execução.");
    EXPECT_TRUE(fCarregamentoInicialSolicitado(3));
    EXPECT_FALSE(fCarregamentoInicialSolicitado(2));

    // A request of the command line shows too; with requests pending, confirming nothing
    // withdraws them all.
    ASSERT_EQ(fSolicitarCarregamentoInicialLinhaComando(2), QString());
    CarregamentoInicial c;
    EXPECT_EQ(entrada(c.lstUnidades(), "LOJA CENTRO")->checkState(), Qt::Checked);
    EXPECT_EQ(entrada(c.lstUnidades(), "LOJA SHOPPING")->checkState(), Qt::Checked);
    for (const char* t : {"LOJA CENTRO", "LOJA SHOPPING"})
        entrada(c.lstUnidades(), t)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(c.botConfirmar()->isEnabled());
    c.botConfirmar_Click();
    EXPECT_EQ(promptGravado->textos.last(), "O envio do Carregamento Inical foi cancelado.");
    EXPECT_FALSE(fCarregamentoInicialSolicitado(2));
    EXPECT_FALSE(fCarregamentoInicialSolicitado(3));
}

TEST_F(TelasTrocaTeste, EnviarManualmenteSoEstoqueEDevolveAsChavesAoFechar) {
    pDefinirTransmissoes({{"01000000", true}, {"01020000", true}, {"01020100", true}, {"01010000", false}});
    const auto antes = fLembrarChavesEnvioManual();
    {
        ManualEnviar e;
        EXPECT_EQ(e.treeView()->topLevelItemCount(), 1);
        EXPECT_EQ(e.itemDoCodigo("01020100")->text(0), "PRODUTOS");
        // Only the stock: the master data off (with its groups), the stock on.
        e.pMarcarNo(e.itemDoCodigo("01020000"));
        e.pMarcarNo(e.itemDoCodigo("01010000"));
        EXPECT_EQ(e.itemDoCodigo("01020100")->checkState(0), Qt::Unchecked);
        e.escolherPasta = [this](const QString& titulo) {
            EXPECT_EQ(titulo, "Indique o Local da Destino dos Arquivos.");
            return destino;
        };
        e.botEnviar_Click();
        EXPECT_EQ(e.result(), QDialog::Accepted);
        EXPECT_EQ(e.lblInformacao()->text(), "Envio efetuado com sucesso!");
        EXPECT_EQ(e.progressBar1()->value(), e.progressBar1()->maximum());
    }
    EXPECT_EQ(noDestino(), QStringList{"01-ESTQ_MANUAL.ZIP"});
    EXPECT_EQ(promptGravado->textos.last(), "Envio efetuado com sucesso!");
    EXPECT_EQ(fLembrarChavesEnvioManual(), antes);

    // A cancelled folder dialog sends nothing and keeps the window open.
    ManualEnviar e;
    e.escolherPasta = [](const QString&) { return QString(); };
    e.botEnviar_Click();
    EXPECT_EQ(e.lblInformacao()->text(), "O envio não foi concluído!");
    EXPECT_EQ(noDestino(), QStringList{"01-ESTQ_MANUAL.ZIP"});
}

TEST_F(TelasTrocaTeste, ReceberManualmenteTerminaComAMensagemDoResultado) {
    pDefinirTransmissoes({{"01020000", true}, {"01020200", true}});
    ASSERT_TRUE(fEnviarManual(destino, {}));
    ASSERT_EQ(noDestino(), QStringList{"LOTE_MANUAL.ZIP"});
    {
        ManualReceber r;
        r.aguardar = [] {};
        r.escolherArquivo = [this](const QString& titulo) {
            EXPECT_EQ(titulo, "Indique o Local de Origem dos Arquivos.");
            return destino + "/LOTE_MANUAL.ZIP";
        };
        r.pReceber();
        EXPECT_EQ(r.result(), QDialog::Accepted);
        EXPECT_EQ(r.progressBar1()->value(), r.progressBar1()->maximum());
    }
    EXPECT_EQ(promptGravado->textos.last(), "Recebimento efetuado com sucesso!");
    EXPECT_TRUE(noDestino().isEmpty());

    // Nothing chosen: the failure box, and the window closes.
    ManualReceber r;
    r.escolherArquivo = [](const QString&) { return QString(); };
    r.pReceber();
    EXPECT_EQ(r.result(), QDialog::Rejected);
    EXPECT_EQ(r.lblInformacao()->text(), "O recebimento não foi concluído!");
    EXPECT_EQ(promptGravado->pedidos.back().icone, Icone::Critico);
}

}  // namespace
}  // namespace tarvo::teste
