// A batch of 100,000 changed products (with their control rows) built at one unit and imported at
// another, each against the raw SQLite copy of the same rows between two attached files:
//  - build: fEnviarCADASTROS against ATTACH + CREATE TABLE + INSERT ... SELECT of the changed
//    products and their control rows (goal: ratio <= 1.3);
//  - import: fReceberCADASTROS into a unit that has older copies of the products, against
//    INSERT OR REPLACE ... SELECT of both tables in one transaction (goal: ratio <= 3);
//  - code changes: fReceberEXCLUSOES renaming 1,000 product codes (in an ERP of 100,000 products and
//    1,000,000 note items) against the same statements prepared once on raw SQLite, on the same
//    indexes, in one transaction (goal: ratio <= 3);
//  - peak memory of the import (getrusage ru_maxrss; goal <= 300 MB): run the import alone,
//    --benchmark_filter=Importar, for a figure that the build does not inflate.
// Each iteration times both sides; the counter "razao" is module time / raw time, "razao_cpu" the
// same of their CPU times (the steadier figure on a loaded machine; reported, no goal).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "app/instalacao.h"
#include "common/ajustes.h"
#include "common/datas.h"
#include "common/pastas.h"
#include "db/deskdb.h"
#include "exchange/batch/cadastros_envio.h"
#include "exchange/batch/cadastros_recebimento.h"
#include "exchange/batch/exclusoes_recebimento.h"
#include "ferramentas.h"
#include "metas.h"
#include "store/config_online.h"
#include "transport/pacote_banco.h"

namespace {

using namespace tarvo;
using namespace tarvo::bench;

constexpr int kLinhas = 100000;

// CPU seconds of the process: on a loaded machine the wall time of both sides waits for the CPU,
// and the ratio of the CPU times is the steadier figure (the waits for the disk are left out).
double cpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The CREATE TABLE of a table as the ERP declares it, for the raw side.
QString criacao(sqlite3* db, const QString& esquema, const QString& tabela) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       ("SELECT sql FROM sqlite_master WHERE name = '" + tabela + "'").toUtf8().constData(),
                       -1, &st, nullptr);
    QString sql;
    if (sqlite3_step(st) == SQLITE_ROW)
        sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return sql.replace("CREATE TABLE " + tabela, "CREATE TABLE " + esquema + "." + tabela);
}

void instalarUnidade(const QString& pasta, const QString& erp) {
    pLiberarConfiguracoes();
    definirPastaSistema(pasta);
    carregarAjustes(pasta);
    QString erro;
    if (fInstalarIniciar(erro) != 0) throw std::runtime_error(erro.toStdString());
    if (fInstalarDefinir({"vPasta=" + pasta + "/troca", "vOffLine=1", "vLocalBaseTarvo=" + erp}, {}, erro) !=
        0)
        throw std::runtime_error(erro.toStdString());
    if (fInstalarCodigos({"01020100=1", "02020100=1"}, erro) != 0)
        throw std::runtime_error(erro.toStdString());
}

void entrar(const QString& pasta) {
    pLiberarConfiguracoes();
    definirPastaSistema(pasta);
    carregarAjustes(pasta);
}

// Store 02 changed every product today; store 03 holds older copies of the same products.
struct Ambiente {
    QTemporaryDir pasta{QDir::tempPath() + QStringLiteral("/tarvo-bench-lote-XXXXXX")};
    QString u02, u03, erp02, erp03, modelo03, pacote;

