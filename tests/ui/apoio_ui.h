/*
 * Supplies two test helpers. MotorFalso builds an AcoesPrincipal whose callbacks read its public
 * fields and record each call, so a test sets fields before building a window and checks counters,
 * `timer` and `processos` afterwards. aoAbrirModal polls every 10 ms for the active pop-up or
 * modal widget and hands it to `acao` once it is visible. It must be called before the code that
 * opens the modal, since that call blocks until the modal closes.
 */
#pragma once
// Shared fakes for the window tests: the recording prompt, and a set of engine callbacks that count
// their calls.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "common/prompt.h"
#include "support/prompt_gravado.h"
#include "ui/acoes_principal.h"

namespace tarvo::teste {

// Engine stand-in: plain state plus call counters.
struct MotorFalso {
    bool transmitindo = false;
    bool concentrador = false;
    QStringList marcadas{"01030000"};
    QString versaoServidor;
    QVersionNumber versao{10, 1, 3};
    int finalizar = 0, liberar = 0, zerar = 0, versaoTarvo = 0, executar = 0;
    std::vector<bool> timer;
    std::vector<std::pair<QString, QStringList>> processos;
    bool processoInicia = true;

    // Every lambda captures `this`, so this MotorFalso must outlive the returned AcoesPrincipal
    // and every copy of it.
    AcoesPrincipal acoes() {
        AcoesPrincipal a;
        a.transmitindo = [this] { return transmitindo; };
        a.ehConcentrador = [this] { return concentrador; };
        a.transmissaoMarcada = [this](const QString& c) { return marcadas.contains(c); };
        a.versaoServidor = [this] { return versaoServidor; };
        a.versaoPrograma = [this] { return versao; };
        a.localBaseTarvo = [] { return QString("/dados/erp/Tarvo.mdb"); };
        // Each call is appended rather than overwritten, so a test can check the whole sequence of
        // switching the timer on and off.
        a.habilitarTimer = [this](bool b) { timer.push_back(b); };
        a.zerarContador = [this] { ++zerar; };
        a.executar = [this] { ++executar; };
        a.finalizarPrograma = [this] { ++finalizar; };
        a.liberarConfiguracoes = [this] { ++liberar; };
        a.atualizarVersaoTarvo = [this] { ++versaoTarvo; };
        // The third argument is ignored. Setting processoInicia to false makes every start report
        // failure while the call is still recorded.
        a.iniciarProcesso = [this](const QString& p, const QStringList& args, const QString&) {
            processos.emplace_back(p, args);
            return processoInicia;
        };
        return a;
    }
};

// Runs `acao` on the modal window (or pop-up menu) that opens next.
inline void aoAbrirModal(std::function<void(QWidget*)> acao) {
    // Parented to qApp, so a timer that never finds a window is still destroyed with the
    // application.
    auto* t = new QTimer(qApp);
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, acao] {
        QWidget* w = QApplication::activePopupWidget();
        if (!w) w = QApplication::activeModalWidget();
        // Not finding a visible window is not an error. The timer keeps firing until one shows.
        if (!w || !w->isVisible()) return;
        // Stopping before running `acao` keeps a second modal that `acao` itself opens from being
        // caught by this same timer. deleteLater is used because this code runs inside the timer's
        // own timeout slot.
        t->stop();
        t->deleteLater();
        acao(w);
    });
    t->start();
}

}  // namespace tarvo::teste
