#pragma once
// Runs the command chosen on the command line. Returns the process exit status.

#include "app/linha_comando.h"

namespace tarvo {

int fExecutarComando(const LinhaComando& lc, int argc, char** argv);

}  // namespace tarvo
