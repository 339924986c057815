// The batch of 20,000 changed products (with their control rows) imported at a unit whose ERP
// database is on a PostgreSQL server that already holds older copies of every product, so each one
// is overwritten: fReceberCADASTROS through the unit's front-end file, against a raw COPY ... FROM
// STDIN of the same package rows into truncated copies of the same tables on the same server (both
// tables in one transaction, reading the package and converting dates and bits included).
// Goal: "razao" (module time / raw time) at most 8. The same package imported record by record
// (one round trip per statement, the reference the windowed import must match) is timed in the same
// run: "razao_por_registro". The peak memory "pico_MB" (getrusage ru_maxrss of the whole program,
// the package build at the sending unit included) is reported.
//
// The server is a throw-away cluster on loopback (the tests' helper). TARVO_BENCH_PRODUTOS sets
// another number of products (100000, the size of the desktop benchmark, for the full figure; 5000 for
// a run under callgrind). The time is per product, so the ratio changes little with the size.

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "app/instalacao.h"
#include "common/ajustes.h"
#include "common/datas.h"
#include "common/pastas.h"
#include "copia_pg.h"
#include "db/servidor_pg.h"
#include "exchange/batch/cadastros_envio.h"
#include "exchange/batch/cadastros_recebimento.h"
#include "ferramentas.h"
#include "metas.h"
#include "servers/servidor_pg.h"
#include "store/config_online.h"
#include "transport/pacote_banco.h"

namespace {

using namespace tarvo;
using namespace tarvo::bench;

int produtos() {
    static const int n = [] {
        const int v = qEnvironmentVariableIntValue("TARVO_BENCH_PRODUTOS");
        return v > 0 ? v : 20000;
    }();
    return n;
}

const QString kTabelas[] = {QStringLiteral("TABELA_PRO"), QStringLiteral("TABELA_CONTROLE_PRO_UN")};

// ---- SQLite (the sending unit's ERP and the package) ----

struct Sqlite {
    sqlite3* db = nullptr;
    explicit Sqlite(const QString& caminho) {
        if (sqlite3_open(caminho.toUtf8().constData(), &db) != SQLITE_OK)
            throw std::runtime_error("cannot open " + caminho.toStdString());
    }
    ~Sqlite() { sqlite3_close(db); }
    void executar(const QString& sql) {
        char* erro = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &erro) != SQLITE_OK) {
            const std::string texto = erro ? erro : "?";
            sqlite3_free(erro);
            throw std::runtime_error(texto + " in " + sql.left(120).toStdString());
        }
    }
};

// ---- libpq (the raw side and the checks): copia_pg.h ----

using bench::Pg;

// ---- the two units ----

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

// Store 02 (an ERP file) changed every product today and built its batch; unit 03's ERP is the
// server database "erp", a fresh copy of "modelo" (the same products, older, with other
// descriptions) for each timed import; "bruto" is the raw side's copy of the same tables.
struct Ambiente {
    QTemporaryDir pasta{QDir::tempPath() + QStringLiteral("/tarvo-bench-servidor-XXXXXX")};
    teste::ServidorPostgres& servidor = teste::ServidorPostgres::compartilhado();
    QString u02, u03, erp02, frente03, pacote;

    Ambiente() {
        if (!servidor.ativo()) throw std::runtime_error("PostgreSQL: " + servidor.erro().toStdString());
        // The working copy of the front-end file goes under $HOME/Temp/Online: keep it in here.
        qputenv("HOME", pasta.filePath("casa").toLocal8Bit());
        QDir().mkpath(pasta.filePath("casa"));
        u02 = pasta.filePath("U02");
        u03 = pasta.filePath("U03");
        QDir().mkpath(u02);
        QDir().mkpath(u03);
        erp02 = u02 + "/Tarvo.mdb";
        frente03 = u03 + "/Tarvo.mdb";
        pacote = u02 + "/Enviados/02-LOTE00000001.MDB";
        criarLojaQueEnvia();
        criarServidor();
        servidor::pCriarBaseVinculada(frente03, servidor.connect("erp"));
        instalarUnidade(u03, frente03);
        construirPacote();
    }