    Ambiente() {
        u02 = pasta.filePath("U02");
        u03 = pasta.filePath("U03");
        QDir().mkpath(u02);
        QDir().mkpath(u03);
        erp02 = u02 + "/Tarvo.mdb";
        erp03 = u03 + "/Tarvo.mdb";
        modelo03 = pasta.filePath("Tarvo03-modelo.mdb");
        pacote = u02 + "/Enviados/02-LOTE00000001.MDB";

        const QString esquema = lerArquivo("data/erp/schema.sql");
        const QString unidades =
            "INSERT INTO TABELA_UNIDADE_NEGOCIO (CODIGO, DESCRICAO, CONCENTRADOR) VALUES (1, 'MATRIZ', -1), "
            "(2, 'LOJA 2', 0), (3, 'LOJA 3', 0);";
        {
            sqlite3* db = abrir(erp02);
            executar(db, esquema);
            executar(db, unidades + "INSERT INTO TABELA_CONFIG (MINHA_UN, UF) VALUES (2, 'SP');");
            executar(
                db,
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    QString::number(kLinhas - 1) + ") " +
                    QStringLiteral(
                        "INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, UNIDADE, SITUACAO, CATEGORIA, "
                        "FORNECEDOR, "
                        "LOCALIZACAO, QT_ESTOQUE, QT_MINIMO, QT_MAXIMO, PRECO_VENDA, CUSTO_MEDIO, "
                        "PRECO_COMPRA, "
                        "ALIQUOTA_PIS, ALIQUOTA_COFINS, PROCEDENCIA, SITUACAO_TRIBUTARIA_ICM_SAIDA_NE, "
                        "BASE_ICM_SAIDA_NE, ALIQUOTA_ICM_SAIDA_NE, CFOPVENDANOESTADO, OBSERVACAO, "
                        "DATA_PRECO, DATA_ATUALIZADO) "
                        "SELECT printf('%08d', i), 'PRODUTO ' || i, 'UN', 0, i % 50, i % 300, 'A' || (i % "
                        "90), "
                        "i % 17, 1, 100, 10 + (i % 1000) * 0.25, 5 + (i % 700) * 0.1, 4.5, 1.65, 7.6, 0, 0, "
                        "100, 18, 5102, 'OBS ' || i, 45356, julianday('now','localtime') - 2415018.5 "
                        "FROM n;"));
            executar(db,
                     "INSERT INTO TABELA_CONTROLE_PRO_UN (CODIGO, UN1, UN2, UN3) SELECT CODIGO, -1, -1, -1 "
                     "FROM TABELA_PRO;");
            sqlite3_close(db);
        }
        {
            sqlite3* db = abrir(erp03);
            executar(db, esquema);
            executar(db, unidades + "INSERT INTO TABELA_CONFIG (MINHA_UN, UF) VALUES (3, 'SP');");
            executar(db, "ATTACH '" + erp02 + "' AS a;");
            executar(db, "INSERT INTO TABELA_PRO SELECT * FROM a.TABELA_PRO;");
            executar(db,
                     "UPDATE TABELA_PRO SET DATA_ATUALIZADO = 45356, DESCRICAO = DESCRICAO || ' ANTIGO';");
            executar(db, "INSERT INTO TABELA_CONTROLE_PRO_UN SELECT * FROM a.TABELA_CONTROLE_PRO_UN;");
            executar(db, "DETACH a;");
            sqlite3_close(db);
        }
        QFile::copy(erp03, modelo03);
        instalarUnidade(u02, erp02);
        instalarUnidade(u03, erp03);
    }
};

Ambiente& ambiente() {
    static Ambiente a;
    return a;
}

