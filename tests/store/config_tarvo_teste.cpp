// The ERP handle on a real ERP file: this unit, the concentrator, the unit list, the version and
// the copy of a query result.
#include <QFile>

#include "common/historico.h"
#include "store/config_tarvo.h"
#include "unidade_teste.h"

namespace tarvo::teste {
namespace {

using ErpHandle = UnidadeTeste;

TEST_F(ErpHandle, UnidadeAtualMatrizEListaDasOutras) {
    // Adds a fourth unit that is not the concentrator; the doubled apostrophe is SQL quoting and
    // reads back as one.
    configurarErp(
        "INSERT INTO TABELA_UNIDADE_NEGOCIO (CODIGO, DESCRICAO, CONCENTRADOR) VALUES (4, 'LOJA D''ÁVILA', "
        "0);");
    ConfigBASETarvo& t = configTarvo();
    EXPECT_EQ(t.vUnidadeAtual, 1);
    EXPECT_EQ(t.vUnidadeMatriz, 1);
    // No program file sits beside the database here, so the version comes from the database.
    EXPECT_EQ(t.vVersaoTarvo, "10.03.0022");
    ASSERT_TRUE(t.TarvoUNEXDefinido);
    std::vector<int> codigos;
    for (const auto& u : t.TarvoUNEX) codigos.push_back(u.UNEXCodigo);
    // The list holds the units other than the current unit 1, in code order.
    EXPECT_EQ(codigos, (std::vector<int>{2, 3, 4}));
    // The module list follows, every new unit switched off.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_UNIDADES_ONLINE").toInt(), 3);
    EXPECT_EQ(valor("SELECT UNI_DESC FROM TABELA_UNIDADES_ONLINE WHERE UNI_COD=4").toString(),
              "LOJA D'ÁVILA");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_UNIDADES_ONLINE WHERE UNI_ONLINE<>0").toInt(), 0);
    EXPECT_EQ(fDescricaoUnidade(4), "LOJA D'ÁVILA");
    EXPECT_EQ(fCodigoComUnidade(77), "0000007701");
}

// With no unit marked as concentrator the matrix is 0; with units 3 and 2 both marked, the lower
// code 2 wins, whatever the order inside IN.
TEST_F(ErpHandle, ConcentradorPorOrdemDeCodigo) {
    struct Caso {
        const char* script;
        int matriz;
    } casos[] = {
        {"UPDATE TABELA_UNIDADE_NEGOCIO SET CONCENTRADOR=0;", 0},
        {"UPDATE TABELA_UNIDADE_NEGOCIO SET CONCENTRADOR=0; UPDATE TABELA_UNIDADE_NEGOCIO SET "
         "CONCENTRADOR=-1 "
         "WHERE CODIGO IN (3, 2);",
         2},
    };
    for (const Caso& c : casos) {
        // The ERP file is removed so configurarErp builds it again from the sample, and each case
        // is released before the next.
        QFile::remove(pasta.arquivo("Tarvo.mdb"));
        configurarErp(c.script);
        EXPECT_EQ(configTarvo().vUnidadeMatriz, c.matriz) << c.script;
        pLiberarConfiguracoes();
    }
}

TEST_F(ErpHandle, SemErpConfiguradoTudoFicaNoPadrao) {
    ConfigBASETarvo& t = configTarvo();
    EXPECT_EQ(t.vUnidadeAtual, 0);
    EXPECT_EQ(t.vUnidadeMatriz, 0);
    EXPECT_FALSE(t.TarvoUNEXDefinido);
    EXPECT_FALSE(fBaseTarvoAcessivel());
    // The failed open is not thrown to the test but written to the history.
    EXPECT_TRUE(historico().texto().contains("Ocorreu o erro "));
}

TEST_F(ErpHandle, VersaoDoProgramaOuDaBase) {
    configurarErp();
    EXPECT_EQ(fVersaoTarvo(), "10.03.0022");  // no program beside the database
    pasta.escrever("tarvo.exe", "MZ");
    EXPECT_EQ(fVersaoTarvo(), "10.03.0022");  // no version file beside it
    pasta.escrever("TARVO.VERSAO", "10.03.0.123\n");
    // The program file alone is not enough; the version is taken from the file only once
    // TARVO.VERSAO also exists.
    EXPECT_EQ(fVersaoTarvo(), "10.03.123");

    struct Caso {
        const char* texto;
        const char* versao;
    } casos[] = {{"10.03.0.123", "10.03.123"}, {"09120005", "9.12.005"}, {"v", ""}};
    for (const Caso& c : casos) EXPECT_EQ(fVersaoDeTexto(c.texto), c.versao) << c.texto;
}

TEST_F(ErpHandle, NomeDoFuncionarioComCodigoDeFora) {
    configurarErp("INSERT INTO TABELA_FUN (CODIGO, NOME) VALUES (901, 'JOÃO D''ARC');");
    EXPECT_EQ(fNomeFuncionario("901"), "JOÃO D'ARC");
    EXPECT_EQ(fNomeFuncionario("902"), "");
    // A code that carries SQL text finds nobody, just like an unknown code.
    EXPECT_EQ(fNomeFuncionario("1 OR 1=1"), "");
}

TEST_F(ErpHandle, ResultadoCopiadoParaTabelasNumeradas) {
    configurarErp();
    const QString arquivo = pasta.arquivo("RESULTADO.MDB");
    // Created with the module's connect string so it can be opened with fConnectModulo below.
    deskdb::Database::CreateDatabase(arquivo, ";LANGID=0x0409;CP=1252;COUNTRY=0" + fConnectModulo())->Close();
    ConfigBASETarvo& t = configTarvo();
    const QString sql = "SELECT CODIGO, DESCRICAO, CONCENTRADOR FROM TABELA_UNIDADE_NEGOCIO ORDER BY CODIGO";
    ASSERT_TRUE(t.CarregarResultado(sql, arquivo));
    // Each successful call adds a new numbered table, so two calls give Executar_SQL1 and
    // Executar_SQL2; the failing query adds none.
    ASSERT_TRUE(t.CarregarResultado(sql, arquivo));
    EXPECT_FALSE(t.CarregarResultado("SELECT * FROM TABELA_INEXISTENTE", arquivo));

    auto b = deskdb::Database::OpenDatabase(arquivo, false, false, fConnectModulo());
    EXPECT_EQ(b->TableNames(), (QStringList{"Executar_SQL1", "Executar_SQL2"}));
    const deskdb::TableDef def = b->TableDefs("Executar_SQL2");
    ASSERT_EQ(def.Fields.size(), 3u);
    // CONCENTRADOR, the third column, keeps its Boolean type in the copy.
    EXPECT_EQ(def.Fields[2].Type, deskdb::TipoCampo::Boolean);
    auto rs = b->OpenRecordset("SELECT * FROM Executar_SQL2 ORDER BY CODIGO");
    EXPECT_EQ(rs->RecordCount(), 3);
    // The first row by code is the matrix unit, which is the concentrator.
    EXPECT_EQ(rs->valor("DESCRICAO").toString(), "MATRIZ");
    EXPECT_TRUE(rs->valor("CONCENTRADOR").toBool());
    rs->Close();
    b->Close();
}

}  // namespace
}  // namespace tarvo::teste
