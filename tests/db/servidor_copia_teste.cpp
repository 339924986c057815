// Streaming copies between the server and package files, and the server's typed parameters and
// caches. The batch builder's own statement texts run on a desktop ERP file and on a server ERP
// holding the same rows; the packages they make must be the same, value for value and type for type.

#include "base_servidor.h"
#include "common/datas.h"
#include "common/money.h"
#include "common/prompt.h"
#include "db/camada_basedados.h"
#include "db/consulta_contida.h"
#include "db/servidor_pg.h"
#include "fixtures/erp.h"
#include "servers/servidor_pg.h"
#include "support/pasta_temporaria.h"
#include "support/prompt_gravado.h"

#include <gtest/gtest.h>

#include <QDir>

#include <sqlite3.h>

namespace tarvo {
namespace {

using teste::ServidorPostgres;

const QDateTime kMomento(QDate(2024, 3, 5), QTime(14, 7, 9));

// The same rows on either engine, written with the Con_ builders as the ERP's callers write them.
void povoar(Camada_BaseDados& b) {
    const auto d = [&](const QDateTime& v) { return b.Con_DataHora(v, true, true, true, false); };
    const auto v = [&](bool x) { return b.Con_Boolean(x); };
    const QString produto =
        "INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, SITUACAO, GRADE, STATUS_IMPOSTOS, QT_ESTOQUE, "
        "PRECO_VENDA, "
        "DATA_PRECO, ALIQUOTA_PIS, DATA_ATUALIZADO) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, %10)";
    const QStringList produtos[] = {
        {b.Con_Texto("P1"), b.Con_Texto("SAPATO D'ÁVILA"), v(true), v(false), "2", "3.5",
         b.Con_Valor("1.234,5678"), d(QDateTime(QDate(2024, 3, 1), QTime(0, 0))), "1.65", d(kMomento)},
        {b.Con_Texto("P2"), b.Con_Texto("ANTIGO"), v(true), v(true), "0", "1", b.Con_Valor("10"), "NULL", "0",
         d(QDateTime(QDate(2024, 2, 1), QTime(8, 0)))},
        {b.Con_Texto("P3"), "NULL", v(false), v(true), "1", "NULL", "NULL", "NULL", "NULL",
         d(QDateTime(QDate(2024, 3, 4), QTime(23, 59, 59)))},
    };
    for (const auto& p : produtos) {
        QString sql = produto;
        for (const auto& x : p) sql = sql.arg(x);
        b.COMANDO_Executar(sql, true);
    }
    for (const auto& [codigo, u1, u2, u3] :
         {std::tuple{"P1", true, false, true}, std::tuple{"P2", true, true, true},
          std::tuple{"P3", false, true, false}})
        b.COMANDO_Executar(QStringLiteral("INSERT INTO TABELA_CONTROLE_PRO_UN (CODIGO, UN1, UN2, UN3) VALUES "
                                          "(%1, %2, %3, %4)")
                               .arg(b.Con_Texto(codigo), v(u1), v(u2), v(u3)),
                           true);
    const QString tabela =
        "INSERT INTO TABELA_TABPRECO (CODTABPRE, DESCRICAO, DATA_ATUALIZADO) VALUES (%1, %2, %3)";
    b.COMANDO_Executar(tabela.arg("1", b.Con_Texto("VAREJO"), d(kMomento)), true);
    b.COMANDO_Executar(tabela.arg("2", b.Con_Texto("ATACADO"), d(QDateTime(QDate(2024, 1, 1), QTime(0, 0)))),
                       true);
    b.COMANDO_Executar(tabela.arg("3", b.Con_Texto("VAZIA"), d(kMomento)), true);
    const QString preco = "INSERT INTO TABELA_PRECOS (CODTABPRE, CODPRO, PRECO) VALUES (%1, %2, %3)";
    b.COMANDO_Executar(preco.arg("1", b.Con_Texto("P1"), b.Con_Valor("10,5")), true);
    b.COMANDO_Executar(preco.arg("1", b.Con_Texto("P3"), b.Con_Valor("7,25")), true);
    b.COMANDO_Executar(preco.arg("2", b.Con_Texto("P1"), b.Con_Valor("9")), true);
}

// The batch builder's copy statements into a package, for the engine of `b` (cut-off 02/03/2024).
QStringList comandosDoConstrutor(Camada_BaseDados& b, const QString& arquivo) {
    const double corte = serialDeData(QDate(2024, 3, 2));
    const QString d1 = b.Con_DataHora(FormatData(corte, "dd/mm/yyyy"), false, true, true, false);
    const QString d2 =
        "#" + FormatData(corte, "yyyy") + "-" + FormatData(corte, "mm") + "-" + FormatData(corte, "dd") + "#";
    const QString wc = " WHERE (DATA_ATUALIZADO > " + (b.TipoBancoDados != 0 ? d2 : d1) + ")";
    const QString in = " IN '" + QString(arquivo).replace('\'', "''") + "'";
    const QString semVazio = "(NOT TABELA_PRECOS.CODTABPRE IS NULL)";
    return {
        "SELECT TABELA_PRO.* INTO TABELA_PRO" + in +
            " FROM TABELA_PRO INNER JOIN TABELA_CONTROLE_PRO_UN ON TABELA_CONTROLE_PRO_UN.CODIGO = "
            "TABELA_PRO.CODIGO " +
            wc,
        "SELECT TABELA_PRECOS.* INTO TABELA_PRECOS" + in +
            " FROM TABELA_TABPRECO LEFT JOIN TABELA_PRECOS ON TABELA_TABPRECO.CODTABPRE = "
            "TABELA_PRECOS.CODTABPRE WHERE (TABELA_TABPRECO.DATA_ATUALIZADO > " +
            d2 + ") AND " + semVazio,
        "SELECT TABELA_CONTROLE_PRO_UN.* INTO TABELA_CONTROLE_PRO_UN" + in +
            " FROM Tabela_Controle_Pro_UN INNER JOIN [MS Access;DATABASE=" + arquivo +
            "].TABELA_PRO AS PRO ON Tabela_Controle_Pro_UN.CODIGO = PRO.CODIGO ",
    };
}

// Every row of a package table as stored (storage class and value), in key order.
QStringList linhasGuardadas(const QString& arquivo, const QString& tabela) {
    auto db = deskdb::Database::OpenDatabase(arquivo);
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = ("SELECT * FROM \"" + tabela + "\" ORDER BY 1, 2").toUtf8();
    EXPECT_EQ(sqlite3_prepare_v2(db->handle(), sql.constData(), -1, &st, nullptr), SQLITE_OK)
        << sql.constData();
    QStringList linhas;
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        QStringList celulas;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            switch (sqlite3_column_type(st, i)) {
                case SQLITE_NULL:
                    celulas << "N";
                    break;
                case SQLITE_INTEGER:
                    celulas << "I:" + QString::number(sqlite3_column_int64(st, i));
                    break;
                case SQLITE_FLOAT:
                    celulas << "R:" + QString::number(sqlite3_column_double(st, i), 'g', 17);
                    break;
                default:
                    celulas << "T:" + QString::fromUtf8(
                                          reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            }
        }
        linhas << celulas.join('|');
    }
    sqlite3_finalize(st);
    return linhas;
}

QStringList campos(const QString& arquivo, const QString& tabela) {
    auto db = deskdb::Database::OpenDatabase(arquivo);
    QStringList r;
    for (const auto& f : db->TableDefs(tabela).Fields)
        r << f.Name + " " + deskdb::tipoDeclarado(f.Type, f.Size);
    return r;
}

class Copias : public ::testing::Test {
  protected:
    void SetUp() override {
        avisos = std::make_shared<teste::PromptGravado>(Resposta::Cancelar);
        definirPrompt(avisos);
        QString erro;
        nomeBase = teste::novaBaseServidor(&erro);
        ASSERT_FALSE(nomeBase.isEmpty()) << qPrintable(erro);
        const QString frente = pasta.arquivo("Servidor.mdb");
        servidor::pCriarBaseVinculada(frente, srv().connect(nomeBase));
        servidor.BASE_Definir(frente, QString(), true);
        ASSERT_EQ(servidor.TipoBancoDados, 1);
    }
    void TearDown() override { definirPrompt(nullptr); }
    ServidorPostgres& srv() { return ServidorPostgres::compartilhado(); }
    QString novoPacote(const QString& nome) {
        const QString arquivo = pasta.arquivo(nome);
        deskdb::Database::CreateDatabase(arquivo)->Close();
        return arquivo;
    }
    QVariant valor(const QString& sql, const deskdb::Parametros& p = {}) {
        auto rs = servidor.CONSULTA_Carregar(sql, p, false, true);
        return rs && !rs->Eof() ? rs->Fields(0).Value() : QVariant();
    }

