#pragma once
// The windowed program: tarvoon without --headless. Wires the main window to the engine.

#include <QString>

namespace tarvo {

// Runs the tray program for the program folder until it is ended. Returns the exit status
// (2 when the settings are unusable or start-up failed, with the reason on stderr).
int fExecutarProgramaComJanelas(int argc, char** argv, const QString& pastaSistema);

}  // namespace tarvo
