// Transport: listing and ordering of a large exchange folder, and 50 MB transfers over loopback
// side by side with the curl command line on the same server (the physical limit of the link).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <random>

#include "common/ajustes.h"
#include "common/historico.h"
#include "metas.h"
#include "servers/servidor_ftp.h"
#include "transport/listagem_ftp.h"
#include "transport/modulo_ftp.h"

namespace {

using tarvo::ArquivoFTP;
using tarvo::teste::ServidorFTP;

// Sets the size of both the synthetic listing and the server folder MUITOS. The listing benchmark
// accepts only exactly this many entries.
constexpr int kNomes = 10000;
// 50 MiB, which is 52,428,800 bytes. The constructor writes it in 1 MiB blocks, so it must stay a
// whole number of blocks to match the bytes reported.
constexpr qint64 kGrande = 50LL * 1024 * 1024;

// Uses a generator seeded with 7, so every call and every run builds the same lines. This lets
// parsing and sorting be timed on identical input.
std::vector<QString> linhasMLSD() {
    std::mt19937 g(7);
    std::vector<QString> linhas;
    for (int i = 0; i < kNomes; ++i) {
        // Names look like UU-KIND########.ZIP. UU is 01 to 20, KIND rotates NOTA, LOTE, ESTQ by i
        // % 3, and the number is zero-padded to eight digits.
        const QString nome = QString("%1-%2%3.ZIP")
                                 .arg(1 + g() % 20, 2, 10, QChar('0'))
                                 .arg(i % 3 == 0 ? "NOTA" : (i % 3 == 1 ? "LOTE" : "ESTQ"))
                                 .arg(g() % 99999999, 8, 10, QChar('0'));
        linhas.push_back(QString("modify=202403%1%2%300;size=%4;type=file; %5")
                             .arg(1 + g() % 28, 2, 10, QChar('0'))
                             .arg(g() % 24, 2, 10, QChar('0'))
                             .arg(g() % 60, 2, 10, QChar('0'))
                             .arg(g() % 1000000)
                             .arg(nome));
    }
    return linhas;
}

// The lines are built once outside the loop, so only parsing and record building are timed. Lines
// that fLerLinhaMLSD rejects are dropped silently.
void BM_LerListagem10000(benchmark::State& st) {
    const auto linhas = linhasMLSD();
    for (auto _ : st) {
        std::vector<ArquivoFTP> v;
        // Reserving up front keeps vector growth out of the measured time.
        v.reserve(linhas.size());
        for (const QString& l : linhas)
            if (auto e = tarvo::fLerLinhaMLSD(l)) v.push_back(tarvo::fRegistroArquivo(*e));
        benchmark::DoNotOptimize(v);
    }
    // Counts kNomes items per iteration, so the reported rate is names per second.
    st.SetItemsProcessed(st.iterations() * kNomes);
}
BENCHMARK(BM_LerListagem10000)->Unit(benchmark::kMillisecond);

// Lines are parsed once before timing, and the dereference assumes every generated line parses.
// Each iteration sorts a fresh copy, since re-sorting sorted data would time a different case.
void BM_Ordenar10000(benchmark::State& st) {
    std::vector<ArquivoFTP> base;
    for (const QString& l : linhasMLSD()) base.push_back(tarvo::fRegistroArquivo(*tarvo::fLerLinhaMLSD(l)));
    for (auto _ : st) {
        auto v = base;
        tarvo::pOrdenarArquivos(v);
        benchmark::DoNotOptimize(v);
    }
    st.SetItemsProcessed(st.iterations() * kNomes);
}
BENCHMARK(BM_Ordenar10000)->Unit(benchmark::kMillisecond);

// ---- against a real server ------------------------------------------------------------------

struct Ambiente {
    ServidorFTP servidor;
    QTemporaryDir local;
    tarvo::ModuloFTP modulo;
    QString netrc;
    // Becomes true only when the server started and the module connected to TESTE. Every server
    // benchmark skips otherwise.
    bool pronto = false;

    Ambiente() {
        tarvo::historico().definirArquivoEspelho(QString());
        if (!servidor.iniciar()) return;
        QFile grande(local.filePath("GRANDE.ZIP"));
        grande.open(QIODevice::WriteOnly);
        std::mt19937 g(1);
        // Left uninitialized because every byte is overwritten by the generator before each write.
        QByteArray bloco(1024 * 1024, Qt::Uninitialized);
        // Writes 50 blocks, since 50 MiB divided by 1 MiB is 50.
        for (qint64 i = 0; i < kGrande / bloco.size(); ++i) {
            for (char& c : bloco) c = static_cast<char>(g());
            grande.write(bloco);
        }
        grande.close();
        // Placed on the server's store folder, so the module and curl download the very same file.
        QFile::copy(local.filePath("GRANDE.ZIP"), servidor.pastaLoja() + "/GRANDE.ZIP");
        QDir().mkpath(servidor.pastaLoja("MUITOS"));
        // Creates 10,000 one-byte files, 01-LOTE00000000.ZIP through 01-LOTE00009999.ZIP.
        for (int i = 0; i < kNomes; ++i)
            servidor.criarArquivo(QString("01-LOTE%1.ZIP").arg(i, 8, 10, QChar('0')), "x", {}, "MUITOS");
        // Gives curl the module's credentials through --netrc-file instead of on its command line.
        netrc = local.filePath("netrc");
        QFile n(netrc);
        n.open(QIODevice::WriteOnly);
        n.write("machine 127.0.0.1 login loja password segredo\n");
        n.close();
        tarvo::ParametrosTransporte p;
        p.vRemoteHost1 = p.vRemoteHost2 = servidor.host();
        p.vUserName1 = p.vUserName2 = "loja";
        p.vPassWord1 = p.vPassWord2 = "segredo";
        p.vPasta = "TESTE";
        modulo.definirParametros(p);
        // Only a return of 1 counts as connected.
        pronto = modulo.fConectarFTP(0, "TESTE") == 1;
    }

