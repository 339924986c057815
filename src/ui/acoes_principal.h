#pragma once
// What the main window needs from the engine. The program's start-up fills it; an entry whose
// callback is empty is shown disabled (its screen comes with the engine) or does nothing.

#include <QString>
#include <QStringList>
#include <QVersionNumber>

#include <functional>

namespace tarvo {

inline const QString kTituloPrograma = QStringLiteral("Tarvo On-Line");

struct AcoesPrincipal {
    // Engine state.
    std::function<bool()> transmitindo;               // vTransmitindo
    std::function<bool()> ehConcentrador;             // vUnidadeAtual = vUnidadeMatriz
    std::function<bool(QString)> transmissaoMarcada;  // fTransmissaoMarcada(code, default False)
    std::function<QString()> versaoServidor;          // version offered on the server ("" when none)
    std::function<QString()> localBaseTarvo;          // vLocalBaseTarvo, for the About window
    std::function<QVersionNumber()> versaoPrograma;   // empty → the version this program was built with

    // Scheduler and cycle.
    std::function<void(bool)> habilitarTimer;    // Timer1.Enabled
    std::function<void()> zerarContador;         // vContadorIntervalo = 0 (state 2)
    std::function<void()> executar;              // botExecutar (Timer1 tick with the counter at the interval)
    std::function<void()> finalizarPrograma;     // pFinalizarPrograma
    std::function<void()> liberarConfiguracoes;  // pLiberarConfiguracoes
    std::function<void()> atualizarVersaoTarvo;  // vVersaoTarvoAtual = fVersaoTarvo (after mnuAtivar)

    // Screens of later work; their menu entries stay disabled while these are empty.
    std::function<void()> transferencias;
    std::function<void()> configuracoes;
    std::function<void()> logs;
    std::function<void()> logsPedidos;
    std::function<void()> enviarManualmente;
    std::function<void()> receberManualmente;
    std::function<void()> carregamentoInicial;

    // Starts a program by absolute path with an argument vector (never through a shell).
    // Empty → QProcess::startDetached. Returns false when the program could not be started.
    std::function<bool(const QString& programa, const QStringList& argumentos, const QString& pasta)>
        iniciarProcesso;
};

}  // namespace tarvo
