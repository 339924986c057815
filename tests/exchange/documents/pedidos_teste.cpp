// Orders registered at the matrix (its ERP on a file or on a PostgreSQL server) reach the stores
// they are for: stored under the store's numbering, ordered quantities raised, the mapping kept;
// a changed order replaces its earlier copy; a deleted one is undone; a package whose content is
// not what its name says is refused as defective.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "common/ajustes.h"
#include "common/datas.h"
#include "db/deskdb.h"
#include "exchange/documents/pedidos.h"
#include "rede_tarvoon.h"
#include "servers/servidor_pg.h"
#include "store/config_online.h"
#include "support/pasta_temporaria.h"
#include "transport/intake.h"

namespace tarvo::teste {
namespace {

const QString kEncomendada = QStringLiteral("SELECT QT_ENCOMENDADA FROM TABELA_PRO WHERE CODIGO = ?");
const QString kEncomendadaUn =
    QStringLiteral("SELECT UN_ENCOMENDADA FROM TABELA_ESTOQUE_UN WHERE CODIGO = ? AND UNIDADE_NEGOCIO = 2");
const QString kNumeros = QStringLiteral("SELECT NUMERO FROM TABELA_PED1 ORDER BY NUMERO");

QVariant mapeamento(const QString& pasta, qlonglong antigo) {
    auto modulo =
        deskdb::Database::OpenDatabase(pasta + "/OnLine.mdb", false, true, ";pwd=" + ajustes().senhaModulo);
    const QVariant v = primeiroValor(
        *modulo, "SELECT PED_NUMERONOVO FROM TABELA_PEDIDOS_RECEBIDOS WHERE PED_NUMEROANTIGO = ?", {antigo});
    modulo->Close();
    return v;
}

// Parameter: the unit whose ERP is on the database server (0: none).
class PedidosRede : public TesteRede, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        proibido = QStringLiteral("(PEDIDOS). ###");
        rede = std::make_unique<Rede>(raiz.caminho());
        if (GetParam() != 0) {
            QString erro;
            const QString base = criarBaseErpServidor(QStringLiteral("pedidos"), &erro);
            ASSERT_FALSE(base.isEmpty()) << erro.toStdString();
            rede->usarServidor(ServidorPostgres::compartilhado().connect(base), GetParam());
        }
        rede->configurar();
        rede->codigos(1, {"01060000=1"});
        for (int u : {2, 3}) rede->codigos(u, {"02060000=1"});
        carregarAjustes(rede->pasta(2));
    }

    // An order of the matrix for a unit, changed now.
    void pedido(qlonglong numero, int unidade, const QString& itens) {
        rede->executar(1,
                       "INSERT INTO TABELA_PED1 (NUMERO, UNIDADE_NEGOCIO, FORNECEDOR, FUNCIONARIO, DIA, "
                       "DATA_INCLUSAO) VALUES (?, ?, 1, 1, ?, ?)",
                       {numero, unidade, 45356.0, Now()});
        rede->executar(1,
                       "INSERT INTO TABELA_PED2 (NUMERO, CODIGO, COR, TAMANHO, QT_SOLICITADA, QT_ENTREGUE, "
                       "FATOR_CONVERSAO, VALOR, ENCERRADO, ATENDIDO) VALUES " +
                           itens);
    }

    void pedidoChegaALojaComANumeracaoDela();
};

// Store 02's ERP on the server: the same receipt, renumbering, change and undo.
class PedidosLojaServidor : public PedidosRede {};

TEST_P(PedidosRede, PedidoChegaALojaComANumeracaoDela) {
    pedidoChegaALojaComANumeracaoDela();
}

TEST_P(PedidosLojaServidor, PedidoChegaALojaNoServidor) {
    pedidoChegaALojaComANumeracaoDela();
}

