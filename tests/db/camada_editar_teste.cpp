// The record editor on real ERP files: bound values (apostrophes, injected text), the documented
// value kinds, copying a received row, the refused UPDATE, and counter renumbering.

#include "db/camada_basedados.h"

#include "common/datas.h"
#include "common/prompt.h"
#include "common/relogio.h"
#include "fixtures/erp.h"
#include "support/pasta_temporaria.h"
#include "support/prompt_gravado.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace tarvo {
namespace {

class Editor : public ::testing::Test {
  protected:
    // The prompt recorder and the fixed clock are installed before BASE_Definir, so any message or
    // date the layer produces while opening the file already goes through them.
    void SetUp() override {
        avisos = std::make_shared<teste::PromptGravado>();
        definirPrompt(avisos);
        // Every date the layer takes from the clock falls on this day, the serial 45356.0 that
        // later tests expect; the time of day does not appear in those values.
        definirRelogio([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 47, 9)); });
        caminho = teste::criarBaseErp(pasta.caminho(), true);
        base.BASE_Definir(caminho, QString(), true);
    }
    // Closes the base first, then clears the clock and the prompt, so no later test inherits this
    // fixture's hooks.
    void TearDown() override {
        base.BASE_Fechar();
        definirRelogio({});
        definirPrompt(nullptr);
    }
    // Returns the first column of the first row, or a null QVariant when the query fails or finds
    // no rows, so counts read through toInt() come out as 0 in that case.
    QVariant valor(const QString& sql) {
        auto rs = base.CONSULTA_Carregar(sql, false, true);
        if (!rs || rs->Eof()) return QVariant();
        return rs->Fields(0).Value();
    }

    teste::PastaTemporaria pasta;
    std::shared_ptr<teste::PromptGravado> avisos;
    QString caminho;
    Camada_BaseDados base;
};

TEST_F(Editor, InsertEUpdateGravamValoresComApostrofoComoParametros) {
    base.EDITAR_CampoValor("CODIGO", 10, 1);
    base.EDITAR_CampoValor("NOME", QStringLiteral("  D'ÁVILA'); DROP TABLE TABELA_PRO; --  "), 0);
    base.EDITAR_CampoValor("SALDO", QStringLiteral("1.234,5"), 2);
    base.EDITAR_CampoValor("DATA_COMPRA", QStringLiteral("05/03/2024 14:07:09"), 3);
    base.EDITAR_CampoValor("DATA_ATUALIZADO", QStringLiteral("05/03/2024 14:07:09"), 4);
    // A null QVariant is written as NULL even though it is queued with the date kind.
    base.EDITAR_CampoValor("DATA_ZEP", QVariant(), 3);
    base.EDITAR_Executar_INSERT("TABELA_CLI");
    ASSERT_EQ(base.ErroNumero, 0) << base.ErroDescricao.toStdString();
    EXPECT_EQ(base.RegistrosAfetados, 1);
    // A successful INSERT leaves the queue of field/value pairs empty, ready for the next record.
    EXPECT_TRUE(base.EditarCampoValor.isEmpty());

    auto rs = base.CONSULTA_Carregar("SELECT * FROM TABELA_CLI WHERE CODIGO = 10", false, true);
    ASSERT_TRUE(rs && !rs->Eof());
    EXPECT_EQ(rs->valor("NOME").toString(), QStringLiteral("D'ÁVILA'); DROP TABLE TABELA_PRO; --"));
    EXPECT_DOUBLE_EQ(rs->valor("SALDO").toDouble(), 1234.5);
    EXPECT_DOUBLE_EQ(rs->valor("DATA_COMPRA").toDouble(), 45356.0);  // a date: the time is dropped
    EXPECT_NEAR(rs->valor("DATA_ATUALIZADO").toDouble(), 45356.0 + (14 * 3600 + 7 * 60 + 9) / 86400.0, 1e-9);
    EXPECT_TRUE(rs->valor("DATA_ZEP").isNull());
    // The injected text was stored literally and TABELA_PRO still exists, because the values
    // travel as bound parameters rather than being spliced into the SQL.
    EXPECT_TRUE(base.BancoDados->ExisteTabela("TABELA_PRO"));

    base.EDITAR_CampoValor("NOME", QStringLiteral("O'BRIEN"), 0);
    // A kind 2 value may refer to another column: CREDITO becomes SALDO (1234.5) plus 0,5, which
    // is 1235.0.
    base.EDITAR_CampoValor("CREDITO", QStringLiteral("SALDO + 0,5"), 2);
    base.EDITAR_Executar_UPDATE("TABELA_CLI", "CODIGO = 10");
    ASSERT_EQ(base.ErroNumero, 0) << base.ErroDescricao.toStdString();
    EXPECT_EQ(base.RegistrosAfetados, 1);
    EXPECT_EQ(valor("SELECT NOME FROM TABELA_CLI WHERE CODIGO = 10").toString(), QStringLiteral("O'BRIEN"));
    EXPECT_DOUBLE_EQ(valor("SELECT CREDITO FROM TABELA_CLI WHERE CODIGO = 10").toDouble(), 1235.0);
}