    void criarLojaQueEnvia() {
        Sqlite db(erp02);
        db.executar(lerArquivo("data/erp/schema.sql"));
        db.executar(
            "INSERT INTO TABELA_UNIDADE_NEGOCIO (CODIGO, DESCRICAO, CONCENTRADOR) VALUES (1, 'MATRIZ', -1), "
            "(2, 'LOJA 2', 0), (3, 'LOJA 3', 0); INSERT INTO TABELA_CONFIG (MINHA_UN, UF) VALUES (2, 'SP');");
        db.executar("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    QString::number(produtos() - 1) +
                    ") INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, UNIDADE, SITUACAO, CATEGORIA, FORNECEDOR, "
                    "LOCALIZACAO, QT_ESTOQUE, QT_MINIMO, QT_MAXIMO, PRECO_VENDA, CUSTO_MEDIO, PRECO_COMPRA, "
                    "ALIQUOTA_PIS, ALIQUOTA_COFINS, PROCEDENCIA, SITUACAO_TRIBUTARIA_ICM_SAIDA_NE, "
                    "BASE_ICM_SAIDA_NE, ALIQUOTA_ICM_SAIDA_NE, CFOPVENDANOESTADO, OBSERVACAO, DATA_PRECO, "
                    "DATA_ATUALIZADO) "
                    "SELECT printf('%08d', i), 'PRODUTO ' || i, 'UN', 0, i % 50, i % 300, 'A' || (i % 90), "
                    "i % 17, 1, 100, 10 + (i % 1000) * 0.25, 5 + (i % 700) * 0.1, 4.5, 1.65, 7.6, 0, 0, "
                    "100, 18, 5102, 'OBS ' || i, 45356, julianday('now','localtime') - 2415018.5 FROM n;");
        db.executar(
            "INSERT INTO TABELA_CONTROLE_PRO_UN (CODIGO, UN1, UN2, UN3) SELECT CODIGO, -1, -1, -1 FROM "
            "TABELA_PRO;");
    }

    // The same products on the server, dated 05/03/2024 and described "... ANTIGO".
    void criarServidor() {
        const QString produtosAntigos =
            "INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, UNIDADE, SITUACAO, CATEGORIA, FORNECEDOR, "
            "LOCALIZACAO, QT_ESTOQUE, QT_MINIMO, QT_MAXIMO, PRECO_VENDA, CUSTO_MEDIO, PRECO_COMPRA, "
            "ALIQUOTA_PIS, ALIQUOTA_COFINS, PROCEDENCIA, SITUACAO_TRIBUTARIA_ICM_SAIDA_NE, "
            "BASE_ICM_SAIDA_NE, "
            "ALIQUOTA_ICM_SAIDA_NE, CFOPVENDANOESTADO, OBSERVACAO, DATA_PRECO, DATA_ATUALIZADO) "
            "SELECT lpad(i::text, 8, '0'), 'PRODUTO ' || i || ' ANTIGO', 'UN', 0, i % 50, i % 300, "
            "'A' || (i % 90), i % 17, 1, 100, 10 + (i % 1000) * 0.25, 5 + (i % 700) * 0.1, 4.5, 1.65, 7.6, "
            "0, 0, 100, 18, 5102, 'OBS ' || i, '2024-03-05', '2024-03-05' FROM generate_series(0, " +
            QString::number(produtos() - 1) + ") AS i;";
        const QString base =
            "BEGIN; INSERT INTO TABELA_CONFIG (MINHA_UN, UF) VALUES (3, 'SP'); "
            "INSERT INTO TABELA_UNIDADE_NEGOCIO (CODIGO, DESCRICAO, CONCENTRADOR) VALUES (1, 'MATRIZ', 1), "
            "(2, 'LOJA 2', 0), (3, 'LOJA 3', 0); " +
            produtosAntigos +
            " INSERT INTO TABELA_CONTROLE_PRO_UN (CODIGO, UN1, UN2, UN3) SELECT CODIGO, 1, 1, 1 FROM "
            "TABELA_PRO; COMMIT;";
        if (!servidor.criarBase("modelo") ||
            !servidor.executar("modelo", lerArquivo("data/erp/schema-postgres.sql")) ||
            !servidor.executar("modelo", base) || !servidor.executar("modelo", "VACUUM ANALYZE") ||
            !servidor.criarBase("erp", "modelo") || !servidor.criarBase("bruto", "modelo"))
            throw std::runtime_error(servidor.erro().toStdString());
    }

    void construirPacote() {
        instalarUnidade(u02, erp02);
        QDir().mkpath(pastas().vPastaEnviados);
        pCriarBanco(pacote);
        if (!fEnviarCADASTROS(pacote, false, false, {}, false, Date() - 1))
            throw std::runtime_error("fEnviarCADASTROS failed");
        fGravarSeguranca(pacote);
        pDefinirSenhaPacote(pacote, ajustes().senhaModulo);
        pLiberarConfiguracoes();
    }