    // -s hides progress while -S still prints errors. QProcess::execute blocks until curl exits
    // and returns its exit code, so only 0 succeeds.
    bool curl(const QStringList& args) {
        QStringList a{"-s", "-S", "--netrc-file", netrc};
        a << args;
        return QProcess::execute("curl", a) == 0;
    }
    QString url(const QString& nome) const {
        return QString("ftp://%1/Html/Lojas/TESTE/%2").arg(servidor.host(), nome);
    }
};

// Built on first use and shared by all server benchmarks, so the 50 MB file and the 10,000 files
// are created once.
Ambiente& ambiente() {
    static Ambiente a;
    return a;
}

// Uses its own module connected to MUITOS with copied parameters, so the shared module stays in
// TESTE for the transfers.
void BM_ListarPastaFTP10000(benchmark::State& st) {
    auto& a = ambiente();
    if (!a.pronto) return st.SkipWithError("servidor FTP");
    tarvo::ModuloFTP m;
    tarvo::ParametrosTransporte p = a.modulo.parametros();
    m.definirParametros(p);
    if (m.fConectarFTP(0, "MUITOS") != 1) return st.SkipWithError("pasta MUITOS");
    for (auto _ : st) {
        // A listing that fails or returns a different count marks the run as an error.
        if (!m.fListarArquivosFTP(true) || m.vArquivosFTP.size() != kNomes) st.SkipWithError("listagem");
    }
    st.SetItemsProcessed(st.iterations() * kNomes);
}
BENCHMARK(BM_ListarPastaFTP10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Receber50MB_Modulo(benchmark::State& st) {
    auto& a = ambiente();
    if (!a.pronto) return st.SkipWithError("servidor FTP");
    // Lists before timing, so the loop measures only the downloads.
    a.modulo.fListarArquivosFTP(true);
    for (auto _ : st)
        if (!a.modulo.fReceberArquivoFTP("GRANDE.ZIP", a.local.filePath("recebido.zip")))
            st.SkipWithError("RETR");
    // Counts bytes so the module's throughput can be set against curl's.
    st.SetBytesProcessed(st.iterations() * kGrande);
}
BENCHMARK(BM_Receber50MB_Modulo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Receber50MB_CurlLinhaDeComando(benchmark::State& st) {
    auto& a = ambiente();
    if (!a.pronto) return st.SkipWithError("servidor FTP");
    for (auto _ : st)
        if (!a.curl({a.url("GRANDE.ZIP"), "-o", a.local.filePath("curl.zip")})) st.SkipWithError("curl");
    st.SetBytesProcessed(st.iterations() * kGrande);
}
BENCHMARK(BM_Receber50MB_CurlLinhaDeComando)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Enviar50MB_Modulo(benchmark::State& st) {
    auto& a = ambiente();
    if (!a.pronto) return st.SkipWithError("servidor FTP");
    for (auto _ : st)
        if (!a.modulo.fEnviarArquivoFTP("ENVIADO.ZIP", a.local.filePath("GRANDE.ZIP")))
            st.SkipWithError("STOR");
    st.SetBytesProcessed(st.iterations() * kGrande);
}
BENCHMARK(BM_Enviar50MB_Modulo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Enviar50MB_CurlLinhaDeComando(benchmark::State& st) {
    auto& a = ambiente();
    if (!a.pronto) return st.SkipWithError("servidor FTP");
    for (auto _ : st)
        if (!a.curl({"-T", a.local.filePath("GRANDE.ZIP"), a.url("CURL.ZIP")})) st.SkipWithError("curl");
    st.SetBytesProcessed(st.iterations() * kGrande);
}
BENCHMARK(BM_Enviar50MB_CurlLinhaDeComando)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the module pumps events and the test server is a QProcess
    benchmark::Initialize(&argc, argv);
    // Compares each module transfer to curl's for the same direction, with a limit of 1.2.
    return tarvo::bench::rodarComMetas({
        {"ftp_receber_50mb", 1.2,
         [](const tarvo::bench::Medidas& m) {
             return m.razao("BM_Receber50MB_Modulo", "BM_Receber50MB_CurlLinhaDeComando");
         }},
        {"ftp_enviar_50mb", 1.2,
         [](const tarvo::bench::Medidas& m) {
             return m.razao("BM_Enviar50MB_Modulo", "BM_Enviar50MB_CurlLinhaDeComando");
         }},
    });
}
