#include "ui/janelas.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <memory>

#include "common/principal.h"
#include "common/prompt.h"
#include "ui/icones.h"
#include "ui/janela_principal.h"
#include "ui/prompt_qt.h"

namespace tarvo {

int fExecutarComJanelas(QApplication& app, const AcoesJanelas& acoes) {
    // The main window is usually hidden: closing a dialog must not end the tray program.
    app.setQuitOnLastWindowClosed(false);
    // Windows without an icon of their own (the message window) show the program's.
    app.setWindowIcon(fIcone("imgON"));

    AcoesPrincipal proprias = acoes;
    std::weak_ptr<Principal> fraca;
    bool finalizado = false;
    proprias.finalizarPrograma = [&acoes, &fraca, &finalizado] {
        finalizado = true;
        if (acoes.finalizarPrograma) acoes.finalizarPrograma();
        if (auto janela = fraca.lock()) {
            janela->pRemoverIconeBandeja();
            janela->pPermitirFechar();
        }
        // Leaves every event loop, modal ones included.
        QCoreApplication::exit(0);
    };

    auto janela = std::make_shared<Principal>(proprias);
    fraca = janela;
    definirPrincipal(janela);
    definirPrompt(std::make_shared<PromptQt>());

    int status = 0;
    bool iniciado = true;
    if (acoes.iniciar) iniciado = acoes.iniciar();
    if (!iniciado) {
        status = 2;
    } else if (!finalizado) {  // a fatal start-up problem already ended it
        // Without a tray host the window is the only way in.
        if (!QSystemTrayIcon::isSystemTrayAvailable()) janela->pMostrarJanela();
        status = app.exec();
    }

    janela->pPermitirFechar();
    janela->pRemoverIconeBandeja();
    definirPrompt(nullptr);
    definirPrincipal(nullptr);
    return status;
}

}  // namespace tarvo
