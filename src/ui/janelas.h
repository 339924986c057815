#pragma once
// Entry point of the windowed program (tarvoon without --headless).

#include "ui/acoes_principal.h"

class QApplication;

namespace tarvo {

struct AcoesJanelas : AcoesPrincipal {
    // The engine's start-up (loading of the main window), run once the window and the Qt prompt
    // are installed; false ends the program with status 2.
    std::function<bool()> iniciar;
};

// Creates the main window, installs it and the Qt prompt as the process-wide ones, runs the
// start-up and the event loop until pFinalizarPrograma. Returns the exit status.
int fExecutarComJanelas(QApplication& app, const AcoesJanelas& acoes);

}  // namespace tarvo
