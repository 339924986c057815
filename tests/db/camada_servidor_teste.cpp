// Camada_BaseDados on both engines: a desktop ERP file and a front-end file linked to a real
// PostgreSQL database made from data/erp/schema-postgres.sql. The same cases run on both wherever
// the layer has a server path; the server's own cases (lost connection, password file, working
// copy, the link command) follow.

#include "db/camada_basedados.h"
#include "db/servidor_pg.h"

#include "base_servidor.h"
#include "common/datas.h"
#include "common/prompt.h"
#include "common/relogio.h"
#include "fixtures/erp.h"
#include "servers/servidor_pg.h"
#include "support/pasta_temporaria.h"
#include "support/prompt_gravado.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>

namespace tarvo {
namespace {

using teste::ServidorPostgres;

const QString& kConfig = teste::kConfigErp;
using teste::novaBaseServidor;

enum class Motor { Desktop, Servidor };

class DoisMotores : public ::testing::TestWithParam<Motor> {
  protected:
    void SetUp() override {
        avisos = std::make_shared<teste::PromptGravado>(Resposta::Cancelar);
        definirPrompt(avisos);
        definirRelogio([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 47, 9)); });
        if (servidor()) {
            QString erro;
            nomeBase = novaBaseServidor(&erro);
            ASSERT_FALSE(nomeBase.isEmpty()) << qPrintable(erro);
            caminho = pasta.arquivo(QStringLiteral("Tarvo.mdb"));
            servidor::pCriarBaseVinculada(caminho, ServidorPostgres::compartilhado().connect(nomeBase));
        } else {
            caminho = teste::criarBaseErp(pasta.caminho());
            auto db = deskdb::Database::OpenDatabase(caminho);
            db->Execute(kConfig);
            db->Close();
        }
        base.BASE_Definir(caminho, QString(), true);
    }
    void TearDown() override {
        base.BASE_Fechar();
        definirRelogio({});
        definirPrompt(nullptr);
    }
    bool servidor() const { return GetParam() == Motor::Servidor; }
    QVariant valor(const QString& sql) {
        auto rs = base.CONSULTA_Carregar(sql, false, true);
        if (!rs || rs->Eof()) return QVariant();
        return rs->Fields(0).Value();
    }
    int contar(const QString& sql) { return valor(sql).toInt(); }

    teste::PastaTemporaria pasta;
    std::shared_ptr<teste::PromptGravado> avisos;
    QString caminho;
    QString nomeBase;
    Camada_BaseDados base;
};

TEST_P(DoisMotores, AbreATabelaDeConfiguracaoDoMotorCerto) {
    EXPECT_EQ(base.TipoBancoDados, servidor() ? 1 : 0);
    EXPECT_EQ(base.MinhaUN, 3);
    EXPECT_EQ(base.VersaoBase, QStringLiteral("10"));
    EXPECT_EQ(base.VersaoCompletaBase, QStringLiteral("10.03.0022"));
    EXPECT_TRUE(base.Existe_Tabela(QStringLiteral("TABELA_PRO")));
    EXPECT_TRUE(base.Existe_Campo(QStringLiteral("tabela_pro"), QStringLiteral("Data_Atualizado")));
    EXPECT_FALSE(base.Existe_Campo(QStringLiteral("TABELA_PRO"), QStringLiteral("NAO_EXISTE")));
    EXPECT_FALSE(base.Existe_Tabela(QStringLiteral("TABELA_NAO_EXISTE")));
    if (servidor()) {
        EXPECT_EQ(base.SQL_Servidor,
                  QStringLiteral("127.0.0.1,%1").arg(ServidorPostgres::compartilhado().porta()));
        EXPECT_EQ(base.SQL_Base, nomeBase);
        EXPECT_EQ(base.SQL_User, QStringLiteral("tarvo"));
        EXPECT_TRUE(base.SQL_Password.isEmpty());
    }
}

