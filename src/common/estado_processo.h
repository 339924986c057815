#pragma once
// The process-wide state of the common room: the history box, the seams through which the engine
// reaches people (main window, prompt, clock, event pump), the program folders and the settings.
// One object, so that a test can start from a fresh process with one call.

#include <QDateTime>

#include <functional>
#include <memory>

#include "common/ajustes.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/principal.h"
#include "common/prompt.h"

namespace tarvo {

struct EstadoComum {
    Historico historico;
    bool historicoNaSaidaPadrao = false;  // the console observer is attached (once)
    std::shared_ptr<IPrincipal> principal = std::make_shared<PrincipalSemJanela>();
    std::shared_ptr<IUserPrompt> prompt;  // empty: the headless one below answers
    PromptSemJanela promptSemJanela;
    Pastas pastas;
    Ajustes ajustes = Ajustes::padrao();
    std::function<QDateTime()> relogio;  // empty: the system clock
    std::function<void()> bombaEventos;  // empty: Qt's event loop, when there is one
    std::function<void(double)> espera;  // empty: pAguardar really waits
    int profundidadeProtocoloTela = 0;   // ProtocoloTela objects alive
};

EstadoComum& estadoComum();
// A fresh common state (tests; the program never calls it).
void reiniciarEstadoComum();

}  // namespace tarvo
