#include "common/relogio.h"

namespace tarvo {

namespace {
std::function<QDateTime()>& fonte() {
    static std::function<QDateTime()> f;
    return f;
}
}  // namespace

QDateTime agora() {
    const auto& f = fonte();
    return f ? f() : QDateTime::currentDateTime();
}

void definirRelogio(std::function<QDateTime()> relogio) { fonte() = std::move(relogio); }

}  // namespace tarvo