// Values spelled by the Con_ builders are written and read back the same on both engines:
// dates with and without time, yes/no, text with apostrophes, decimals in pt-BR form.
TEST_P(DoisMotores, ExpressoesConIdaEVolta) {
    const QDateTime momento(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QString sql =
        "INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, SITUACAO, GRADE, DATA_ATUALIZADO, DATA_PRECO, "
        "PRECO_VENDA) VALUES (" +
        base.Con_Texto("D'ÁVILA") + ", " + base.Con_Texto("SAPATO D'ÁVILA 'LUXO'") + ", " +
        base.Con_Boolean(true) + ", " + base.Con_Boolean(false) + ", " +
        base.Con_DataHora(momento, true, true, true, false) + ", " +
        base.Con_DataHora(QDate(2024, 3, 5), false, true, true, false) + ", " + base.Con_Valor("1.234,56") +
        ")";
    base.COMANDO_Executar(sql, false, false, true);
    ASSERT_EQ(base.ErroNumero, 0) << qPrintable(base.ErroDescricao);
    EXPECT_EQ(base.RegistrosAfetados, 1);

    auto rs = base.CONSULTA_Carregar(
        "SELECT * FROM TABELA_PRO WHERE CODIGO = " + base.Con_Texto("D'ÁVILA") +
            " AND SITUACAO = " + base.Con_Boolean(true) + " AND GRADE = " + base.Con_Boolean(false) +
            " AND DATA_ATUALIZADO >= " + base.Con_DataHora(QDate(2024, 3, 5), false, true, true, false) +
            " AND DATA_ATUALIZADO < " + base.Con_DataHora(QDate(2024, 3, 6), false, true, true, false) +
            " AND " + base.Con_IsNull("DATA_VENDA", false),
        false, true);
    ASSERT_TRUE(rs);
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->valor("DESCRICAO").toString(), QStringLiteral("SAPATO D'ÁVILA 'LUXO'"));
    EXPECT_NE(rs->valor("SITUACAO").toInt(), 0);
    EXPECT_EQ(rs->valor("GRADE").toInt(), 0);
    EXPECT_EQ(rs->Fields("DATA_ATUALIZADO").Type(), deskdb::TipoCampo::Date);
    EXPECT_DOUBLE_EQ(rs->valor("DATA_ATUALIZADO").toDouble(), serialDeDataHora(momento));
    EXPECT_DOUBLE_EQ(rs->valor("DATA_PRECO").toDouble(), 45356.0);
    EXPECT_EQ(rs->Fields("PRECO_VENDA").Type(), deskdb::TipoCampo::Currency);
    EXPECT_DOUBLE_EQ(rs->valor("PRECO_VENDA").toDouble(), 1234.56);
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
}

