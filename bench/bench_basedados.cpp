// The desktop engine against raw SQLite on the two bulk paths of an exchange:
//  - building a package: SELECT * INTO TABELA_PRO IN 'pkg' of 100,000 product rows (74 columns)
//    against ATTACH + CREATE TABLE + INSERT INTO ... SELECT with the C API (goal: ratio <= 1.3);
//  - importing: a table recordset that seeks and edits 100,000 rows by the product index against a
//    prepared keyed UPDATE loop (goal: ratio <= 3).
// Each iteration times both sides; the counter "razao" is engine time / raw time.

#include "db/deskdb.h"
#include "metas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace {

using namespace tarvo;
using Relogio = std::chrono::steady_clock;

// TARVO_BENCH_LINHAS changes the row count (a smaller one for profiling).
const int kLinhas = [] {
    // qEnvironmentVariableIntValue yields 0 when the variable is unset or not an integer, so those
    // cases and any negative value fall back to 100,000 rows.
    const int n = qEnvironmentVariableIntValue("TARVO_BENCH_LINHAS");
    return n > 0 ? n : 100000;
}();

// SQLITE_DONE and SQLITE_ROW count as success along with SQLITE_OK, so the same check covers open,
// prepare and step results; any other code throws with the connection's current error message.
void exigir(int rc, sqlite3* db, const char* onde) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(onde) + ": " + sqlite3_errmsg(db));
}

// sqlite3_exec runs every statement in the text in turn, which lets the whole schema file go
// through one call; the error text it allocates is freed before throwing, and "?" stands in when
// none was given.
void executar(sqlite3* db, const QString& sql) {
    char* erro = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &erro) != SQLITE_OK) {
        const std::string texto = erro ? erro : "?";
        sqlite3_free(erro);
        throw std::runtime_error(texto);
    }
}

// TARVO_SOURCE_DIR is joined to the path at compile time, so the schema is read from the source
// tree rather than from beside the binary.
QString lerEsquema() {
    QFile f(QStringLiteral(TARVO_SOURCE_DIR "/data/erp/schema.sql"));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("data/erp/schema.sql not found");
    return QString::fromUtf8(f.readAll());
}

// One ERP file with 100,000 products, made once for the whole program.
struct Ambiente {
    // The XXXXXX is replaced with a unique name, and the whole folder with the ERP and packages is
    // deleted when the Ambiente is destroyed.
    QTemporaryDir pasta{QDir::tempPath() + QStringLiteral("/tarvo-bench-XXXXXX")};
    QString erp;
    QStringList colunas;  // name + declared type of TABELA_PRO, for the raw CREATE TABLE

    // The file is created and given its schema through the engine, closed, and only then filled
    // through a second, plain SQLite connection.
    Ambiente() {
        erp = pasta.filePath(QStringLiteral("Tarvo.mdb"));
        // The temporary folder is registered with deskdb before any file inside it is created or
        // opened.
        deskdb::registrarPastaPermitida(pasta.path());
        auto base = deskdb::Database::CreateDatabase(erp);
        // handle() hands the engine's own SQLite connection to executar, so the schema goes in as
        // raw SQL.
        executar(base->handle(), lerEsquema());
        base->Close();
        // The rows go in through a plain connection (the engine's refuses PRAGMA functions).
        sqlite3* db = nullptr;
        exigir(sqlite3_open(erp.toUtf8().constData(), &db), db, "open");

        sqlite3_stmt* info = nullptr;
        exigir(sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info('TABELA_PRO')", -1, &info,
                                  nullptr),
               db, "table_info");
        QStringList nomes;
        QList<QString> tipos;
        while (sqlite3_step(info) == SQLITE_ROW) {
            nomes << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 0)));
            // Types are upper-cased so the prefix tests in the fill loop match whatever case the
            // schema used.
            tipos << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 1))).toUpper();
        }
        sqlite3_finalize(info);
        // Each entry becomes the quoted name followed by the type, e.g. a column X of type T gives
        // "X" T, ready to join into the raw side's CREATE TABLE.
        for (int i = 0; i < nomes.size(); ++i)
            colunas << QLatin1Char('"') + nomes[i] + QStringLiteral("\" ") + tipos[i];

        QString marcas;
        // One placeholder per column with commas between them: three columns would give "?,?,?".
        for (int i = 0; i < nomes.size(); ++i) marcas += i ? QStringLiteral(",?") : QStringLiteral("?");
        sqlite3_stmt* ins = nullptr;
        exigir(sqlite3_prepare_v2(db, ("INSERT INTO TABELA_PRO VALUES (" + marcas + ")").toUtf8().constData(),
                                  -1, &ins, nullptr),
               db, "prepare insert");
        // One transaction around all the inserts, so the fill does not commit row by row.
        executar(db, QStringLiteral("BEGIN"));
        for (int r = 0; r < kLinhas; ++r) {
            for (int c = 0; c < nomes.size(); ++c) {
                const QString& t = tipos[c];
                const int p = c + 1;
                // The first column takes the key: row 42 becomes "00000042", the same eight-digit
                // form that the Seek and the raw UPDATE build later to find the row.
                if (c == 0) {
                    const QByteArray codigo = QByteArray::number(r).rightJustified(8, '0');
                    sqlite3_bind_text(ins, p, codigo.constData(), codigo.size(), SQLITE_TRANSIENT);
                } else if (t.startsWith(QLatin1String("TEXT")) || t.startsWith(QLatin1String("LONGTEXT"))) {
                    const QByteArray v =
                        "PRODUTO " + QByteArray::number(r % 997) + " COL " + QByteArray::number(c);
                    sqlite3_bind_text(ins, p, v.constData(), v.size(), SQLITE_TRANSIENT);
                } else if (t.startsWith(QLatin1String("BIT"))) {
                    // Odd rows get -1 and even rows 0.
                    sqlite3_bind_int(ins, p, r % 2 ? -1 : 0);
                } else if (t.startsWith(QLatin1String("DATETIME"))) {
                    // Dates are stored as doubles from 45356.5 to 45755.5, repeating every 400
                    // rows.
                    sqlite3_bind_double(ins, p, 45356.0 + (r % 400) + 0.5);
                } else if (t.startsWith(QLatin1String("SHORT")) || t.startsWith(QLatin1String("LONG"))) {
                    // Values stay between 0 and 29999, which fits a signed 16-bit column; with at
                    // most 100,000 rows, r * 7 cannot overflow an int.
                    sqlite3_bind_int(ins, p, (r * 7 + c) % 30000);
                } else {
                    // Any other type gets a double, e.g. row 1003 and column 5 give 3 * 1.25 + 5 =
                    // 8.75.
                    sqlite3_bind_double(ins, p, (r % 1000) * 1.25 + c);
                }
            }
            // sqlite3_reset keeps the bindings, and every one is overwritten on the next row.
            exigir(sqlite3_step(ins), db, "insert");
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        executar(db, QStringLiteral("COMMIT"));
        sqlite3_close(db);
    }
};

