// A store with nothing to exchange, over a real FTP server on loopback: the engine as the headless
// program starts it (real services, every family registered), one cycle after another.
//  - ciclo_ocioso_s: the cycle's own work, its wall time less the waits the rules prescribe (one
//    second before and one after each pass's access report, one before the history mirror goes);
//    every pAguardar of the cycle is counted (counter "esperas") and its seconds subtracted, so a
//    wait that is not prescribed shows up as an extra wait in the counter (goal <= 0.3 s);
//  - memoria_100_ciclos_mb: resident memory after 100 idle cycles, run without the waits
//    (goal <= 40 MB), and memoria_crescimento_mb, the growth from cycle 10 to cycle 100 (goal <= 1);
//  - memoria_processo_inicio_mb: resident memory of a real "tarvoon --headless" once it started.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/agendador.h"
#include "app/ciclo.h"
#include "app/inicializacao.h"
#include "app/instalacao.h"
#include "app/servicos.h"
#include "common/ajustes.h"
#include "common/eventos.h"
#include "common/pastas.h"
#include "metas.h"
#include "servers/servidor_ftp.h"
#include "store/config_online.h"

namespace {

using namespace tarvo;
using Relogio = std::chrono::steady_clock;

// Batches, notes, orders and transfers sent and received: every family but stock, whose snapshot
// travels at each cycle and so never leaves a store idle.
const QStringList kCodigos = {"01020000", "02020000", "01030000", "02030000",
                              "01050000", "02050000", "01060000", "02060000"};

double rssMb(pid_t pid = 0) {
    std::ifstream f(pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
    std::string linha;
    while (std::getline(f, linha))
        if (linha.rfind("VmRSS:", 0) == 0) return std::stod(linha.substr(6)) / 1024.0;
    return 0;
}

void criarErp(const QString& caminho, int unidade) {
    sqlite3* db = nullptr;
    if (sqlite3_open(caminho.toUtf8().constData(), &db) != SQLITE_OK) throw std::runtime_error("ERP");
    for (const char* arquivo : {"data/erp/schema.sql", "data/erp/sample.sql"}) {
        QFile f(QStringLiteral(TARVO_SOURCE_DIR "/") + arquivo);
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(arquivo);
        if (sqlite3_exec(db, f.readAll().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    const std::string un = "UPDATE TABELA_CONFIG SET MINHA_UN = " + std::to_string(unidade);
    sqlite3_exec(db, un.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void instalarUnidade(const QString& pasta, int unidade, const QString& hostFtp) {
    QDir().mkpath(pasta);
    const QString erp = pasta + "/Tarvo.mdb";
    criarErp(erp, unidade);
    pLiberarConfiguracoes();
    definirPastaSistema(pasta);
    carregarAjustes(pasta);
    QString erro;
    const auto exigir = [&erro](int status) {
        if (status != 0) throw std::runtime_error(erro.toStdString());
    };
    exigir(fInstalarIniciar(erro));
    exigir(fInstalarDefinir(
        {"vOffLine=0", "vPasta=TESTE", "vRemoteHost1=" + hostFtp, "vUserName1=loja", "vPassWord1=segredo",
         "vRemoteHost2=" + hostFtp, "vUserName2=loja", "vPassWord2=segredo", "vLocalBaseTarvo=" + erp},
        {}, erro));
    QStringList outras;
    for (int u : {1, 2, 3})
        if (u != unidade) outras << QString("%1=1").arg(u);
    exigir(fInstalarUnidades(outras, erro));
    QStringList codigos;
    for (const QString& c : kCodigos) codigos << c + "=1";
    exigir(fInstalarCodigos(codigos, erro));
}

// Waits of the cycle: how many and how many seconds were asked for.
struct Esperas {
    int quantas = 0;
    double segundos = 0;
};
Esperas gEsperas;

void contarEsperas(bool esperarDeFato) {
    definirEspera([esperarDeFato](double s) {
        ++gEsperas.quantas;
        gEsperas.segundos += s;
        if (esperarDeFato)
            pAguardarDeFato(s);
        else
            pProcessarEventos();
    });
}

// Store 02 started as the headless program starts; store 03's folder for the real process.
struct Ambiente {
    teste::ServidorFTP servidor;
    QTemporaryDir pasta{QDir::tempPath() + QStringLiteral("/tarvo-bench-ocioso-XXXXXX")};
    QString u02, u03;
    double rssInicio = 0;
    bool pronto = false;

    Ambiente() {
        if (!servidor.iniciar()) return;
        u02 = pasta.filePath("U02");
        u03 = pasta.filePath("U03");
        instalarUnidade(u03, 3, servidor.host());
        instalarUnidade(u02, 2, servidor.host());
        definirServicos(fServicosReais());
        pRegistrarFamilias();
        OpcoesInicio opcoes;
        opcoes.pastaAutostart = pasta.filePath("autostart");
        if (fIniciarPrograma(opcoes).resultado != ResultadoInicio::Pronto) return;
        rssInicio = rssMb();
        // The first cycles upload what a new unit sends once (an empty exchange leaves nothing).
        contarEsperas(false);
        for (int i = 0; i < 2; ++i) ciclo();
        pronto = fSituacaoUltimoCiclo() == 0;
    }
    void ciclo() {
        gEsperas = {};
        agendador()->botExecutar();
    }
};

Ambiente& ambiente() {
    static Ambiente a;
    return a;
}

void BM_CicloOcioso(benchmark::State& st) {
    Ambiente& a = ambiente();
    if (!a.pronto) return st.SkipWithError("ambiente");
    contarEsperas(true);
    Esperas total;
    for (auto _ : st) {
        const auto inicio = Relogio::now();
        a.ciclo();
        const double parede = std::chrono::duration<double>(Relogio::now() - inicio).count();
        if (fSituacaoUltimoCiclo() != 0) st.SkipWithError("o ciclo não terminou com Conexão Ativa");
        st.SetIterationTime(parede - gEsperas.segundos);
        total.quantas += gEsperas.quantas;
        total.segundos += gEsperas.segundos;
    }
    st.counters["esperas"] = benchmark::Counter(total.quantas, benchmark::Counter::kAvgIterations);
    st.counters["espera_s"] = benchmark::Counter(total.segundos, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CicloOcioso)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_Memoria100Ciclos(benchmark::State& st) {
    Ambiente& a = ambiente();
    if (!a.pronto) return st.SkipWithError("ambiente");
    contarEsperas(false);
    double rss10 = 0, rss100 = 0;
    for (auto _ : st) {
        for (int i = 1; i <= 100; ++i) {
            a.ciclo();
            if (i == 10) rss10 = rssMb();
        }
        rss100 = rssMb();
    }
    st.counters["inicio_mb"] = a.rssInicio;
    st.counters["ciclo10_mb"] = rss10;
    st.counters["ciclo100_mb"] = rss100;
    st.counters["crescimento_mb"] = rss100 - rss10;
}
BENCHMARK(BM_Memoria100Ciclos)->Unit(benchmark::kSecond)->Iterations(1);

// The real program: tarvoon --headless at store 03 a few seconds after it started (the first
// tick comes 30 seconds later).
void BM_ProcessoSemJanelas(benchmark::State& st) {
    Ambiente& a = ambiente();
    if (!a.pronto) return st.SkipWithError("ambiente");
    double rss = 0;
    for (auto _ : st) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", a.pasta.filePath("xdg"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TARVOON_EXE), {"--dir", a.u03, "--headless"});
        if (!p.waitForStarted()) return st.SkipWithError("tarvoon");
        QThread::sleep(3);
        rss = rssMb(static_cast<pid_t>(p.processId()));
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        p.waitForFinished(10000);
    }
    st.counters["rss_mb"] = rss;
}
BENCHMARK(BM_ProcessoSemJanelas)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the engine pumps events and the test server is a QProcess
    benchmark::Initialize(&argc, argv);
    using tarvo::bench::Medidas;
    return tarvo::bench::rodarComMetas({
        {"ciclo_ocioso_s", 0.3, [](const Medidas& m) { return m.segundos("BM_CicloOcioso"); }},
        {"memoria_100_ciclos_mb", 40,
         [](const Medidas& m) { return m.contador("BM_Memoria100Ciclos", "ciclo100_mb"); }},
        {"memoria_crescimento_mb", 1,
         [](const Medidas& m) { return m.contador("BM_Memoria100Ciclos", "crescimento_mb"); }},
        {"memoria_processo_inicio_mb", 40,
         [](const Medidas& m) { return m.contador("BM_ProcessoSemJanelas", "rss_mb"); }},
    });
}
