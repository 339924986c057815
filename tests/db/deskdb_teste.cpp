// The desktop engine on real SQLite files: dialect rewrites with the statements the exchange
// uses, dates and booleans, recordsets with Seek, transactions, passwords and the safety rules.

#include "common/pastas.h"
#include "common/prompt.h"
#include "db/camada_basedados.h"
#include "db/deskdb.h"
#include "support/pasta_temporaria.h"
#include "support/prompt_gravado.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarvo;
using namespace tarvo::deskdb;

namespace {

class DeskDb : public ::testing::Test {
  protected:
    void SetUp() override {
        definirPastaSistema(pasta.caminho());
        erp = Database::CreateDatabase(pasta.arquivo("Tarvo.mdb"));
        erp->Execute(
            "CREATE TABLE TABELA_PRO (CODIGO TEXT(20), DESCRICAO TEXT(60), SITUACAO BIT, "
            "DATA_ATUALIZADO DATETIME, PRECO CURRENCY)");
        erp->Execute("INSERT INTO TABELA_PRO VALUES ('A1', 'caneta', TRUE, '05/03/2024', 1.5)");
        erp->Execute("INSERT INTO TABELA_PRO VALUES ('A2', 'lapis', FALSE, '11/12/2026 14:07:09', 2)");
        erp->Execute("INSERT INTO TABELA_PRO VALUES ('A3', 'borracha', TRUE, #2026-12-12#, 3)");
    }
    int contar(const std::shared_ptr<Database>& db, const QString& sql) {
        auto rs = db->OpenRecordset(sql, TipoRecordset::Snapshot);
        return rs->Fields(0).Value().toInt();
    }
    QVariant primeiro(const std::shared_ptr<Database>& db, const QString& sql) {
        auto rs = db->OpenRecordset(sql, TipoRecordset::Snapshot);
        return rs->Eof() ? QVariant() : rs->Fields(0).Value();
    }
    teste::PastaTemporaria pasta;
    std::shared_ptr<Database> erp;
};

// A process killed in the middle of a write leaves a hot journal beside the file. The start-up
// check must let SQLite roll it back: the file is whole again, not "damaged" for ever.
TEST_F(DeskDb, ArquivoComEscritaInterrompidaVoltaAoEstadoAnterior) {
    erp->Close();
    const QString arquivo = pasta.arquivo("Tarvo.mdb");
    const pid_t filho = fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        // The child writes more than its page cache holds and dies without committing.
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(arquivo).constData(), &db);
        sqlite3_exec(db, "PRAGMA cache_size=2; BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < 2000; ++i)
            sqlite3_exec(db, "INSERT INTO TABELA_PRO (CODIGO, DESCRICAO) VALUES ('X', hex(randomblob(200)))",
                         nullptr, nullptr, nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(filho, &status, 0);
    ASSERT_TRUE(QFile::exists(arquivo + "-journal"));
    EXPECT_TRUE(verificarIntegridade(arquivo));
    EXPECT_FALSE(QFile::exists(arquivo + "-journal"));
    auto db = Database::OpenDatabase(arquivo);
    EXPECT_EQ(contar(db, "SELECT COUNT(*) FROM TABELA_PRO"), 3);
    db->Close();
}

TEST_F(DeskDb, DatasSaoSeriaisEBooleanosMenosUm) {
    EXPECT_DOUBLE_EQ(primeiro(erp, "SELECT DATA_ATUALIZADO FROM TABELA_PRO WHERE CODIGO = 'a1'").toDouble(),
                     45356.0);
    EXPECT_EQ(primeiro(erp, "SELECT CDBL(CVDATE('01/01/1900'))").toDouble(), 2.0);
    EXPECT_EQ(primeiro(erp, "SELECT #12/11/2026#").toDouble(),
              primeiro(erp, "SELECT #2026-12-11#").toDouble());
    EXPECT_EQ(
        contar(erp, "SELECT COUNT(*) FROM TABELA_PRO WHERE DATA_ATUALIZADO > CDBL(CVDATE('10/12/2026'))"), 2);
    EXPECT_EQ(contar(erp, "SELECT COUNT(*) FROM TABELA_PRO WHERE SITUACAO = TRUE"), 2);
    EXPECT_EQ(primeiro(erp, "SELECT SITUACAO FROM TABELA_PRO WHERE CODIGO='A1'").toBool(), true);
    auto rs =
        erp->OpenRecordset("SELECT SITUACAO FROM TABELA_PRO WHERE CODIGO='A1'", TipoRecordset::Snapshot);
    EXPECT_EQ(rs->Fields(0).Type(), TipoCampo::Boolean);
    EXPECT_EQ(contar(erp, "SELECT COUNT(*) FROM TABELA_PRO WHERE SITUACAO = -1"), 2);
    // Text into a date column through UPDATE is converted too.
    erp->Execute("UPDATE TABELA_PRO SET TABELA_PRO.DATA_ATUALIZADO = '06/03/2024' WHERE CODIGO = 'A1'");
    EXPECT_DOUBLE_EQ(primeiro(erp, "SELECT DATA_ATUALIZADO FROM TABELA_PRO WHERE CODIGO = 'A1'").toDouble(),
                     45357.0);
}

TEST_F(DeskDb, ReescritasDoDialeto) {
    erp->Execute(
        "CREATE TABLE TABELA_CADERNO (CLIENTE LONG, DIA DATETIME, DATA_PGTO DATETIME, VENCIMENTO DATETIME)");
    erp->Execute(
        "CREATE TABLE Tabela_Fluxo (CODIGO COUNTER, DIA DATETIME, VENCIMENTO DATETIME, CLIENTE LONG)");
    erp->Execute("INSERT INTO TABELA_CADERNO VALUES (1, '05/03/2024 10:00:00', '05/03/2024 18:00:00', NULL)");
    erp->Execute(
        "INSERT INTO Tabela_Fluxo (DIA, VENCIMENTO, CLIENTE) VALUES ('05/03/2024', '10/03/2024', 1)");
    erp->Execute(
        "INSERT INTO Tabela_Fluxo (DIA, VENCIMENTO, CLIENTE) VALUES ('06/03/2024', '10/03/2024', 2)");
    struct Caso {
        const char* sql;
        QVariant esperado;
    } casos[] = {
        {"SELECT COUNT(*) FROM TABELA_CADERNO WHERE DateValue(TABELA_CADERNO.DIA) = "
         "DateValue(TABELA_CADERNO.DATA_PGTO)",
         1},
        {"SELECT TOP 1 Dia FROM Tabela_Fluxo WHERE CLIENTE > 0 ORDER BY DIA DESC", 45357.0},
        {"SELECT FORMAT([TABELA_FLUXO]![DIA],'DD/MM/YYYY') AS DIAFORMATADO FROM TABELA_FLUXO GROUP BY "
         "FORMAT([TABELA_FLUXO]![DIA],'DD/MM/YYYY') ORDER BY 1",
         "05/03/2024"},
        {"SELECT COUNT(*) FROM (SELECT DISTINCTROW CLIENTE FROM Tabela_Fluxo)", 2},
        {"SELECT 'a' & 'b' & CLIENTE FROM TABELA_CADERNO", "ab1"},
        {"SELECT COUNT(*) FROM TABELA_CADERNO WHERE ISNULL(VENCIMENTO)", 1},
        {"SELECT INSTR('Caneta Azul', 'AZUL')", 8},
        {"SELECT MID('TARVO', 2, 3) & LEN('abc') & UCASE('x')", "ARV3X"},
        {"SELECT VAL('12abc') + 1", 13.0},
        {"SELECT 7 MOD 4", 3},
        {"SELECT LEFT('ABCDE', 2) & RIGHT('ABCDE', 2)", "ABDE"},
        {"SELECT IIF(1 = 1, 'sim', 'nao')", "sim"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(primeiro(erp, c.sql), c.esperado);
    }
    // UPDATE ... INNER JOIN ... SET, as the daily-totals mend sends it.
    EXPECT_EQ(erp->Execute("UPDATE Tabela_Fluxo INNER JOIN Tabela_Caderno ON Tabela_Fluxo.CLIENTE = "
                           "Tabela_Caderno.CLIENTE set Tabela_Fluxo.vencimento = null WHERE Tabela_Fluxo.DIA "
                           "= #03/05/2024#"),
              1);
    EXPECT_EQ(contar(erp, "SELECT COUNT(*) FROM Tabela_Fluxo WHERE VENCIMENTO IS NULL"), 1);
    // DELETE t.* FROM t LEFT JOIN ... WHERE ... IS NULL
    EXPECT_EQ(
        erp->Execute(
            "DELETE Tabela_Fluxo.* FROM Tabela_Fluxo LEFT JOIN TABELA_CADERNO ON Tabela_Fluxo.CLIENTE = "
            "TABELA_CADERNO.CLIENTE WHERE TABELA_CADERNO.CLIENTE IS NULL"),
        1);
    EXPECT_EQ(erp->Execute("DELETE * FROM TABELA_CADERNO"), 1);
    EXPECT_EQ(erp->Execute("UPDATE TABELA_PRO SET DATA_ATUALIZADO = #01/01/1900#"), 3);
    EXPECT_EQ(contar(erp, "SELECT COUNT(*) FROM TABELA_PRO WHERE DATA_ATUALIZADO = 2"), 3);
}

TEST_F(DeskDb, CriarTabelaEIndicesDoDialeto) {
    erp->Execute("CREATE TABLE TOTAIS (TOT_DIA DATETIME, TOT_FLUXO LONG, TOT_NOME TEXT(10), TOT_OBS MEMO)");
    const TableDef d = erp->TableDefs("totais");
    ASSERT_EQ(d.Fields.size(), 4u);
    EXPECT_EQ(d.Fields[0].Type, TipoCampo::Date);
    EXPECT_EQ(d.Fields[2].Type, TipoCampo::Text);
    EXPECT_EQ(d.Fields[2].Size, 10);
    EXPECT_EQ(d.Fields[3].Type, TipoCampo::Memo);
    // A memo keeps leading zeros; text compares without case.
    erp->Execute("INSERT INTO TOTAIS (TOT_OBS, TOT_NOME) VALUES ('0123', 'Abc')");
    EXPECT_EQ(primeiro(erp, "SELECT TOT_OBS FROM TOTAIS").toString(), "0123");
    EXPECT_EQ(contar(erp, "SELECT COUNT(*) FROM TOTAIS WHERE TOT_NOME = 'ABC'"), 1);

    erp->Execute("CREATE TABLE TABELA_UNIDADE_NEGOCIO (CODIGO SHORT, DESCRICAO TEXT(50))");
    erp->Execute("CREATE UNIQUE INDEX ID_UN ON TABELA_UNIDADE_NEGOCIO (CODIGO) WITH PRIMARY");
    // Index names are per table, as in the original engine.
    EXPECT_NO_THROW(erp->Execute("CREATE INDEX ID_UN ON TOTAIS (TOT_FLUXO)"));
    try {
        erp->Execute("CREATE UNIQUE INDEX ID_UN ON TABELA_UNIDADE_NEGOCIO (CODIGO) WITH PRIMARY");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.numero, 3375);
    }
    erp->Execute("INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (1, 'Matriz')");
    try {
        erp->Execute("INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (1, 'Outra')");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.numero, 3022);
    }
    try {
        erp->Execute("CREATE TABLE TOTAIS (X LONG)");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.numero, 3010);
    }
    erp->Execute("DROP INDEX ID_UN ON TOTAIS");
    EXPECT_NO_THROW(erp->Execute("CREATE INDEX ID_UN ON TOTAIS (TOT_DIA)"));
}

