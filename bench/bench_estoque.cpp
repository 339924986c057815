// A stock snapshot of 100,000 rows of store 02 (TABELA_ESTOQUE_UN) imported at a unit that holds
// 02's previous snapshot (a tenth of the quantities changed since, 1% of the products gone and 1%
// new): fImportarEstoque, against the raw SQLite replacement of the same rows in one transaction
// (DELETE of 02's rows plus INSERT ... SELECT from the attached package). Goal: ratio <= 2.
// The same snapshot at a unit whose ERP is on PostgreSQL, against DELETE of 02's rows plus a raw
// COPY of the package's rows in one transaction. Goal: ratio <= 4.
// Each iteration starts from the same receiver file; the counter "razao" is module time / raw time.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "app/instalacao.h"
#include "common/ajustes.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "copia_pg.h"
#include "db/deskdb.h"
#include "db/servidor_pg.h"
#include "exchange/batch/estoque.h"
#include "ferramentas.h"
#include "metas.h"
#include "servers/servidor_pg.h"
#include "store/config_online.h"
#include "transport/pacote_banco.h"

namespace {

using namespace tarvo;
using namespace tarvo::bench;

constexpr int kLinhas = 100000;

// The rows of store 02, numbered 0..kLinhas-1 (plus an offset for the new products).
QString linhas(const QString& destino, int inicio, int fim, const QString& estoque) {
    return "WITH RECURSIVE n(i) AS (SELECT " + QString::number(inicio) +
           " UNION ALL SELECT i + 1 FROM n WHERE i < " + QString::number(fim - 1) + ") INSERT INTO " +
           destino +
           " (CODIGO, UNIDADE_NEGOCIO, UN_ESTOQUE, UN_CONSIGNADA, UN_ENCOMENDADA, UN_MINIMO, UN_MAXIMO, "
           "DATA_VENDA) SELECT printf('%08d', i), 2, " +
           estoque + ", 0, i % 3, 1, 100, 45356 + (i % 30) FROM n";
}

struct Ambiente {
    QTemporaryDir pasta{QDir::tempPath() + QStringLiteral("/tarvo-bench-estoque-XXXXXX")};
    QString u01, erp, modelo, pacote;

