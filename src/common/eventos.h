#pragma once
// Event-pump seam: long steps call pProcessarEventos() so timers and clicks are served meanwhile.

#include <functional>

namespace tarvo {

// Processes pending events of the running application (nothing without one).
void pProcessarEventos();
// Replaces the pump (tests); an empty function restores the default.
void definirBombaEventos(std::function<void()> bomba);
// pAguardar: waits the given seconds while processing events.
void pAguardar(double segundos);
// Replaces every pAguardar (benchmarks account for the prescribed waits or skip them); an empty
// function restores the real wait.
void definirEspera(std::function<void(double)> espera);
// The real wait of pAguardar, for a replacement that still wants to wait.
void pAguardarDeFato(double segundos);

}  // namespace tarvo