TEST_F(DeskDb, SelectIntoEmOutroArquivoComTiposDaOrigem) {
    const QString pkg = pasta.arquivo("Enviados/02-LOTE00000001.MDB");
    QDir().mkpath(pasta.arquivo("Enviados"));
    Database::CreateDatabase(pkg)->Close();
    EXPECT_EQ(erp->Execute("SELECT TABELA_PRO.* INTO TABELA_PRO IN '" + pkg +
                           "' FROM TABELA_PRO WHERE DATA_ATUALIZADO > CDBL(CVDATE('10/12/2026'))"),
              2);
    try {
        erp->Execute("SELECT * INTO TABELA_PRO IN '" + pkg + "' FROM TABELA_PRO");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.numero, 3010);
    }
    // Appending through an external reference; zero rows is not an error here.
    EXPECT_EQ(erp->Execute("INSERT INTO [MS Access;DATABASE=" + pkg +
                           "].TABELA_PRO SELECT * FROM TABELA_PRO WHERE CODIGO = 'A1'"),
              1);
    auto p = Database::OpenDatabase(pkg);
    const TableDef d = p->TableDefs("TABELA_PRO");
    EXPECT_EQ(d.Fields[2].Type, TipoCampo::Boolean);
    EXPECT_EQ(d.Fields[3].Type, TipoCampo::Date);
    EXPECT_EQ(d.Fields[4].Type, TipoCampo::Currency);
    EXPECT_EQ(contar(p, "SELECT COUNT(*) FROM TABELA_PRO WHERE CODIGO = 'a2'"), 1);  // NOCASE kept
    // A join between the package and the ERP through the reference form.
    EXPECT_EQ(contar(erp, "SELECT COUNT(*) FROM TABELA_PRO INNER JOIN [MS Access;DATABASE=" + pkg +
                              "].TABELA_PRO AS PRO ON TABELA_PRO.CODIGO = PRO.CODIGO"),
              3);
}

