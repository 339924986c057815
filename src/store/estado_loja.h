#pragma once
// The process-wide state of the store room: the two configuration objects and the hooks that the
// program above installs into them. One object with one reset.

#include <functional>
#include <memory>

#include "store/config_online.h"
#include "store/config_tarvo.h"

namespace tarvo {

struct EstadoLoja {
    std::unique_ptr<ConfigBASEONLINE> configOnline;  // loaded on first use
    std::unique_ptr<ConfigBASETarvo> configTarvo;    // loaded on first use
    // Fills the connection values from the connection directory (definirBuscaConexoes).
    std::function<void(ConfigBASEONLINE&)> buscaConexoes;
    // Opens the configuration window from a module database upgrade.
    std::function<void()> abrirConfiguracao;
    // CON_ULTIMOCADERNO came after the first versions; it is added on the fly once per process.
    bool ultimoCadernoVerificado = false;
    // vFuncionario: the employee the last login prompt authorised (0 when none).
    int vFuncionario = 0;
};

EstadoLoja& estadoLoja();
// Releases the configuration objects (closing their databases) and forgets the hooks (tests).
void reiniciarEstadoLoja();

}  // namespace tarvo
