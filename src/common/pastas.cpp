#include "common/pastas.h"

#include <QDir>

#include "common/estado_processo.h"

namespace tarvo {

namespace {
Pastas& estado() {
    return estadoComum().pastas;
}
}  // namespace

void definirPastaSistema(const QString& pasta) {
    if (pasta.isEmpty()) {
        // No program folder yet: nothing may be written at the root of the file system.
        estado() = Pastas{};
        return;
    }
    QString base = QDir::cleanPath(pasta);
    if (!base.endsWith('/')) base += '/';
    Pastas& p = estado();
    p.vPastaSistema = base;
    p.vPastaEnviados = base + "Enviados/";
    p.vPastaRecebidos = base + "Recebidos/";
}

const Pastas& pastas() {
    return estado();
}

}  // namespace tarvo