// A file built under a temporary name commits without waiting for the disk, through its own
// connection and as an attachment of another; once it is finished every new connection to it syncs
// each commit again.
TEST_F(DeskDb, ArquivoEmConstrucaoNaoEsperaODisco) {
    // Read straight from the handle, past the rule that refuses PRAGMA in caller SQL.
    const auto pragma = [](sqlite3* db, const QString& sql) {
        sqlite3_set_authorizer(db, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
        const QString r = sqlite3_step(st) == SQLITE_ROW
                              ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                              : QString();
        sqlite3_finalize(st);
        return r.toStdString();
    };
    // The schema name under which the ERP's connection attached the package.
    const auto anexo = [](sqlite3* db, const QString& arquivo) {
        sqlite3_set_authorizer(db, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA database_list", -1, &st, nullptr);
        QString nome;
        while (sqlite3_step(st) == SQLITE_ROW)
            if (QFileInfo(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)))) ==
                QFileInfo(arquivo))
                nome = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        sqlite3_finalize(st);
        return nome;
    };
    QDir().mkpath(pasta.arquivo("Enviados"));
    const QString pkg = pasta.arquivo("Enviados/02-LOTE00000001.MDB.parcial");
    definirEmConstrucao(pkg, true);  // before the file exists, as the builder names it
    auto p = Database::CreateDatabase(pkg);
    EXPECT_EQ(pragma(p->handle(), "PRAGMA journal_mode"), "memory");
    EXPECT_EQ(pragma(p->handle(), "PRAGMA synchronous"), "0");
    p->Close();
    workspace().BeginTrans();  // the attachment lasts as long as the transaction
    EXPECT_EQ(erp->Execute("SELECT TABELA_PRO.* INTO TABELA_PRO IN '" + pkg + "' FROM TABELA_PRO"), 3);
    const QString esquema = anexo(erp->handle(), pkg);
    EXPECT_FALSE(esquema.isEmpty());
    EXPECT_EQ(pragma(erp->handle(), "PRAGMA " + esquema + ".synchronous"), "0");
    EXPECT_EQ(pragma(erp->handle(), "PRAGMA main.synchronous"), "2");  // the ERP itself stays durable
    EXPECT_FALSE(QFile::exists(pkg + "-journal"));
    workspace().CommitTrans();

    definirEmConstrucao(pkg, false);
    auto pronto = Database::OpenDatabase(pkg);
    EXPECT_EQ(pragma(pronto->handle(), "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(pragma(pronto->handle(), "PRAGMA synchronous"), "2");
    EXPECT_EQ(contar(pronto, "SELECT COUNT(*) FROM TABELA_PRO"), 3);
}

TEST_F(DeskDb, RegrasDeSeguranca) {
    struct Caso {
        QString sql;
        int numero;
    } casos[] = {
        {"DELETE FROM TABELA_PRO; DROP TABLE TABELA_PRO", erro::CaracteresAposFim},
        {"ATTACH '/tmp/x.db' AS x", 3033},
        {"PRAGMA writable_schema = 1", 3033},
        {"UPDATE TABELA_PRO SET DESCRICAO = load_extension('x')", 3033},
        {"SELECT * INTO T IN '/etc/passwd.mdb' FROM TABELA_PRO", 3033},
        {"DELETE FROM MSysDbProps", 3033},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.sql.toStdString());
        try {
            erp->Execute(c.sql);
            ADD_FAILURE() << "accepted";
        } catch (const DbError& e) {
            EXPECT_EQ(e.numero, c.numero) << e.descricao.toStdString();
        }
    }
    EXPECT_EQ(contar(erp, "SELECT COUNT(*) FROM TABELA_PRO"), 3);
    EXPECT_NO_THROW(erp->Execute("DELETE FROM TABELA_PRO WHERE CODIGO = 'X';  "));
    // Outside values go in as bound parameters.
    EXPECT_EQ(
        erp->Execute("UPDATE TABELA_PRO SET DESCRICAO = ? WHERE CODIGO = ?", {"x'); DROP TABLE T; --", "A1"}),
        1);
}

