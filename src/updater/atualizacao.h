#pragma once
// The update run of the updater: connect to the root of the FTP account, fetch the definition
// file, the updater and the main program that are offered there, install each one only after its
// signature verifies, swap the main program keeping a backup, and start the main program again
// (the new one, or the old one when anything failed).

#include <QString>
#include <QStringList>

#include <functional>

namespace tarvo {

struct OpcoesAtualizacao {
    QString argumento;       // "Online<T>": the tag chooses the files
    bool semJanela = false;  // the main program is started again without windows (--headless)
    // False when the main program started the updater itself and waits for its end (tarvoon --once):
    // nothing is started then.
    bool reiniciar = true;
    double esperaTroca = 3;     // seconds after the swap, and before restarting on failure
    int tentativasEspera = 30;  // one second apart, for the main program to end
    // Starts a program detached by absolute path and argument vector (never through a shell);
    // empty = QProcess::startDetached.
    std::function<bool(const QString& programa, const QStringList& argumentos, const QString& pasta)>
        iniciarProcesso;
    std::function<void()> aoConcluir;  // the window shows its last image
};

// The update run, in the program folder of pastas() with the settings of ajustes(). True when it
// completed: every file offered was installed (nothing offered is a completed run, too).
bool fExecutarAtualizacao(const OpcoesAtualizacao& opcoes);

// "XLog": removes the history mirror "LOGTEMP.TXT" of the program folder, nothing else.
void pRemoverEspelhoHistorico();

// True when the given process runs the main program of this folder (it started us and waits).
bool fProcessoEhPrincipal(long pid, const QString& pastaSistema);

}  // namespace tarvo