// The record editor's bound values reach both engines whole (apostrophes and injected text).
TEST_P(DoisMotores, EditorGravaValoresVinculados) {
    base.EDITAR_CampoValor("CODIGO", QStringLiteral("X1"), 0);
    base.EDITAR_CampoValor("DESCRICAO", QStringLiteral("D'ÁVILA'); DROP TABLE TABELA_PRO; --"), 0);
    base.EDITAR_CampoValor("SITUACAO", true, 5);
    base.EDITAR_CampoValor("PRECO_VENDA", QStringLiteral("12,5"), 2);
    base.EDITAR_CampoValor("DATA_ATUALIZADO", QStringLiteral("05/03/2024 14:07:09"), 4);
    base.EDITAR_Executar_INSERT("TABELA_PRO");
    ASSERT_EQ(base.ErroNumero, 0) << qPrintable(base.ErroDescricao);

    base.EDITAR_CampoValor("QT_ESTOQUE", QStringLiteral("3,25"), 2);
    base.EDITAR_Executar_UPDATE("TABELA_PRO", "CODIGO = " + base.Con_Texto("X1"));
    ASSERT_EQ(base.ErroNumero, 0) << qPrintable(base.ErroDescricao);
    EXPECT_EQ(base.RegistrosAfetados, 1);

    auto rs = base.CONSULTA_Carregar("TABELA_PRO", false, true);
    ASSERT_TRUE(rs && !rs->Eof());
    EXPECT_EQ(rs->valor("DESCRICAO").toString(), QStringLiteral("D'ÁVILA'); DROP TABLE TABELA_PRO; --"));
    EXPECT_NE(rs->valor("SITUACAO").toInt(), 0);
    EXPECT_DOUBLE_EQ(rs->valor("PRECO_VENDA").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(rs->valor("QT_ESTOQUE").toDouble(), 3.25);
    EXPECT_DOUBLE_EQ(rs->valor("DATA_ATUALIZADO").toDouble(), 45356.0 + (14 * 3600 + 7 * 60 + 9) / 86400.0);
}

// A counter row gets its final code (identity followed by the unit) after the INSERT; explicit
// keys written with the identity switch move the identity past them, so the next automatic key
// never collides.
TEST_P(DoisMotores, RenumeracaoEChavesExplicitas) {
    base.EDITAR_CampoValor("CODIGO", 1520, 1);
    base.EDITAR_CampoValor("CODIGO_FLUXO", 4711, 1);
    base.EDITAR_CampoValor("VALOR", QStringLiteral("10,00"), 2);
    base.EDITAR_Executar_INSERT("TABELA_FLUXO", false, true, true);
    ASSERT_EQ(base.ErroNumero, 0) << qPrintable(base.ErroDescricao);
    if (servidor()) {
        EXPECT_TRUE(base.UltimoComando().contains(QStringLiteral("SET IDENTITY_INSERT TABELA_FLUXO ON")));
        EXPECT_TRUE(base.UltimoComando().contains(QStringLiteral("SET IDENTITY_INSERT TABELA_FLUXO OFF")));
    }

    const QString temporario = base.Editar_Buscar_CodigoFluxo();
    ASSERT_TRUE(temporario.startsWith('-'));
    base.EDITAR_CampoValor("CODIGO_FLUXO", temporario, 1);
    base.EDITAR_CampoValor("VALOR", QStringLiteral("20,00"), 2);
    base.EDITAR_Executar_INSERT("TABELA_FLUXO");
    ASSERT_EQ(base.ErroNumero, 0) << qPrintable(base.ErroDescricao);

    // The automatic key follows the explicit one; its code is 1521 followed by unit 03.
    EXPECT_EQ(base.CodigoFluxoTemp, QStringLiteral("152103"));
    EXPECT_EQ(contar("SELECT CODIGO_FLUXO FROM TABELA_FLUXO WHERE CODIGO = 1521"), 152103);
    EXPECT_DOUBLE_EQ(valor("SELECT DATA_INCLUSAO FROM TABELA_FLUXO WHERE CODIGO = 1521").toDouble(), 45356.0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM TABELA_FLUXO WHERE CODIGO_FLUXO < 0"), 0);
}

// A duplicate key carries the number callers branch on: 3022 on the desktop engine and through
// the linked tables, 2601 from a server pass-through; with vLinkDuplicado the layer answers 4
// without a message.
TEST_P(DoisMotores, ChaveDuplicada) {
    const QString insert = "INSERT INTO TABELA_PRO (CODIGO, DESCRICAO) VALUES ('A1', 'UM')";
    base.COMANDO_Executar(insert, false);
    ASSERT_EQ(base.ErroNumero, 0) << qPrintable(base.ErroDescricao);
    avisos->textos.clear();

    base.COMANDO_Executar(insert, false);
    EXPECT_EQ(base.ErroNumero, servidor() ? 2601 : 3022);
    EXPECT_TRUE(base.ErroDescricao.startsWith(servidor()
                                                  ? "Ocorreu o erro 2601 na base de dados (SQL Server)."
                                                  : "Ocorreu o erro 3022 na base de dados (Access)."))
        << qPrintable(base.ErroDescricao);
    EXPECT_EQ(avisos->textos.size(), 1);

    base.COMANDO_Executar(insert, false, true);
    EXPECT_EQ(base.ErroNumero, 3022);

    try {
        base.COMANDO_Executar(insert, true);
        ADD_FAILURE() << "a duplicate key must reach the caller";
    } catch (const DbError& e) {
        EXPECT_EQ(e.numero, servidor() ? 2601 : 3022);
        base.Erro_Definir(e);
        base.Erro_Carregar();
    }
    avisos->textos.clear();
    EXPECT_EQ(base.Erro_Tratar(true, "teste", "", false, true, true, ""), 4);
    EXPECT_TRUE(avisos->textos.isEmpty());

    // An INSERT that inserts nothing fails through the linked tables too.
    base.COMANDO_Executar("INSERT INTO TABELA_PRO (CODIGO) SELECT CODIGO FROM TABELA_PRO WHERE 1 = 0", false,
                          true);
    EXPECT_EQ(base.ErroNumero, 3022);
    EXPECT_TRUE(base.ErroDescricao.contains(QStringLiteral("RecordsAffected = 0")));
}

// Pass-through: the statement travels in the server's wrapper (NOCOUNT, language, @@RowCount)
// and the row count of the body comes back in RegistrosAfetados.
TEST_P(DoisMotores, PassagemContaRegistros) {
    for (const char* codigo : {"A", "B", "C"})
        base.COMANDO_Executar(QStringLiteral("INSERT INTO TABELA_PRO (CODIGO, SITUACAO) VALUES ('%1', %2)")
                                  .arg(QLatin1String(codigo), base.Con_Boolean(true)),
                              true);
    base.COMANDO_Executar("UPDATE TABELA_PRO SET DESCRICAO = 'X' WHERE CODIGO IN ('A', 'B')", false, false,
                          true);
    ASSERT_EQ(base.ErroNumero, 0) << qPrintable(base.ErroDescricao);
    EXPECT_EQ(base.RegistrosAfetados, 2);
    if (servidor()) {
        EXPECT_EQ(base.UltimoComando(),
                  " SET LANGUAGE 'English' \r\n SET NOCOUNT ON \r\nUPDATE TABELA_PRO SET "
                  "DESCRICAO = 'X' WHERE CODIGO IN ('A', 'B')\r\n SELECT @@RowCount AS "
                  "RegistroAfetados ");
    }
    base.COMANDO_Executar("DELETE FROM TABELA_PRO WHERE SITUACAO = " + base.Con_Boolean(true), false);
    EXPECT_EQ(base.RegistrosAfetados, 3);

    // A table name reads the whole table, in any spelling.
    auto rs = base.CONSULTA_Carregar(QStringLiteral("Tabela_Config"), false, true);
    ASSERT_TRUE(rs && !rs->Eof());
    EXPECT_EQ(rs->valor("UF").toString(), QStringLiteral("SP"));
}

// Transactions of the default workspace reach the server: a failed statement inside one does
// not spoil the rest, and a rollback takes everything back.
TEST_P(DoisMotores, TransacaoSobreviveAFalhaEDesfaz) {
    auto& ws = deskdb::workspace();
    ws.BeginTrans();
    base.COMANDO_Executar("INSERT INTO TABELA_PRO (CODIGO) VALUES ('T1')", false);
    base.COMANDO_Executar("INSERT INTO TABELA_PRO (CODIGO) VALUES ('T1')", false);
    EXPECT_NE(base.ErroNumero, 0);
    base.COMANDO_Executar("INSERT INTO TABELA_PRO (CODIGO) VALUES ('T2')", false);
    EXPECT_EQ(base.ErroNumero, 0) << qPrintable(base.ErroDescricao);
    ws.Rollback();
    EXPECT_EQ(contar("SELECT COUNT(*) FROM TABELA_PRO"), 0);

    ws.BeginTrans();
    base.COMANDO_Executar("INSERT INTO TABELA_PRO (CODIGO) VALUES ('T3')", false);
    ws.BeginTrans();
    base.COMANDO_Executar("INSERT INTO TABELA_PRO (CODIGO) VALUES ('T4')", false);
    ws.Rollback();
    ws.CommitTrans();
    EXPECT_EQ(contar("SELECT COUNT(*) FROM TABELA_PRO"), 1);
    EXPECT_EQ(valor("SELECT CODIGO FROM TABELA_PRO").toString(), QStringLiteral("T3"));
}

INSTANTIATE_TEST_SUITE_P(Motores, DoisMotores, ::testing::Values(Motor::Desktop, Motor::Servidor),
                         [](const auto& info) {
                             return std::string(info.param == Motor::Desktop ? "Desktop" : "Servidor");
                         });

// ---------------------------------------------------------------- the server's own cases

class SoServidor : public ::testing::Test {
  protected:
    void SetUp() override {
        avisos = std::make_shared<teste::PromptGravado>(Resposta::Cancelar);
        definirPrompt(avisos);
        QString erro;
        nomeBase = novaBaseServidor(&erro);
        ASSERT_FALSE(nomeBase.isEmpty()) << qPrintable(erro);
    }
    void TearDown() override { definirPrompt(nullptr); }
    ServidorPostgres& srv() { return ServidorPostgres::compartilhado(); }

    teste::PastaTemporaria pasta;
    std::shared_ptr<teste::PromptGravado> avisos;
    QString nomeBase;
};

TEST_F(SoServidor, ConexaoPerdidaEh10054) {
    const QString arquivo = pasta.arquivo("Tarvo.mdb");
    servidor::pCriarBaseVinculada(arquivo, srv().connect(nomeBase));
    Camada_BaseDados base;
    base.BASE_Definir(arquivo, QString(), true);
    ASSERT_TRUE(srv().derrubarConexoes(nomeBase)) << qPrintable(srv().erro());
    try {
        base.COMANDO_Executar("UPDATE TABELA_CONFIG SET UF = 'RJ'", true);
        ADD_FAILURE() << "the statement cannot run on a dropped connection";
    } catch (const DbError& e) {
        EXPECT_EQ(e.numero, 10054);
    }
    // The next definition connects again.
    base.BASE_Definir(arquivo, QString(), true);
    base.COMANDO_Executar("UPDATE TABELA_CONFIG SET UF = 'RJ'", true);
    EXPECT_EQ(base.RegistrosAfetados, 1);
}

// The server's password comes from the password file, never from the link.
TEST_F(SoServidor, SenhaVemDoArquivoDeSenhas) {
    ASSERT_TRUE(srv().executar(nomeBase, "GRANT ALL ON ALL TABLES IN SCHEMA public TO loja"));
    const QString arquivo = pasta.arquivo("Tarvo.mdb");
    const QString pgpass =
        pasta.escrever("pgpass", QStringLiteral("127.0.0.1:%1:*:loja:segredo\n").arg(srv().porta()).toUtf8());
    QFile::setPermissions(pgpass, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray antes = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", pasta.arquivo("nao-existe").toUtf8());

    // Without the password the link cannot even be made.
    EXPECT_THROW(servidor::pCriarBaseVinculada(arquivo, srv().connect(nomeBase, "loja")), DbError);
    qputenv("PGPASSFILE", pgpass.toUtf8());
    servidor::pCriarBaseVinculada(arquivo, srv().connect(nomeBase, "loja"));
    Camada_BaseDados base;
    base.BASE_Definir(arquivo, QString(), true);
    EXPECT_EQ(base.SQL_User, QStringLiteral("loja"));
    EXPECT_EQ(base.MinhaUN, 3);
    base.BASE_Fechar();
    if (antes.isEmpty())
        qunsetenv("PGPASSFILE");
    else
        qputenv("PGPASSFILE", antes);
}

TEST_F(SoServidor, VinculoRecusaSenhaNoConnect) {
    const QString arquivo = pasta.arquivo("Tarvo.mdb");
    QString connect = srv().connect(nomeBase);
    connect.replace(QStringLiteral("PWD=;"), QStringLiteral("PWD=segredo;"));
    try {
        servidor::pCriarBaseVinculada(arquivo, connect);
        ADD_FAILURE() << "a password in the link must be refused";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.descricao.contains(QStringLiteral("~/.pgpass")));
        // The message must survive the password mask that every shown text goes through.
        EXPECT_EQ(fOcultarSenhas(e.descricao), e.descricao);
        EXPECT_FALSE(e.descricao.contains(QStringLiteral("segredo")));
    }
    EXPECT_FALSE(QFile::exists(arquivo));
}

// With vCopiarSQLParaTemp each workstation works on its own copy of the front-end file under
// ~/Temp/Online, and the copy reaches the same server.
TEST_F(SoServidor, CopiaDeTrabalhoNaPastaDoUsuario) {
    const QString arquivo = pasta.arquivo("erp/Tarvo.mdb");
    pasta.escrever("erp/.mantem", {});
    const QString casa = pasta.arquivo("casa");
    pasta.escrever("casa/.mantem", {});
    const QByteArray antes = qgetenv("HOME");
    qputenv("HOME", casa.toUtf8());
    servidor::pCriarBaseVinculada(arquivo, srv().connect(nomeBase));
    {
        Camada_BaseDados base;
        base.BASE_Definir(arquivo, QString(), true, true);
        EXPECT_EQ(base.BancoDados_Local, casa + "/Temp/Online/Tarvo.mdb");
        EXPECT_EQ(base.TipoBancoDados, 1);
        EXPECT_EQ(base.MinhaUN, 3);
        // A second object while the first holds the copy shares it instead of replacing it.
        Camada_BaseDados outra;
        outra.BASE_Definir(arquivo, QString(), true, true);
        EXPECT_EQ(outra.BancoDados_Local, base.BancoDados_Local);
        outra.COMANDO_Executar("UPDATE TABELA_CONFIG SET UF = 'MG'", true);
        EXPECT_EQ(outra.RegistrosAfetados, 1);
    }
    EXPECT_TRUE(QFile::exists(casa + "/Temp/Online/Tarvo.mdb"));
    qputenv("HOME", antes);
}

// Every table of the desktop schema exists on the server with the same columns.
TEST_F(SoServidor, EsquemaDoServidorTemAsTabelasDoArquivo) {
    const QString desktop = teste::criarBaseErp(pasta.caminho(), false, "Referencia.mdb");
    auto db = deskdb::Database::OpenDatabase(desktop);
    const QString arquivo = pasta.arquivo("Tarvo.mdb");
    servidor::pCriarBaseVinculada(arquivo, srv().connect(nomeBase));
    Camada_BaseDados base;
    base.BASE_Definir(arquivo, QString(), true);
    const QStringList tabelas = db->TableNames();
    ASSERT_GT(tabelas.size(), 40);
    for (const QString& t : tabelas) {
        ASSERT_TRUE(base.Existe_Tabela(t)) << qPrintable(t);
        for (const auto& f : db->TableDefs(t).Fields)
            EXPECT_TRUE(base.Existe_Campo(t, f.Name)) << qPrintable(t + "." + f.Name);
    }
    db->Close();
}

}  // namespace
}  // namespace tarvo