TEST_F(DeskDb, SenhaDoArquivo) {
    const QString arq = pasta.arquivo("OnLine.mdb");
    Database::CreateDatabase(arq)->Close();
    {
        auto db = Database::OpenDatabase(arq, true);
        db->NewPassword("", "segredo");
    }
    try {
        Database::OpenDatabase(arq, false, false, ";pwd=errada");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.numero, erro::SenhaInvalida);
    }
    EXPECT_NO_THROW(Database::OpenDatabase(arq, false, false, ";pwd=segredo"));
    // An external reference must carry the password too.
    EXPECT_THROW(erp->Execute("INSERT INTO [MS Access;DATABASE=" + arq + "].T SELECT 1"), DbError);
    // The password is not stored in the clear.
    auto db = Database::OpenDatabase(arq, false, false, ";pwd=segredo");
    EXPECT_FALSE(
        primeiro(db, "SELECT Value FROM MSysDbProps WHERE Name = 'Senha'").toString().contains("segredo"));
}

TEST_F(DeskDb, RecordsetDeTabelaComSeek) {
    erp->Execute("CREATE INDEX ID_PRO ON TABELA_PRO (CODIGO)");
    auto rs = erp->OpenRecordset("TABELA_PRO");
    EXPECT_EQ(rs->Type(), TipoRecordset::Table);
    rs->setIndex("ID_PRO");
    rs->Seek("=", QVariant("A2"));
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->valor("DESCRICAO").toString(), "lapis");
    rs->Edit();
    rs->definir("DESCRICAO", "lápis");
    rs->definir("DATA_ATUALIZADO", "05/03/2024");
    rs->definir("SITUACAO", true);
    rs->Update();
    rs->Seek("=", QVariant("ZZ"));
    EXPECT_TRUE(rs->NoMatch());
    rs->AddNew();
    rs->definir("CODIGO", "A4");
    rs->definir("PRECO", "12,5");
    rs->Update();
    EXPECT_EQ(rs->RecordCount(), 4);
    EXPECT_EQ(primeiro(erp, "SELECT DESCRICAO FROM TABELA_PRO WHERE CODIGO = 'A2'").toString(), "lápis");
    EXPECT_EQ(primeiro(erp, "SELECT DATA_ATUALIZADO FROM TABELA_PRO WHERE CODIGO = 'A2'").toDouble(),
              45356.0);
    EXPECT_EQ(
        primeiro(erp, "SELECT SITUACAO FROM TABELA_PRO WHERE CODIGO = 'A2' AND SITUACAO = TRUE").toBool(),
        true);
    EXPECT_EQ(primeiro(erp, "SELECT PRECO FROM TABELA_PRO WHERE CODIGO = 'A4'").toDouble(), 12.5);

    auto dyn = erp->OpenRecordset("SELECT * FROM TABELA_PRO WHERE PRECO > 1 ORDER BY CODIGO",
                                  TipoRecordset::Dynaset);
    dyn->FindFirst("DESCRICAO = 'BORRACHA'");
    ASSERT_FALSE(dyn->NoMatch());
    dyn->Delete();
    EXPECT_EQ(contar(erp, "SELECT COUNT(*) FROM TABELA_PRO"), 3);
}