// Each case pairs a column with a value that is not of the kind it is queued as. INSERT must
// record error 13, and UPDATE must throw; both must leave the queue empty and write nothing.
TEST_F(Editor, ValoresDoTipoErradoFalhamComErro13SemGravar) {
    struct Caso {
        const char* campo;
        QVariant valor;
        int tipo;
    };
    const Caso casos[] = {
        {"SALDO", QStringLiteral("abc"), 2},
        {"SALDO", QStringLiteral("1; DELETE FROM TABELA_CLI"), 2},
        {"CODIGO", QStringLiteral("1); DROP TABLE TABELA_PRO; --"), 1},
        {"DATA_COMPRA", QStringLiteral("ontem"), 3},
        {"DATA_COMPRA", QStringLiteral("05/03/2024')) OR (1=1"), 4},
        {"SALDO", QStringLiteral("talvez"), 5},
    };
    const int antes = valor("SELECT COUNT(*) FROM TABELA_CLI").toInt();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.valor.toString().toStdString());
        base.EDITAR_CampoValor("NOME", QStringLiteral("NOVO"), 0);
        base.EDITAR_CampoValor(c.campo, c.valor, c.tipo);
        base.EDITAR_Executar_INSERT("TABELA_CLI");
        EXPECT_EQ(base.ErroNumero, 13);
        EXPECT_TRUE(base.EditarCampoValor.isEmpty());

        base.EDITAR_CampoValor(c.campo, c.valor, c.tipo);
        // With the trailing true the same refusal is expected as a DbError exception instead of in
        // ErroNumero; the queue must be emptied on this path too.
        EXPECT_THROW(base.EDITAR_Executar_UPDATE("TABELA_CLI", "CODIGO = 2", true), DbError);
        EXPECT_TRUE(base.EditarCampoValor.isEmpty());
    }
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_CLI").toInt(), antes);
    EXPECT_TRUE(base.BancoDados->ExisteTabela("TABELA_PRO"));
}

// An UPDATE whose condition is only spaces counts as having no condition on TABELA_PRO. The test
// expects one message under the title ATENÇÃO!, a nonzero error, an emptied queue and no row
// changed.
TEST_F(Editor, UpdateSemWhereRecusadoLimpaFilaERegistraErro) {
    base.EDITAR_CampoValor("DESCRICAO", QStringLiteral("APAGADO"), 0);
    base.EDITAR_Executar_UPDATE("TABELA_PRO", "  ");
    ASSERT_EQ(avisos->textos.size(), 1);
    EXPECT_EQ(avisos->textos[0],
              QStringLiteral("Erro catastrófico: UPDATE SEM TABELA!\r\nO comando não foi executado!"));
    EXPECT_EQ(avisos->titulos[0], QStringLiteral("ATENÇÃO!"));
    EXPECT_NE(base.ErroNumero, 0);
    EXPECT_TRUE(base.EditarCampoValor.isEmpty());
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_PRO WHERE DESCRICAO = 'APAGADO'").toInt(), 0);

    // TABELA_CONFIG (like TABELA_NF) is updated whole.
    base.COMANDO_Executar("INSERT INTO TABELA_CONFIG (MINHA_UN, VERSAO) VALUES (2, '9.12.01')", true);
    base.EDITAR_CampoValor("UF", QStringLiteral("RJ"), 0);
    // The table name is matched regardless of case, and an empty condition is accepted here. Two
    // rows are affected: the one inserted just above plus the one the ERP file already held.
    base.EDITAR_Executar_UPDATE("tabela_config", "");
    EXPECT_EQ(base.ErroNumero, 0);
    EXPECT_EQ(base.RegistrosAfetados, 2);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_CONFIG WHERE UF = 'RJ'").toInt(), 2);
}