    teste::PastaTemporaria pasta;
    std::shared_ptr<teste::PromptGravado> avisos;
    QString nomeBase;
    Camada_BaseDados servidor;
};

// The builder's statements give the same package on both engines: the same tables, columns and
// declared types (BIT, SHORT, CURRENCY, DATETIME, TEXT(n)), and the same stored values (dates as
// serials, bits -1/0, currency with four decimals). The file name carries an apostrophe.
TEST_F(Copias, PacoteDoServidorIgualAoDoArquivo) {
    Camada_BaseDados desktop;
    const QString erpDesktop = teste::criarBaseErp(pasta.caminho(), false, "Desktop.mdb");
    desktop.BASE_Definir(erpDesktop, QString(), true);
    ASSERT_EQ(desktop.TipoBancoDados, 0);
    povoar(desktop);
    povoar(servidor);

    const QString pacoteDesktop = novoPacote("01-LOTE'D.MDB");
    const QString pacoteServidor = novoPacote("01-LOTE'S.MDB");
    const QStringList esperadas{"P1", "P3"};
    const int afetados[] = {2, 2, 2};
    const QStringList comandosD = comandosDoConstrutor(desktop, pacoteDesktop);
    const QStringList comandosS = comandosDoConstrutor(servidor, pacoteServidor);
    for (int i = 0; i < comandosS.size(); ++i) {
        desktop.COMANDO_Executar(comandosD[i], true, true, true, 15);
        EXPECT_EQ(desktop.RegistrosAfetados, afetados[i]) << qPrintable(comandosD[i]);
        servidor.COMANDO_Executar(comandosS[i], true, true, true, 15);
        EXPECT_EQ(servidor.RegistrosAfetados, afetados[i]) << qPrintable(comandosS[i]);
    }
    for (const QString tabela : {"TABELA_PRO", "TABELA_PRECOS", "TABELA_CONTROLE_PRO_UN"}) {
        SCOPED_TRACE(tabela.toStdString());
        EXPECT_EQ(campos(pacoteServidor, tabela), campos(pacoteDesktop, tabela));
        EXPECT_EQ(linhasGuardadas(pacoteServidor, tabela), linhasGuardadas(pacoteDesktop, tabela));
    }
    // Spot checks, so the two engines cannot agree on a wrong value.
    const QStringList controle = linhasGuardadas(pacoteServidor, "TABELA_CONTROLE_PRO_UN");
    EXPECT_EQ(controle, (QStringList{"T:P1|I:-1|I:0|I:-1", "T:P3|I:0|I:-1|I:0"}));
    auto pacote = deskdb::Database::OpenDatabase(pacoteServidor);
    auto rs = pacote->OpenRecordset(
        "SELECT SITUACAO, STATUS_IMPOSTOS, PRECO_VENDA, DATA_ATUALIZADO, DESCRICAO "
        "FROM TABELA_PRO WHERE CODIGO = 'P1'",
        deskdb::TipoRecordset::Snapshot);
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields("SITUACAO").Type(), deskdb::TipoCampo::Boolean);
    EXPECT_EQ(rs->Fields("STATUS_IMPOSTOS").Type(), deskdb::TipoCampo::Integer);
    EXPECT_EQ(rs->valor("STATUS_IMPOSTOS").toInt(), 2);
    EXPECT_DOUBLE_EQ(rs->valor("PRECO_VENDA").toDouble(), 1234.5678);
    EXPECT_DOUBLE_EQ(rs->valor("DATA_ATUALIZADO").toDouble(), serialDeDataHora(kMomento));
    EXPECT_EQ(rs->valor("DESCRICAO").toString(), QStringLiteral("SAPATO D'ÁVILA"));
    rs->Close();
    pacote->Close();

