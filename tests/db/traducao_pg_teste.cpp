// The server engine's pure pieces: the link's connect string, the pass-through wrapper and the
// desktop dialect in PostgreSQL, parameter numbering and the error numbers of SQLSTATEs.

#include "db/reescritor.h"
#include "db/servidor_pg.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace tarvo::servidor {
namespace {

TEST(ConexaoServidor, ChavesDoLinkEPortaNoServidor) {
    struct Caso {
        const char* connect;
        const char* servidor;
        const char* porta;
        const char* usuario;
        const char* base;
        const char* senha;
    };
    const Caso casos[] = {
        {"ODBC;DRIVER=SQL Server;SERVER=SRV1;UID=sa;PWD=;DATABASE=ERP", "SRV1", "", "sa", "ERP", ""},
        {"ODBC;DRIVER=PostgreSQL;SERVER=127.0.0.1,5433;UID=tarvo;PWD=;DATABASE=erp", "127.0.0.1", "5433",
         "tarvo", "erp", ""},
        {"ODBC;SERVER=db.local:6543;uid=loja;database=erp_loja", "db.local", "6543", "loja", "erp_loja", ""},
        {"ODBC;SERVER=/run/postgresql;DATABASE=erp", "/run/postgresql", "", "", "erp", ""},
        {"ODBC;DRIVER=x;SERVER=h;UID=u;PWD=abc;DATABASE=d", "h", "", "u", "d", "abc"},
        {"ODBC;DRIVER=x", "", "", "", "", ""},
    };
    for (const auto& c : casos) {
        // The connect string is streamed after each check, so a failure names the row it came
        // from.
        const DadosConexao d = lerConexao(QString::fromUtf8(c.connect));
        EXPECT_EQ(d.servidor, QString::fromUtf8(c.servidor)) << c.connect;
        EXPECT_EQ(d.porta, QString::fromUtf8(c.porta)) << c.connect;
        EXPECT_EQ(d.usuario, QString::fromUtf8(c.usuario)) << c.connect;
        EXPECT_EQ(d.base, QString::fromUtf8(c.base)) << c.connect;
        EXPECT_EQ(d.senha, QString::fromUtf8(c.senha)) << c.connect;
    }
}

// Each case gives the text sent through, the body expected once the wrapper lines are removed, the
// tables named by IDENTITY_INSERT, and whether the wrapper ends in the row-count SELECT.
TEST(TraducaoPassagem, EnvoltorioSaiEOCorpoFicaNoDialetoDoServidor) {
    struct Caso {
        QString texto;
        QString corpo;
        QStringList identidades;
        bool contar;
    };
    const QString crlf = QStringLiteral("\r\n");
    // In the first case the body's literal 'SET NOCOUNT ON' survives while the wrapper line with
    // the same words goes, so a plain text search and replace would fail this case.
    const Caso casos[] = {
        // The wrapper of an action statement, with the language line.
        {" SET LANGUAGE 'English' " + crlf + " SET NOCOUNT ON " + crlf +
             "UPDATE TABELA_PRO SET DESCRICAO = 'SET NOCOUNT ON' WHERE CODIGO = 'A'" + crlf +
             " SELECT @@RowCount AS RegistroAfetados ",
         "UPDATE TABELA_PRO SET DESCRICAO = 'SET NOCOUNT ON' WHERE CODIGO = 'A'",
         {},
         true},
        // Explicit keys: both IDENTITY_INSERT lines go, the table is remembered.
        {" SET NOCOUNT ON " + crlf + "SET IDENTITY_INSERT TABELA_OPER ON" + crlf +
             "INSERT INTO TABELA_OPER (CODIGO, NOME) VALUES (7, 'X')" + crlf +
             "SET IDENTITY_INSERT TABELA_OPER OFF" + crlf + " SELECT @@RowCount AS RegistroAfetados ",
         "INSERT INTO TABELA_OPER (CODIGO, NOME) VALUES (7, 'X')",
         {"TABELA_OPER"},
         true},
        // A read-only query's wrapper; TOP becomes LIMIT, brackets go, a name with a blank is quoted.
        {" SET LANGUAGE 'English' " + crlf + "SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED" + crlf +
             "SELECT TOP 5 [CODIGO], [Nome Livre] FROM [TABELA_PRO] ORDER BY CODIGO;",
         "SELECT CODIGO, \"nome livre\" FROM TABELA_PRO ORDER BY CODIGO LIMIT 5",
         {},
         false},
        // The server's own functions.
        {"SELECT ISNULL(SALDO, 0), GETDATE(), LEN(NOME) FROM TABELA_CLI WHERE ATIVO = TRUE",
         "SELECT COALESCE(SALDO, 0), LOCALTIMESTAMP(0), LENGTH(NOME) FROM TABELA_CLI WHERE ATIVO = 1",
         {},
         false},
        // Text inside literals is never touched, "?" neither.
        {"SELECT 'TOP 3 [x] GETDATE()' FROM T WHERE A = ?",
         "SELECT 'TOP 3 [x] GETDATE()' FROM T WHERE A = ?",
         {},
         false},
    };
    for (const auto& c : casos) {
        const Passagem p = traduzirPassagem(c.texto);
        EXPECT_EQ(p.corpo, c.corpo) << qPrintable(c.texto);
        // The table appears once in identidades even though both the ON and the OFF line name it.
        EXPECT_EQ(p.identidades, c.identidades) << qPrintable(c.texto);
        // contarRegistros is expected true only for the wrappers that end in SELECT @@RowCount.
        EXPECT_EQ(p.contarRegistros, c.contar) << qPrintable(c.texto);
    }
}

// Pairs of desktop dialect and the expected server SQL. For example, #03/05/2024 14:07:09# is read
// month first and becomes TIMESTAMP '2024-03-05 14:07:09', and TRUE becomes 1.
TEST(TraducaoDesktop, DialetoDoArquivoNoServidor) {
    const std::pair<QString, QString> casos[] = {
        {"SELECT * FROM TABELA_PRO WHERE DATA_ATUALIZADO > #03/05/2024 14:07:09# AND SITUACAO = TRUE",
         "SELECT * FROM TABELA_PRO WHERE DATA_ATUALIZADO > TIMESTAMP '2024-03-05 14:07:09' AND SITUACAO = 1"},
        {"SELECT DISTINCTROW TOP 2 [TABELA_PRO]![CODIGO] & \"-\" & UCASE(DESCRICAO) FROM TABELA_PRO",
         "SELECT DISTINCT TABELA_PRO.CODIGO || '-' || UPPER(DESCRICAO) FROM TABELA_PRO LIMIT 2"},
        {"DELETE FROM T WHERE ISNULL(MID(A, 1, 2)) OR NOT ISNULL(B)",
         "DELETE FROM T WHERE ((MID_(A, 1, 2)) IS NULL) OR NOT ((B) IS NULL)"},
        {"UPDATE T SET D = NOW(), E = DATE(), F = 'it''s \"x\"' WHERE G <> FALSE",
         "UPDATE T SET D = LOCALTIMESTAMP(0), E = CURRENT_DATE, F = 'it''s \"x\"' WHERE G <> 0"},
    };
    for (const auto& [jet, pg] : casos) {
        QString esperado = pg;
        // The expectation's "MID_(" is rewritten to "SUBSTR(" before comparing. The third case
        // therefore expects MID translated to SUBSTR, while a one-argument ISNULL becomes ((x) IS
        // NULL).
        esperado.replace(QStringLiteral("MID_("), QStringLiteral("SUBSTR("));
        EXPECT_EQ(traduzirDesktop(jet), esperado) << qPrintable(jet);
    }
}

// The statements the importers and builders send, through both targets of the one rewriter: the
// desktop file's SQLite and the server's PostgreSQL. Blanks are compared collapsed.
TEST(TraducaoDesktop, MesmaInstrucaoNosDoisMotores) {
    // Each case holds one desktop statement and the text expected from the SQLite rewriter and
    // from traduzirDesktop.
    struct Caso {
        const char* desktop;
        const char* sqlite;
        const char* postgres;
    };
    // Differences the cases pin: TRUE is -1 for SQLite and 1 for the server. Bracketed names are
    // double-quoted for SQLite but left bare for the server unless they hold a blank, in which
    // case they are lower-cased and quoted. MID, LEN and UCASE are rewritten only for the server.
    // A "--" comment and a trailing semicolon are dropped by both, and "it's" becomes 'it''s' in
    // both.
    const Caso casos[] = {
        {"SELECT DISTINCTROW TOP 3 [P].[CODIGO], ISNULL([P]![PRECO]) AS SEMPRECO FROM [TABELA_PRO] AS P "
         "WHERE P.DATA_ATUALIZADO >= #05/03/2024# ORDER BY P.CODIGO",
         "SELECT DISTINCT \"P\".\"CODIGO\", ((\"P\".\"PRECO\") IS NULL) AS SEMPRECO FROM \"TABELA_PRO\" AS P "
         "WHERE P.DATA_ATUALIZADO >= 45415 ORDER BY P.CODIGO LIMIT 3",
         "SELECT DISTINCT P.CODIGO, ((P.PRECO) IS NULL) AS SEMPRECO FROM TABELA_PRO AS P "
         "WHERE P.DATA_ATUALIZADO >= TIMESTAMP '2024-05-03 00:00:00' ORDER BY P.CODIGO LIMIT 3"},
        {"SELECT [CODIGO] & \" - \" & MID([Descricao Livre], 1, 3), LEN(DESCRICAO) FROM TABELA_PRO "
         "WHERE SITUACAO = TRUE",
         "SELECT \"CODIGO\" || ' - ' || MID(\"Descricao Livre\", 1, 3), LEN(DESCRICAO) FROM TABELA_PRO "
         "WHERE SITUACAO = -1",
         "SELECT CODIGO || ' - ' || SUBSTR(\"descricao livre\", 1, 3), LENGTH(DESCRICAO) FROM TABELA_PRO "
         "WHERE SITUACAO = 1"},
        {"UPDATE TABELA_PRO SET DESCRICAO = UCASE(DESCRICAO), SITUACAO = FALSE WHERE ISNULL(DATA_ATUALIZADO)",
         "UPDATE TABELA_PRO SET \"DESCRICAO\" = UCASE(DESCRICAO), \"SITUACAO\" = 0 WHERE "
         "((DATA_ATUALIZADO) IS NULL)",
         "UPDATE TABELA_PRO SET DESCRICAO = UPPER(DESCRICAO), SITUACAO = 0 WHERE ((DATA_ATUALIZADO) IS "
         "NULL)"},
        {"INSERT INTO TABELA_HIST (CODIGO, TEXTO) SELECT TOP 10 CODIGO, \"Lote \" & CODIGO FROM TABELA_PRO "
         "WHERE DATA_ATUALIZADO < #2024-03-05#;",
         "INSERT INTO TABELA_HIST (CODIGO, TEXTO) SELECT CODIGO, 'Lote ' || CODIGO FROM TABELA_PRO "
         "WHERE DATA_ATUALIZADO < 45356 LIMIT 10",
         "INSERT INTO TABELA_HIST (CODIGO, TEXTO) SELECT CODIGO, 'Lote ' || CODIGO FROM TABELA_PRO "
         "WHERE DATA_ATUALIZADO < TIMESTAMP '2024-03-05 00:00:00' LIMIT 10"},
        {"DELETE FROM TABELA_HIST WHERE NOT ISNULL(TEXTO) AND CODIGO <> \"it's\" -- fim",
         "DELETE FROM TABELA_HIST WHERE NOT ((TEXTO) IS NULL) AND CODIGO <> 'it''s'",
         "DELETE FROM TABELA_HIST WHERE NOT ((TEXTO) IS NULL) AND CODIGO <> 'it''s'"},
    };
    for (const auto& c : casos) {
        const QString jet = QString::fromUtf8(c.desktop);
        EXPECT_EQ(deskdb::reescrever(jet, {}).sql.simplified().toStdString(), c.sqlite) << c.desktop;
        EXPECT_EQ(traduzirDesktop(jet).simplified().toStdString(), c.postgres) << c.desktop;
    }
}

// Placeholders are numbered left to right outside literals: the first and third ? become $1 and
// $2, the quoted '?' stays, and the count written through n is 2.
TEST(TraducaoDesktop, ParametrosNumeradosForaDosLiterais) {
    int n = 0;
    EXPECT_EQ(numerarParametros("INSERT INTO T (A, B, C) VALUES (?, '?', ?)", &n),
              QStringLiteral("INSERT INTO T (A, B, C) VALUES ($1, '?', $2)"));
    EXPECT_EQ(n, 2);
}

// A date or date-time value with no declared type travels as the server reads it: the general
// formatting's text, at the edges of the four-digit years too, with milliseconds cut, not rounded.
TEST(ParametrosServidor, DatasSemTipoDeclarado) {
    // A time of 23:59:59.999 shows the cut. On 2024-12-31 it must come out as 23:59:59 of the same
    // day, whereas rounding would carry into the next year.
    const QTime quaseMeiaNoite(23, 59, 59, 999);
    const QVariant casos[] = {
        QDate(2024, 3, 5),
        QDate(1000, 1, 1),
        QDate(9999, 12, 31),
        QDate(999, 12, 31),
        QDate(),
        QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)),
        QDateTime(QDate(2024, 12, 31), quaseMeiaNoite),
        QDateTime(QDate(1000, 1, 1), QTime(0, 0)),
        QDateTime(QDate(999, 12, 31), quaseMeiaNoite),
    };
    for (const QVariant& v : casos) {
        // The expected text uses the format yyyy-MM-dd or yyyy-MM-dd HH:mm:ss, chosen by the
        // variant's type, so no separate table of expected strings is kept.
        const QString geral = v.typeId() == QMetaType::QDate
                                  ? v.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                                  : v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // binario starts true, so the check below proves that textoParametro clears it for these
        // values.
        bool binario = true;
        const auto texto = textoParametro(v, 0, binario);
        EXPECT_FALSE(binario);
        // ASSERT stops this iteration's remaining checks when no text comes back, so texto is
        // never dereferenced empty.
        ASSERT_TRUE(texto.has_value()) << geral.toStdString();
        EXPECT_EQ(texto->toStdString(), geral.toStdString());
    }
    // Here binario starts false, and value_or("") turns a missing value into a failed comparison
    // instead of an exception.
    bool binario = false;
    EXPECT_EQ(textoParametro(QDateTime(QDate(2024, 12, 31), quaseMeiaNoite), 0, binario).value_or(""),
              QByteArray("2024-12-31 23:59:59"));
}

// The same SQLSTATE can give a different number depending on the route: 23505 yields 2601 through
// Passagem and 3022 through Desktop. 08006 and 57P01 both yield 10054.
TEST(ErrosServidor, NumerosQueOsChamadoresTestam) {
    EXPECT_EQ(numeroDeSqlstate("23505", Rota::Passagem), 2601);
    EXPECT_EQ(numeroDeSqlstate("23505", Rota::Desktop), 3022);
    EXPECT_EQ(numeroDeSqlstate("40P01", Rota::Passagem), 1205);
    EXPECT_EQ(numeroDeSqlstate("08006", Rota::Desktop), 10054);
    EXPECT_EQ(numeroDeSqlstate("57P01", Rota::Passagem), 10054);
    // The size-limit case is compared against the named constant rather than a literal.
    EXPECT_EQ(numeroDeSqlstate("53100", Rota::Passagem), kErroLimiteTamanho);
    EXPECT_EQ(numeroDeSqlstate("42P01", Rota::Passagem), 3146);
    // Both a state without its own entry (42P01) and an empty state give 3146.
    EXPECT_EQ(numeroDeSqlstate("", Rota::Desktop), 3146);
}

}  // namespace
}  // namespace tarvo::servidor