void BM_ConstruirLote(benchmark::State& state) {
    Ambiente& a = ambiente();
    const QString bruto = a.pasta.filePath("BRUTO.MDB");
    double totalMotor = 0, totalBruto = 0, cpuMotor = 0, cpuBruto = 0;
    for (auto _ : state) {
        entrar(a.u02);
        QDir().mkpath(pastas().vPastaEnviados);
        QFile::remove(a.pacote);
        pCriarBanco(a.pacote);
        auto t0 = Relogio::now();
        double c0 = cpu();
        const bool ok = fEnviarCADASTROS(a.pacote, false, false, {}, false, Date() - 1);
        const double motor = segundos(t0);
        cpuMotor += cpu() - c0;
        if (!ok) state.SkipWithError("fEnviarCADASTROS failed");

        QFile::remove(bruto);
        deskdb::Database::CreateDatabase(bruto)->Close();
        sqlite3* db = abrir(a.erp02);
        t0 = Relogio::now();
        c0 = cpu();
        executar(db, "ATTACH '" + bruto + "' AS pkg");
        executar(db, criacao(db, "pkg", "TABELA_PRO"));
        executar(db,
                 "INSERT INTO pkg.TABELA_PRO SELECT TABELA_PRO.* FROM TABELA_PRO INNER JOIN "
                 "TABELA_CONTROLE_PRO_UN ON TABELA_CONTROLE_PRO_UN.CODIGO = TABELA_PRO.CODIGO WHERE "
                 "DATA_ATUALIZADO > " +
                     QString::number(Date() - 1));
        executar(db, criacao(db, "pkg", "TABELA_CONTROLE_PRO_UN"));
        executar(db,
                 "INSERT INTO pkg.TABELA_CONTROLE_PRO_UN SELECT C.* FROM TABELA_CONTROLE_PRO_UN C INNER JOIN "
                 "pkg.TABELA_PRO P ON C.CODIGO = P.CODIGO");
        executar(db, "DETACH pkg");
        const double cru = segundos(t0);
        cpuBruto += cpu() - c0;
        sqlite3_close(db);
        totalMotor += motor;
        totalBruto += cru;
        state.SetIterationTime(motor);
    }
    state.counters["razao_cpu"] = cpuMotor / cpuBruto;
    // The last package goes on to the import benchmark, closed as a sender closes it.
    fGravarSeguranca(a.pacote);
    pDefinirSenhaPacote(a.pacote, ajustes().senhaModulo);
    state.counters["motor_ms"] = 1000 * totalMotor / state.iterations();
    state.counters["bruto_ms"] = 1000 * totalBruto / state.iterations();
    state.counters["razao"] = totalMotor / totalBruto;
}
BENCHMARK(BM_ConstruirLote)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ImportarLote(benchmark::State& state) {
    Ambiente& a = ambiente();
    if (!QFile::exists(a.pacote)) {
        // Run alone: build the package once, untimed.
        entrar(a.u02);
        QDir().mkpath(pastas().vPastaEnviados);
        pCriarBanco(a.pacote);
        fEnviarCADASTROS(a.pacote, false, false, {}, false, Date() - 1);
        fGravarSeguranca(a.pacote);
        pDefinirSenhaPacote(a.pacote, ajustes().senhaModulo);
    }
    const QString recebido = a.u03 + "/Recebidos/02-LOTE00000001.MDB";
    double totalMotor = 0, totalBruto = 0, cpuMotor = 0, cpuBruto = 0;
    for (auto _ : state) {
        entrar(a.u03);
        QDir().mkpath(pastas().vPastaRecebidos);
        QFile::remove(a.erp03);
        QFile::copy(a.modelo03, a.erp03);
        QFile::remove(recebido);
        QFile::copy(a.pacote, recebido);
        auto t0 = Relogio::now();
        double c0 = cpu();
        const bool ok = fReceberCADASTROS(recebido);
        const double motor = segundos(t0);
        cpuMotor += cpu() - c0;
        if (!ok) state.SkipWithError("fReceberCADASTROS failed");
        pLiberarConfiguracoes();

        QFile::remove(a.erp03);
        QFile::copy(a.modelo03, a.erp03);
        sqlite3* db = abrir(a.erp03);
        t0 = Relogio::now();
        c0 = cpu();
        executar(db, "ATTACH '" + recebido + "' AS pkg");
        executar(db, "BEGIN");
        executar(db, "INSERT OR REPLACE INTO main.TABELA_PRO SELECT * FROM pkg.TABELA_PRO");
        executar(
            db,
            "INSERT OR REPLACE INTO main.TABELA_CONTROLE_PRO_UN SELECT * FROM pkg.TABELA_CONTROLE_PRO_UN");
        executar(db, "COMMIT");
        executar(db, "DETACH pkg");
        const double cru = segundos(t0);
        cpuBruto += cpu() - c0;
        sqlite3_close(db);
        totalMotor += motor;
        totalBruto += cru;
        state.SetIterationTime(motor);
    }
    state.counters["motor_ms"] = 1000 * totalMotor / state.iterations();
    state.counters["bruto_ms"] = 1000 * totalBruto / state.iterations();
    state.counters["razao"] = totalMotor / totalBruto;
    state.counters["razao_cpu"] = cpuMotor / cpuBruto;
    state.counters["pico_MB"] = picoMemoriaMb();
}
BENCHMARK(BM_ImportarLote)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// ---- product code changes: 1,000 renames in an ERP of 100,000 products and 1,000,000 note items ----