    // The initial-load form (outer join, the unit's column compared with Con_Boolean) and the plain
    // form, into a second package; the package is also open elsewhere in the process meanwhile.
    const QString carga = novoPacote("CARGA.MDB");
    auto aberto = deskdb::Database::OpenDatabase(carga);
    servidor.COMANDO_Executar(
        "SELECT TABELA_PRO.* INTO TABELA_PRO IN '" + carga +
            "' FROM TABELA_PRO LEFT JOIN TABELA_CONTROLE_PRO_UN ON "
            "TABELA_CONTROLE_PRO_UN.CODIGO = TABELA_PRO.CODIGO WHERE TABELA_CONTROLE_PRO_UN.UN2 = " +
            servidor.Con_Boolean(true),
        true, true, true, 15);
    EXPECT_EQ(servidor.RegistrosAfetados, 2);
    servidor.COMANDO_Executar("SELECT * INTO [TABELA_TABPRECO] IN '" + carga + "' FROM TABELA_TABPRECO", true,
                              true, true, 15);
    EXPECT_EQ(servidor.RegistrosAfetados, 3);
    EXPECT_EQ(aberto->OpenRecordset("TABELA_PRO")->RecordCount(), 2);
    EXPECT_EQ(
        campos(carga, "TABELA_TABPRECO"),
        (QStringList{"CODTABPRE LONG", "DESCRICAO TEXT(50) COLLATE NOCASE", "DATA_ATUALIZADO DATETIME"}));
    aberto->Close();
}

