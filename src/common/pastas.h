#pragma once
// The work folders of the running program: vPastaSistema (program folder), vPastaEnviados
// ("Enviados/" under it) and vPastaRecebidos ("Recebidos/"). All end with "/".

#include <QString>

namespace tarvo {

struct Pastas {
    QString vPastaSistema;
    QString vPastaEnviados;
    QString vPastaRecebidos;
};

// Sets the program folder and derives the other two (does not create them).
void definirPastaSistema(const QString& pasta);
const Pastas& pastas();

}  // namespace tarvo