// A table recordset keeps the statement of each set of written columns and of each seek: every
// edit must still write only its own columns, each seek use its own comparison and index, and a
// value that setValue left outside the column's storage form must still be converted.
TEST_F(DeskDb, RecordsetGravaAsColunasDeCadaEdicaoEBuscaPeloIndiceAtual) {
    erp->Execute("CREATE INDEX ID_PRO ON TABELA_PRO (CODIGO)");
    erp->Execute("CREATE INDEX ID_DESC ON TABELA_PRO (DESCRICAO)");
    auto rs = erp->OpenRecordset("TABELA_PRO");
    rs->setIndex("ID_PRO");
    rs->Seek("=", QVariant("A1"));
    rs->Edit();
    rs->definir("DESCRICAO", 7.5);
    rs->Update();
    rs->Seek("=", QVariant("A2"));
    rs->Edit();
    rs->definir("PRECO", 9);
    rs->Update();
    rs->Seek("=", QVariant("A3"));
    rs->Edit();
    rs->definir("DESCRICAO", QDate(2024, 3, 5));  // a date into text: its serial, as text
    rs->definir("DATA_ATUALIZADO", "06/03/2024");
    rs->Update();
    const QString linha =
        "SELECT DESCRICAO || '|' || typeof(DESCRICAO) || '|' || PRECO || '|' || DATA_ATUALIZADO FROM "
        "TABELA_PRO WHERE CODIGO = ?";
    auto valor = [&](const QString& codigo) {
        return erp->OpenRecordset(linha, TipoRecordset::Snapshot, 0, {codigo})
            ->Fields(0)
            .Value()
            .toString()
            .toStdString();
    };
    EXPECT_EQ(valor("A1"), "7.5|text|1.5|45356");
    EXPECT_EQ(valor("A2"), "lapis|text|9|46367.5882986111");
    EXPECT_EQ(valor("A3"), "45356|text|3|45357");

    rs->Seek(">", QVariant("A1"));
    EXPECT_EQ(rs->valor("CODIGO").toString(), "A2");
    rs->Seek("<", QVariant("A3"));
    EXPECT_EQ(rs->valor("CODIGO").toString(), "A2");
    rs->setIndex("ID_DESC");
    rs->Seek("=", QVariant("7.5"));
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->valor("CODIGO").toString(), "A1");
}

// The seek row is read when its fields are asked for, and an edit buffers only what it writes: a
// field read after Seek, during an edit and after the update must show the row's own value, the
// written one, and three or more fields of the row all of it.
TEST_F(DeskDb, LinhaDoSeekLidaAoPedirEEdicaoSoComOQueGrava) {
    erp->Execute("CREATE INDEX ID_PRO ON TABELA_PRO (CODIGO)");
    auto rs = erp->OpenRecordset("TABELA_PRO");
    rs->setIndex("ID_PRO");
    rs->Seek("=", QVariant("A2"));
    EXPECT_EQ(rs->valor("DESCRICAO").toString(), "lapis");
    rs->Edit();
    rs->definir("PRECO", 4);
    EXPECT_EQ(rs->valor("PRECO").toDouble(), 4.0);
    EXPECT_EQ(rs->valor("DESCRICAO").toString(), "lapis");
    EXPECT_FALSE(rs->valor("SITUACAO").toBool());
    EXPECT_EQ(rs->valor("CODIGO").toString(), "A2");
    rs->Update();
    EXPECT_EQ(rs->valor("PRECO").toDouble(), 4.0);
    EXPECT_NEAR(rs->valor("DATA_ATUALIZADO").toDouble(), 46367.5882986, 1e-6);
    rs->Seek("=", QVariant("A1"));
    EXPECT_EQ(rs->valor("PRECO").toDouble(), 1.5);
    EXPECT_TRUE(rs->valor("SITUACAO").toBool());
    rs->Delete();
    EXPECT_THROW(rs->valor("DESCRICAO"), DbError);
    rs->Seek("=", QVariant("ZZ"));
    EXPECT_THROW(rs->valor("DESCRICAO"), DbError);
}

// Columns read one at a time from seek rows come with the row id in the next seeks: every row
// still shows its own values, after a seek that found nothing, after an edit through the
// recordset and after a change by a statement.
TEST_F(DeskDb, ColunasLidasVemComOSeekSeguinte) {
    erp->Execute("CREATE INDEX ID_PRO ON TABELA_PRO (CODIGO)");
    auto rs = erp->OpenRecordset("TABELA_PRO");
    rs->setIndex("ID_PRO");
    const auto ver = [&](const char* codigo) {
        rs->Seek("=", QVariant(codigo));
        if (rs->NoMatch()) return QStringLiteral("-");
        return rs->valor("PRECO").toString() + " " + rs->valor("DESCRICAO").toString();
    };
    EXPECT_EQ(ver("A1"), "1.5 caneta");
    EXPECT_EQ(ver("A3"), "3 borracha");
    EXPECT_EQ(ver("ZZ"), "-");
    EXPECT_EQ(ver("A2"), "2 lapis");
    rs->Edit();
    rs->definir("DESCRICAO", "grafite");
    rs->Update();
    EXPECT_EQ(ver("A3"), "3 borracha");
    EXPECT_EQ(ver("A2"), "2 grafite");
    erp->Execute("UPDATE TABELA_PRO SET PRECO = 7 WHERE CODIGO = 'A1'");
    EXPECT_EQ(ver("A1"), "7 caneta");
    EXPECT_TRUE(rs->valor("SITUACAO").toBool());
}