// A package outside the folders the desktop engine allows is refused before anything runs, as is
// a statement that would write into a desktop table through the server; a failed copy leaves no
// half table in the package.
TEST_F(Copias, CopiaParaPacoteRecusaEDesfaz) {
    povoar(servidor);
    teste::PastaTemporaria fora;
    const QString estranho = fora.arquivo("P.MDB");
    {
        sqlite3* db = nullptr;
        sqlite3_open(estranho.toUtf8().constData(), &db);
        sqlite3_close(db);
    }
    try {
        servidor.COMANDO_Executar("SELECT * INTO TABELA_PRO IN '" + estranho + "' FROM TABELA_PRO", true,
                                  true);
        ADD_FAILURE() << "a file outside the allowed folders must be refused";
    } catch (const DbError& e) {
        EXPECT_EQ(e.numero, 3033);
    }
    const QString pacote = novoPacote("P.MDB");
    try {
        servidor.COMANDO_Executar("INSERT INTO [MS Access;DATABASE=" + pacote +
                                      "].TABELA_PRO (CODIGO) SELECT CODIGO FROM TABELA_PRO",
                                  true, true);
        ADD_FAILURE() << "writing a desktop table through the server must be refused";
    } catch (const DbError& e) {
        EXPECT_EQ(e.numero, erro::OperacaoNaoPermitida);
    }
    // A query the server refuses: the package keeps no table of it.
    servidor.COMANDO_Executar("SELECT NAO_EXISTE INTO TABELA_PRO IN '" + pacote + "' FROM TABELA_PRO", false,
                              true);
    EXPECT_EQ(servidor.ErroNumero, 3146);
    EXPECT_FALSE(deskdb::Database::OpenDatabase(pacote)->ExisteTabela("TABELA_PRO"));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_PRO").toInt(), 3);
}

