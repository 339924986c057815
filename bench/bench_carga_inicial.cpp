// An initial load of 100,000 products and 50,000 customers built at the matrix and imported at a
// store that holds older copies of them, against the batch of the same rows (every record changed
// today) built and imported the same way. Goal: initial load / batch <= 1.5.
// Each iteration times both sides over the same starting files; the counter "razao" is load time /
// batch time.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <stdexcept>

#include "app/instalacao.h"
#include "common/ajustes.h"
#include "common/datas.h"
#include "common/pastas.h"
#include "exchange/batch/cadastros_envio.h"
#include "exchange/batch/cadastros_recebimento.h"
#include "ferramentas.h"
#include "metas.h"
#include "store/config_online.h"
#include "transport/pacote_banco.h"

namespace {

using namespace tarvo;
using namespace tarvo::bench;

// Both tables are filled on the matrix and copied to store 03, so the load and the batch carry the
// same rows.
constexpr int kProdutos = 100000;
constexpr int kClientes = 50000;

// Switches the process between units: settings are released first, then the system folder is set
// and that unit's settings loaded, so later calls such as pastas() answer for this unit.
void entrar(const QString& pasta) {
    pLiberarConfiguracoes();
    definirPastaSistema(pasta);
    carregarAjustes(pasta);
}

// The || chain stops at the first failure, so fInstalarCodigos runs only once fInstalarDefinir has
// returned 0, and erro holds the message of whichever step failed.
void instalarUnidade(const QString& pasta, const QString& erp) {
    entrar(pasta);
    QString erro;
    if (fInstalarIniciar(erro) != 0) throw std::runtime_error(erro.toStdString());
    if (fInstalarDefinir({"vPasta=" + pasta + "/troca", "vOffLine=1", "vLocalBaseTarvo=" + erp}, {}, erro) !=
            0 ||
        fInstalarCodigos({"01020000=1", "01020100=1", "01020200=1", "02020000=1", "02020100=1", "02020200=1"},
                         erro) != 0)
        throw std::runtime_error(erro.toStdString());
}

// The matrix changed every product and customer today; store 03 holds older copies of them.
struct Ambiente {
    QTemporaryDir pasta{QDir::tempPath() + QStringLiteral("/tarvo-bench-carga-XXXXXX")};
    QString u01, u03, erp01, erp03, modelo03;

    Ambiente() {
        u01 = pasta.filePath("U01");
        u03 = pasta.filePath("U03");
        QDir().mkpath(u01);
        QDir().mkpath(u03);
        erp01 = u01 + "/Tarvo.mdb";
        erp03 = u03 + "/Tarvo.mdb";
        modelo03 = pasta.filePath("Tarvo03-modelo.mdb");
        const QString esquema = lerArquivo("data/erp/schema.sql");
        // Unit 1 is marked as the concentrator (-1), stores 2 and 3 are not (0).
        const QString unidades =
            "INSERT INTO TABELA_UNIDADE_NEGOCIO (CODIGO, DESCRICAO, CONCENTRADOR) VALUES (1, 'MATRIZ', -1), "
            "(2, 'LOJA 2', 0), (3, 'LOJA 3', 0);";
        // The expression is pasted into the SQL text, so SQLite works it out from the local clock
        // at insert time and every matrix row is stamped with the current date.
        const QString hoje = QStringLiteral("julianday('now','localtime') - 2415018.5");
        {
            sqlite3* db = abrir(erp01);
            executar(db, esquema);
            executar(db, unidades + "INSERT INTO TABELA_CONFIG (MINHA_UN, UF) VALUES (1, 'SP');");
            executar(db, "BEGIN");
            // The recursive CTE counts from 0 to kProdutos - 1 and printf('%08d') turns each
            // number into an eight-digit code.
            executar(
                db,
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    QString::number(kProdutos - 1) +
                    ") INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, UNIDADE, SITUACAO, CATEGORIA, FORNECEDOR, "
                    "QT_ESTOQUE, QT_MINIMO, QT_MAXIMO, PRECO_VENDA, CUSTO_MEDIO, PRECO_COMPRA, "
                    "ALIQUOTA_ICM_SAIDA_NE, SITUACAO_TRIBUTARIA_ICM_SAIDA_NE, BASE_ICM_SAIDA_NE, "
                    "DATA_ATUALIZADO) SELECT printf('%08d', i), 'PRODUTO ' || i, 'UN', 0, i % 50, i % 300, "
                    "i % 17, 1, 100, 10 + (i % 1000) * 0.25, 5 + (i % 700) * 0.1, 4.5, 18, 0, 100, " +
                    hoje + " FROM n;");
            // Each product gets one control row with -1 in all three unit columns.
            executar(db,
                     "INSERT INTO TABELA_CONTROLE_PRO_UN (CODIGO, UN1, UN2, UN3) SELECT CODIGO, -1, -1, -1 "
                     "FROM TABELA_PRO;");
            // Customer codes run from 1 to kClientes, unlike products, which start at 0.
            executar(
                db,
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    QString::number(kClientes) +
                    ") INSERT INTO TABELA_CLI (CODIGO, NOME, CPF_CNPJ, CIDADE, UF, SALDO, CREDITO, "
                    "DATA_ATUALIZADO) SELECT i, 'CLIENTE ' || i, printf('%011d', i), 'CIDADE ' || (i % 90), "
                    "'SP', 0, 0, " +
                    hoje + " FROM n;");
            executar(db, "COMMIT");
            sqlite3_close(db);
        }
        {
            sqlite3* db = abrir(erp03);
            executar(db, esquema);
            executar(db, unidades + "INSERT INTO TABELA_CONFIG (MINHA_UN, UF) VALUES (3, 'SP');");
            // Store 03 starts as a copy of the matrix's three tables, taken through an attached
            // file in one transaction.
            executar(db, "ATTACH '" + erp01 + "' AS a;");
            executar(db, "BEGIN");
            for (const char* t : {"TABELA_PRO", "TABELA_CONTROLE_PRO_UN", "TABELA_CLI"})
                executar(db, QStringLiteral("INSERT INTO %1 SELECT * FROM a.%1;").arg(t));
            // An older date and a changed description make every store-03 product and customer
            // differ from the matrix's copy.
            executar(db,
                     "UPDATE TABELA_PRO SET DATA_ATUALIZADO = 45356, DESCRICAO = DESCRICAO || ' ANTIGO';");
            executar(db, "UPDATE TABELA_CLI SET DATA_ATUALIZADO = 45356, NOME = NOME || ' ANTIGO';");
            executar(db, "COMMIT");
            executar(db, "DETACH a;");
            sqlite3_close(db);
        }
        // This copy is kept so that each timed run can put store 03's ERP back to exactly this
        // state.
        QFile::copy(erp03, modelo03);
        instalarUnidade(u01, erp01);
        instalarUnidade(u03, erp03);
    }

