#pragma once
// The process-wide state of the transport room: the FTP module (one connection per process, its
// listing and parameters) and the hooks the program above installs. One object with one reset.

#include <memory>

#include "transport/intake.h"
#include "transport/modulo_ftp.h"
#include "transport/pacote_banco.h"

namespace tarvo {

struct EstadoTransporte {
    std::unique_ptr<ModuloFTP> moduloFTP = std::make_unique<ModuloFTP>();
    GravadorEstatistica gravadorEstatistica;  // empty: the package check records nothing
    FontesUnidade fontesUnidade;              // what the transport reads of its unit
};

EstadoTransporte& estadoTransporte();
// A fresh transport state: the connection is closed and every hook forgotten (tests).
void reiniciarEstadoTransporte();

}  // namespace tarvo