// Package -> server: dates, bits and currency come back as the server keeps them, a smallint that
// is not a bit keeps its -1, the copy joins the workspace's transaction (a rollback takes the rows
// back), and a duplicate key is 3022 with nothing of that copy left behind.
TEST_F(Copias, PacoteParaServidor) {
    const QString arquivo = novoPacote("RECEBIDO.MDB");
    auto pacote = deskdb::Database::OpenDatabase(arquivo);
    pacote->Execute(
        "CREATE TABLE TABELA_PRO (CODIGO TEXT(20), SITUACAO BIT, STATUS_IMPOSTOS SHORT, "
        "PRECO_VENDA CURRENCY, DATA_ATUALIZADO DATETIME, DESCRICAO TEXT(60))");
    pacote->Execute("CREATE TABLE TABELA_PRECOS (CodTabPre LONG, CodPro TEXT(20), Preco CURRENCY)");
    const double serial = serialDeDataHora(kMomento);
    const deskdb::Parametros linhas[] = {
        {"A", true, -1, QVariant::fromValue(Money::deDouble(1234.5678)), serial, "TAB\tE\\BARRA"},
        {"B", false, 7, QVariant::fromValue(Money::deDouble(0.1)), QVariant(), QVariant()},
        {"C", true, 0, QVariant(), serialDeData(QDate(1900, 1, 1)), "D'ÁVILA"},
    };
    for (const auto& l : linhas) pacote->Execute("INSERT INTO TABELA_PRO VALUES (?, ?, ?, ?, ?, ?)", l);
    pacote->Execute("INSERT INTO TABELA_PRECOS VALUES (1, 'A', 10.5)");
    pacote->Execute("INSERT INTO TABELA_PRECOS VALUES (1, 'B', 0.3333)");
    const QString consulta =
        "SELECT CODIGO, SITUACAO, STATUS_IMPOSTOS, PRECO_VENDA, DATA_ATUALIZADO, DESCRICAO "
        "FROM TABELA_PRO ORDER BY CODIGO";
    const QStringList colunas{"CODIGO",      "SITUACAO",        "STATUS_IMPOSTOS",
                              "PRECO_VENDA", "DATA_ATUALIZADO", "DESCRICAO"};

    auto& ws = deskdb::workspace();
    ws.BeginTrans();
    EXPECT_EQ(servidor.COMANDO_CopiarParaServidor(*pacote, consulta, "TABELA_PRO", colunas), 3);
    EXPECT_EQ(servidor.RegistrosAfetados, 3);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_PRO").toInt(), 3);
    ws.Rollback();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_PRO").toInt(), 0);

    EXPECT_EQ(servidor.COMANDO_CopiarParaServidor(*pacote, consulta, "TABELA_PRO", colunas), 3);
    struct Caso {
        const char* codigo;
        int situacao;
        int status;
        QVariant preco;
        QVariant data;
        QVariant descricao;
    };
    const Caso casos[] = {
        {"A", 1, -1, 1234.5678, serial, "TAB\tE\\BARRA"},
        {"B", 0, 7, 0.1, QVariant(), QVariant()},
        {"C", 1, 0, QVariant(), 2.0, "D'ÁVILA"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.codigo);
        auto rs = servidor.CONSULTA_Carregar(
            "SELECT SITUACAO, STATUS_IMPOSTOS, PRECO_VENDA, DATA_ATUALIZADO, "
            "DESCRICAO FROM TABELA_PRO WHERE CODIGO = ?",
            deskdb::Parametros{c.codigo}, false, true);
        ASSERT_TRUE(rs && !rs->Eof());
        EXPECT_EQ(rs->valor("SITUACAO").toInt(), c.situacao);
        EXPECT_EQ(rs->valor("STATUS_IMPOSTOS").toInt(), c.status);
        EXPECT_EQ(rs->valor("PRECO_VENDA"), c.preco);
        EXPECT_EQ(rs->valor("DATA_ATUALIZADO"), c.data);
        EXPECT_EQ(rs->valor("DESCRICAO"), c.descricao);
    }

    // The importer's price copy, by its own column spelling.
    EXPECT_EQ(
        servidor.COMANDO_CopiarParaServidor(*pacote, "SELECT CodTabPre, CodPro, Preco FROM TABELA_PRECOS",
                                            "[TABELA_PRECOS]", {"CodTabPre", "CodPro", "Preco"}),
        2);
    EXPECT_DOUBLE_EQ(valor("SELECT PRECO FROM TABELA_PRECOS WHERE CODPRO = 'B'").toDouble(), 0.3333);

    // A second copy of the same keys: 3022, and the rows of that copy are all gone.
    ws.BeginTrans();
    pacote->Execute("INSERT INTO TABELA_PRECOS VALUES (2, 'Z', 1)");
    try {
        servidor.COMANDO_CopiarParaServidor(*pacote, "SELECT CodTabPre, CodPro, Preco FROM TABELA_PRECOS",
                                            "TABELA_PRECOS", {"CodTabPre", "CodPro", "Preco"});
        ADD_FAILURE() << "a duplicate key must reach the caller";
    } catch (const DbError& e) {
        EXPECT_EQ(e.numero, 3022);
    }
    // The workspace transaction goes on after the failure.
    servidor.COMANDO_Executar("UPDATE TABELA_PRO SET DESCRICAO = 'X' WHERE CODIGO = 'B'", true, true);
    ws.CommitTrans();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_PRECOS").toInt(), 2);
    EXPECT_EQ(valor("SELECT DESCRICAO FROM TABELA_PRO WHERE CODIGO = 'B'").toString(), QStringLiteral("X"));
    pacote->Close();

    // Only a server database has the server copy.
    Camada_BaseDados desktop;
    desktop.BASE_Definir(teste::criarBaseErp(pasta.caminho(), false, "Desktop.mdb"), QString(), true);
    auto origem = deskdb::Database::OpenDatabase(arquivo);
    EXPECT_THROW(desktop.COMANDO_CopiarParaServidor(*origem, consulta, "TABELA_PRO", colunas), DbError);
}