    // Builds the package at the matrix and imports it at 03 (from the model copy); seconds.
    double construirEImportar(const QString& nome, bool carga) {
        // The sent folder comes from pastas(), which answers for the current unit, so the process
        // switches to U01 before the path is built.
        entrar(u01);
        QDir().mkpath(pastas().vPastaEnviados);
        const QString pacote = pastas().vPastaEnviados + nome;
        pExcluirBanco(pacote);
        entrar(u03);
        QDir().mkpath(pastas().vPastaRecebidos);
        const QString recebido = pastas().vPastaRecebidos + nome;
        pExcluirBanco(recebido);
        // Store 03's ERP is reset from the model before the clock starts, so both the load and the
        // batch begin from identical files.
        QFile::remove(erp03);
        QFile::copy(modelo03, erp03);

        entrar(u01);
        // The timing covers the build at the matrix, the move into store 03's received folder and
        // the import there.
        const auto t0 = Relogio::now();
        pCriarBanco(pacote);
        if (!fEnviarCADASTROS(pacote, carga, false, {}, carga, Date() - 1))
            throw std::runtime_error("fEnviarCADASTROS");
        // Only the batch gets fGravarSeguranca; the initial load skips it.
        if (!carga && !fGravarSeguranca(pacote)) throw std::runtime_error("fGravarSeguranca");
        pDefinirSenhaPacote(pacote, ajustes().senhaModulo);
        entrar(u03);
        // The rename plays the part of transport, handing the sent package to store 03's received
        // folder.
        if (!QFile::rename(pacote, recebido)) throw std::runtime_error("rename");
        if (!fReceberCADASTROS(recebido, false, {}, carga)) throw std::runtime_error("fReceberCADASTROS");
        const double s = segundos(t0);
        pLiberarConfiguracoes();
        return s;
    }
};

Ambiente& ambiente() {
    static Ambiente a;
    return a;
}

void BM_CargaInicial(benchmark::State& state) {
    for (auto _ : state) {
        // A throw from the build or the import turns into a skipped benchmark and ends its loop.
        try {
            state.SetIterationTime(ambiente().construirEImportar("03-CARREGAMENTOINICIAL.MDB", true));
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}
BENCHMARK(BM_CargaInicial)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_LoteDasMesmasLinhas(benchmark::State& state) {
    for (auto _ : state) {
        try {
            state.SetIterationTime(ambiente().construirEImportar("01-LOTE00000001.MDB", false));
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}
BENCHMARK(BM_LoteDasMesmasLinhas)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The goal is the ratio between the two benchmarks' times, read by m.razao, rather than a
    // counter of either one.
    return tarvo::bench::rodarComMetas({
        {"carga_inicial_sobre_lote", 1.5,
         [](const tarvo::bench::Medidas& m) { return m.razao("BM_CargaInicial", "BM_LoteDasMesmasLinhas"); }},
    });
}
