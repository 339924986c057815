#pragma once
// The engine without windows: --headless runs start-up and the scheduler until SIGTERM/SIGINT,
// --once runs one cycle now (as the Executar button) and exits with its final status.

namespace tarvo {

// Exit status of --once: 0 "Conexão Ativa", 1 "Conexão Ativa (Pendente)", 3 "Sem Conexão",
// 2 when the module is not configured or could not start (the reason on stderr).
int fExecutarUmCiclo();
// --headless: 0 after a signal, 2 when start-up failed.
int fExecutarSemJanelas();

// The part of --once after start-up (tests run it on services of their own).
int fUmCicloAposInicio();

}  // namespace tarvo
