/*
 * Routes event pumping and timed waits through replaceable functions kept in the common state.
 * When a replacement is set, it runs instead of the default. Otherwise the default is used.
 */
#include "common/eventos.h"

#include "common/estado_processo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace tarvo {

namespace {
std::function<void()>& bomba() {
    return estadoComum().bombaEventos;
}
}  // namespace

void pProcessarEventos() {
    if (const auto& b = bomba()) {
        b();
        return;
    }
    // Events are handled for at most 50 ms per call.
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void definirBombaEventos(std::function<void()> b) {
    bomba() = std::move(b);
}

void definirEspera(std::function<void(double)> espera) {
    estadoComum().espera = std::move(espera);
}

void pAguardar(double segundos) {
    if (const auto& e = estadoComum().espera) {
        e(segundos);
        return;
    }
    pAguardarDeFato(segundos);
}

void pAguardarDeFato(double segundos) {
    QElapsedTimer t;
    t.start();
    // Fractions of a millisecond are dropped; zero or negative seconds skip the loop.
    const qint64 limite = static_cast<qint64>(segundos * 1000.0);
    while (t.elapsed() < limite) {
        pProcessarEventos();
        // Sleeps at most 20 ms between pumps, and never past the limit.
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(20, qMax<qint64>(0, limite - t.elapsed()))));
    }
}

}  // namespace tarvo