constexpr int kProdutosTroca = 100000;
constexpr int kItensNota = 1000000;
constexpr int kTrocas = 1000;

QString codigoAntigo(int k) {
    return QStringLiteral("%1").arg(k * (kProdutosTroca / kTrocas), 8, 10, QLatin1Char('0'));
}
QString codigoNovo(int k) {
    return "N" + codigoAntigo(k);
}

// Unit 03 with the catalogue, its stock rows and the note items (each product in ten notes). The
// columns the renames look up are indexed (the same indexes on both sides of the measure), so the
// measure compares statement work rather than table scans. The package of store 02 carries the
// code changes.
struct AmbienteTroca {
    QTemporaryDir pasta{QDir::tempPath() + QStringLiteral("/tarvo-bench-troca-XXXXXX")};
    QString u03, erp03, modelo03, pacote;

    AmbienteTroca() {
        u03 = pasta.filePath("U03");
        QDir().mkpath(u03);
        erp03 = u03 + "/Tarvo.mdb";
        modelo03 = pasta.filePath("Tarvo03-modelo.mdb");
        pacote = pasta.filePath("02-LOTE00000002.MDB");
        sqlite3* db = abrir(erp03);
        executar(db, lerArquivo("data/erp/schema.sql"));
        executar(
            db,
            "INSERT INTO TABELA_UNIDADE_NEGOCIO (CODIGO, DESCRICAO, CONCENTRADOR) VALUES (1, 'MATRIZ', -1), "
            "(2, 'LOJA 2', 0), (3, 'LOJA 3', 0); INSERT INTO TABELA_CONFIG (MINHA_UN, UF) VALUES (3, 'SP');");
        executar(db, "BEGIN");
        executar(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                         QString::number(kProdutosTroca - 1) +
                         ") INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, UNIDADE) SELECT printf('%08d', i), "
                         "'PRODUTO ' || i, 'UN' FROM n;");
        executar(
            db,
            "INSERT INTO TABELA_ESTOQUE_UN (CODIGO, UNIDADE_NEGOCIO, UN_ESTOQUE) SELECT CODIGO, 3, 1 FROM "
            "TABELA_PRO;");
        executar(db,
                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     QString::number(kItensNota - 1) +
                     ") INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, ITEM, CODIGO, QUANTIDADE, VALOR) "
                     "SELECT i / 10, 3, i % 10, printf('%08d', i % " +
                     QString::number(kProdutosTroca) + "), 1, 10 FROM n;");
        executar(db, "COMMIT");
        executar(db, "CREATE INDEX \"TABELA_NOTA2$ID_CODIGO\" ON TABELA_NOTA2 (CODIGO)");
        executar(db, "CREATE INDEX \"TABELA_PRO$ID_VASILHAME\" ON TABELA_PRO (CODIGO_VASILHAME)");
        // The stock row's own index leads with the unit; renames look rows up by code alone.
        executar(db, "CREATE INDEX \"TABELA_ESTOQUE_UN$ID_CODIGO\" ON TABELA_ESTOQUE_UN (CODIGO)");
        sqlite3_close(db);
        QFile::copy(erp03, modelo03);
        instalarUnidade(u03, erp03);

        entrar(u03);
        auto p = deskdb::Database::CreateDatabase(pacote);
        p->Execute(
            QStringLiteral("CREATE TABLE TABELA_EXCLUSOES (CODIGO LONG, TIPO SHORT, TABELA TEXT(50), "
                           "ONDE LONGTEXT, DATA_INCLUSAO DATETIME)"));
        for (int k = 0; k < kTrocas; ++k)
            p->Execute(QStringLiteral("INSERT INTO TABELA_EXCLUSOES VALUES (?, 1, 'TABELA_PRO', ?, ?)"),
                       {k + 1, codigoAntigo(k) + "," + codigoNovo(k), Now()});
        p->Close();
        pDefinirSenhaPacote(pacote, ajustes().senhaModulo);
    }
};