// The function-local static is built on first use, so the 100,000-row file is made once and shared
// by both benchmarks.
Ambiente& ambiente() {
    static Ambiente a;
    return a;
}

double segundos(Relogio::time_point inicio) {
    return std::chrono::duration<double>(Relogio::now() - inicio).count();
}

// CPU time of this thread: on a shared, loaded machine the wall-clock ratio wanders with the
// load, the CPU ratio much less (I/O waits are left out of it, so both are reported).
double cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Any earlier file is removed first, so each iteration copies into a brand-new, empty database.
void criarPacoteVazio(const QString& caminho) {
    QFile::remove(caminho);
    deskdb::Database::CreateDatabase(caminho)->Close();
}

// Package build: the engine's SELECT ... INTO ... IN against the raw copy between attached files.
void BM_SelectIntoPacote(benchmark::State& state) {
    Ambiente& a = ambiente();
    const QString pacoteMotor = a.pasta.filePath(QStringLiteral("00-LOTE00000001.MDB"));
    const QString pacoteBruto = a.pasta.filePath(QStringLiteral("BRUTO.MDB"));
    double totalMotor = 0, totalBruto = 0, cpuMotor = 0, cpuBruto = 0;

    for (auto _ : state) {
        // A fresh empty package on each iteration means SELECT INTO always creates TABELA_PRO
        // rather than finding it from the last round.
        criarPacoteVazio(pacoteMotor);
        auto base = deskdb::Database::OpenDatabase(a.erp);
        // The clocks start after the open on both sides, so opening the ERP is left out of both
        // times.
        auto t0 = Relogio::now();
        double c0 = cpu();
        // Execute's result is the number of rows copied, checked against kLinhas below.
        const int linhas = base->Execute(QStringLiteral("SELECT * INTO TABELA_PRO IN '") + pacoteMotor +
                                         QStringLiteral("' FROM TABELA_PRO"));
        const double motor = segundos(t0);
        const double motorCpu = cpu() - c0;
        base->Close();
        // SkipWithError does not leave the loop, so the raw side still runs for this iteration.
        if (linhas != kLinhas) state.SkipWithError("engine copied a wrong number of rows");

        criarPacoteVazio(pacoteBruto);
        sqlite3* db = nullptr;
        exigir(sqlite3_open(a.erp.toUtf8().constData(), &db), db, "open");
        t0 = Relogio::now();
        c0 = cpu();
        // ATTACH and DETACH fall inside the raw timing, just as the engine's IN clause opens the
        // package within its timed statement.
        executar(db, QStringLiteral("ATTACH '") + pacoteBruto + QStringLiteral("' AS pkg"));
        executar(db, QStringLiteral("CREATE TABLE pkg.TABELA_PRO (") + a.colunas.join(QStringLiteral(", ")) +
                         QLatin1Char(')'));
        executar(db, QStringLiteral("INSERT INTO pkg.TABELA_PRO SELECT * FROM main.TABELA_PRO"));
        executar(db, QStringLiteral("DETACH pkg"));
        const double bruto = segundos(t0);
        const double brutoCpu = cpu() - c0;
        sqlite3_close(db);

        totalMotor += motor;
        totalBruto += bruto;
        cpuMotor += motorCpu;
        cpuBruto += brutoCpu;
        // With UseManualTime the reported iteration time is the engine's alone; the raw side
        // appears only in the counters.
        state.SetIterationTime(motor);
    }
    // These are per-iteration means: 3.6 s in total over 3 iterations reports 1200 ms.
    state.counters["motor_ms"] = benchmark::Counter(1000 * totalMotor / state.iterations());
    state.counters["bruto_ms"] = benchmark::Counter(1000 * totalBruto / state.iterations());
    // The ratio comes from the totals, not from averaging each iteration's ratio: 3.9 s against
    // 3.0 s gives 1.3.
    state.counters["razao"] = benchmark::Counter(totalMotor / totalBruto);
    state.counters["razao_cpu"] = benchmark::Counter(cpuMotor / cpuBruto);
}
BENCHMARK(BM_SelectIntoPacote)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Import: seek and edit every product through a table recordset, against a prepared keyed UPDATE.
void BM_SeekEditRegistros(benchmark::State& state) {
    Ambiente& a = ambiente();
    double totalMotor = 0, totalBruto = 0, cpuMotor = 0, cpuBruto = 0;
    // The round number shifts the values written, so each round stores different quantities than
    // the last.
    int rodada = 0;

    for (auto _ : state) {
        ++rodada;
        auto base = deskdb::Database::OpenDatabase(a.erp);
        auto t0 = Relogio::now();
        double c0 = cpu();
        // A single workspace transaction wraps every edit, matching the raw side's BEGIN ...
        // COMMIT.
        deskdb::workspace().BeginTrans();
        {
            // The braces close and destroy the recordset before CommitTrans runs.
            auto rs = base->OpenRecordset(QStringLiteral("TABELA_PRO"), deskdb::TipoRecordset::Table);
            rs->setIndex(QStringLiteral("ID_PRO"));
            for (int r = 0; r < kLinhas; ++r) {
                rs->Seek(QStringLiteral("="), QString::number(r).rightJustified(8, QLatin1Char('0')));
                // One missed key skips the benchmark and ends the edits; the transaction is still
                // committed below.
                if (rs->NoMatch()) {
                    state.SkipWithError("engine seek missed a row");
                    break;
                }
                rs->Edit();
                rs->definir(QStringLiteral("QT_ESTOQUE"), double(r + rodada));
                rs->Update();
            }
            rs->Close();
        }
        deskdb::workspace().CommitTrans();
        const double motor = segundos(t0);
        const double motorCpu = cpu() - c0;
        base->Close();

        sqlite3* db = nullptr;
        exigir(sqlite3_open(a.erp.toUtf8().constData(), &db), db, "open");
        t0 = Relogio::now();
        c0 = cpu();
        sqlite3_stmt* upd = nullptr;
        exigir(sqlite3_prepare_v2(db, "UPDATE TABELA_PRO SET QT_ESTOQUE = ? WHERE CODIGO = ?", -1, &upd,
                                  nullptr),
               db, "prepare update");
        executar(db, QStringLiteral("BEGIN"));
        for (int r = 0; r < kLinhas; ++r) {
            const QByteArray codigo = QByteArray::number(r).rightJustified(8, '0');
            // The raw side writes one more than the engine just stored in this round, so its
            // UPDATE really changes each row's value.
            sqlite3_bind_double(upd, 1, double(r + rodada + 1));
            sqlite3_bind_text(upd, 2, codigo.constData(), codigo.size(), SQLITE_TRANSIENT);
            exigir(sqlite3_step(upd), db, "update");
            sqlite3_reset(upd);
        }
        executar(db, QStringLiteral("COMMIT"));
        // The statement is finalized after COMMIT and before the clock stops, so its cleanup is
        // timed too.
        sqlite3_finalize(upd);
        const double bruto = segundos(t0);
        const double brutoCpu = cpu() - c0;
        sqlite3_close(db);

        totalMotor += motor;
        totalBruto += bruto;
        cpuMotor += motorCpu;
        cpuBruto += brutoCpu;
        state.SetIterationTime(motor);
    }
    state.counters["motor_ms"] = benchmark::Counter(1000 * totalMotor / state.iterations());
    state.counters["bruto_ms"] = benchmark::Counter(1000 * totalBruto / state.iterations());
    state.counters["razao"] = benchmark::Counter(totalMotor / totalBruto);
    state.counters["razao_cpu"] = benchmark::Counter(cpuMotor / cpuBruto);
}
BENCHMARK(BM_SeekEditRegistros)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // The QCoreApplication is created before any benchmark runs its Qt file and path code.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Any command-line flag Google Benchmark did not consume ends the program with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Each entry pairs a goal name and its limit with a function that reads one benchmark's razao
    // counter out of the Medidas.
    return tarvo::bench::rodarComMetas({
        {"select_into_pacote", 1.3,
         [](const tarvo::bench::Medidas& m) { return m.contador("BM_SelectIntoPacote", "razao"); }},
        {"seek_edit_update", 3,
         [](const tarvo::bench::Medidas& m) { return m.contador("BM_SeekEditRegistros", "razao"); }},
    });
}
