#pragma once
// The process-wide state of the batch room, with one reset.

#include <QSet>
#include <QString>

namespace tarvo {

struct EstadoLote {
    // vProdutosNovos: codes of the products the last import inserted (see cadastros_recebimento.h).
    QString vProdutosNovos;
    // Remote commands refused or found malformed in this program run (by name and listing
    // entries), so each is reported once and not fetched again at every pass.
    QSet<QString> comandosRecusados;
};

EstadoLote& estadoLote();
// A fresh batch state (tests).
void reiniciarEstadoLote();

}  // namespace tarvo