void PedidosRede::pedidoChegaALojaComANumeracaoDela() {
    // A product the stores do not have yet, sold by colour and size.
    rede->executar(1,
                   "INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, UNIDADE, GRADE, QT_ESTOQUE, QT_CONSIGNADA, "
                   "QT_ENCOMENDADA, PRECO_VENDA) VALUES ('000099', 'CHINELO', 'PR', 1, 50, 0, 0, 29.9)");
    pedido(150, 2,
           "(150, '000001', NULL, NULL, 4, 0, 1, 150, 0, 0), (150, '000099', 'PT', '38', 2, 0, 1, 20, 0, 0)");
    rede->executar(1, "INSERT INTO TABELA_PED3 (NUMERO, OBSERVACAO) VALUES (150, 'URGENTE')");
    pedido(160, 3, "(160, '000002', NULL, NULL, 5, 0, 1, 90, 0, 0)");
    // Store 02 already has an order 150; its series below 20000000 ends at 321.
    rede->executar(
        2, "INSERT INTO TABELA_PED1 (NUMERO, UNIDADE_NEGOCIO) VALUES (150, 2), (321, 2), (20000005, 2)");

    cicloOk(1);
    EXPECT_EQ(rede->arquivosTroca("0102-PEDD"), QStringList{"0102-PEDD000000150.ZIP"})
        << saidas.toStdString();
    EXPECT_EQ(rede->arquivosTroca("0103-PEDD"), QStringList{"0103-PEDD000000160.ZIP"});
    EXPECT_FALSE(rede->valor(1, "SELECT DATA_INCLUSAO FROM TABELA_PED1 WHERE NUMERO = 150").isValid());

    const qsizetype antes = saidas.size();
    cicloOk(2);
    EXPECT_TRUE(saidas.mid(antes).contains("O Pedido de número 150 enviado pela unidade "))
        << saidas.toStdString();
    EXPECT_TRUE(saidas.mid(antes).contains("foi alterado para 322 devido a um pedido já existente"));
    EXPECT_EQ(rede->linhas(2, kNumeros), (QStringList{"150", "321", "322", "20000005"}));
    EXPECT_EQ(rede->valor(2, "SELECT COUNT(*) FROM TABELA_PED2 WHERE NUMERO = 322").toInt(), 2);
    EXPECT_EQ(rede->valor(2, "SELECT OBSERVACAO FROM TABELA_PED3 WHERE NUMERO = 322").toString(), "URGENTE");
    EXPECT_EQ(mapeamento(rede->pasta(2), 150).toLongLong(), 322);
    // Ordered quantities of the product, of the unit's stock row and of the grid position.
    EXPECT_DOUBLE_EQ(rede->valor(2, kEncomendada, {"000001"}).toDouble(), 4);
    EXPECT_DOUBLE_EQ(rede->valor(2, kEncomendadaUn, {"000001"}).toDouble(), 4);
    EXPECT_TRUE(rede->valor(2, "SELECT DATA_ENCOMENDA FROM TABELA_PRO WHERE CODIGO = '000001'").isValid());
    // The new product comes with the unit's quantities, not the matrix's.
    EXPECT_DOUBLE_EQ(rede->valor(2, "SELECT QT_ESTOQUE FROM TABELA_PRO WHERE CODIGO = '000099'").toDouble(),
                     0);
    EXPECT_DOUBLE_EQ(rede->valor(2, kEncomendada, {"000099"}).toDouble(), 2);
    EXPECT_DOUBLE_EQ(rede->valor(2,
                                 "SELECT QT_ENCOMENDADA FROM TABELA_ESTOQUE WHERE CODIGO = '000099' AND "
                                 "UNIDADE_NEGOCIO = 2 AND COR = 'PT' AND TAMANHO = '38'")
                         .toDouble(),
                     2);
    EXPECT_EQ(
        rede->linhas(2,
                     "SELECT CODIGO_CONTADOR / 100000000, COMENTARIO FROM TABELA_MOV WHERE TIPO = 10 AND "
                     "CODIGO = '000001'"),
        QStringList{"2|Pedido em 05/03/24 de FÁBRICA DE por ANA GERENT"});
    // The order for 03 never lands at 02.
    EXPECT_EQ(rede->valor(2, "SELECT COUNT(*) FROM TABELA_PED2 WHERE CODIGO = '000002'").toInt(), 0);
    EXPECT_EQ(rede->arquivosTroca("020102-PEDD"), QStringList{"020102-PEDD000000150.TXT"});

    cicloOk(3);
    EXPECT_EQ(rede->valor(3, "SELECT COUNT(*) FROM TABELA_PED2 WHERE NUMERO = 160").toInt(), 1);
    cicloOk(1);  // both answered: packages and answers go
    EXPECT_TRUE(rede->arquivosTroca("0102-PEDD").isEmpty()) << saidas.toStdString();
    EXPECT_TRUE(rede->arquivosTroca("020102-PEDD").isEmpty());
    EXPECT_TRUE(rede->arquivosTroca("0103-PEDD").isEmpty());

    // Changed at the matrix: sent again, it replaces its copy under the same number, quietly.
    rede->executar(1, "UPDATE TABELA_PED2 SET QT_SOLICITADA = 6 WHERE NUMERO = 150 AND CODIGO = '000001'");
    rede->executar(1, "UPDATE TABELA_PED1 SET DATA_INCLUSAO = ? WHERE NUMERO = 150", {Now()});
    cicloOk(1);
    const qsizetype depois = saidas.size();
    cicloOk(2);
    EXPECT_FALSE(saidas.mid(depois).contains("foi alterado")) << saidas.toStdString();
    EXPECT_EQ(rede->linhas(2, kNumeros), (QStringList{"150", "321", "322", "20000005"}));
    EXPECT_DOUBLE_EQ(rede->valor(2, kEncomendada, {"000001"}).toDouble(), 6);
    EXPECT_DOUBLE_EQ(rede->valor(2, kEncomendadaUn, {"000001"}).toDouble(), 6);
    EXPECT_DOUBLE_EQ(rede->valor(2, kEncomendada, {"000099"}).toDouble(), 2);

    // Deleted at the matrix: undone at the store; an item already served keeps its quantity.
    rede->executar(2, "UPDATE TABELA_PED2 SET ATENDIDO = -1 WHERE NUMERO = 322 AND CODIGO = '000099'");
    entrarUnidade(rede->pasta(2));
    EXPECT_TRUE(fDesfazerPedido(150));
    pLiberarConfiguracoes();
    EXPECT_EQ(rede->linhas(2, kNumeros), (QStringList{"150", "321", "20000005"}));
    EXPECT_EQ(rede->valor(2, "SELECT COUNT(*) FROM TABELA_PED2 WHERE NUMERO = 322").toInt(), 0);
    EXPECT_DOUBLE_EQ(rede->valor(2, kEncomendada, {"000001"}).toDouble(), 0);
    EXPECT_DOUBLE_EQ(rede->valor(2, kEncomendadaUn, {"000001"}).toDouble(), 0);
    EXPECT_DOUBLE_EQ(rede->valor(2, kEncomendada, {"000099"}).toDouble(), 2);
    EXPECT_FALSE(mapeamento(rede->pasta(2), 150).isValid());
}