    // Unit 03's server database as it was before any import.
    void restaurarErp() {
        if (!servidor.executar("postgres", "DROP DATABASE IF EXISTS erp WITH (FORCE)") ||
            !servidor.criarBase("erp", "modelo"))
            throw std::runtime_error(servidor.erro().toStdString());
    }
};

Ambiente& ambiente() {
    static Ambiente a;
    return a;
}

// This process's CPU seconds (user and system): on a loaded machine the wall time alone says little.
double cpuProcesso() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
           static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
}

void BM_ImportarLoteServidor(benchmark::State& state) {
    Ambiente* a = nullptr;
    try {
        a = &ambiente();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        for (auto _ : state) {
        }
        return;
    }
    const QString recebido = a->u03 + "/Recebidos/02-LOTE00000001.MDB";
    double totalMotor = 0, totalBruto = 0, totalPorRegistro = 0, cpuMotor = 0, cpuPorRegistro = 0;
    for (auto _ : state) {
        {
            a->restaurarErp();
            entrar(a->u03);
            QDir().mkpath(pastas().vPastaRecebidos);
            QFile::remove(recebido);
            QFile::copy(a->pacote, recebido);
            const auto t0 = Relogio::now();
            const double c0 = cpuProcesso();
            const bool ok = fReceberCADASTROSPorRegistro(recebido);
            totalPorRegistro += segundos(t0);
            cpuPorRegistro += cpuProcesso() - c0;
            pLiberarConfiguracoes();
            if (!ok) {
                state.SkipWithError("fReceberCADASTROSPorRegistro failed");
                break;
            }
        }
        a->restaurarErp();
        entrar(a->u03);
        QDir().mkpath(pastas().vPastaRecebidos);
        QFile::remove(recebido);
        QFile::copy(a->pacote, recebido);
        auto t0 = Relogio::now();
        const double c0 = cpuProcesso();
        const bool ok = fReceberCADASTROS(recebido);
        const double motor = segundos(t0);
        cpuMotor += cpuProcesso() - c0;
        pLiberarConfiguracoes();
        if (!ok) {
            state.SkipWithError("fReceberCADASTROS failed");
            break;
        }
        {
            // An import that answers true without overwriting would time nothing.
            Pg erp(a->servidor.porta(), "erp");
            const long long antigos =
                erp.numero("SELECT count(*) FROM TABELA_PRO WHERE DESCRICAO LIKE '% ANTIGO'");
            if (antigos != 0) {
                state.SkipWithError("the import left products unchanged on the server");
                break;
            }
        }

        Pg bruto(a->servidor.porta(), "bruto");
        bruto.executar("TRUNCATE TABELA_PRO, TABELA_CONTROLE_PRO_UN");
        Sqlite pacote(a->pacote);
        t0 = Relogio::now();
        bruto.executar("BEGIN");
        long long linhas = 0;
        for (const QString& tabela : kTabelas) linhas += bench::copiarTabelaBruta(pacote.db, bruto, tabela);
        bruto.executar("COMMIT");
        const double cru = segundos(t0);
        if (linhas != 2LL * produtos()) {
            state.SkipWithError("the raw copy did not send every row");
            break;
        }
        totalMotor += motor;
        totalBruto += cru;
        state.SetIterationTime(motor);
    }
    if (state.iterations() == 0 || totalBruto == 0) return;
    state.counters["produtos"] = produtos();
    state.counters["motor_s"] = totalMotor / state.iterations();
    state.counters["bruto_s"] = totalBruto / state.iterations();
    state.counters["razao"] = totalMotor / totalBruto;
    state.counters["razao_por_registro"] = totalPorRegistro / totalBruto;
    state.counters["por_registro_s"] = totalPorRegistro / state.iterations();
    state.counters["cpu_motor_s"] = cpuMotor / state.iterations();
    state.counters["cpu_por_registro_s"] = cpuPorRegistro / state.iterations();
    state.counters["pico_MB"] = picoMemoriaMb();
}
BENCHMARK(BM_ImportarLoteServidor)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    return tarvo::bench::rodarComMetas({
        {"lote_importar_servidor", 8.0,
         [](const tarvo::bench::Medidas& m) { return m.contador("BM_ImportarLoteServidor", "razao"); }},
        {"lote_importar_servidor_por_registro", std::nullopt,
         [](const tarvo::bench::Medidas& m) {
             return m.contador("BM_ImportarLoteServidor", "razao_por_registro");
         }},
    });
}
