// One busy day of a store (20,000 notes with 5 items each, 50,000 stock movements, 30,000 cash-flow
// rows) built into its notes package and imported at a desktop matrix, each against the raw SQLite
// copy of the same rows between two attached files:
//  - build: fEnviarNOTAS against ATTACH + CREATE TABLE + INSERT ... SELECT with the same filters
//    (goal: ratio <= 1.3);
//  - import: fReceberNOTAS into a matrix that does not hold the day yet, against INSERT ... SELECT of
//    the four tables in one transaction (goal: ratio <= 4);
//  - import at a matrix whose ERP is on PostgreSQL: fReceberNOTAS through the matrix's front-end
//    file, against COPY FROM STDIN of the same four tables in one transaction (goal: ratio <= 8);
//  - peak memory of the import (getrusage ru_maxrss; goal <= 300 MB): run the import alone,
//    --benchmark_filter=ImportarNotas$.
// Each iteration times both sides; the counter "razao" is module time / raw time.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "app/instalacao.h"
#include "common/ajustes.h"
#include "common/datas.h"
#include "common/pastas.h"
#include "copia_pg.h"
#include "db/deskdb.h"
#include "db/servidor_pg.h"
#include "exchange/documents/notas_envio.h"
#include "exchange/documents/notas_recebimento.h"
#include "ferramentas.h"
#include "metas.h"
#include "servers/servidor_pg.h"
#include "store/config_online.h"
#include "transport/pacote_banco.h"

namespace {

using namespace tarvo;
using namespace tarvo::bench;

// Row counts for the generated day. The item SQL writes the literal 5 in i / 5 and i % 5, and the
// flow SQL cycles LINK over the literal 20000. Those literals must change together with kItens and
// kNotas.
constexpr int kNotas = 20000;
constexpr int kItens = 5;
constexpr int kMovimentos = 50000;
constexpr int kFluxo = 30000;

// Reads main's stored CREATE statement for the table and prefixes the name with the schema, so
// running it creates the same table in the attached file. For example, "CREATE TABLE TABELA_MOV
// (...)" becomes "CREATE TABLE pkg.TABELA_MOV (...)". Text that does not read exactly like that
// comes back unprefixed, and a missing table gives an empty string.
QString criacao(sqlite3* db, const QString& esquema, const QString& tabela) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       ("SELECT sql FROM sqlite_master WHERE name = '" + tabela + "'").toUtf8().constData(),
                       -1, &st, nullptr);
    QString sql;
    // Only the first matching row is read; sqlite_master holds one row per name.
    if (sqlite3_step(st) == SQLITE_ROW)
        sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return sql.replace("CREATE TABLE " + tabela, "CREATE TABLE " + esquema + "." + tabela);
}

// Switches the process to the unit folder, then runs the three install calls in order: start,
// define, codes. The define call points the exchange folder at pasta/troca, sets offline mode and
// the ERP file. Any nonzero return throws with the message the call filled in.
void instalarUnidade(const QString& pasta, const QString& erp, const QStringList& codigos) {
    pLiberarConfiguracoes();
    definirPastaSistema(pasta);
    carregarAjustes(pasta);
    QString erro;
    if (fInstalarIniciar(erro) != 0) throw std::runtime_error(erro.toStdString());
    if (fInstalarDefinir({"vPasta=" + pasta + "/troca", "vOffLine=1", "vLocalBaseTarvo=" + erp}, {}, erro) !=
        0)
        throw std::runtime_error(erro.toStdString());
    if (fInstalarCodigos(codigos, erro) != 0) throw std::runtime_error(erro.toStdString());
}

// Makes the given unit folder the active one without installing it. Each iteration calls this
// before pastas() or the exchange calls, because the benchmarks alternate between U02, U01 and
// S01.
void entrar(const QString& pasta) {
    pLiberarConfiguracoes();
    definirPastaSistema(pasta);
    carregarAjustes(pasta);
}

