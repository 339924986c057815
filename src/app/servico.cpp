#include "app/servico.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

#include "app/agendador.h"
#include "app/ciclo.h"
#include "app/inicializacao.h"
#include "app/manutencao.h"
#include "app/motor.h"
#include "app/servicos.h"
#include "common/historico.h"
#include "db/dberro.h"

namespace tarvo {

namespace {

int falhar(const QString& motivo) {
    std::fprintf(stderr, "tarvoon: %s\n", qPrintable(motivo));
    return 2;
}

// Self-pipe: the signal handler only writes a byte; the event loop reads it and ends cleanly.
int gTuboSinal[2] = {-1, -1};

void aoSinal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(gTuboSinal[1], &c, 1);
}

bool instalarSinais() {
    if (::pipe2(gTuboSinal, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction sa {};
    sa.sa_handler = &aoSinal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &sa, nullptr) == 0 && ::sigaction(SIGINT, &sa, nullptr) == 0;
}

Inicio iniciarSemJanelas() {
    definirServicos(fServicosReais());
    pRegistrarFamilias();
    ligarHistoricoSaidaPadrao();
    OpcoesInicio opcoes;
    opcoes.comJanelas = false;
    try {
        return fIniciarPrograma(opcoes);
    } catch (const DbError& e) {
        // A module database that cannot be opened (a full disk, a file that could not be
        // repaired) ends the run with its problem line rather than a crash.
        const QString linha =
            fLinhaErroGeral(e.numero, e.descricao, e.origem.isEmpty() ? QStringLiteral("TarvoOn") : e.origem);
        pGravarHistorico(1, 0, 0, true, linha);
        return {ResultadoInicio::Falhou, linha};
    }
}

}  // namespace

int fUmCicloAposInicio() {
    Agendador* a = agendador();
    if (!a) return 2;
    // Executar: the counter reaches the interval, and the tick re-runs the newest pending entry
    // or starts a cycle.
    a->botExecutar();
    const int situacao = fSituacaoUltimoCiclo();
    if (situacao < 0) {
        if (motor().vAtualizacaoPendente)
            return falhar(QStringLiteral("uma nova versão aguarda instalação; o ciclo não foi executado"));
        return falhar(QStringLiteral("o ciclo não foi executado"));
    }
    // A newer version was offered: a single run installs it before it ends.
    if (motor().vAtualizacaoPendente) return fAtualizarAteConcluir();
    return situacao;
}

int fExecutarUmCiclo() {
    const Inicio inicio = iniciarSemJanelas();
    if (inicio.resultado != ResultadoInicio::Pronto) return falhar(inicio.motivo);
    const int r = fUmCicloAposInicio();
    if (Agendador* a = agendador()) a->habilitar(false);
    servicos().pLiberarConfiguracoes();
    servicos().pDesconectarFTP();
    fFecharMonitor();
    return r;
}

int fExecutarSemJanelas() {
    if (!instalarSinais()) return falhar(QStringLiteral("não foi possível tratar os sinais de término"));
    const Inicio inicio = iniciarSemJanelas();
    if (inicio.resultado != ResultadoInicio::Pronto) return falhar(inicio.motivo);

    QSocketNotifier aviso(gTuboSinal[0], QSocketNotifier::Read);
    QObject::connect(&aviso, &QSocketNotifier::activated, &aviso, [&aviso] {
        char c;
        while (::read(gTuboSinal[0], &c, 1) > 0) {
        }
        // A signal that arrives while a cycle serves events waits for the cycle's closing, so the
        // markers of OnLine.mdb and the connection are left as a finished cycle leaves them.
        auto* espera = new QTimer(&aviso);
        espera->setInterval(200);
        QObject::connect(espera, &QTimer::timeout, espera, [espera] {
            if (motor().vTransmitindo) return;
            espera->stop();
            pFinalizarPrograma(0);
        });
        espera->start();
    });
    return QCoreApplication::exec();
}

}  // namespace tarvo
