#pragma once
// The update files on the server root, chosen by the tag that follows "Online" on the updater's
// command line (the main program passes the first character of the offered version, or its first
// two when that is "1").

#include <QString>

namespace tarvo {

struct ArquivosAtualizacao {
    QString principal;    // the main program ("TARVOON.TRV")
    QString definicao;    // the transmission-code definition file ("KELVAR.TRV")
    QString atualizador;  // the updater itself ("ATUALIZA.TRV")
};

// argumento: the "Online<T>" argument. The names are built from fixed texts and the numeric value
// of the tag only, never from the tag's own characters.
ArquivosAtualizacao fArquivosAtualizacao(const QString& argumento);

}  // namespace tarvo