// Recursive CTE named n that yields i = 0 .. n-1 for a following INSERT ... SELECT ... FROM n;
// serie(3) yields 0, 1, 2. With n = 0 the condition is i < -1, which still yields the single row
// 0.
QString serie(int n) {
    return "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           QString::number(n - 1) + ") ";
}

// Two units in one temporary folder, created once. U02 is the store holding the whole day, U01 is
// a matrix with empty tables, and modelo01 is a copy of that empty matrix file.
struct Ambiente {
    QTemporaryDir pasta{QDir::tempPath() + QStringLiteral("/tarvo-bench-notas-XXXXXX")};
    QString u01, u02, erp01, erp02, modelo01, pacote;

    Ambiente() {
        u01 = pasta.filePath("U01");
        u02 = pasta.filePath("U02");
        QDir().mkpath(u01);
        QDir().mkpath(u02);
        erp01 = u01 + "/Tarvo.mdb";
        erp02 = u02 + "/Tarvo.mdb";
        modelo01 = pasta.filePath("Tarvo01-modelo.mdb");
        // The package path under U02's Enviados folder. It is written by the build benchmark and
        // reused by both import benchmarks.
        pacote = u02 + "/Enviados/02-NOTA00000001.MDB";
        const QString esquema = lerArquivo("data/erp/schema.sql");
        const QString unidades =
            "INSERT INTO TABELA_UNIDADE_NEGOCIO (CODIGO, DESCRICAO, CONCENTRADOR) VALUES (1, 'MATRIZ', -1), "
            "(2, 'LOJA 2', 0);";
        // Every generated row gets stamps from these two expressions. agora keeps the fraction of
        // the day in DATA_INCLUSAO; hoje truncates it to the whole day for DIA. The builds compare
        // DATA_INCLUSAO against the cutoff Date() - 1.
        const QString agora = QStringLiteral("julianday('now','localtime') - 2415018.5");
        const QString hoje = "CAST(" + agora + " AS INTEGER)";
        {
            sqlite3* db = abrir(erp02);
            executar(db, esquema);
            // U02 is unit 2. Unit 1 carries CONCENTRADOR -1 and unit 2 carries 0.
            executar(db, unidades + "INSERT INTO TABELA_CONFIG (MINHA_UN, UF) VALUES (2, 'SP');");
            // Note LINKs run 2000000 .. 2019999. CLIENTE cycles over 500 values and VALOR over 100
            // .. 136.
            executar(
                db,
                serie(kNotas) +
                    "INSERT INTO TABELA_NOTA1 (LINK, NUMERO, TIPO, SITUACAO, DIA, UNIDADE_NEGOCIO, CLIENTE, "
                    "VALOR, DATA_INCLUSAO) SELECT 2000000 + i, i, 1, 0, " +
                    hoje + ", 2, i % 500, 100 + i % 37, " + agora + " FROM n;");
            // Five consecutive rows share one note. For example, i = 7 gives LINK 2000000 + 7 / 5
            // = 2000001 and ITEM 7 % 5 + 1 = 3. Product codes cycle over 3000 values padded to six
            // digits.
            executar(
                db,
                serie(kNotas * kItens) +
                    "INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, TIPO, ITEM, CODIGO, QUANTIDADE, VALOR, "
                    "DIA) SELECT 2000000 + i / 5, 2, 1, i % 5 + 1, printf('%06d', i % 3000), 1, 20, " +
                    hoje + " FROM n;");
            executar(db, serie(kMovimentos) +
                             "INSERT INTO TABELA_MOV (CODIGO_CONTADOR, CODIGO, TIPO, DIA, UNIDADE_NEGOCIO, "
                             "QUANTIDADE, DATA_INCLUSAO) SELECT 2000000 + i, printf('%06d', i % 3000), 1, " +
                             hoje + ", 2, -1, " + agora + " FROM n;");
            // Row 0 alone gets TIPO 30 and the rest cycle over 1 .. 6. This makes the flow filter
            // used by the build decide at least one row.
            executar(db,
                     serie(kFluxo) +
                         "INSERT INTO TABELA_FLUXO (CODIGO_FLUXO, TIPO, DIA, UNIDADE_NEGOCIO, LINK, VALOR, "
                         "DATA_INCLUSAO) SELECT 200000000 + i, CASE WHEN i = 0 THEN 30 ELSE 1 + i % 6 END, " +
                         hoje + ", 2, 2000000 + i % 20000, 100, " + agora + " FROM n;");
            sqlite3_close(db);
        }
        {
            // The matrix starts with the schema and units only, as unit 1.
            sqlite3* db = abrir(erp01);
            executar(db, esquema);
            executar(db, unidades + "INSERT INTO TABELA_CONFIG (MINHA_UN, UF) VALUES (1, 'SP');");
            sqlite3_close(db);
        }
        // The empty-matrix copy is taken before either unit is installed. Every import iteration
        // restores erp01 from it.
        QFile::copy(erp01, modelo01);
        // U02 gets only codes starting with 01, and U01 gets only codes starting with 02.
        instalarUnidade(u02, erp02, {"01050000=1", "01050100=1", "01050200=1", "01050300=1"});
        instalarUnidade(u01, erp01, {"02050000=1", "02050100=1", "02050200=1", "02050300=1"});
    }
};