// A forward-only pass gives the rows in order one at a time, bound parameters included, counts
// the rows read and refuses to go back.
TEST_F(DeskDb, RecordsetSoParaFrente) {
    auto rs = erp->OpenRecordset("SELECT CODIGO, PRECO FROM TABELA_PRO WHERE PRECO >= ? ORDER BY CODIGO",
                                 TipoRecordset::ForwardOnly, 0, {2});
    EXPECT_EQ(rs->Type(), TipoRecordset::ForwardOnly);
    QStringList codigos;
    for (; !rs->Eof(); rs->MoveNext()) codigos << rs->valor("CODIGO").toString();
    EXPECT_EQ(codigos, (QStringList{"A2", "A3"}));
    EXPECT_EQ(rs->RecordCount(), 2);
    EXPECT_THROW(rs->MoveNext(), DbError);
    EXPECT_THROW(rs->MoveFirst(), DbError);
    auto vazio = erp->OpenRecordset("SELECT * FROM TABELA_PRO WHERE PRECO > 99", TipoRecordset::ForwardOnly);
    EXPECT_TRUE(vazio->Eof());
    // The pass holds no lock once read to its end: the file takes writes from the same connection.
    EXPECT_EQ(erp->Execute("UPDATE TABELA_PRO SET PRECO = 5 WHERE CODIGO = 'A3'"), 1);

    // A number read straight from the row is the one Value() gives; where Value() gives no
    // number as such (Null, text, a whole-number column) the caller is sent to it.
    erp->Execute("CREATE TABLE N (D DOUBLE, L LONG, T TEXT(10), DT DATETIME)");
    erp->Execute(
        "INSERT INTO N VALUES (2.5, 7, '3', 45356.25), (3, 2.6, 'x', NULL), (NULL, NULL, NULL, NULL)");
    auto n = erp->OpenRecordset("SELECT D, L, T, DT, D * 2 AS E, 5 AS F FROM N", TipoRecordset::ForwardOnly);
    for (; !n->Eof(); n->MoveNext()) {
        for (int i = 0; i < n->FieldCount(); ++i) {
            SCOPED_TRACE(i);
            const QVariant v = n->Fields(i).Value();
            double x = -1;
            const bool lido = n->numero(i, &x);
            const bool esperado = v.isValid() && (v.typeId() == QMetaType::Double ||
                                                  (i == 5 && v.typeId() == QMetaType::LongLong));
            EXPECT_EQ(lido, esperado) << v.toString().toStdString();
            if (lido) {
                EXPECT_EQ(x, v.toDouble());
            }
        }
    }
}

// A statement prepared once and run row by row, by the rowids a forward-only pass read: values
// converted as Execute converts them (text into a date column), every run inside the workspace's
// transaction, an error leaving the statement ready for the next values.
TEST_F(DeskDb, InstrucaoPreparadaRodaPorRowid) {
    erp->Execute("CREATE UNIQUE INDEX UNICO ON TABELA_PRO (CODIGO)");
    QList<qlonglong> rowids;
    for (auto rs = erp->OpenRecordset("SELECT rowid, CODIGO FROM TABELA_PRO ORDER BY CODIGO",
                                      TipoRecordset::ForwardOnly);
         !rs->Eof(); rs->MoveNext())
        rowids << rs->Fields(0).Value().toLongLong();
    ASSERT_EQ(rowids.size(), 3);
    auto atualizar = erp->Preparar("UPDATE TABELA_PRO SET DATA_ATUALIZADO = ?, PRECO = ? WHERE rowid = ?");
    auto inserir = erp->Preparar("INSERT INTO TABELA_PRO (CODIGO, PRECO) VALUES (?, ?)");
    workspace().BeginTrans();
    EXPECT_EQ(atualizar->Execute({QStringLiteral("06/03/2024"), 7, rowids[0]}), 1);
    EXPECT_EQ(atualizar->Execute({QVariant(), 8, rowids[2]}), 1);
    EXPECT_EQ(atualizar->Execute({QVariant(), 9, 999}), 0);
    try {
        inserir->Execute({QStringLiteral("a2"), 1});
        ADD_FAILURE() << "a duplicate key was written";
    } catch (const DbError& e) {
        EXPECT_EQ(e.numero, erro::ChaveDuplicada);
    }
    EXPECT_EQ(inserir->Execute({QStringLiteral("A4"), 1}), 1);
    EXPECT_DOUBLE_EQ(primeiro(erp, "SELECT DATA_ATUALIZADO FROM TABELA_PRO WHERE CODIGO = 'A1'").toDouble(),
                     45357.0);
    EXPECT_FALSE(primeiro(erp, "SELECT DATA_ATUALIZADO FROM TABELA_PRO WHERE CODIGO = 'A3'").isValid());
    EXPECT_DOUBLE_EQ(primeiro(erp, "SELECT SUM(PRECO) FROM TABELA_PRO").toDouble(), 7 + 2 + 8 + 1);
    workspace().Rollback();
    EXPECT_DOUBLE_EQ(primeiro(erp, "SELECT SUM(PRECO) FROM TABELA_PRO").toDouble(), 1.5 + 2 + 3);
    // After the transaction a run commits on its own.
    EXPECT_EQ(atualizar->Execute({QVariant(), 4, rowids[1]}), 1);
    EXPECT_EQ(primeiro(erp, "SELECT PRECO FROM TABELA_PRO WHERE CODIGO = 'A2'").toDouble(), 4.0);

    // Action statements on the file's own tables only.
    const QString outro = pasta.arquivo("Outro.mdb");
    Database::CreateDatabase(outro)->Execute("CREATE TABLE T (A LONG)");
    for (const QString& sql :
         {QStringLiteral("SELECT * FROM TABELA_PRO"), QStringLiteral("CREATE TABLE X (A LONG)"),
          "INSERT INTO T IN '" + outro + "' (A) VALUES (?)"}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_THROW(erp->Preparar(sql), DbError);
    }
}

