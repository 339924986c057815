// The package database on real files: the sender's safety table and the receiver's check.

#include "transport/pacote_banco.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>

#include <vector>

#include "common/ajustes.h"
#include "common/datas.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "db/deskdb.h"
#include "support/pasta_temporaria.h"

namespace tarvo {
namespace {

using deskdb::Database;

class PacoteBanco : public ::testing::Test {
  protected:
    void SetUp() override {
        definirPastaSistema(pasta.caminho());
        historico().definirArquivoEspelho(QString());
        historico().limpar();
        definirGravadorEstatistica([this](int tipo, double) { estatisticas.push_back(tipo); });
    }
    void TearDown() override { definirGravadorEstatistica({}); }

    // A batch as a builder leaves it: TABELA_PRO (3 rows, one carrying the "no price" marker
    // 01/01/1900) and TABELA_CLI2 (2 rows, one index).
    QString pacoteCheio(const QString& nome = QStringLiteral("01-LOTE00134709.MDB")) {
        const QString caminho = pasta.arquivo(nome);
        pCriarBanco(caminho);
        auto db = Database::OpenDatabase(caminho);
        db->Execute("CREATE TABLE TABELA_PRO (CODIGO TEXT(20), DATA_ZEP DATETIME, DATA_WEB DATETIME)");
        db->Execute("CREATE TABLE TABELA_CLI2 (CODIGO LONG, NOME TEXT(50))");
        db->Execute("CREATE INDEX ID_CLI2 ON TABELA_CLI2 (CODIGO)");
        db->Execute("INSERT INTO TABELA_PRO (CODIGO, DATA_ZEP) VALUES ('A', NULL)");
        db->Execute("INSERT INTO TABELA_PRO (CODIGO, DATA_ZEP) VALUES ('B', ?)", {40000.0});
        db->Execute("INSERT INTO TABELA_PRO (CODIGO, DATA_ZEP) VALUES ('C', ?)", {2.0});
        db->Execute("INSERT INTO TABELA_CLI2 (CODIGO, NOME) VALUES (1, 'ANA')");
        db->Execute("INSERT INTO TABELA_CLI2 (CODIGO, NOME) VALUES (2, 'RUI')");
        db->Close();
        return caminho;
    }

    // The package as it travels: safety table written and the module password set.
    QString pacotePronto() {
        const QString caminho = pacoteCheio();
        EXPECT_TRUE(fGravarSeguranca(caminho));
        pDefinirSenhaPacote(caminho, ajustes().senhaModulo);
        return caminho;
    }

    static std::shared_ptr<Database> abrirComSenha(const QString& caminho) {
        return Database::OpenDatabase(caminho, false, false, QStringLiteral(";pwd=") + ajustes().senhaModulo);
    }

