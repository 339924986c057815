#pragma once
// Command line of the updater:
//   atualiza [--dir DIR] [--headless] Online<T>   the update run (T chooses the files)
//   atualiza [--dir DIR] XLog                     removes the stale history mirror, nothing else
//   atualiza --version                            the program's version on one line
// Anything else ends at once, as the logon entry of an older installation may call it.

#include <QString>
#include <QStringList>

namespace tarvo {

struct LinhaAtualiza {
    enum class Modo { Nada, Atualizar, RemoverEspelho, Versao, Ajuda, Erro };
    Modo modo = Modo::Nada;
    QString pasta;  // --dir; "" = folder of the executable
    bool semJanela = false;
    QString argumento;  // the "Online<T>" argument
    QString erro;
};

LinhaAtualiza fInterpretarLinhaAtualiza(const QStringList& args);
QString fTextoAjudaAtualiza();

}  // namespace tarvo
