// The complete batch package between three units: deletions, code changes and merges recorded at
// a store are replayed at the others (or refused there and sent back), the customer notebook keeps
// balances in step, a credit raises the customer's credit once, and a package delivered twice
// changes nothing. Folder mode through the real program; the builders also in-process.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "common/datas.h"
#include "common/pastas.h"
#include "exchange/batch/cadastros_recebimento.h"
#include "exchange/batch/caderno_recebimento.h"
#include "exchange/batch/exclusoes_envio.h"
#include "exchange/batch/exclusoes_recebimento.h"
#include "exchange/batch/transacao_pacote.h"
#include "lote_completo.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "transport/pacote_banco.h"

namespace tarvo::teste {
namespace {

class LoteCompleto : public TesteRede {
  protected:
    void SetUp() override {
        rede = std::make_unique<Rede>(raiz.caminho());
        rede->configurar();
        for (int u = 1; u <= 3; ++u) rede->codigos(u, kCodigosLoteCompleto);
    }

    // The package 02 last uploaded, as kept in its Enviados folder, copied aside.
    QString copiaDoPacote02() {
        const QStringList guardados =
            QDir(rede->pasta(2) + "/Enviados").entryList({"02-LOTE*.MDB"}, QDir::Files, QDir::Name);
        if (guardados.isEmpty()) return {};
        const QString copia = raiz.arquivo(guardados.back());
        QFile::remove(copia);
        QFile::copy(rede->pasta(2) + "/Enviados/" + guardados.back(), copia);
        return copia;
    }
};

TEST_F(LoteCompleto, ExclusoesETrocasDeCodigoChegamAsOutrasUnidades) {
    prepararMovimentos(*rede, 3);
    // A note of 03 still pending in its module database refers to the product renamed below (the
    // first cycle gives the module's note tables the ERP's columns).
    cicloOk(3);
    auto notaPendente = [&](const QString& codigo) {
        entrarUnidade(rede->pasta(3));
        auto online = fAbrirBaseOnLineDireto();
        const int n =
            primeiroValor(*online, "SELECT COUNT(*) FROM TABELA_NOTA2 WHERE CODIGO = ?", {codigo}).toInt();
        online->Close();
        pLiberarConfiguracoes();
        return n;
    };
    {
        entrarUnidade(rede->pasta(3));
        auto online = fAbrirBaseOnLineDireto();
        online->Execute("INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, CODIGO) VALUES (77, 3, '000002')");
        online->Close();
        pLiberarConfiguracoes();
    }
    registrarExclusoesEm02(*rede);
    cicloOk(2);
    ASSERT_EQ(rede->arquivosTroca("02-LOTE").size(), 1) << saidas.toStdString();
    cicloOk(1);
    cicloOk(3);
    verificarExclusoes(*rede, 1, false, saidas);
    verificarExclusoes(*rede, 3, true, saidas);
    EXPECT_EQ(notaPendente("000020"), 1);
    EXPECT_EQ(notaPendente("000002"), 0);

    // The unit that refused the deletion sent the product back in its own package; the matrix
    // has it again.
    EXPECT_EQ(rede->arquivosTroca("03-LOTE").size(), 1);
    cicloOk(1);
    EXPECT_EQ(rede->valor(1, kPro.arg("DESCRICAO"), {"000001"}).toString(), "TÊNIS CORRIDA 40")
        << saidas.toStdString();
}

TEST_F(LoteCompleto, MesmoPacoteDuasVezesNaoMudaNada) {
    iniciarCaderno(*rede, 3);
    registrarExclusoesEm02(*rede);
    registrarCadernoECreditoEm02(*rede);
    cicloOk(2);
    const QString copia = copiaDoPacote02();
    ASSERT_FALSE(copia.isEmpty());
    const QString consulta = QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2, 3");
    const QStringList tabelas{"TABELA_PRO",   "TABELA_CLI",    "TABELA_CADERNO",    "TABELA_CREDITOS",
                              "TABELA_NOTA2", "TABELA_PRECOS", "TABELA_ESTOQUE_UN", "TABELA_FLUXO_CREDITOS"};
    auto importar = [&] {
        entrarUnidade(rede->pasta(3));
        pImportarEmTransacao(copia, [&] {
            EXPECT_TRUE(fReceberEXCLUSOES(copia));
            EXPECT_TRUE(fReceberCADASTROS(copia));
            EXPECT_TRUE(fReceberCADERNO(copia));
            EXPECT_TRUE(fReceberCREDITOS(copia));
        });
        pLiberarConfiguracoes();
        QStringList r;
        for (const QString& t : tabelas) r << rede->linhas(3, consulta.arg(t));
        return r;
    };
    const QStringList primeira = importar();
    EXPECT_DOUBLE_EQ(credito(*rede, 3, 3), 45);
    EXPECT_DOUBLE_EQ(saldo(*rede, 3, 2), -150);
    // The code change again (the old code no longer here) must not delete the renamed product.
    EXPECT_EQ(importar(), primeira);
    EXPECT_EQ(rede->valor(3, kPro.arg("DESCRICAO"), {"000020"}).toString(), "SAPATO SOCIAL 41");
}

TEST_F(LoteCompleto, CadernoMoveOSaldoECreditoSobeUmaVez) {
    // A receiver whose notebook is empty takes the first one whole, without touching balances; here
    // both already have one entry, so every row is merged with its balance change.
    for (int u : {1, 3}) iniciarCaderno(*rede, u);
    registrarCadernoECreditoEm02(*rede);
    cicloOk(2);
    cicloOk(1);
    cicloOk(3);
    for (int u : {1, 3}) {
        SCOPED_TRACE(u);
        // Two open sales of customer 2 (100 and 50); a new credit of 25 for customer 3 (had 20).
        EXPECT_DOUBLE_EQ(saldo(*rede, u, 2), -150) << saidas.toStdString();
        EXPECT_DOUBLE_EQ(credito(*rede, u, 3), 45);
        EXPECT_EQ(
            rede->valor(u, "SELECT COUNT(*) FROM TABELA_FLUXO_CREDITOS WHERE CODIGO_CONTADOR = 501").toInt(),
            1);
    }
    // The first sale is paid, the second removed: both give their amount back.
    pagarERemoverEm02(*rede);
    cicloOk(2);
    cicloOk(1);
    cicloOk(3);
    for (int u : {1, 3}) {
        SCOPED_TRACE(u);
        EXPECT_DOUBLE_EQ(saldo(*rede, u, 2), 0) << saidas.toStdString();
        EXPECT_EQ(rede->valor(u, "SELECT STATUS FROM TABELA_CADERNO WHERE DUPLICATA = '10-1'").toInt(), 1);
        EXPECT_FALSE(
            rede->valor(u, "SELECT DUPLICATA FROM TABELA_CADERNO WHERE DUPLICATA = '10-2'").isValid());
        EXPECT_DOUBLE_EQ(credito(*rede, u, 3), 45);  // not sent again, not raised again
        // The coupon came once, under this database's own automatic number.
        EXPECT_EQ(rede->valor(u,
                              "SELECT COUNT(*) FROM TABELA_USO_CUPONS WHERE CODIGO = 'CUPOM10' AND "
                              "CODIGO_CONTADOR = 701")
                      .toInt(),
                  1);
    }
    // The day's notebook log at the receivers: header, two inserts, one update.
    QFile log(rede->pasta(3) + "/LOGs/Log_Caderno_" + FormatData(Date(), "dd-mm-yyyy") + ".txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList linhas = QString::fromUtf8(log.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(linhas.size(), 4);
    EXPECT_TRUE(linhas[0].startsWith(QString(19, ' ') + "LOTE\tAÇAO\tDuplicata\tStatus\tValor\tPago"));
    EXPECT_TRUE(linhas[1].contains("\tINSERT\t10-1\t0\t100,00\t0,00"));
    EXPECT_TRUE(linhas[3].contains("\tUPDATE\t10-1\t1\t100,00\t100,00"));
}

// A failure anywhere in the package (here the master data, after the exclusions) keeps nothing of
// it and leaves it unanswered for the next cycle.
TEST_F(LoteCompleto, FalhaDepoisDasExclusoesDesfazOPacoteInteiro) {
    registrarExclusoesEm02(*rede);
    rede->executar(2,
                   "INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, DATA_ATUALIZADO) VALUES ('000099', 'BONÉ', ?)",
                   {Now()});
    rede->executar(
        2, "INSERT INTO TABELA_CONTROLE_PRO_UN (CODIGO, UN1, UN2, UN3) VALUES ('000099', -1, -1, -1)");
    cicloOk(2);
    rede->executar(3, "UPDATE TABELA_PRO SET DESCRICAO = 'BONÉ' WHERE CODIGO = '000003'");
    rede->executar(3, "CREATE UNIQUE INDEX ID_DESC ON TABELA_PRO (DESCRICAO)");
    const QStringList antes = rede->linhas(3, "SELECT * FROM TABELA_PRO ORDER BY CODIGO") +
                              rede->linhas(3, "SELECT * FROM TABELA_PRECOS ORDER BY 1, 2");
    rede->ciclo(3);
    EXPECT_EQ(rede->linhas(3, "SELECT * FROM TABELA_PRO ORDER BY CODIGO") +
                  rede->linhas(3, "SELECT * FROM TABELA_PRECOS ORDER BY 1, 2"),
              antes);
    EXPECT_TRUE(rede->arquivosTroca("0302-LOTE").isEmpty());
}

// The builder at one unit: which rows travel in which package.
TEST_F(LoteCompleto, ExclusoesDeMovimentoViajamSoNoPacoteDeNotas) {
    const double agora = Now();
    const char* insere =
        "INSERT INTO TABELA_EXCLUSOES (TIPO, TABELA, ONDE, DATA_INCLUSAO) VALUES (0, ?, ?, ?)";
    rede->executar(2, insere, {"TABELA_CLI", "CODIGO = 7", agora});
    rede->executar(2, insere, {"tabela_fluxo", "CODIGO = 8", agora});
    rede->executar(2, insere, {"TABELA_FOR", "CODIGO = 9", agora});       // 01020300 off at 02
    rede->executar(2, insere, {"TABELA_CLI", "CODIGO = 6", agora - 30});  // before the window
    rede->codigos(2, {"01050300=1"});
    entrarUnidade(rede->pasta(2));
    QDir().mkpath(pastas().vPastaEnviados);
    const QString lote = pastas().vPastaEnviados + "02-LOTE00000042.MDB";
    const QString notas = pastas().vPastaEnviados + "02-NOTA00000042.MDB";
    pCriarBanco(lote);
    pCriarBanco(notas);
    ASSERT_TRUE(fEnviarEXCLUSOES(lote, false, Date() - 1));
    ASSERT_TRUE(fEnviarExclusoesMovimento(notas, Date() - 1));
    pLiberarConfiguracoes();
    auto tabelas = [](const QString& arquivo) {
        auto p = deskdb::Database::OpenDatabase(arquivo);
        QStringList r;
        for (auto rs = p->OpenRecordset("SELECT TABELA FROM TABELA_EXCLUSOES ORDER BY CODIGO"); !rs->Eof();
             rs->MoveNext())
            r << rs->valor("TABELA").toString();
        p->Close();
        return r;
    };
    EXPECT_EQ(tabelas(lote), QStringList{"TABELA_CLI"});
    EXPECT_EQ(tabelas(notas), QStringList{"tabela_fluxo"});
}

}  // namespace
}  // namespace tarvo::teste