// Parameters are written by the server's type of each one: a date serial (what Date(), Now() and
// desktop recordsets give) reaches a timestamp in an UPDATE and a WHERE; True as bool or -1 reaches
// a bit; Money a currency; day-first text a timestamp.
TEST_F(Copias, ParametrosPeloTipoDoServidor) {
    servidor.COMANDO_Executar("INSERT INTO TABELA_PRO (CODIGO, SITUACAO) VALUES ('P1', 0)", true);
    const double serial = serialDeDataHora(kMomento);
    for (const bool comoAccess : {true, false}) {
        SCOPED_TRACE(comoAccess);
        servidor.COMANDO_Executar(
            "UPDATE TABELA_PRO SET DATA_ATUALIZADO = ?, DATA_PRECO = ?, SITUACAO = ?, "
            "PRECO_VENDA = ?, GRADE = ? WHERE CODIGO = ?",
            {serial, "01/03/2024", true, QVariant::fromValue(Money::deDouble(12.5)), -1, "P1"}, true,
            comoAccess);
        EXPECT_EQ(servidor.RegistrosAfetados, 1);
        EXPECT_EQ(
            valor("SELECT COUNT(*) FROM TABELA_PRO WHERE DATA_ATUALIZADO = ? AND SITUACAO = ? AND GRADE = ? "
                  "AND DATA_PRECO < ? AND PRECO_VENDA = ?",
                  {serial, -1, true, 45353, 12.5})
                .toInt(),
            1);
        EXPECT_DOUBLE_EQ(valor("SELECT DATA_PRECO FROM TABELA_PRO").toDouble(),
                         serialDeData(QDate(2024, 3, 1)));
        servidor.COMANDO_Executar("UPDATE TABELA_PRO SET DATA_ATUALIZADO = NULL, SITUACAO = 0, GRADE = 0",
                                  true);
    }
}

