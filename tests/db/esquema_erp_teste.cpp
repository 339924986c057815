// The reference ERP schema: loads through the engine and through the sqlite3 shell, and gives the
// engine the field kinds and per-table indexes the importers rely on.

#include "db/deskdb.h"

#include "fixtures/erp.h"
#include "support/pasta_temporaria.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Checks the ERP schema as the engine sees it: every expected table exists, TABELA_PRO fields
// carry the right kinds, seeks by each importer index name hit or miss as expected, and a boolean
// filter works in SQL.
TEST(EsquemaErp, CarregaPeloMotorComTiposEIndices) {
    teste::PastaTemporaria pasta;
    const QString caminho = teste::criarBaseErp(pasta.caminho(), true);
    auto base = deskdb::Database::OpenDatabase(caminho);

    const QStringList tabelas = base->TableNames();
    for (const char* t : {"TABELA_CONFIG", "TABELA_UNIDADE_NEGOCIO", "TABELA_PRO", "TABELA_CLI", "TABELA_FOR",
                          "TABELA_FUN", "TABELA_ESTOQUE_UN", "TABELA_NOTA1", "TABELA_NOTA2", "TABELA_FLUXO",
                          "TABELA_MOV", "TABELA_PED1", "TABELA_CUPONS", "TABELA_CONTROLE_PRO_UN"})
        EXPECT_TRUE(tabelas.contains(QLatin1String(t))) << t;

    const deskdb::TableDef pro = base->TableDefs("TABELA_PRO");
    // Finds a TABELA_PRO field by name, ignoring case. If the field is missing, it records a
    // failure and returns Guid, a kind no check below expects, so the comparison fails too.
    auto tipo = [&](const char* campo) {
        for (const auto& f : pro.Fields)
            if (f.Name.compare(QLatin1String(campo), Qt::CaseInsensitive) == 0) return f.Type;
        ADD_FAILURE() << "no field " << campo;
        return deskdb::TipoCampo::Guid;
    };
    EXPECT_EQ(tipo("CODIGO"), deskdb::TipoCampo::Text);
    EXPECT_EQ(tipo("SITUACAO"), deskdb::TipoCampo::Boolean);
    EXPECT_EQ(tipo("PRECO_VENDA"), deskdb::TipoCampo::Currency);
    EXPECT_EQ(tipo("DATA_ATUALIZADO"), deskdb::TipoCampo::Date);
    EXPECT_EQ(tipo("QT_ESTOQUE"), deskdb::TipoCampo::Double);
    EXPECT_EQ(tipo("OBSERVACAO"), deskdb::TipoCampo::Memo);
    EXPECT_GE(pro.Fields.size(), 60u);

    // Seeks by the index names the importers use, each table with its own "ID_..." names.
    struct Busca {
        const char* tabela;
        const char* indice;
        QVariantList chave;
        bool achado;
    };
    // Each case opens the table, selects the index by name, seeks for equality on the key values
    // and states whether a row should match. The TABELA_ESTOQUE_UN and TABELA_PRECOS keys have two
    // parts, so those indexes span two columns.
    const Busca buscas[] = {
        {"TABELA_PRO", "ID_PRO", {QStringLiteral("000002")}, true},
        {"TABELA_CLI", "Id_CLI", {3}, true},
        {"TABELA_CLI", "ID_CLI", {99}, false},
        {"TABELA_UNIDADE_NEGOCIO", "ID_UN", {2}, true},
        {"TABELA_ESTOQUE_UN", "ID_UNIDADE_CODIGO", {1, QStringLiteral("000004")}, true},
        {"TABELA_PRECOS", "Id_TabPre", {1, QStringLiteral("000001")}, true},
    };
    for (const auto& b : buscas) {
        SCOPED_TRACE(std::string(b.tabela) + "$" + b.indice);
        auto rs = base->OpenRecordset(QLatin1String(b.tabela), deskdb::TipoRecordset::Table);
        rs->setIndex(QLatin1String(b.indice));
        rs->Seek("=", b.chave);
        // NoMatch() is true after a failed seek, so it is negated to compare with achado.
        EXPECT_EQ(!rs->NoMatch(), b.achado);
    }

    auto rs = base->OpenRecordset("SELECT CODIGO FROM TABELA_UNIDADE_NEGOCIO WHERE CONCENTRADOR = TRUE",
                                  deskdb::TipoRecordset::Snapshot);
    // The fixture must hold a unit flagged CONCENTRADOR. The first such row must have CODIGO 1.
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->valor("CODIGO").toInt(), 1);
    base->Close();
}

// The schema is also the installer's and the demo's: plain SQLite must accept it as it is.
TEST(EsquemaErp, ShellDoSqliteAceitaOsArquivos) {
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // findExecutable returns an empty string when sqlite3 is not on the PATH, so the test is
    // skipped rather than failed.
    if (shell.isEmpty()) GTEST_SKIP() << "sqlite3 shell not installed";
    teste::PastaTemporaria pasta;
    QProcess p;
    // The sqlite3 shell runs each argument after the database file as a command, so ".read" loads
    // the schema file into shell.db.
    p.start(shell, {pasta.arquivo("shell.db"), QStringLiteral(".read ") + teste::pastaFontes() +
                                                   QStringLiteral("/data/erp/schema.sql")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // -bail stops at the first failing statement and exits with a nonzero code, so any row the
    // sample data can't insert fails this check.
    p.start(shell,
            {QStringLiteral("-bail"), pasta.arquivo("shell.db"),
             QStringLiteral(".read ") + teste::pastaFontes() + QStringLiteral("/data/erp/sample.sql")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    p.start(shell, {pasta.arquivo("shell.db"), QStringLiteral("SELECT COUNT(*) FROM TABELA_PRO")});
    ASSERT_TRUE(p.waitForFinished(30000));
    // The shell prints the count followed by a newline; trimmed() removes it before comparing with
    // "4".
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray("4"));
}

}  // namespace
}  // namespace tarvo
