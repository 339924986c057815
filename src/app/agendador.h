#pragma once
// The scheduler: Timer1 ticks every 30 seconds on the main thread, counts minutes, honours the
// nightly quiet window and the closing hour, reminds the operator while transmission is switched
// off, carries out the maintenance requests, re-runs the newest pending log entry and starts a
// cycle when the interval has elapsed.

#include <QObject>
#include <QTimer>

#include <functional>

namespace tarvo {

class Agendador : public QObject {
    Q_OBJECT
  public:
    static constexpr int kIntervaloMs = 30000;

    explicit Agendador(QObject* pai = nullptr);

    // Timer1.Enabled.
    void habilitar(bool ligado);
    bool habilitado() const;

    // One tick (what Timer1 runs); tests call it directly with their own clock.
    void pTick();
    // botExecutar: with a usable configuration and the timer on, the counter is set so that the
    // interval has elapsed (in minutes or hours) and a tick runs at once.
    void botExecutar();

    // The cycle a tick starts (pTransmitir by default; tests record the calls instead).
    std::function<void(long vCodigoLog, int vRetransmitir)> executarCiclo;

    QTimer& Timer1() { return timer_; }

  private:
    void pTickSemTratamento();
    void pFecharTickComErro(long numero, const QString& descricao, const QString& origem);

    QTimer timer_;
};

// The process-wide scheduler (created by start-up); nullptr before.
Agendador* agendador();
void definirAgendador(Agendador* a);

}  // namespace tarvo
