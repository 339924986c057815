// A query whose text came from outside the unit reads and never writes, whatever the text tries.

#include "common/pastas.h"
#include "db/consulta_contida.h"
#include "db/deskdb.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::deskdb;

namespace {

// Each test gets a fresh temporary folder with a password-protected file of five products and a
// second file to aim at, so refused statements can be checked against unchanged data.
class ConsultaContida : public ::testing::Test {
  protected:
    void SetUp() override {
        definirPastaSistema(pasta.caminho());
        caminho = pasta.arquivo("Tarvo.mdb");
        // This password is the one that contarProdutos and consultar pass; reading without it
        // fails, as SemASenhaDaBaseNaoLe checks.
        auto erp = Database::CreateDatabase(caminho, ";LANGID=0x0409;CP=1252;COUNTRY=0;pwd=segredo");
        erp->Execute("CREATE TABLE TABELA_PRO (CODIGO TEXT(20), DESCRICAO TEXT(60), SITUACAO BIT)");
        // Odd i (1, 3, 5) sets SITUACAO true, so three of the five rows, A1 to A5, are active.
        for (int i = 1; i <= 5; ++i)
            erp->Execute("INSERT INTO TABELA_PRO VALUES (?, 'item', ?)", {QString("A%1").arg(i), i % 2 == 1});
        erp->Close();
        // Outro.mdb gives the attach and IN 'Outro.mdb' cases a real file in the same folder.
        auto outro = Database::CreateDatabase(pasta.arquivo("Outro.mdb"));
        outro->Execute("CREATE TABLE T (X LONG)");
        outro->Close();
    }
    // Counts through an ordinary open, not through the contained query, so the check does not
    // depend on the code under test.
    int contarProdutos() {
        auto erp = Database::OpenDatabase(caminho, false, false, ";pwd=segredo");
        auto rs = erp->OpenRecordset("SELECT COUNT(*) FROM TABELA_PRO", TipoRecordset::Snapshot);
        return rs->Fields(0).Value().toInt();
    }
    // With the default limit of 0, the first test gets all three matching rows and cortado stays
    // false.
    ResultadoContido consultar(const QString& sql, int limite = 0) {
        return consultaSomenteLeitura(caminho, ";pwd=segredo", sql, limite);
    }
    teste::PastaTemporaria pasta;
    QString caminho;
};

TEST_F(ConsultaContida, UmSelectNoDialetoDaBaseResponde) {
    // The leading space and the TRUE literal of the file's dialect must both be accepted.
    ResultadoContido r = consultar(" SELECT CODIGO FROM TABELA_PRO WHERE SITUACAO = TRUE ORDER BY CODIGO");
    EXPECT_EQ(r.linhas->RecordCount(), 3);
    EXPECT_FALSE(r.cortado);
    EXPECT_EQ(r.linhas->Fields("CODIGO").Value().toString(), "A1");
    EXPECT_EQ(r.linhas->Fields("CODIGO").Type(), TipoCampo::Text);
}

TEST_F(ConsultaContida, OLimiteCortaEAvisa) {
    // Five rows against a limit of 2 give two rows and set cortado; a limit of 5 equals the row
    // count, so nothing is cut.
    ResultadoContido r = consultar("SELECT * FROM TABELA_PRO", 2);
    EXPECT_EQ(r.linhas->RecordCount(), 2);
    EXPECT_TRUE(r.cortado);
    EXPECT_FALSE(consultar("SELECT * FROM TABELA_PRO", 5).cortado);
}

TEST_F(ConsultaContida, TextoQueEscreveOuSaiDaBaseERecusadoENadaMuda) {
    // Each case is a separate route to writing or to reaching past this file.
    const char* casos[] = {
        "DELETE FROM TABELA_PRO",
        "SELECT 1 FROM TABELA_PRO; DELETE FROM TABELA_PRO",
        "UPDATE TABELA_PRO SET DESCRICAO = 'x'",
        "SELECT CODIGO INTO TABELA_COPIA FROM TABELA_PRO",
        "CREATE TABLE TABELA_NOVA (X LONG)",
        "DROP TABLE TABELA_PRO",
        "ATTACH DATABASE 'Outro.mdb' AS o",
        "PRAGMA writable_schema = 1",
        "SELECT * FROM MSysDbProps",
        "SELECT * FROM sqlite_master",
        "SELECT * FROM T IN 'Outro.mdb'",
        "SELECT load_extension('x')",
    };
    for (const char* sql : casos) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(consultar(QString::fromUtf8(sql)), DbError);
    }
    // After every refusal the data must be unchanged: five rows, and neither table the cases tried
    // to create.
    EXPECT_EQ(contarProdutos(), 5);
    auto erp = Database::OpenDatabase(caminho, false, false, ";pwd=segredo");
    EXPECT_FALSE(erp->ExisteTabela("TABELA_COPIA"));
    EXPECT_FALSE(erp->ExisteTabela("TABELA_NOVA"));
}

TEST_F(ConsultaContida, SemASenhaDaBaseNaoLe) {
    try {
        consultaSomenteLeitura(caminho, QString(), "SELECT * FROM TABELA_PRO", 0);
        FAIL() << "leu sem a senha";
    } catch (const DbError& e) {
        EXPECT_EQ(e.numero, erro::SenhaInvalida);
    }
}

TEST_F(ConsultaContida, OResultadoVaiParaUmaTabelaNovaDoPacote) {
    ResultadoContido r = consultar("SELECT CODIGO, SITUACAO FROM TABELA_PRO");
    auto pacote = Database::CreateDatabase(pasta.arquivo("R.MDB"));
    // The three active rows must keep SITUACAO true in the new table of the other file.
    copiarParaTabelaNova(*pacote, "TABELA_SQL", *r.linhas);
    auto rs = pacote->OpenRecordset("SELECT COUNT(*) FROM TABELA_SQL WHERE SITUACAO = TRUE",
                                    TipoRecordset::Snapshot);
    EXPECT_EQ(rs->Fields(0).Value().toInt(), 3);
}

}  // namespace
