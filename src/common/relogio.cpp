/*
 * Returns the installed clock's time, or the system time while no clock is installed.
 */
#include "common/relogio.h"

#include "common/estado_processo.h"

namespace tarvo {

namespace {
std::function<QDateTime()>& fonte() {
    return estadoComum().relogio;
}
}  // namespace

QDateTime agora() {
    const auto& f = fonte();
    return f ? f() : QDateTime::currentDateTime();
}

void definirRelogio(std::function<QDateTime()> relogio) {
    fonte() = std::move(relogio);
}

}  // namespace tarvo
