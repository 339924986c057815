#pragma once
// The exchange jobs of the command line, for machines without a display: --carga-inicial (at the
// concentrator, a request for the next cycle), --enviar-manual and --receber-manual. Each returns
// the exit status: 0 on success, 2 with the reason on stderr. Progress goes to stdout as the
// status texts and one "NN%" line whenever the percentage changes.

#include "app/linha_comando.h"

namespace tarvo {

int fExecutarTrocaLinhaComando(const LinhaComando& lc);

}  // namespace tarvo