    teste::PastaTemporaria pasta;
    std::vector<int> estatisticas;
};

TEST_F(PacoteBanco, SafetyTableRowsStampsAndTheReceiverAcceptsIt) {
    const QString caminho = pacoteCheio();
    ASSERT_TRUE(fPacoteComDados(caminho));
    ASSERT_TRUE(fGravarSeguranca(caminho));
    {
        auto db = Database::OpenDatabase(caminho);
        auto rs = db->OpenRecordset("SELECT SEG_TABELA, SEG_QTD, SEG_QTD_IND FROM SEGURANCA ORDER BY rowid",
                                    deskdb::TipoRecordset::Snapshot);
        QStringList linhas;
        for (; !rs->Eof(); rs->MoveNext())
            linhas << QStringLiteral("%1=%2/%3")
                          .arg(rs->valor("SEG_TABELA").toString())
                          .arg(rs->valor("SEG_QTD").toInt())
                          .arg(rs->valor("SEG_QTD_IND").toInt());
        rs->Close();
        // Alphabetical order, whatever order the builders created the tables in.
        EXPECT_EQ(linhas, (QStringList{"TABELA_CLI2=2/1", "TABELA_PRO=3/0"}));

        auto pro = db->OpenRecordset("SELECT CODIGO, DATA_ZEP, DATA_WEB FROM TABELA_PRO ORDER BY CODIGO",
                                     deskdb::TipoRecordset::Snapshot);
        const double hoje = serialDeData(QDate::currentDate());
        std::vector<double> zep;
        for (; !pro->Eof(); pro->MoveNext()) {
            zep.push_back(pro->valor("DATA_ZEP").toDouble());
            EXPECT_EQ(pro->valor("DATA_WEB").toDouble(), hoje);
        }
        pro->Close();
        // The 01/01/1900 marker survives the sending-day stamp.
        EXPECT_EQ(zep, (std::vector<double>{hoje, hoje, 2.0}));
        db->Close();
    }
    pDefinirSenhaPacote(caminho, ajustes().senhaModulo);
    EXPECT_THROW(Database::OpenDatabase(caminho)->Close(), DbError);
    EXPECT_FALSE(fPacoteComDefeito(caminho, true));
    EXPECT_TRUE(estatisticas.empty());
}

TEST_F(PacoteBanco, IndexCountsAreNotVerified) {
    const QString caminho = pacotePronto();
    auto db = abrirComSenha(caminho);
    db->Execute("UPDATE SEGURANCA SET SEG_QTD_IND = 7");
    db->Close();
    EXPECT_FALSE(fPacoteComDefeito(caminho, true));
}

TEST_F(PacoteBanco, DefectivePackagesAfterThreeAttempts) {
    struct Caso {
        const char* descricao;
        std::function<void(Database&)> estragar;
    };
    const Caso casos[] = {
        {"one row of one table missing",
         [](Database& db) { db.Execute("DELETE FROM TABELA_PRO WHERE CODIGO = 'A'"); }},
        {"an extra table that SEGURANCA does not list",
         [](Database& db) {
             db.Execute("CREATE TABLE TABELA_EXTRA (X LONG)");
             db.Execute("INSERT INTO TABELA_EXTRA (X) VALUES (1)");
         }},
        {"SEGURANCA without rows", [](Database& db) { db.Execute("DELETE FROM SEGURANCA"); }},
        {"a SEGURANCA row naming an absent table",
         [](Database& db) {
             db.Execute(
                 "INSERT INTO SEGURANCA (SEG_TABELA, SEG_QTD, SEG_QTD_IND) VALUES ('TABELA_FOR', 1, 0)");
         }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.descricao);
        estatisticas.clear();
        const QString caminho = pacotePronto();
        {
            auto db = abrirComSenha(caminho);
            c.estragar(*db);
            db->Close();
        }
        EXPECT_TRUE(fPacoteComDefeito(caminho, true));
        EXPECT_EQ(estatisticas, std::vector<int>{kEstatisticaDefeitoSeguranca});
        // Without the content test only the file's existence counts.
        EXPECT_FALSE(fPacoteComDefeito(caminho, false));
        QFile::remove(caminho);
    }
}

TEST_F(PacoteBanco, UnreadableOrMissingFile) {
    // A file no attempt can open is counted apart from a content mismatch.
    const QString lixo = pasta.escrever("01-LOTE00000001.MDB", QByteArray(4096, 'x'));
    EXPECT_TRUE(fPacoteComDefeito(lixo, true));
    EXPECT_EQ(estatisticas, std::vector<int>{kEstatisticaDefeitoArquivo});

    estatisticas.clear();
    EXPECT_TRUE(fPacoteComDefeito(pasta.arquivo("01-LOTE00000002.MDB"), true));
    EXPECT_TRUE(fPacoteComDefeito(pasta.arquivo("01-LOTE00000002.MDB"), false));
    EXPECT_TRUE(estatisticas.empty());
}

TEST_F(PacoteBanco, EmptyPackagesAreNotSent) {
    // A batch whose only table is an empty control table holds nothing once that table is dropped.
    const QString controle = pasta.arquivo("01-LOTE00000003.MDB");
    pCriarBanco(controle);
    {
        auto db = Database::OpenDatabase(controle);
        db->Execute("CREATE TABLE TABELA_CONTROLE_PRO_UN (CODIGO TEXT(20), UNIDADE SHORT)");
        pDescartarControleVazio(*db);
        EXPECT_FALSE(db->ExisteTabela("TABELA_CONTROLE_PRO_UN"));
        pDescartarControleVazio(*db);  // a missing table is no error
        db->Close();
    }
    EXPECT_FALSE(fPacoteComDados(controle));

    // One empty table among full ones: nothing is sent, and the history says which.
    const QString caminho = pacoteCheio("01-LOTE00000004.MDB");
    {
        auto db = Database::OpenDatabase(caminho);
        db->Execute("CREATE TABLE TABELA_VAZIA (X LONG)");
        db->Close();
    }
    EXPECT_TRUE(fPacoteComDados(caminho));
    EXPECT_FALSE(fGravarSeguranca(caminho));
    EXPECT_TRUE(historico().texto().contains("Tabelas vazias no Lote: TABELA_VAZIA"));
    EXPECT_FALSE(historico().texto().contains("PENDÊNCIA"));
}

// Built under its temporary name: what an interrupted build left goes first, and the build's
// writes keep no journal on the disk (nothing of an unfinished package is worth a sync). Once it
// has its final name, its writes are journalled and synced like any database's.
TEST_F(PacoteBanco, BuiltUnderATemporaryNameThenDurable) {
    const QString final = pasta.arquivo("01-LOTE00000005.MDB");
    pasta.escrever("01-LOTE00000005.MDB.parcial", "resto");
    pasta.escrever("01-LOTE00000005.MDB.parcial-journal", "resto");
    const QString emConstrucao = fBancoEmConstrucao(final);
    EXPECT_FALSE(QFile::exists(emConstrucao));
    EXPECT_FALSE(QFile::exists(emConstrucao + "-journal"));

    const auto gravarEmTransacao = [](const QString& arquivo, const char* sql) {
        auto db = Database::OpenDatabase(arquivo);
        deskdb::workspace().BeginTrans();
        db->Execute(sql);
        const bool diario = QFile::exists(arquivo + "-journal");
        deskdb::workspace().CommitTrans();
        db->Close();
        return diario;
    };
    pCriarBanco(emConstrucao);
    EXPECT_FALSE(gravarEmTransacao(emConstrucao, "CREATE TABLE TABELA_PRO (CODIGO TEXT(20))"));
    ASSERT_TRUE(fConcluirBanco(emConstrucao, final));
    EXPECT_FALSE(QFile::exists(emConstrucao));
    EXPECT_TRUE(gravarEmTransacao(final, "INSERT INTO TABELA_PRO (CODIGO) VALUES ('A')"));
}

TEST_F(PacoteBanco, SafetyTableErrorLeavesAProblemLine) {
    // SEGURANCA written twice: the second CREATE TABLE fails, and the history says why.
    const QString caminho = pacoteCheio();
    ASSERT_TRUE(fGravarSeguranca(caminho));
    EXPECT_FALSE(fGravarSeguranca(caminho));
    EXPECT_TRUE(historico().texto().contains("### PENDÊNCIA DO SISTEMA. Erro 3010 - "));
}

}  // namespace
}  // namespace tarvo