// A field copied from a forward-only row (Field::copiarDe) must come out exactly as
// setValue(Value()) makes it: in the file (storage class and bytes), in the buffer during the edit
// and in the row after the update. The rows hold the values where the two could part: nulls,
// accents, bytes that are not UTF-8, an integer beyond 2^53, a real in an integer column, a
// negative zero, whole numbers in real columns, yes/no values other than -1, a blob, and types
// that differ between the two sides. Rows 1 and 2 exist in the destination (edited), 3 and 4 not.
TEST_F(DeskDb, CopiaDeCampoIgualAoValorGravado) {
    const QString arquivo = pasta.arquivo("Pacote.mdb");
    Database::CreateDatabase(arquivo)->Close();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(arquivo).constData(), &db), SQLITE_OK);
        const char* sql =
            "CREATE TABLE P (K LONG, C_TXT TEXT(20), C_MEMO LONGTEXT, C_LONG LONG, C_SHORT SHORT, C_DBL "
            "DOUBLE, "
            "C_SGL SINGLE, C_DATA DATETIME, C_BIT BIT, C_MOEDA CURRENCY, C_GUID GUID);"
            "INSERT INTO P VALUES (1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
            "INSERT INTO P VALUES (2, 'ação ü', '', 42, -7, 1.25, 0.5, 45356, -1, 10.125, 'abc-guid');"
            "INSERT INTO P VALUES (3, CAST(X'41FF42' AS TEXT), 'linha' || char(10) || 'dois', "
            "9007199254740993, "
            "2.5, -0.0, 3, 45356.75, 2, 7, '123');"
            "INSERT INTO P VALUES (4, 'Z', X'00FF10', -9007199254740992, 0, 1e300, -2.0, 0.0, 0, 0.00005, "
            "NULL);";
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    for (const char* t : {"DA", "DB"}) {
        erp->Execute(
            QStringLiteral("CREATE TABLE %1 (K LONG, C_TXT TEXT(20), C_MEMO TEXT(50), C_LONG LONG, "
                           "C_SHORT DOUBLE, C_DBL DOUBLE, C_SGL DATETIME, C_DATA DATETIME, C_BIT BIT, "
                           "C_MOEDA CURRENCY, C_GUID TEXT(40))")
                .arg(t));
        erp->Execute(QStringLiteral("CREATE UNIQUE INDEX ID_%1 ON %1 (K)").arg(t));
        erp->Execute(
            QStringLiteral("INSERT INTO %1 (K, C_TXT, C_LONG, C_DBL, C_BIT) VALUES (1, 'velho', 5, 9.5, "
                           "TRUE), (2, NULL, NULL, 2.5, FALSE)")
                .arg(t));
    }
    auto pacote = Database::OpenDatabase(arquivo);
    // One pass per destination: DA takes copiarDe, DB setValue(Value()). Returns what the fields
    // showed during each edit and after each update.
    const auto copiar = [&](const QString& tabela, bool direto) {
        QStringList vistos;
        const auto descrever = [](const QVariant& v) {
            if (!v.isValid()) return QStringLiteral("null");
            if (v.typeId() == QMetaType::Double) return "double:" + QString::number(v.toDouble(), 'g', 17);
            return QString::fromLatin1(v.typeName()) + ":" + v.toString();
        };
        auto destino = erp->OpenRecordset(tabela, TipoRecordset::Table);
        destino->setIndex("ID_" + tabela);
        auto origem = pacote->OpenRecordset("SELECT * FROM P ORDER BY K", TipoRecordset::ForwardOnly);
        for (; !origem->Eof(); origem->MoveNext()) {
            destino->Seek("=", {origem->valor("K")});
            if (destino->NoMatch()) {
                destino->AddNew();
                destino->definir("K", origem->valor("K"));
            } else {
                destino->Edit();
            }
            for (int i = 1; i < origem->FieldCount(); ++i) {
                Field f = destino->Fields(origem->Fields(i).Name());
                if (direto)
                    f.copiarDe(origem->Fields(i));
                else
                    f.setValue(origem->Fields(i).Value());
            }
            for (int i = 0; i < destino->FieldCount(); ++i) vistos << descrever(destino->Fields(i).Value());
            destino->Update();
            destino->Seek("=", {origem->valor("K")});
            for (int i = 0; i < destino->FieldCount(); ++i) vistos << descrever(destino->Fields(i).Value());
        }
        return vistos;
    };
    EXPECT_EQ(copiar("DA", true).join('\n').toStdString(), copiar("DB", false).join('\n').toStdString());
    QStringList colunas;
    for (const char* c : {"K", "C_TXT", "C_MEMO", "C_LONG", "C_SHORT", "C_DBL", "C_SGL", "C_DATA", "C_BIT",
                          "C_MOEDA", "C_GUID"})
        colunas << QStringLiteral("typeof(%1) || ':' || quote(%1)").arg(c);
    const auto conteudo = [&](const QString& tabela) {
        QStringList linhas;
        auto rs =
            erp->OpenRecordset("SELECT " + colunas.join(" || '|' || ") + " FROM " + tabela + " ORDER BY K",
                               TipoRecordset::Snapshot);
        for (; !rs->Eof(); rs->MoveNext()) linhas << rs->Fields(0).Value().toString();
        return linhas;
    };
    const QStringList a = conteudo("DA");
    EXPECT_EQ(a.size(), 4);
    EXPECT_EQ(a.join('\n').toStdString(), conteudo("DB").join('\n').toStdString());
}