    Ambiente() {
        u01 = pasta.filePath("U01");
        QDir().mkpath(u01 + "/Recebidos");
        erp = u01 + "/Tarvo.mdb";
        modelo = pasta.filePath("Tarvo-modelo.mdb");
        pacote = u01 + "/Recebidos/02-ESTQ00000002.MDB";
        {
            sqlite3* db = abrir(erp);
            executar(db, lerArquivo("data/erp/schema.sql"));
            executar(
                db,
                "INSERT INTO TABELA_UNIDADE_NEGOCIO (CODIGO, DESCRICAO, CONCENTRADOR) VALUES (1, 'MATRIZ', "
                "-1), (2, 'LOJA 2', 0); INSERT INTO TABELA_CONFIG (MINHA_UN, UF) VALUES (1, 'SP');");
            // The previous snapshot of 02.
            executar(db, "BEGIN; " + linhas("TABELA_ESTOQUE_UN", 0, kLinhas, "i % 50") + "; COMMIT;");
            sqlite3_close(db);
        }
        QFile::copy(erp, modelo);

        pLiberarConfiguracoes();
        definirPastaSistema(u01);
        carregarAjustes(u01);
        QString erro;
        if (fInstalarIniciar(erro) != 0) throw std::runtime_error(erro.toStdString());
        if (fInstalarDefinir({"vPasta=" + u01 + "/troca", "vOffLine=1", "vLocalBaseTarvo=" + erp}, {},
                             erro) != 0)
            throw std::runtime_error(erro.toStdString());

        // Today's snapshot: every tenth quantity changed, each hundredth product gone, 1% new.
        pCriarBanco(pacote);
        sqlite3* db = abrir(pacote);
        sqlite3* e = abrir(erp);
        sqlite3_stmt* st = nullptr;
        // The package table as the sender's builder makes it: the ERP's structure and indexes.
        sqlite3_prepare_v2(
            e, "SELECT sql FROM sqlite_master WHERE tbl_name = 'TABELA_ESTOQUE_UN' ORDER BY type DESC", -1,
            &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            executar(db, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        sqlite3_finalize(st);
        sqlite3_close(e);
        executar(db, "BEGIN; " +
                         linhas("TABELA_ESTOQUE_UN", 0, kLinhas,
                                "CASE WHEN i % 10 = 0 THEN i % 50 + 1 ELSE i % 50 END") +
                         "; DELETE FROM TABELA_ESTOQUE_UN WHERE CAST(CODIGO AS INTEGER) % 100 = 99; " +
                         linhas("TABELA_ESTOQUE_UN", kLinhas, kLinhas + kLinhas / 100, "5") + "; COMMIT;");
        sqlite3_close(db);
        if (!fGravarSeguranca(pacote)) throw std::runtime_error("SEGURANCA");
        pDefinirSenhaPacote(pacote, ajustes().senhaModulo);
    }
};

Ambiente& ambiente() {
    static Ambiente a;
    return a;
}

// CPU seconds of this process so far: on a busy machine the wall time of either side also holds
// the time other programs took from it.
double cpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_ImportarEstoque(benchmark::State& state) {
    Ambiente& a = ambiente();
    double totalMotor = 0, totalBruto = 0, cpuMotor = 0, cpuBruto = 0;
    for (auto _ : state) {
        pLiberarConfiguracoes();
        QFile::remove(a.erp);
        QFile::copy(a.modelo, a.erp);
        double c0 = cpu();
        auto t0 = Relogio::now();
        const bool ok = fImportarEstoque(2, a.pacote);
        const double motor = segundos(t0);
        cpuMotor += cpu() - c0;
        if (!ok) state.SkipWithError("fImportarEstoque failed");
        pLiberarConfiguracoes();

        QFile::remove(a.erp);
        QFile::copy(a.modelo, a.erp);
        sqlite3* db = abrir(a.erp);
        c0 = cpu();
        t0 = Relogio::now();
        executar(db, "ATTACH '" + a.pacote + "' AS pkg");
        executar(db, "BEGIN");
        executar(db, "DELETE FROM TABELA_ESTOQUE_UN WHERE UNIDADE_NEGOCIO = 2");
        executar(db, "INSERT INTO TABELA_ESTOQUE_UN SELECT * FROM pkg.TABELA_ESTOQUE_UN");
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
}
BENCHMARK(BM_ImportarEstoque)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The receiver on the server: "estoque_modelo" holds 02's previous snapshot; "estoque_erp" (the
// receiver's) and "estoque_bruto" (the raw side's) are fresh copies of it for each timed import.
struct AmbienteServidor {
    teste::ServidorPostgres& servidor = teste::ServidorPostgres::compartilhado();
    QString u01, frente;

    explicit AmbienteServidor(Ambiente& a) {
        if (!servidor.ativo()) throw std::runtime_error("PostgreSQL: " + servidor.erro().toStdString());
        // The working copy of the front-end file goes under $HOME/Temp/Online: keep it in here.
        qputenv("HOME", a.pasta.filePath("casa").toLocal8Bit());
        QDir().mkpath(a.pasta.filePath("casa"));
        u01 = a.pasta.filePath("S01");
        QDir().mkpath(u01);
        frente = u01 + "/Tarvo.mdb";
        const QString base =
            "BEGIN; INSERT INTO TABELA_CONFIG (MINHA_UN, UF) VALUES (1, 'SP'); "
            "INSERT INTO TABELA_UNIDADE_NEGOCIO (CODIGO, DESCRICAO, CONCENTRADOR) VALUES (1, 'MATRIZ', 1), "
            "(2, 'LOJA 2', 0); "
            "INSERT INTO TABELA_ESTOQUE_UN (CODIGO, UNIDADE_NEGOCIO, UN_ESTOQUE, UN_CONSIGNADA, "
            "UN_ENCOMENDADA, "
            "UN_MINIMO, UN_MAXIMO, DATA_VENDA) SELECT lpad(i::text, 8, '0'), 2, i % 50, 0, i % 3, 1, 100, "
            "timestamp '1899-12-30' + (45356 + i % 30) * interval '1 day' FROM generate_series(0, " +
            QString::number(kLinhas - 1) + ") AS i; COMMIT;";
        if (!servidor.criarBase("estoque_modelo") ||
            !servidor.executar("estoque_modelo", lerArquivo("data/erp/schema-postgres.sql")) ||
            !servidor.executar("estoque_modelo", base) ||
            !servidor.executar("estoque_modelo", "VACUUM ANALYZE"))
            throw std::runtime_error(servidor.erro().toStdString());
        restaurar("estoque_erp");
        servidor::pCriarBaseVinculada(frente, servidor.connect("estoque_erp"));
        pLiberarConfiguracoes();
        definirPastaSistema(u01);
        carregarAjustes(u01);
        QString erro;
        if (fInstalarIniciar(erro) != 0) throw std::runtime_error(erro.toStdString());
        if (fInstalarDefinir({"vPasta=" + u01 + "/troca", "vOffLine=1", "vLocalBaseTarvo=" + frente}, {},
                             erro) != 0)
            throw std::runtime_error(erro.toStdString());
        pLiberarConfiguracoes();
    }

    void restaurar(const QString& base) {
        if (!servidor.executar("postgres", "DROP DATABASE IF EXISTS " + base + " WITH (FORCE)") ||
            !servidor.criarBase(base, "estoque_modelo"))
            throw std::runtime_error(servidor.erro().toStdString());
    }
};

void BM_ImportarEstoqueServidor(benchmark::State& state) {
    Ambiente& a = ambiente();
    std::unique_ptr<AmbienteServidor> s;
    try {
        s = std::make_unique<AmbienteServidor>(a);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        for (auto _ : state) {
        }
        return;
    }
    double totalMotor = 0, totalBruto = 0;
    for (auto _ : state) {
        s->restaurar("estoque_erp");
        pLiberarConfiguracoes();
        definirPastaSistema(s->u01);
        carregarAjustes(s->u01);
        auto t0 = Relogio::now();
        const bool ok = fImportarEstoque(2, a.pacote);
        const double motor = segundos(t0);
        pLiberarConfiguracoes();
        if (!ok) {
            state.SkipWithError("fImportarEstoque failed");
            break;
        }

        s->restaurar("estoque_bruto");
        bench::Pg bruto(s->servidor.porta(), "estoque_bruto");
        sqlite3* pacote = abrir(a.pacote);
        t0 = Relogio::now();
        bruto.executar("BEGIN");
        bruto.executar("DELETE FROM TABELA_ESTOQUE_UN WHERE UNIDADE_NEGOCIO = 2");
        bench::copiarTabelaBruta(pacote, bruto, QStringLiteral("TABELA_ESTOQUE_UN"));
        bruto.executar("COMMIT");
        const double cru = segundos(t0);
        sqlite3_close(pacote);
        {
            // An import that answers true without writing would time nothing.
            bench::Pg erp(s->servidor.porta(), "estoque_erp");
            if (erp.numero("SELECT count(*) FROM TABELA_ESTOQUE_UN WHERE UNIDADE_NEGOCIO = 2") !=
                bruto.numero("SELECT count(*) FROM TABELA_ESTOQUE_UN WHERE UNIDADE_NEGOCIO = 2")) {
                state.SkipWithError("the import left the receiver's copy unlike the snapshot");
                break;
            }
        }
        totalMotor += motor;
        totalBruto += cru;
        state.SetIterationTime(motor);
    }
    if (state.iterations() == 0 || totalBruto == 0) return;
    state.counters["motor_ms"] = 1000 * totalMotor / state.iterations();
    state.counters["bruto_ms"] = 1000 * totalBruto / state.iterations();
    state.counters["razao"] = totalMotor / totalBruto;
}
BENCHMARK(BM_ImportarEstoqueServidor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The module's history lines on stdout, to see why an import failed.
    if (qEnvironmentVariableIsSet("TARVO_BENCH_HISTORICO")) tarvo::ligarHistoricoSaidaPadrao();
    benchmark::Initialize(&argc, argv);
    return tarvo::bench::rodarComMetas({
        {"estoque_importar", 2,
         [](const tarvo::bench::Medidas& m) { return m.contador("BM_ImportarEstoque", "razao"); }},
        {"estoque_importar_servidor", 4,
         [](const tarvo::bench::Medidas& m) { return m.contador("BM_ImportarEstoqueServidor", "razao"); }},
    });
}