// A received row: restricted fields stay out (or are written 0 when they may not be null), fields
// the target lacks are skipped, dates keep their time only when they have one, and a value that is
// not of its column's kind refuses the whole row.
TEST_F(Editor, CopiarRegistrosDeUmPacote) {
    // The package table has EXTRA, a column TABELA_CLI in the ERP file lacks, and it holds one row
    // with whole, half-day, time-only and null dates.
    auto pacote = deskdb::Database::CreateDatabase(pasta.arquivo("PACOTE.MDB"));
    pacote->Execute(
        "CREATE TABLE TABELA_CLI (CODIGO LONG, NOME TEXT(60), SALDO CURRENCY, DATA_ATUALIZADO DATETIME, "
        "DATA_COMPRA DATETIME, DATA_ZEP DATETIME, DATA_WEB DATETIME, EXTRA TEXT(10))");
    pacote->Execute("INSERT INTO TABELA_CLI VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                    {77, QStringLiteral("ANA D'ÁVILA"), 12.5, 45356.0 + 0.5, 45356.0,
                     (14 * 3600 + 7 * 60 + 9) / 86400.0, QVariant(), QStringLiteral("X")});
    auto rs = pacote->OpenRecordset("TABELA_CLI");
    ASSERT_FALSE(rs->Eof());

    ASSERT_TRUE(base.EDITAR_CopiarRegistros(*rs, ",CODIGO,DATA_ATUALIZADO,", ",DATA_ATUALIZADO,", ""));
    QStringList campos;
    for (const auto& par : base.EditarCampoValor) campos << par.comCampo;
    // The pairs follow the source's column order. EXTRA is missing because the target has no such
    // column.
    EXPECT_EQ(campos,
              QStringList({"NOME", "SALDO", "DATA_ATUALIZADO", "DATA_COMPRA", "DATA_ZEP", "DATA_WEB"}));
    base.EDITAR_Executar_INSERT("TABELA_CLI", true);

    // The apostrophe is doubled here because this query is literal SQL, not a bound value.
    auto novo = base.CONSULTA_Carregar("SELECT * FROM TABELA_CLI WHERE NOME = 'ANA D''ÁVILA'", false, true);
    ASSERT_TRUE(novo && !novo->Eof());
    EXPECT_NE(novo->valor("CODIGO").toInt(), 77);
    EXPECT_DOUBLE_EQ(novo->valor("SALDO").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(novo->valor("DATA_ATUALIZADO").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(novo->valor("DATA_COMPRA").toDouble(), 45356.0);
    // The time-only value 50829 / 86400 is kept as it is, while DATA_COMPRA, a whole day, stays
    // 45356.0.
    EXPECT_NEAR(novo->valor("DATA_ZEP").toDouble(), (14 * 3600 + 7 * 60 + 9) / 86400.0, 1e-9);
    EXPECT_TRUE(novo->valor("DATA_WEB").isNull());

    // A LONG column carrying text: the row is refused and nothing stays queued.
    pacote->Execute("UPDATE TABELA_CLI SET CODIGO = '1); DROP TABLE TABELA_PRO; --'");
    rs = pacote->OpenRecordset("SELECT * FROM TABELA_CLI WHERE EXTRA = 'X'", deskdb::TipoRecordset::Snapshot);
    // The copier must return false and set error 13. Nothing may stay queued, and the injected
    // DROP must not run.
    EXPECT_FALSE(base.EDITAR_CopiarRegistros(*rs, "", "", "TABELA_CLI"));
    EXPECT_EQ(base.ErroNumero, 13);
    EXPECT_TRUE(base.EditarCampoValor.isEmpty());
    EXPECT_TRUE(base.BancoDados->ExisteTabela("TABELA_PRO"));
    pacote->Close();
}

// An importer copies thousands of rows of one layout while its lists change from record to record
// (a product without its price, then one with it): each copy follows its own lists, also after
// more pairs than the copier keeps, and lists that differ only in case are the same lists.
TEST_F(Editor, CopiarRegistrosSegueAsListasDeCadaRegistro) {
    auto pacote = deskdb::Database::CreateDatabase(pasta.arquivo("PACOTE.MDB"));
    pacote->Execute("CREATE TABLE TABELA_CLI (CODIGO LONG, NOME TEXT(60), SALDO CURRENCY, EXTRA TEXT(10))");
    pacote->Execute("INSERT INTO TABELA_CLI VALUES (1, 'ANA', 3, 'X')");
    auto rs = pacote->OpenRecordset("TABELA_CLI");
    // Copies the single package row with the given lists and renders the queue as "campo=valor"
    // pairs. EDITAR_Limpar empties the queue so each call starts clean.
    const auto copiados = [&](const QString& restricoes, const QString& naoNulos) {
        EXPECT_TRUE(base.EDITAR_CopiarRegistros(*rs, restricoes, naoNulos, "TABELA_CLI"));
        QStringList r;
        for (const auto& par : base.EditarCampoValor) r << par.comCampo + "=" + par.valor.toString();
        base.EDITAR_Limpar();
        return r.join(' ');
    };
    struct Caso {
        const char* restricoes;
        const char* naoNulos;
        const char* esperado;
    };
    // The second case shows SALDO restricted yet not null written as 0. The fourth shows that
    // lower-case names restrict just like upper-case ones.
    const Caso casos[] = {
        {",CODIGO,", "", "NOME=ANA SALDO=3"}, {",CODIGO,SALDO,", ",SALDO,", "NOME=ANA SALDO=0"},
        {",CODIGO,", "", "NOME=ANA SALDO=3"}, {",codigo,nome,", "", "SALDO=3"},
        {",CODIGO,SALDO,", "", "NOME=ANA"},   {"", "", "CODIGO=1 NOME=ANA SALDO=3"},
    };
    // Two rounds, so every list comes back after different ones; a copier reusing an earlier
    // record's lists would give the wrong pairs.
    for (int volta = 0; volta < 2; ++volta)
        for (const Caso& c : casos)
            EXPECT_EQ(copiados(c.restricoes, c.naoNulos).toStdString(), c.esperado) << c.restricoes;
    // Many more pairs than are kept, then the first ones again.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(copiados(QStringLiteral(",CODIGO,X%1,").arg(i), "").toStdString(), "NOME=ANA SALDO=3");
    // After 40 distinct lists, each naming an absent column X0 to X39, the first lists must still
    // give their own results.
    for (const Caso& c : casos)
        EXPECT_EQ(copiados(c.restricoes, c.naoNulos).toStdString(), c.esperado) << c.restricoes;
    pacote->Close();
}

// Renumbering of the seven counter tables at unit 3: the row inserted with a temporary code gets
// identity & unit as its code and today's date in its change mark.
TEST_F(Editor, RenumeraAsSeteTabelasDeContador) {
    // buscar hands out a temporary code for the table; pendente is the member where the layer
    // keeps that code until the row is renumbered.
    struct Caso {
        const char* tabela;
        const char* identidade;
        const char* codigo;
        const char* data;
        QString (Camada_BaseDados::*buscar)();
        QString Camada_BaseDados::*pendente;
    };
    const Caso casos[] = {
        {"TABELA_FLUXO", "CODIGO", "CODIGO_FLUXO", "DATA_INCLUSAO",
         &Camada_BaseDados::Editar_Buscar_CodigoFluxo, &Camada_BaseDados::CodigoFluxoTemp},
        {"TABELA_MOV", "CONTADOR", "CODIGO_CONTADOR", "DATA_INCLUSAO",
         &Camada_BaseDados::Editar_Buscar_CodigoMov, &Camada_BaseDados::CodigoMovTemp},
        {"TABELA_MOV_BANCARIA", "CODIGO", "CODIGO_MOV_BANCARIA", "DATA_INCLUSAO",
         &Camada_BaseDados::Editar_Buscar_CodigoMovBancaria, &Camada_BaseDados::CodigoMovBancariaTemp},
        {"TABELA_CHEQUE", "CONTADOR", "CODIGO", "DATA_INCLUSAO",
         &Camada_BaseDados::Editar_Buscar_CodigoCheque, &Camada_BaseDados::CodigoChequeTemp},
        {"TABELA_CREDITOS", "CODIGO", "CODIGO_CONTADOR", "DATA_ATUALIZADO",
         &Camada_BaseDados::Editar_Buscar_CodigoCredito, &Camada_BaseDados::CodigoCreditoTemp},
        {"TABELA_USO_SENHA", "CONTADOR", "CODIGO_CONTADOR", "DATA_INCLUSAO",
         &Camada_BaseDados::Editar_Buscar_CodigoSenha, &Camada_BaseDados::CodigoSenhaTemp},
        {"TABELA_USO_CUPONS", "CONTADOR", "CODIGO_CONTADOR", "DATA_ATUALIZADO",
         &Camada_BaseDados::Editar_Buscar_CodigoCupom, &Camada_BaseDados::CodigoCupomTemp},
    };
    // Unit 3 supplies the two trailing digits "03" of each final code.
    base.MinhaUN = 3;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tabela);
        const QString tabela = QLatin1String(c.tabela);
        // The next identity of the table is 1520.
        base.COMANDO_Executar("INSERT INTO " + tabela + " (" + c.identidade + ") VALUES (1519)", true);

        // The temporary code is negative and must match the pattern, and it is also left in the
        // table's pending member.
        const QString temporario = (base.*c.buscar)();
        EXPECT_TRUE(QRegularExpression("^-4709\\d{3}99$").match(temporario).hasMatch())
            << temporario.toStdString();
        EXPECT_EQ(base.*c.pendente, temporario);

        base.EDITAR_CampoValor(c.codigo, temporario, 1);
        base.EDITAR_Executar_INSERT(tabela);
        ASSERT_EQ(base.ErroNumero, 0) << base.ErroDescricao.toStdString();

        auto rs = base.CONSULTA_Carregar(
            QStringLiteral("SELECT * FROM ") + tabela + " WHERE " + c.identidade + " = 1520", false, true);
        ASSERT_TRUE(rs && !rs->Eof());
        // Identity 1520 followed by unit 03 gives 152003. The pending member then holds this final
        // code instead of the temporary one.
        EXPECT_EQ(rs->valor(c.codigo).toLongLong(), 152003);
        // The change mark gets the fixed clock's date without its 10:47:09 time, so exactly
        // 45356.0.
        EXPECT_DOUBLE_EQ(rs->valor(c.data).toDouble(), 45356.0);
        EXPECT_EQ(base.*c.pendente, QStringLiteral("152003"));
    }
}

