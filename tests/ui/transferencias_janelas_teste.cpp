// The transfer windows over a real unit (store 03: OnLine.mdb with its pending store and an ERP
// file): the transfers window, the conference and its count, the transfers sub-menu.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "common/datas.h"
#include "db/camada_basedados.h"
#include "exchange/documents/conferencia_produtos.h"
#include "exchange/documents/janela_conferencia.h"
#include "exchange/documents/janela_listagem.h"
#include "exchange/documents/janela_transferencias.h"
#include "exchange/documents/transferencias_estado.h"
#include "store/atualizacoes.h"
#include "store/config_tarvo.h"
#include "store/permissoes.h"
#include "store/unidade_teste.h"
#include "ui/menu_transferencias.h"

namespace tarvo::teste {
namespace {

using namespace std::string_literals;

TEST(TabelaConferencia, LeiturasEDiferencas) {
    TabelaConferencia t(3);
    // Codes are trimmed and matched without regard to case, so " B " is stored as "B" and "A"
    // later matches "a". With all 3 rows taken, a fourth distinct code gets Excedeu.
    for (const char* c : {"a", " B ", "c"}) EXPECT_EQ(t.ler(c, 1, true), TabelaConferencia::Leitura::Contada);
    EXPECT_EQ(t.ler("D", 1, true), TabelaConferencia::Leitura::Excedeu);
    // A counted twice and taken back twice frees its row; a code never read changes nothing.
    EXPECT_EQ(t.ler("A", 1, true), TabelaConferencia::Leitura::Contada);
    EXPECT_EQ(t.ler("A", 2, false), TabelaConferencia::Leitura::Contada);
    EXPECT_EQ(t.ler("X", 1, false), TabelaConferencia::Leitura::Ignorada);
    const auto ocupadas = t.ocupadas();
    ASSERT_EQ(ocupadas.size(), 2u);
    EXPECT_EQ(ocupadas[0].first, "B");
    // Z takes the row that A freed, with a count of 3.
    EXPECT_EQ(t.ler("Z", 3, true), TabelaConferencia::Leitura::Contada);
    // The note: B 1, C 5 (counted 1), E 2 (never counted); Z was read but is not in it.
    EXPECT_EQ(t.diferencas({{"B", 1}, {"C", 5}, {"E", 2}}).toStdString(),
              "PRODUTOS QUE NÃO DEVERIAM TER SIDO INFORMADOS\r\nProduto Z\r\n\r\n"
              "PRODUTOS NÃO INFORMADOS\r\nProduto E\r\n\r\n"
              "QUANTIDADES ERRADAS\r\nProduto C: +4\r\n\r\n"s);
    // Counts that match the note exactly give an empty string, which means no differences.
    EXPECT_TRUE(t.diferencas({{"B", 1}, {"C", 1}, {"Z", 3}}).isEmpty());
    t.limpar();
    EXPECT_TRUE(t.ocupadas().empty());
}

// Fixture over a unit whose MINHA_UN is 3. Employee 1 is granted both transfer rights in the ERP,
// and the employee prompt answers 1 without showing a dialog.
class JanelasTransferencias : public UnidadeTeste {
  protected:
    void SetUp() override {
        UnidadeTeste::SetUp();
        configurarErp(QStringLiteral("UPDATE TABELA_CONFIG SET MINHA_UN = 3;"));
        pAtualizarEstruturas();
        reiniciarEstadoTransferencias();
        // The prompt identifies employee 1, who holds both rights.
        executarErp(
            QStringLiteral("INSERT INTO TABELA_HABILITA (FUNCIONARIO, CODIGO, HABILITADO) VALUES (1, ?, -1), "
                           "(1, ?, -1)"),
            {kPermissaoReceber, kPermissaoExcluir});
        // The callback stores 1 in vFuncionario and returns it, so any code that asks for an
        // employee goes on as employee 1.
        estadoTransferencias().fPedirFuncionario = [](const QString&) { return vFuncionario() = 1; };
    }
    void TearDown() override {
        // Resets the shared transfer state and the employee, so callbacks installed here do not
        // reach other tests.
        reiniciarEstadoTransferencias();
        vFuncionario() = 0;
        UnidadeTeste::TearDown();
    }
    // Adds a marked row to TABELA_TRANSMISSOES; the window behaviour checked below depends on
    // which codes are marked.
    void marcar(const QString& codigo) {
        executar(QStringLiteral("INSERT INTO TABELA_TRANSMISSOES (TRA_COD, TRA_MARCADO) VALUES (?, -1)"),
                 {codigo});
    }
    // Inserts a pending note header (type 20, situation 0, unit 2, client 3, dated today) plus one
    // item with quantity 1 of the given code.
    void pendente(qlonglong link, qlonglong numero, const QString& codigo = QStringLiteral("000001")) {
        executar(
            QStringLiteral("INSERT INTO TABELA_NOTA1 (LINK, NUMERO, TIPO, SITUACAO, DIA, UNIDADE_NEGOCIO, "
                           "CLIENTE, VALOR, DATA_INCLUSAO) VALUES (?, ?, 20, 0, ?, 2, 3, 10, ?)"),
            {link, numero, Date(), Now()});
        executar(
            QStringLiteral("INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, TIPO, ITEM, CODIGO, QUANTIDADE, "
                           "VALOR) VALUES (?, 2, 20, 1, ?, 1, 10)"),
            {link, codigo});
    }
    // Returns the first column of the first row, or an invalid QVariant when the query finds
    // nothing; the ERP base is opened and closed on each call.
    QVariant valorErp(const QString& sql) {
        auto b = fAbrirBaseTarvo();
        auto rs = b->CONSULTA_Carregar(sql, false, true);
        const QVariant v = rs->Eof() ? QVariant() : rs->Fields(0).Value();
        rs->Close();
        b->BASE_Fechar();
        return v;
    }
    void executarErp(const QString& sql, const deskdb::Parametros& p = {}) {
        auto b = fAbrirBaseTarvo();
        b->COMANDO_Executar(sql, p, true);
        b->BASE_Fechar();
    }
    // Clears the selection first so that rows selected earlier are not added, then selects whole
    // rows by index.
    static void selecionar(QTableWidget* g, std::initializer_list<int> linhas) {
        g->clearSelection();
        for (int l : linhas)
            g->selectionModel()->select(g->model()->index(l, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

TEST_F(JanelasTransferencias, AbasBotoesECoresConformeUnidadeEChaves) {
    marcar(QStringLiteral("02030000"));
    executar(
        QStringLiteral("INSERT INTO TABELA_TRANSF_RECEBIDAS (TRA_LINK, TRA_NOTA, TRA_UNIDADE, TRA_DATAENVIO, "
                       "TRA_ERRO) VALUES (70, 400, 2, ?, ?), (71, 401, 2, ?, ' ')"),
        {Date(), QStringLiteral("PRODUTOS NÃO INFORMADOS"), Date()});
    {
        Transferencias t;
        t.show();
        t.ativar();
        // A store: no tab of the branches; nothing pending, nothing to receive.
        EXPECT_FALSE(t.tabs()->isTabVisible(3));
        EXPECT_EQ(t.tabs()->count(), 4);
        EXPECT_FALSE(t.botReceber()->isEnabled());
        EXPECT_FALSE(t.botReenviar()->isEnabled());
        ASSERT_EQ(t.grdRecebidas()->rowCount(), 2);
        // Without the switch the differences are not coloured.
        EXPECT_EQ(t.grdRecebidas()->item(1, 0)->foreground(), QBrush());
    }
    executar(QStringLiteral("DELETE FROM TABELA_TRANSMISSOES"));
    marcar(QStringLiteral("02030102"));
    pendente(72, 402);
    Transferencias t;
    t.show();
    // The receive button is enabled only once ativar() has loaded the pending notes.
    EXPECT_FALSE(t.botReceber()->isEnabled());
    t.ativar();
    EXPECT_TRUE(t.botReceber()->isEnabled());
    ASSERT_EQ(t.grdParaReceber()->rowCount(), 1);
    EXPECT_EQ(t.grdParaReceber()->item(0, 2)->text(), QStringLiteral("LOJA CENTRO"));
    // The two received rows come in no fixed order, so the test finds note 401 first. Note 400,
    // whose error text lists differences, must be blue (0,0,255), while note 401, with a blank
    // error, keeps the default brush.
    const int diferenca = t.grdRecebidas()->item(0, 0)->text() == "401" ? 1 : 0;
    EXPECT_EQ(t.grdRecebidas()->item(diferenca, 0)->foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(t.grdRecebidas()->item(1 - diferenca, 0)->foreground(), QBrush());
}

TEST_F(JanelasTransferencias, ReceberDuasNotasBaixaAQueJaEstaNoErpERecebeAOutra) {
    pendente(73, 403);
    pendente(74, 404);
    // Note 73 reached the ERP by other means already.
    executarErp(
        QStringLiteral("INSERT INTO TABELA_NOTA1 (LINK, NUMERO, TIPO, SITUACAO, UNIDADE_NEGOCIO, CLIENTE) "
                       "VALUES (73, 403, 20, 0, 2, 3)"));
    const double antes =
        valorErp(QStringLiteral("SELECT QT_ESTOQUE FROM TABELA_PRO WHERE CODIGO = '000001'")).toDouble();
    Transferencias t;
    t.show();
    t.ativar();
    selecionar(t.grdParaReceber(), {0, 1});
    ASSERT_EQ(t.grdParaReceber()->selectionModel()->selectedRows().size(), 2);
    ASSERT_TRUE(t.botReceber()->isEnabled());
    // Receiving both notes reports 403, which already exists in the ERP, and does not receive it
    // again. Both notes still leave the to-receive grid, and the received grid gains 2 rows.
    t.botReceber()->click();
    EXPECT_TRUE(
        promptGravado->textos.contains("As transferências nº (403) não foram recebidas pois esta operação já "
                                       "havia sido realizada anteriormente!"))
        << qPrintable(promptGravado->textos.join('\n'));
    EXPECT_EQ(t.grdParaReceber()->rowCount(), 0);
    EXPECT_FALSE(t.botReceber()->isEnabled());
    EXPECT_EQ(t.grdRecebidas()->rowCount(), 2);
    // Only note 74 moved the stock.
    EXPECT_DOUBLE_EQ(
        valorErp(QStringLiteral("SELECT QT_ESTOQUE FROM TABELA_PRO WHERE CODIGO = '000001'")).toDouble(),
        antes + 1);
}

TEST_F(JanelasTransferencias, ReenviarMarcaAsNotasEEsperaNovaRespostaSoDasAtivas) {
    marcar(QStringLiteral("01030000"));
    for (qlonglong link : {75, 76})
        executarErp(QStringLiteral("INSERT INTO TABELA_NOTA1 (LINK, NUMERO, TIPO, SITUACAO, UNIDADE_NEGOCIO, "
                                   "CLIENTE) VALUES (?, ?, 20, 0, 3, 2)"),
                    {link, link + 330});
    // Row 76 has TRA_DEL set and row 75 does not.
    executar(
        QStringLiteral("INSERT INTO TABELA_TRANSF_ENVIADAS (TRA_LINK, TRA_NOTA, TRA_UNIDADE, TRA_DATAENVIO, "
                       "TRA_DATARECEBIDO, TRA_DEL) VALUES (75, 405, 2, ?, ?, NULL), (76, 406, 2, ?, ?, ?)"),
        {Date(), Now(), Date(), Now(), Now()});
    Transferencias t;
    t.show();
    EXPECT_TRUE(t.botReenviar()->isEnabled());
    // Nothing chosen: nothing happens.
    t.botReenviar()->click();
    EXPECT_TRUE(promptGravado->textos.isEmpty());
    selecionar(t.grdEnviadas(), {0, 1});
    t.botReenviar()->click();
    EXPECT_EQ(promptGravado->textos, QStringList{"Arquivos Reenviados."});
    // The resend stamps DATA_INCLUSAO of both ERP notes with today, so their minimum equals
    // Date().
    EXPECT_DOUBLE_EQ(
        valorErp(QStringLiteral("SELECT MIN(DATA_INCLUSAO) FROM TABELA_NOTA1 WHERE LINK IN (75, 76)"))
            .toDouble(),
        Date());
    // Only the row without TRA_DEL loses its received date and so waits for a new answer; the
    // deleted row keeps its date.
    EXPECT_FALSE(
        valor(QStringLiteral("SELECT TRA_DATARECEBIDO FROM TABELA_TRANSF_ENVIADAS WHERE TRA_LINK = 75"))
            .isValid());
    EXPECT_TRUE(
        valor(QStringLiteral("SELECT TRA_DATARECEBIDO FROM TABELA_TRANSF_ENVIADAS WHERE TRA_LINK = 76"))
            .isValid());
}

TEST_F(JanelasTransferencias, ConferenciaPeloLeitorComEsemDiferencas) {
    pendente(77, 407, QStringLiteral("000001"));
    executar(QStringLiteral(
        "INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, TIPO, ITEM, CODIGO, QUANTIDADE, VALOR) "
        "VALUES (77, 2, 20, 2, '000002', 5, 0)"));
    auto ler = [](Conferencia& c, const QString& codigo) {
        QTest::keyClicks(c.txtProduto(), codigo);
        QTest::keyClick(c.txtProduto(), Qt::Key_Return);
    };
    {
        // Without the switch a conference with differences can only be corrected or abandoned.
        Conferencia c(77);
        c.show();
        EXPECT_EQ(c.lblNumero()->text(), "407");
        EXPECT_FALSE(c.txtQuantidade()->isEnabled());
        ler(c, QStringLiteral("000001"));
        // Three reads of 000002 add up in one row with a count of 3, and the product box is
        // cleared after each read.
        for (int i = 0; i < 3; ++i) ler(c, QStringLiteral("000002"));
        ASSERT_EQ(c.grdConferencia()->rowCount(), 2);
        EXPECT_EQ(c.grdConferencia()->item(1, 1)->text(), "3");
        EXPECT_TRUE(c.txtProduto()->text().isEmpty());
        // Expected 5 minus counted 3 gives "+2". The window reports this and stays open; Escape
        // then closes it with the result "F".
        c.botConferido_Click();
        EXPECT_EQ(promptGravado->textos.last(),
                  "Conferência incorreta!\r\n\r\nQUANTIDADES ERRADAS\r\nProduto 000002: +2\r\n\r\n");
        EXPECT_TRUE(c.isVisible());
        QTest::keyClick(&c, Qt::Key_Escape);
        EXPECT_EQ(c.resultado(), "F");
    }
    marcar(QStringLiteral("02030102"));
    vFuncionario() = 1;
    promptGravado->resposta = Resposta::Sim;
    Conferencia c(77);
    c.show();
    ler(c, QStringLiteral("000001"));
    // Taking a code back in mode "-".
    QTest::keyClick(&c, Qt::Key_Minus, Qt::AltModifier | Qt::KeypadModifier);
    EXPECT_FALSE(c.somando());
    ler(c, QStringLiteral("000001"));
    EXPECT_EQ(c.grdConferencia()->rowCount(), 0);
    c.selecionarModo(true);
    ler(c, QStringLiteral("000001"));
    c.botConferido_Click();
    // The result starts with "T", followed by the employee line and the differences, and the
    // window closes.
    EXPECT_EQ(c.resultado().toStdString(),
              "TFUNCIONÁRIO: ANA GERENTE\r\n\r\nPRODUTOS NÃO INFORMADOS\r\nProduto 000002\r\n\r\n"s);
    EXPECT_FALSE(c.isVisible());
}

TEST_F(JanelasTransferencias, SubmenuListaAsNotasPendentesDaMaisRecente) {
    // Five pending notes with links 80 to 84 and numbers 500 to 504.
    for (int i = 0; i < 5; ++i) pendente(80 + i, 500 + i);
    QMenu menu;
    menu.addAction(QStringLiteral("Abrir Transferências"));
    pMontarMenuTransferencias(&menu);
    pMontarMenuTransferencias(&menu);  // rebuilt, not added twice
    QList<QAction*> notas;
    for (QAction* a : menu.actions())
        if (a->menu()) notas << a;
    ASSERT_EQ(notas.size(), 5);
    EXPECT_EQ(menu.actions().size(), 7);  // the first tool, a separator, five notes
    // The newest note comes first. Its objectName is the link padded to 9 digits (84 gives
    // "000000084"), and data counts 2001 to 2005 by position.
    EXPECT_EQ(notas[0]->text(), "Nota 504 do dia " + FormatData(Date(), "dd/mm/yyyy") + " da UN LOJA CENTRO");
    EXPECT_EQ(notas[0]->objectName(), "000000084");
    EXPECT_EQ(notas[0]->data().toInt(), 2001);
    EXPECT_EQ(notas[4]->data().toInt(), 2005);
    QStringList ferramentas;
    for (QAction* a : notas[0]->menu()->actions())
        ferramentas << (a->isSeparator() ? QStringLiteral("-")
                                         : a->objectName() + "=" + a->data().toString());
    // Each note's sub-actions carry the note's data times 10 plus 1, 3 or 2, so 2001 gives 20011,
    // 20013 and 20012.
    EXPECT_EQ(ferramentas, (QStringList{"mnuReceber=20011", "mnuDeletar=20013", "-", "mnuProdutos=20012"}));

    // Cancelling one note's receipt from its entry takes it off the menu.
    promptGravado->resposta = Resposta::Sim;
    notas[0]->menu()->actions()[1]->trigger();
    int restantes = 0;
    for (QAction* a : menu.actions()) restantes += a->menu() ? 1 : 0;
    EXPECT_EQ(restantes, 4);
}

TEST_F(JanelasTransferencias, ListagemDaNotaPendenteEscondeQuantidadesNaConferencia) {
    pendente(90, 600);
    {
        // Type 1 lists the pending note and puts "Produtos da " before the title; column 2 is
        // shown and so is the receive button.
        Listagem l(1, 90, QStringLiteral("Nota 600 da Unidade LOJA CENTRO"));
        EXPECT_EQ(l.windowTitle(), "Produtos da Nota 600 da Unidade LOJA CENTRO");
        ASSERT_EQ(l.grdConsulta()->rowCount(), 1);
        EXPECT_EQ(l.grdConsulta()->item(0, 1)->text(), QStringLiteral("TÊNIS CORRIDA 40"));
        EXPECT_FALSE(l.grdConsulta()->isColumnHidden(2));
        EXPECT_FALSE(l.botReceber()->isHidden());
    }
    // With this code marked, the listing hides column 2. Type 2 finds nothing for link 90, so it
    // warns and hides the receive button.
    marcar(QStringLiteral("02030100"));
    Listagem l(1, 90, QStringLiteral("Nota 600"));
    EXPECT_TRUE(l.grdConsulta()->isColumnHidden(2));
    Listagem erp(2, 90, QStringLiteral("Nota 600"));
    EXPECT_TRUE(erp.botReceber()->isHidden());
    EXPECT_EQ(promptGravado->textos.last(),
              "Não foi possível achar os produtos desta nota. Provavelmente ela tenha sido excluída.");
}

}  // namespace
}  // namespace tarvo::teste