TEST_F(DeskDb, TransacoesAninhadasEConexaoCompartilhada) {
    auto outra = Database::OpenDatabase(pasta.arquivo("Tarvo.mdb"));
    workspace().BeginTrans();
    erp->Execute("DELETE FROM TABELA_PRO WHERE CODIGO = 'A1'");
    workspace().BeginTrans();
    outra->Execute("DELETE FROM TABELA_PRO WHERE CODIGO = 'A2'");
    EXPECT_EQ(contar(erp, "SELECT COUNT(*) FROM TABELA_PRO"), 1);  // one connection sees both
    workspace().Rollback();
    EXPECT_EQ(contar(erp, "SELECT COUNT(*) FROM TABELA_PRO"), 2);
    workspace().Rollback();
    EXPECT_EQ(contar(erp, "SELECT COUNT(*) FROM TABELA_PRO"), 3);
    EXPECT_THROW(workspace().CommitTrans(), DbError);
}

// A reset starts a fresh registry and workspace; a participant that outlives it removes itself
// by its old id without taking a newer participant with it.
TEST_F(DeskDb, ReinicioDoEstado) {
    int avisosAntigo = 0, avisosNovo = 0;
    const int antigo = registrarParticipante([&](int, bool) { ++avisosAntigo; });
    workspace().BeginTrans();
    erp->Execute("DELETE FROM TABELA_PRO WHERE CODIGO = 'A1'");
    workspace().Rollback();
    reiniciarEstado();

    const int novo = registrarParticipante([&](int, bool) { ++avisosNovo; });
    removerParticipante(antigo);
    auto outra = Database::OpenDatabase(pasta.arquivo("Tarvo.mdb"));
    EXPECT_NE(outra->handle(), erp->handle());
    workspace().BeginTrans();
    outra->Execute("DELETE FROM TABELA_PRO WHERE CODIGO = 'A2'");
    workspace().CommitTrans();
    EXPECT_EQ(avisosAntigo, 1);
    EXPECT_EQ(avisosNovo, 1);
    EXPECT_EQ(contar(erp, "SELECT COUNT(*) FROM TABELA_PRO"), 2);
    removerParticipante(novo);
}

TEST_F(DeskDb, CamadaDesktop) {
    auto p = std::make_shared<teste::PromptGravado>(Resposta::Ok, true);
    definirPrompt(p);
    erp->Execute("CREATE TABLE TABELA_CONFIG (MINHA_UN SHORT, VERSAO TEXT(20))");
    erp->Execute("INSERT INTO TABELA_CONFIG VALUES (3, '10.03.0022')");
    erp->Execute("CREATE TABLE TABELA_B (CODIGO TEXT(20))");
    Camada_BaseDados a;
    a.BASE_Definir(pasta.arquivo("Tarvo.mdb"), "", true, true);
    EXPECT_EQ(a.TipoBancoDados, 0);
    EXPECT_EQ(a.MinhaUN, 3);
    EXPECT_EQ(a.VersaoBase, "10");
    EXPECT_TRUE(a.Existe_Campo("tabela_config", "versao"));
    EXPECT_FALSE(a.Existe_Tabela("TABELA_X"));

    a.COMANDO_Executar("INSERT INTO TABELA_B SELECT CODIGO FROM TABELA_PRO WHERE 1=0");
    EXPECT_EQ(a.ErroNumero, 3022);
    EXPECT_TRUE(a.ErroDescricao.startsWith("Ocorreu o erro 3022 na base de dados (Access). As alterações"));
    EXPECT_TRUE(a.ErroDescricao.contains("RecordsAffected = 0"));
    const QString pkg = pasta.arquivo("pkg.mdb");
    Database::CreateDatabase(pkg)->Execute("CREATE TABLE TABELA_B (CODIGO TEXT(20))");
    a.COMANDO_Executar("INSERT INTO [MS Access;DATABASE=" + pkg +
                       "].TABELA_B SELECT CODIGO FROM TABELA_PRO WHERE 1=0");
    EXPECT_EQ(a.ErroNumero, 0);
    EXPECT_EQ(a.RegistrosAfetados, 0);

    // Two objects on one file share the importer's transaction.
    Camada_BaseDados b;
    b.BASE_Definir(pasta.arquivo("Tarvo.mdb"), "", true);
    workspace().BeginTrans();
    a.COMANDO_Executar("DELETE FROM TABELA_PRO WHERE CODIGO = 'A1'", true);
    b.COMANDO_Executar("DELETE FROM TABELA_PRO WHERE CODIGO = 'A2'", true);
    EXPECT_EQ(b.RegistrosAfetados, 1);
    workspace().Rollback();
    auto rs = a.CONSULTA_Carregar("SELECT COUNT(*) FROM TABELA_PRO");
    EXPECT_EQ(rs->Fields(0).Value().toInt(), 3);

    // Errors to the caller, and the lock box.
    EXPECT_THROW(a.COMANDO_Executar("UPDATE TABELA_NADA SET X = 1", true), DbError);
    a.ErroNumero = 3218;
    a.ErroDescricao = "x";
    EXPECT_EQ(a.Erro_Tratar(true, "r", "", false, false, true, ""), 2);
    EXPECT_TRUE(p->textos.back().endsWith("pois a base de dados está ocupada!"));
    a.ErroNumero = 3022;
    EXPECT_EQ(a.Erro_Tratar(true, "r", "", false, true, true, ""), 4);
    // A command without a database changes nothing.
    Camada_BaseDados vazio;
    vazio.ErroNumero = 77;
    vazio.COMANDO_Executar("DELETE FROM X");
    EXPECT_EQ(vazio.ErroNumero, 77);
    definirPrompt(nullptr);
}

}  // namespace