// COLUMN_INEXISTENTE makes the INSERT fail after a temporary code was taken. The error must
// survive, the queue must empty, and CodigoFluxoTemp keeps the negative temporary code.
TEST_F(Editor, InsertQueFalhaNaoRenumeraENaoApagaOErro) {
    base.EDITAR_CampoValor("CODIGO_FLUXO", base.Editar_Buscar_CodigoFluxo(), 1);
    base.EDITAR_CampoValor("COLUNA_INEXISTENTE", 1, 1);
    base.EDITAR_Executar_INSERT("TABELA_FLUXO");
    EXPECT_NE(base.ErroNumero, 0);
    EXPECT_TRUE(base.EditarCampoValor.isEmpty());
    EXPECT_TRUE(base.CodigoFluxoTemp.startsWith('-'));

    // Copying a row (vCopiandoRegistro) keeps the sender's code as it is.
    base.EDITAR_CampoValor("CODIGO_FLUXO", 4711, 1);
    // With the third argument true the row is copied, so 4711 is stored as given and not
    // renumbered.
    base.EDITAR_Executar_INSERT("TABELA_FLUXO", true, true);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_FLUXO WHERE CODIGO_FLUXO = 4711").toInt(), 1);
}

// Eight identity digits and two unit digits must fit the peers' 32-bit code columns.
TEST_F(Editor, CodigoFinalQueNaoCabeEm32BitsFicaTemporario) {
    base.MinhaUN = 3;
    // The next identity is 21474837. Followed by unit 03 it becomes 2147483703, which exceeds
    // 2147483647, the largest signed 32-bit value.
    base.COMANDO_Executar("INSERT INTO TABELA_MOV (CONTADOR) VALUES (21474836)", true);
    const QString temporario = base.Editar_Buscar_CodigoMov();
    base.EDITAR_CampoValor("CODIGO_CONTADOR", temporario, 1);
    base.EDITAR_Executar_INSERT("TABELA_MOV");
    EXPECT_NE(base.ErroNumero, 0);
    // The row is still inserted, but it keeps the temporary code, and the error stays set.
    EXPECT_EQ(valor("SELECT CODIGO_CONTADOR FROM TABELA_MOV WHERE CONTADOR = 21474837").toString(),
              temporario);
    EXPECT_EQ(base.CodigoMovTemp, temporario);
}

}  // namespace
}  // namespace tarvo