// Function-local static, built on first use and then shared by all three benchmarks. Any run, even
// a filtered one, pays for generating the data once.
Ambiente& ambiente() {
    static Ambiente a;
    return a;
}

// Each iteration builds a fresh package with the module, then repeats the same copy by hand into
// BRUTO.MDB. Both times are summed for the counters, but only the module time is given to the
// library.
void BM_ConstruirNotas(benchmark::State& state) {
    Ambiente& a = ambiente();
    const QString bruto = a.pasta.filePath("BRUTO.MDB");
    const QString corte = QString::number(Date() - 1);
    double totalMotor = 0, totalBruto = 0;
    for (auto _ : state) {
        entrar(a.u02);
        QDir().mkpath(pastas().vPastaEnviados);
        // The old package is removed so pCriarBanco starts an empty file every iteration.
        QFile::remove(a.pacote);
        pCriarBanco(a.pacote);
        auto t0 = Relogio::now();
        const bool ok = fEnviarNOTAS(a.pacote, Date() - 1);
        const double motor = segundos(t0);
        // SkipWithError does not leave the loop here, so the raw side still runs.
        if (!ok) state.SkipWithError("fEnviarNOTAS failed");

        QFile::remove(bruto);
        // A fresh empty file is made each iteration, so the raw side never appends to the previous
        // copy.
        deskdb::Database::CreateDatabase(bruto)->Close();
        sqlite3* db = abrir(a.erp02);
        t0 = Relogio::now();
        executar(db, "ATTACH '" + bruto + "' AS pkg");
        // Creating the tables from main's own definitions keeps the column order equal, which the
        // INSERT ... SELECT * lines depend on.
        for (const char* t : {"TABELA_NOTA1", "TABELA_NOTA2", "TABELA_FLUXO", "TABELA_MOV"})
            executar(db, criacao(db, "pkg", QLatin1String(t)));
        const QString notas = " WHERE TABELA_NOTA1.DATA_INCLUSAO > " + corte +
                              " AND TABELA_NOTA1.TIPO NOT IN (20,60,23,998,999)";
        executar(db, "INSERT INTO pkg.TABELA_NOTA1 SELECT * FROM TABELA_NOTA1" + notas);
        // Items are reached through their note, so only items of notes passing the same date and
        // TIPO filter are copied.
        executar(
            db,
            "INSERT INTO pkg.TABELA_NOTA2 SELECT TABELA_NOTA2.* FROM TABELA_NOTA1 LEFT JOIN TABELA_NOTA2 ON "
            "TABELA_NOTA1.LINK = TABELA_NOTA2.LINK" +
                notas);
        // The module's own flow filter is appended, so both sides drop the same flow rows.
        executar(db, "INSERT INTO pkg.TABELA_FLUXO SELECT * FROM TABELA_FLUXO WHERE DATA_INCLUSAO > " +
                         corte + fFiltroFluxoEnviado());
        executar(db, "INSERT INTO pkg.TABELA_MOV SELECT * FROM TABELA_MOV WHERE DATA_INCLUSAO > " + corte);
        executar(db, "DETACH pkg");
        const double cru = segundos(t0);
        sqlite3_close(db);
        totalMotor += motor;
        totalBruto += cru;
        state.SetIterationTime(motor);
    }
    // After the loop, the last package is sealed and given the module password. It stays at
    // a.pacote for the import benchmarks, which build it themselves only when the file is missing.
    fGravarSeguranca(a.pacote);
    pDefinirSenhaPacote(a.pacote, ajustes().senhaModulo);
    state.counters["motor_ms"] = 1000 * totalMotor / state.iterations();
    state.counters["bruto_ms"] = 1000 * totalBruto / state.iterations();
    // If the module totals 2.6 s and the raw copy totals 2.0 s, razao is 1.3.
    state.counters["razao"] = totalMotor / totalBruto;
}
BENCHMARK(BM_ConstruirNotas)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_ImportarNotas(benchmark::State& state) {
    Ambiente& a = ambiente();
    // Covers runs filtered to the import, where the build benchmark never produced the package.
    if (!QFile::exists(a.pacote)) {
        entrar(a.u02);
        QDir().mkpath(pastas().vPastaEnviados);
        pCriarBanco(a.pacote);
        fEnviarNOTAS(a.pacote, Date() - 1);
        fGravarSeguranca(a.pacote);
        pDefinirSenhaPacote(a.pacote, ajustes().senhaModulo);
    }
    const QString recebido = a.u01 + "/Recebidos/02-NOTA00000001.MDB";
    double totalMotor = 0, totalBruto = 0;
    for (auto _ : state) {
        entrar(a.u01);
        QDir().mkpath(pastas().vPastaRecebidos);
        // The matrix is reset from the empty copy so every import meets a matrix without the day.
        QFile::remove(a.erp01);
        QFile::copy(a.modelo01, a.erp01);
        QFile::remove(recebido);
        // The import works on a copy in Recebidos, so a.pacote is left untouched for later
        // iterations and benchmarks.
        QFile::copy(a.pacote, recebido);
        auto t0 = Relogio::now();
        const bool ok = fReceberNOTAS(recebido);
        const double motor = segundos(t0);
        if (!ok) state.SkipWithError("fReceberNOTAS failed");
        // Released before the raw side reopens the same erp01.
        pLiberarConfiguracoes();

        QFile::remove(a.erp01);
        // Reset again so the raw inserts also go into empty tables, the same starting point the
        // module had.
        QFile::copy(a.modelo01, a.erp01);
        sqlite3* db = abrir(a.erp01);
        t0 = Relogio::now();
        // SELECT * into main assumes the package tables have main's column order; both come from
        // the same schema.sql.
        executar(db, "ATTACH '" + recebido + "' AS pkg");
        executar(db, "BEGIN");
        executar(db, "INSERT INTO main.TABELA_NOTA1 SELECT * FROM pkg.TABELA_NOTA1");
        executar(db, "INSERT INTO main.TABELA_NOTA2 SELECT * FROM pkg.TABELA_NOTA2");
        executar(db, "INSERT INTO main.TABELA_FLUXO SELECT * FROM pkg.TABELA_FLUXO");
        executar(db, "INSERT INTO main.TABELA_MOV SELECT * FROM pkg.TABELA_MOV");
        executar(db, "COMMIT");
        executar(db, "DETACH pkg");
        const double cru = segundos(t0);
        sqlite3_close(db);
        totalMotor += motor;
        totalBruto += cru;
        state.SetIterationTime(motor);
    }
    state.counters["motor_ms"] = 1000 * totalMotor / state.iterations();
    state.counters["bruto_ms"] = 1000 * totalBruto / state.iterations();
    state.counters["razao"] = totalMotor / totalBruto;
    // ru_maxrss is the peak of the whole process, so it also covers the data generation in
    // Ambiente.
    state.counters["pico_MB"] = picoMemoriaMb();
}
BENCHMARK(BM_ImportarNotas)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The matrix on the server: database "notas_modelo" has the ERP schema and the units; "notas_erp"
// (the matrix's) and "notas_bruto" (the raw side's) are fresh copies of it for each timed import.
struct AmbienteServidor {
    // One server instance shared by the process; each benchmark run creates its databases on it.
    teste::ServidorPostgres& servidor = teste::ServidorPostgres::compartilhado();
    QString u01, frente01;

