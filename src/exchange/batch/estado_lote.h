#pragma once
// The process-wide state of the batch room, with one reset.

#include <QString>

namespace tarvo {

struct EstadoLote {
    // vProdutosNovos: codes of the products the last import inserted (see cadastros_recebimento.h).
    QString vProdutosNovos;
};

EstadoLote& estadoLote();
// A fresh batch state (tests).
void reiniciarEstadoLote();

}  // namespace tarvo