// The statements of one code change as the importer runs them (the product present, its new code
// free, this unit's stock row renamed), prepared once, each code bound.
double renomearBruto(const QString& erp) {
    sqlite3* db = abrir(erp);
    QStringList comandos{"DELETE FROM TABELA_PRO WHERE CODIGO = ?2",
                         "UPDATE TABELA_PRO SET CODIGO = ?2, DATA_ZEP = 46000 WHERE CODIGO = ?1"};
    for (const RenomeacaoProduto& r : fRenomeacoesProduto()) {
        const QString t = QLatin1String(r.tabela), c = QLatin1String(r.coluna);
        if (r.apagarNovo) comandos << "DELETE FROM " + t + " WHERE " + c + " = ?2";
        comandos << "UPDATE " + t + " SET " + c + " = ?2 WHERE " + c + " = ?1";
    }
    comandos << "DELETE FROM TABELA_ESTOQUE WHERE CODIGO = ?1 AND UNIDADE_NEGOCIO <> 3"
             << "DELETE FROM TABELA_ESTOQUE_UN WHERE CODIGO = ?1 AND UNIDADE_NEGOCIO <> 3"
             << "UPDATE TABELA_ESTOQUE_UN SET CODIGO = ?2 WHERE CODIGO = ?1"
             << "UPDATE TABELA_ESTOQUE SET CODIGO = ?2 WHERE CODIGO = ?1";
    for (const char* c : {"CODIGOPROA", "CODIGOPROB", "CODIGOPROC"})
        comandos << QStringLiteral("UPDATE TABELA_PROMOCOES SET %1 = ?2 WHERE %1 = ?1").arg(QLatin1String(c));
    const auto t0 = Relogio::now();
    executar(db, "BEGIN");
    std::vector<sqlite3_stmt*> preparados;
    for (const QString& sql : comandos) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        preparados.push_back(st);
    }
    for (int k = 0; k < kTrocas; ++k) {
        const QByteArray antigo = codigoAntigo(k).toUtf8(), novo = codigoNovo(k).toUtf8();
        for (sqlite3_stmt* st : preparados) {
            sqlite3_bind_text(st, 1, antigo.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, novo.constData(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
            sqlite3_reset(st);
        }
    }
    for (sqlite3_stmt* st : preparados) sqlite3_finalize(st);
    executar(db, "COMMIT");
    const double cru = segundos(t0);
    sqlite3_close(db);
    return cru;
}

void BM_TrocarCodigos(benchmark::State& state) {
    static AmbienteTroca a;
    double totalMotor = 0, totalBruto = 0;
    for (auto _ : state) {
        entrar(a.u03);
        QFile::remove(a.erp03);
        QFile::copy(a.modelo03, a.erp03);
        auto t0 = Relogio::now();
        const bool ok = fReceberEXCLUSOES(a.pacote);
        const double motor = segundos(t0);
        pLiberarConfiguracoes();
        if (!ok) state.SkipWithError("fReceberEXCLUSOES failed");

        QFile::remove(a.erp03);
        QFile::copy(a.modelo03, a.erp03);
        const double cru = renomearBruto(a.erp03);
        totalMotor += motor;
        totalBruto += cru;
        state.SetIterationTime(motor);
    }
    state.counters["motor_ms"] = 1000 * totalMotor / state.iterations();
    state.counters["bruto_ms"] = 1000 * totalBruto / state.iterations();
    state.counters["razao"] = totalMotor / totalBruto;
}
BENCHMARK(BM_TrocarCodigos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    return tarvo::bench::rodarComMetas({
        {"lote_construir", 1.3,
         [](const tarvo::bench::Medidas& m) { return m.contador("BM_ConstruirLote", "razao"); }},
        {"lote_construir_cpu", std::nullopt,
         [](const tarvo::bench::Medidas& m) { return m.contador("BM_ConstruirLote", "razao_cpu"); }},
        {"lote_importar", 3,
         [](const tarvo::bench::Medidas& m) { return m.contador("BM_ImportarLote", "razao"); }},
        {"lote_importar_cpu", std::nullopt,
         [](const tarvo::bench::Medidas& m) { return m.contador("BM_ImportarLote", "razao_cpu"); }},
        {"lote_importar_pico_mb", 300,
         [](const tarvo::bench::Medidas& m) { return m.contador("BM_ImportarLote", "pico_MB"); }},
        {"lote_trocar_codigos", 3,
         [](const tarvo::bench::Medidas& m) { return m.contador("BM_TrocarCodigos", "razao"); }},
    });
}