// The prepared statements and the remembered columns follow changes of the catalog: through the
// layer (ALTER TABLE, then SELECT * and Existe_Campo see the new column) and by another connection
// (a statement prepared before is prepared again); the cache keeps at most 256 statements.
TEST_F(Copias, CachesSeguemOCatalogo) {
    EXPECT_FALSE(servidor.Existe_Campo("TABELA_CONFIG", "NOVA"));
    auto antes = servidor.CONSULTA_Carregar("SELECT * FROM TABELA_CONFIG", false, true);
    ASSERT_TRUE(antes);
    const int colunas = antes->FieldCount();
    servidor.COMANDO_Executar("ALTER TABLE TABELA_CONFIG ADD NOVA varchar(10)", true);
    EXPECT_TRUE(servidor.Existe_Campo("TABELA_CONFIG", "Nova"));
    auto depois = servidor.CONSULTA_Carregar("SELECT * FROM TABELA_CONFIG", false, true);
    ASSERT_TRUE(depois);
    EXPECT_EQ(depois->FieldCount(), colunas + 1);

    ASSERT_TRUE(srv().executar(nomeBase, "ALTER TABLE TABELA_CONFIG ADD OUTRA integer"));
    auto outra = servidor.CONSULTA_Carregar("SELECT * FROM TABELA_CONFIG", false, true);
    ASSERT_TRUE(outra) << qPrintable(servidor.ErroDescricao);
    EXPECT_EQ(outra->FieldCount(), colunas + 2);

    auto conexao = servidor::ServidorPg::abrir(servidor.vBancoOriginal_Conexao);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(valor(QStringLiteral("SELECT %1 + ?").arg(i), {1}).toInt(), i + 1);
    EXPECT_LE(conexao->preparadosEmCache(), 256);
    EXPECT_EQ(valor("SELECT 0 + ?", {5}).toInt(), 5);
}

// A remote query on the server reads only: one SELECT inside a read-only transaction, at most the
// capped rows; a text that writes, or hides a second statement, is refused and changes nothing.
TEST_F(Copias, ConsultaRemotaSoLe) {
    povoar(servidor);
    deskdb::ResultadoContido r =
        CONSULTA_SomenteLeitura(servidor, "SELECT CODIGO FROM TABELA_PRO WHERE SITUACAO = TRUE", 0);
    EXPECT_EQ(r.linhas->RecordCount(), 2);
    EXPECT_FALSE(r.cortado);
    r = CONSULTA_SomenteLeitura(servidor, "SELECT * FROM TABELA_PRO", 2);
    EXPECT_EQ(r.linhas->RecordCount(), 2);
    EXPECT_TRUE(r.cortado);
    for (const char* sql : {"DELETE FROM TABELA_PRO", "SELECT 1 FROM TABELA_PRO; DELETE FROM TABELA_PRO",
                            "UPDATE TABELA_PRO SET DESCRICAO = 'X'",
                            "WITH X AS (DELETE FROM TABELA_PRO RETURNING *) SELECT * FROM X"}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(CONSULTA_SomenteLeitura(servidor, QString::fromUtf8(sql), 0), DbError);
    }
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_PRO").toInt(), 3);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_PRO WHERE DESCRICAO = 'X'").toInt(), 0);
}

}  // namespace
}  // namespace tarvo
