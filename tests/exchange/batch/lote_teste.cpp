// The batch family between three units: what a store changes reaches the others, under the
// receivers' switches, once; the sender's package goes away when everyone answered; a damaged
// package is refused, re-sent and then imported.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "app/servicos.h"
#include "common/ajustes.h"
#include "common/datas.h"
#include "common/pastas.h"
#include "exchange/batch/cadastros_envio.h"
#include "exchange/batch/cadastros_recebimento.h"
#include "exchange/batch/limpar_marcas.h"
#include "rede_tarvoon.h"
#include "servers/servidor_ftp.h"
#include "store/config_online.h"
#include "support/pasta_temporaria.h"
#include "transport/intake.h"
#include "transport/pacote_banco.h"

namespace tarvo::teste {
namespace {

const QString kPro = QStringLiteral("SELECT %1 FROM TABELA_PRO WHERE CODIGO = ?");

class LoteRede : public TesteRede {
  protected:
    void SetUp() override {
        rede = std::make_unique<Rede>(raiz.caminho());
        rede->configurar();
        // 01 takes received sale prices; 03 keeps its own (the switch has no row: off).
        rede->codigos(1, {"02020101=1"});
    }

    // At store 02: a product renamed and repriced, a new product, a renamed customer.
    void alterarEm02() {
        const double agora = Now();
        rede->executar(2,
                       "UPDATE TABELA_PRO SET DESCRICAO = 'TÊNIS CORRIDA 40 AZUL', PRECO_VENDA = 349.9, "
                       "DATA_ATUALIZADO = ? WHERE CODIGO = '000001'",
                       {agora});
        rede->executar(
            2,
            "INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, UNIDADE, SITUACAO, QT_ESTOQUE, QT_MINIMO, "
            "QT_MAXIMO, PRECO_VENDA, DATA_ATUALIZADO) VALUES ('000099', 'BONÉ', 'UN', 0, 7, 1, 9, 39.9, ?)",
            {agora});
        rede->executar(
            2, "INSERT INTO TABELA_CONTROLE_PRO_UN (CODIGO, UN1, UN2, UN3) VALUES ('000099', -1, -1, -1)");
        rede->executar(
            2, "UPDATE TABELA_CLI SET NOME = 'MARIA D''ÁVILA SOUZA', DATA_ATUALIZADO = ? WHERE CODIGO = 2",
            {agora});
    }
};

TEST_F(LoteRede, MudancasDaLojaChegamAsOutrasUnidadesUmaVez) {
    alterarEm02();
    cicloOk(2);
    ASSERT_EQ(rede->arquivosTroca("02-LOTE").size(), 1) << saidas.toStdString();
    // Uploaded: the sender's marks of what it carried are cleared.
    EXPECT_FALSE(rede->valor(2, kPro.arg("DATA_ATUALIZADO"), {"000001"}).isValid());
    EXPECT_FALSE(rede->valor(2, "SELECT DATA_ATUALIZADO FROM TABELA_CLI WHERE CODIGO = 2").isValid());

    cicloOk(1);
    cicloOk(3);
    for (int u : {1, 3}) {
        SCOPED_TRACE(u);
        EXPECT_EQ(rede->valor(u, kPro.arg("DESCRICAO"), {"000001"}).toString(), "TÊNIS CORRIDA 40 AZUL")
            << saidas.toStdString();
        EXPECT_EQ(rede->valor(u, "SELECT NOME FROM TABELA_CLI WHERE CODIGO = 2").toString(),
                  "MARIA D'ÁVILA SOUZA");
        // The new product arrives with its sale price and a stock row of the receiving unit
        // started from the received product (quantities are never taken on insert: 0).
        EXPECT_DOUBLE_EQ(rede->valor(u, kPro.arg("PRECO_VENDA"), {"000099"}).toDouble(), 39.9);
        EXPECT_DOUBLE_EQ(rede->valor(u, kPro.arg("QT_ESTOQUE"), {"000099"}).toDouble(), 0);
        EXPECT_EQ(rede->valor(u,
                              "SELECT COUNT(*) FROM TABELA_ESTOQUE_UN WHERE CODIGO = '000099' AND "
                              "UNIDADE_NEGOCIO = ?",
                              {u})
                      .toInt(),
                  1);
        // The receiver's own stock columns of an existing product stay.
        EXPECT_DOUBLE_EQ(rede->valor(u, kPro.arg("QT_ESTOQUE"), {"000001"}).toDouble(), 12);
    }
    // 02020101 on at 01: the new price is taken; off at 03: the local price stays.
    EXPECT_DOUBLE_EQ(rede->valor(1, kPro.arg("PRECO_VENDA"), {"000001"}).toDouble(), 349.9);
    EXPECT_DOUBLE_EQ(rede->valor(3, kPro.arg("PRECO_VENDA"), {"000001"}).toDouble(), 299.9);
    EXPECT_EQ(rede->arquivosTroca("0102-LOTE").size(), 1);
    EXPECT_EQ(rede->arquivosTroca("0302-LOTE").size(), 1);

    // Everyone answered: the sender deletes its package and the responses.
    cicloOk(2);
    EXPECT_TRUE(rede->arquivosTroca("02-LOTE").isEmpty()) << saidas.toStdString();
    EXPECT_TRUE(rede->arquivosTroca("0102-LOTE").isEmpty());
    EXPECT_TRUE(rede->arquivosTroca("0302-LOTE").isEmpty());
    // Nothing bounces back: the receivers had nothing of their own to send.
    EXPECT_TRUE(rede->arquivosTroca("01-LOTE").isEmpty());
    EXPECT_TRUE(rede->arquivosTroca("03-LOTE").isEmpty());
}

TEST_F(LoteRede, PacoteComDefeitoEhRecusadoReenviadoEImportado) {
    const ServicosMotor reais = fServicosReais();
    if (!reais.pReenviarDefeituosos || !reais.pEnviarRespostaDefeito)
        GTEST_SKIP() << "defect reports and re-sends are not bound in the program yet";
    alterarEm02();
    cicloOk(2);
    const QStringList pacotes = rede->arquivosTroca("02-LOTE");
    ASSERT_EQ(pacotes.size(), 1);
    const QString zip = rede->troca() + "/" + pacotes.front();

    // One row goes missing on the way: the archive no longer matches its safety table.
    entrarUnidade(rede->pasta(2));
    const QString mdb = raiz.arquivo("danificado.mdb");
    // Unpacked outside the listing (the size check against the listing is the receiver's).
    const QString copiaZip = raiz.arquivo("COPIA_MANUAL.ZIP");
    ASSERT_TRUE(QFile::copy(zip, copiaZip));
    ASSERT_TRUE(fCompactarArquivo(false, copiaZip, mdb, false));
    {
        auto p = deskdb::Database::OpenDatabase(mdb, false, false, ";pwd=" + ajustes().senhaModulo);
        p->Execute("DELETE FROM TABELA_PRO WHERE CODIGO = '000099'");
        p->Close();
    }
    QFile::remove(zip);
    ASSERT_TRUE(fCompactarArquivo(true, mdb, zip, false));

    const QStringList antes = rede->linhas(1, "SELECT * FROM TABELA_PRO ORDER BY CODIGO");
    cicloOk(1);
    EXPECT_TRUE(saidas.contains("Banco de dados com defeito!")) << saidas.toStdString();
    EXPECT_EQ(rede->linhas(1, "SELECT * FROM TABELA_PRO ORDER BY CODIGO"), antes);
    // Not answered, reported instead.
    const QString resposta = "01" + pacotes.front().left(16) + "TXT";
    EXPECT_FALSE(rede->arquivosTroca("0102-LOTE").contains(resposta));
    EXPECT_EQ(rede->arquivosTroca("0102-LOTE").filter("DEFEITO").size(), 1);

    cicloOk(2);  // re-sends from the database it kept
    cicloOk(1);
    EXPECT_EQ(rede->valor(1, kPro.arg("DESCRICAO"), {"000099"}).toString(), "BONÉ") << saidas.toStdString();
    EXPECT_EQ(rede->arquivosTroca("0102-LOTE"), QStringList{resposta});
}

// A damaged file under store 02's name with the last counter: receivers refuse it, and 02, which
// has no database for it, deletes it; then 02 numbers and sends its changes again.
TEST_F(LoteRede, ArquivoEstranhoComONomeDaLojaNaoBloqueiaSeusPacotes) {
    {
        QFile f(rede->troca() + "/02-LOTE99990000.ZIP");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("isto nao e um pacote");
    }
    alterarEm02();
    cicloOk(2);
    EXPECT_TRUE(saidas.contains("Não há número livre")) << saidas.toStdString();
    cicloOk(1);
    EXPECT_TRUE(saidas.contains("Banco de dados com defeito!")) << saidas.toStdString();
    cicloOk(2);
    EXPECT_TRUE(saidas.contains("02-LOTE99990000.ZIP foi recusado por defeito")) << saidas.toStdString();
    EXPECT_FALSE(rede->arquivosTroca().contains("02-LOTE99990000.ZIP"));
    ASSERT_EQ(rede->arquivosTroca("02-LOTE").size(), 1) << saidas.toStdString();
    for (int u : {1, 3}) {
        cicloOk(u);
        EXPECT_EQ(rede->valor(u, kPro.arg("DESCRICAO"), {"000001"}).toString(), "TÊNIS CORRIDA 40 AZUL")
            << u << saidas.toStdString();
    }
}

TEST_F(LoteRede, MesmoPacoteImportadoDuasVezesNaoMudaNada) {
    alterarEm02();
    cicloOk(2);
    const QStringList guardados = QDir(rede->pasta(2) + "/Enviados").entryList({"02-LOTE*.MDB"}, QDir::Files);
    ASSERT_EQ(guardados.size(), 1);
    const QString copia = raiz.arquivo("02-LOTE00000001.MDB");
    ASSERT_TRUE(QFile::copy(rede->pasta(2) + "/Enviados/" + guardados.front(), copia));

    entrarUnidade(rede->pasta(3));
    const QString consulta = "SELECT * FROM %1 ORDER BY 1, 2";
    ASSERT_TRUE(fReceberCADASTROS(copia));
    QStringList primeira;
    for (const char* t : {"TABELA_PRO", "TABELA_CLI", "TABELA_ESTOQUE_UN", "TABELA_CONTROLE_PRO_UN"})
        primeira << rede->linhas(3, consulta.arg(t));
    ASSERT_TRUE(fReceberCADASTROS(copia));
    QStringList segunda;
    for (const char* t : {"TABELA_PRO", "TABELA_CLI", "TABELA_ESTOQUE_UN", "TABELA_CONTROLE_PRO_UN"})
        segunda << rede->linhas(3, consulta.arg(t));
    EXPECT_EQ(primeira, segunda);
    pLiberarConfiguracoes();
}

// A failure inside the merge leaves the ERP exactly as it was (one transaction per package).
TEST_F(LoteRede, FalhaNoMeioDesfazTudo) {
    alterarEm02();
    cicloOk(2);
    const QStringList guardados = QDir(rede->pasta(2) + "/Enviados").entryList({"02-LOTE*.MDB"}, QDir::Files);
    ASSERT_EQ(guardados.size(), 1);
    const QString copia = raiz.arquivo("02-LOTE00000001.MDB");
    ASSERT_TRUE(QFile::copy(rede->pasta(2) + "/Enviados/" + guardados.front(), copia));
    // The receiver's product table refuses the new product (descriptions unique there); the
    // customer merged before it (TABELA_CLI comes first) must not stay either.
    rede->executar(3, "UPDATE TABELA_PRO SET DESCRICAO = 'BONÉ' WHERE CODIGO = '000003'");
    rede->executar(3, "CREATE UNIQUE INDEX ID_DESC ON TABELA_PRO (DESCRICAO)");
    const QStringList antes = rede->linhas(3, "SELECT * FROM TABELA_CLI ORDER BY CODIGO") +
                              rede->linhas(3, "SELECT * FROM TABELA_PRO ORDER BY CODIGO");
    entrarUnidade(rede->pasta(3));
    EXPECT_FALSE(fReceberCADASTROS(copia));
    pLiberarConfiguracoes();
    EXPECT_EQ(rede->linhas(3, "SELECT * FROM TABELA_CLI ORDER BY CODIGO") +
                  rede->linhas(3, "SELECT * FROM TABELA_PRO ORDER BY CODIGO"),
              antes);
}

// The builder at one unit, in-process: switches, companions and the change-mark clearing.
TEST_F(LoteRede, ConstrucaoEscolheOQueViajaELimpaSoOInalterado) {
    const double agora = Now();
    // Changed: a product without control row (never sent in a batch), a price table without
    // prices (no empty price row), a product with its control row.
    rede->executar(
        2, "INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, DATA_ATUALIZADO) VALUES ('000077', 'SEM CONTROLE', ?)",
        {agora});
    rede->executar(
        2, "INSERT INTO TABELA_TABPRECO (CODTABPRE, DESCRICAO, DATA_ATUALIZADO) VALUES (2, 'ATACADO', ?)",
        {agora});
    rede->executar(2, "UPDATE TABELA_PRO SET DATA_ATUALIZADO = ? WHERE CODIGO IN ('000002', '000003')",
                   {agora});
    rede->codigos(2, {"01021300=1", "01020101=0"});

    entrarUnidade(rede->pasta(2));
    const QString pacote = pastas().vPastaEnviados + "02-LOTE00000042.MDB";
    QDir().mkpath(pastas().vPastaEnviados);
    pCriarBanco(pacote);
    ASSERT_TRUE(fEnviarCADASTROS(pacote, false, false, {}, false, Date() - 1));
    {
        auto p = deskdb::Database::OpenDatabase(pacote);
        EXPECT_FALSE(p->ExisteTabela("TABELA_PRECOS"));
        EXPECT_TRUE(p->ExisteTabela("TABELA_TABPRECO"));
        EXPECT_FALSE(p->ExisteTabela("TABELA_CLI"));  // nothing changed
        QStringList produtos, controle;
        for (auto rs = p->OpenRecordset("SELECT CODIGO, DATA_ZEP FROM TABELA_PRO ORDER BY CODIGO");
             !rs->Eof(); rs->MoveNext()) {
            produtos << rs->valor("CODIGO").toString();
            EXPECT_DOUBLE_EQ(rs->valor("DATA_ZEP").toDouble(), 2);  // 01020101 off: no price
        }
        for (auto rs = p->OpenRecordset("SELECT CODIGO FROM TABELA_CONTROLE_PRO_UN ORDER BY CODIGO");
             !rs->Eof(); rs->MoveNext())
            controle << rs->valor("CODIGO").toString();
        EXPECT_EQ(produtos, QStringList({"000002", "000003"}));
        EXPECT_EQ(controle, produtos);
        p->Close();
    }
    // Edited again after packing: keeps its mark; the other one is cleared.
    rede->executar(2, "UPDATE TABELA_PRO SET DESCRICAO = 'CINTO COURO LEGÍTIMO' WHERE CODIGO = '000003'");
    pDefinirSenhaPacote(pacote, ajustes().senhaModulo);
    EXPECT_TRUE(fLimparDataAtualizado("02-LOTE00000042.MDB"));
    pLiberarConfiguracoes();
    EXPECT_FALSE(rede->valor(2, kPro.arg("DATA_ATUALIZADO"), {"000002"}).isValid());
    EXPECT_TRUE(rede->valor(2, kPro.arg("DATA_ATUALIZADO"), {"000003"}).isValid());
    EXPECT_FALSE(rede->valor(2, "SELECT DATA_ATUALIZADO FROM TABELA_TABPRECO WHERE CODTABPRE = 2").isValid());
    EXPECT_TRUE(rede->valor(2, kPro.arg("DATA_ATUALIZADO"), {"000077"}).isValid());
}

// The same road over a real FTP server: the package goes up, both receivers import and answer,
// and the sender deletes everything on its next cycle.
TEST(LoteRedeFTP, MudancasDaLojaChegamPeloServidorFTP) {
    // "TESTE" is a folder name with rules of its own at the matrix: a plain network's name here.
    ServidorFTP::Opcoes opcoes;
    opcoes.pastasLojas = {"LOJAS"};
    ServidorFTP servidor(opcoes);
    ASSERT_TRUE(servidor.iniciar());
    PastaTemporaria raiz;
    Rede rede(raiz.caminho());
    rede.usarFTP(servidor.host(), "loja", "segredo", "LOJAS", servidor.pastaLoja("LOJAS"));
    rede.configurar();
    rede.executar(2,
                  "UPDATE TABELA_PRO SET DESCRICAO = 'TÊNIS CORRIDA 40 AZUL', DATA_ATUALIZADO = ? "
                  "WHERE CODIGO = '000001'",
                  {Now()});
    QString saidas;
    auto ciclo = [&](int u) {
        const Execucao e = rede.ciclo(u);
        saidas += e.saida;
        ASSERT_TRUE(e.codigo == 0 || e.codigo == 1) << e.saida.toStdString();
    };
    ciclo(2);
    ASSERT_EQ(rede.arquivosTroca("02-LOTE").size(), 1) << saidas.toStdString();
    ciclo(1);
    ciclo(3);
    for (int u : {1, 3})
        EXPECT_EQ(rede.valor(u, kPro.arg("DESCRICAO"), {"000001"}).toString(), "TÊNIS CORRIDA 40 AZUL")
            << u << saidas.toStdString();
    ciclo(2);
    EXPECT_TRUE(rede.arquivosTroca("02-LOTE").isEmpty()) << saidas.toStdString();
    EXPECT_TRUE(rede.arquivosTroca("0102-LOTE").isEmpty());
    EXPECT_TRUE(rede.arquivosTroca("0302-LOTE").isEmpty());
}

}  // namespace
}  // namespace tarvo::teste