// A unit whose orders are all of its own upper series gives a colliding order number 1.
TEST_P(PedidosRede, SerieAltaDaLojaDaONumeroUm) {
    rede->executar(2,
                   "INSERT INTO TABELA_PED1 (NUMERO, UNIDADE_NEGOCIO) VALUES (20000000, 2), (20000001, 2)");
    pedido(20000001, 2, "(20000001, '000001', NULL, NULL, 1, 0, 1, 150, 0, 0)");
    cicloOk(1);
    cicloOk(2);
    EXPECT_EQ(rede->linhas(2, kNumeros), (QStringList{"1", "20000000", "20000001"})) << saidas.toStdString();
    EXPECT_EQ(mapeamento(rede->pasta(2), 20000001).toLongLong(), 1);
}

// The name says order 170 for 02; the package holds an order for 03: reported, not imported.
TEST_P(PedidosRede, PacoteQueNaoConfereComONomeEhDefeituoso) {
    proibido = QStringLiteral("(PEDIDOS). ###");
    pedido(170, 2, "(170, '000001', NULL, NULL, 1, 0, 1, 150, 0, 0)");
    cicloOk(1);
    const QString zip = rede->troca() + "/0102-PEDD000000170.ZIP";
    ASSERT_TRUE(QFile::exists(zip)) << saidas.toStdString();
    const QString mdb = raiz.arquivo("alterado.mdb");
    const QString copia = raiz.arquivo("COPIA_MANUAL.ZIP");
    ASSERT_TRUE(QFile::copy(zip, copia));
    ASSERT_TRUE(fCompactarArquivo(false, copia, mdb, false));
    {
        auto p = deskdb::Database::OpenDatabase(mdb, false, false, ";pwd=" + ajustes().senhaModulo);
        p->Execute("UPDATE TABELA_PED1 SET UNIDADE_NEGOCIO = 3");
        p->Close();
    }
    QFile::remove(zip);
    ASSERT_TRUE(fCompactarArquivo(true, mdb, zip, false));

    cicloOk(2);
    EXPECT_TRUE(saidas.contains("Banco de dados com defeito!")) << saidas.toStdString();
    EXPECT_EQ(rede->valor(2, "SELECT COUNT(*) FROM TABELA_PED1").toInt(), 0);
    EXPECT_EQ(rede->arquivosTroca("020102-PEDD"), QStringList{"020102-PEDD000000170DEFEITO.TXT"});
}

INSTANTIATE_TEST_SUITE_P(Motores, PedidosRede, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return i.param ? std::string("Servidor") : std::string("Arquivo");
                         });
INSTANTIATE_TEST_SUITE_P(Motores, PedidosLojaServidor, ::testing::Values(2));

}  // namespace
}  // namespace tarvo::teste
