#pragma once
// Clock seam: everything that reads the time asks here, so tests can drive time.

#include <QDateTime>

#include <functional>

namespace tarvo {

QDateTime agora();
// Replaces the clock (tests); an empty function restores the system clock.
void definirRelogio(std::function<QDateTime()> relogio);

}  // namespace tarvo