    // Any failure throws. BM_ImportarNotasServidor catches it and skips instead of aborting the
    // run.
    explicit AmbienteServidor(Ambiente& a) {
        if (!servidor.ativo()) throw std::runtime_error("PostgreSQL: " + servidor.erro().toStdString());
        // The working copy of the front-end file goes under $HOME/Temp/Online: keep it in here.
        qputenv("HOME", a.pasta.filePath("casa").toLocal8Bit());
        QDir().mkpath(a.pasta.filePath("casa"));
        u01 = a.pasta.filePath("S01");
        QDir().mkpath(u01);
        frente01 = u01 + "/Tarvo.mdb";
        const QString base =
            "BEGIN; INSERT INTO TABELA_CONFIG (MINHA_UN, UF) VALUES (1, 'SP'); "
            "INSERT INTO TABELA_UNIDADE_NEGOCIO (CODIGO, DESCRICAO, CONCENTRADOR) VALUES (1, 'MATRIZ', 1), "
            "(2, 'LOJA 2', 0); COMMIT;";
        // notas_modelo is prepared once and is the source of every restaurar copy.
        if (!servidor.criarBase("notas_modelo") ||
            !servidor.executar("notas_modelo", lerArquivo("data/erp/schema-postgres.sql")) ||
            !servidor.executar("notas_modelo", base) || !servidor.executar("notas_modelo", "VACUUM ANALYZE"))
            throw std::runtime_error(servidor.erro().toStdString());
        restaurar("notas_erp");
        // The front-end file S01/Tarvo.mdb is linked to notas_erp and then installed as unit 1's
        // ERP.
        servidor::pCriarBaseVinculada(frente01, servidor.connect("notas_erp"));
        instalarUnidade(u01, frente01, {"02050000=1", "02050100=1", "02050200=1", "02050300=1"});
        pLiberarConfiguracoes();
    }

    // Drops the database even if connections remain (WITH (FORCE)) and recreates it from
    // notas_modelo. Any failed step throws with the server's error.
    void restaurar(const QString& base) {
        if (!servidor.executar("postgres", "DROP DATABASE IF EXISTS " + base + " WITH (FORCE)") ||
            !servidor.criarBase(base, "notas_modelo"))
            throw std::runtime_error(servidor.erro().toStdString());
    }
};

void BM_ImportarNotasServidor(benchmark::State& state) {
    Ambiente& a = ambiente();
    // A pointer lets construction sit inside the try while the object outlives it.
    std::unique_ptr<AmbienteServidor> s;
    try {
        s = std::make_unique<AmbienteServidor>(a);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        // The state loop is still entered, as the library expects; after SkipWithError it runs no
        // iterations.
        for (auto _ : state) {
        }
        return;
    }
    if (!QFile::exists(a.pacote)) {
        entrar(a.u02);
        QDir().mkpath(pastas().vPastaEnviados);
        pCriarBanco(a.pacote);
        fEnviarNOTAS(a.pacote, Date() - 1);
        fGravarSeguranca(a.pacote);
        pDefinirSenhaPacote(a.pacote, ajustes().senhaModulo);
    }
    const QString recebido = s->u01 + "/Recebidos/02-NOTA00000001.MDB";
    const char* tabelas[] = {"TABELA_NOTA1", "TABELA_NOTA2", "TABELA_FLUXO", "TABELA_MOV"};
    double totalMotor = 0, totalBruto = 0;
    for (auto _ : state) {
        // Each timed import starts from a fresh copy of the model database.
        s->restaurar("notas_erp");
        entrar(s->u01);
        QDir().mkpath(pastas().vPastaRecebidos);
        QFile::remove(recebido);
        QFile::copy(a.pacote, recebido);
        auto t0 = Relogio::now();
        const bool ok = fReceberNOTAS(recebido);
        const double motor = segundos(t0);
        pLiberarConfiguracoes();
        if (!ok) {
            state.SkipWithError("fReceberNOTAS failed");
            break;
        }
        // After the import, the item count in notas_erp is checked against the number of items the
        // raw side copies from the package.
        long long notasNoErp = 0;
        {
            // The scope closes this connection before the raw side's timing starts.
            bench::Pg erp(s->servidor.porta(), "notas_erp");
            notasNoErp = erp.numero("SELECT count(*) FROM TABELA_NOTA2");
        }

        s->restaurar("notas_bruto");
        bench::Pg bruto(s->servidor.porta(), "notas_bruto");
        // The raw side reads a.pacote directly; the module got a byte copy of the same file.
        sqlite3* pacote = abrir(a.pacote);
        t0 = Relogio::now();
        bruto.executar("BEGIN");
        long long itens = 0;
        for (const char* t : tabelas) {
            const long long n = bench::copiarTabelaBruta(pacote, bruto, QLatin1String(t));
            // Only TABELA_NOTA2's returned row count is kept, for the check below.
            if (QLatin1String(t) == QLatin1String("TABELA_NOTA2")) itens = n;
        }
        bruto.executar("COMMIT");
        const double cru = segundos(t0);
        sqlite3_close(pacote);
        // An import that answers true without writing would time nothing.
        if (notasNoErp != itens) {
            // With Iterations(1) this leaves both totals at zero, which the guard after the loop
            // catches.
            state.SkipWithError("the import did not bring every item to the server");
            break;
        }
        totalMotor += motor;
        totalBruto += cru;
        state.SetIterationTime(motor);
    }
    // A skipped or failed run leaves totalBruto at zero, and this return avoids dividing by it.
    if (state.iterations() == 0 || totalBruto == 0) return;
    state.counters["motor_ms"] = 1000 * totalMotor / state.iterations();
    state.counters["bruto_ms"] = 1000 * totalBruto / state.iterations();
    state.counters["razao"] = totalMotor / totalBruto;
}
BENCHMARK(BM_ImportarNotasServidor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

// QCoreApplication is created before any Qt file or path call. rodarComMetas runs the benchmarks
// and checks each counter, taken by name from the results, against the limit written beside it.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    return tarvo::bench::rodarComMetas({
        {"notas_construir", 1.3,
         [](const tarvo::bench::Medidas& m) { return m.contador("BM_ConstruirNotas", "razao"); }},
        {"notas_importar_desktop", 3,
         [](const tarvo::bench::Medidas& m) { return m.contador("BM_ImportarNotas", "razao"); }},
        {"notas_importar_servidor", 8,
         [](const tarvo::bench::Medidas& m) { return m.contador("BM_ImportarNotasServidor", "razao"); }},
        {"notas_pico_MB", 300,
         [](const tarvo::bench::Medidas& m) { return m.contador("BM_ImportarNotas", "pico_MB"); }},
    });
}
