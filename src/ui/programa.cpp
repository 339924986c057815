/*
 * Starts the windowed program. It creates the QApplication, loads the Qt translations, records the
 * system folder, reads and validates the settings, and then hands the app and a table of engine
 * callbacks to fExecutarComJanelas. fAcoesDoMotor fills that table with lambdas over motor(), the
 * scheduler and the configuration, and it wraps database reads in semFalhar so that a failure
 * gives a default instead of an exception. Its iniciar callback installs the real services, the
 * configuration-screen hooks and the transfer seams before fIniciarPrograma runs, and it returns
 * whether the window should keep running.
 */
#include "ui/programa.h"

#include <QApplication>

#include <cstdio>
#include <exception>

#include "app/agendador.h"
#include "app/inicializacao.h"
#include "app/motor.h"
#include "app/servicos.h"
#include "common/ajustes.h"
#include "common/pastas.h"
#include "common/principal.h"
#include "common/traducao.h"
#include "exchange/documents/janela_transferencias.h"
#include "exchange/documents/transferencias_estado.h"
#include "store/atualizacoes.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"
#include "ui/janela_principal.h"
#include "ui/janelas.h"
#include "ui/menu_transferencias.h"
#include "ui/telas.h"

namespace tarvo {

namespace {

// Exit status 2 marks unusable settings, with the reason on stderr.
int falhar(const QString& motivo) {
    std::fprintf(stderr, "tarvoon: %s\n", qPrintable(motivo));
    return 2;
}

// The menus ask the databases while the window is drawn; an unreadable database only hides
// entries, it never ends the program from inside a menu.
template <typename T, typename F>
T semFalhar(F f, T padrao) {
    // Any std::exception from f becomes padrao; other thrown types still propagate.
    try {
        return f();
    } catch (const std::exception&) {
        return padrao;
    }
}

void finalizarUmaVez() {
    // The guard makes repeated end requests (menu, configuration screen) finish the program only
    // once.
    if (!fProgramaFinalizado()) pFinalizarPrograma(0);
}

AcoesJanelas fAcoesDoMotor() {
    AcoesJanelas a;
    a.transmitindo = [] { return motor().vTransmitindo; };
    a.ehConcentrador = [] {
        return semFalhar(
            [] {
                ConfigBASETarvo& c = configTarvo();
                // A zero matrix unit never counts as the concentrator. For example, matrix 5 and
                // current unit 5 give true; matrix 0 and current unit 0 give false.
                return c.vUnidadeMatriz != 0 && c.vUnidadeAtual == c.vUnidadeMatriz;
            },
            false);
    };
    a.transmissaoMarcada = [](QString codigo) {
        // codigo is captured by reference, which works because semFalhar calls the lambda at once.
        return semFalhar([&codigo] { return fTransmissaoMarcada(codigo, false); }, false);
    };
    a.versaoServidor = [] { return motor().vVersaoServidor; };
    a.localBaseTarvo = [] { return semFalhar([] { return configOnline().vLocalBaseTarvo; }, QString()); };
    a.habilitarTimer = [](bool ligado) {
        // Without a scheduler the request does nothing.
        if (Agendador* ag = agendador()) ag->habilitar(ligado);
    };
    a.zerarContador = [] { motor().vContadorIntervalo = 0; };
    a.executar = [] {
        if (Agendador* ag = agendador()) ag->botExecutar();
    };
    a.finalizarPrograma = &finalizarUmaVez;
    a.configuracoes = [] { pAbrirConfiguracoesComSenha(&finalizarUmaVez); };
    a.logs = [] { pAbrirLogs(); };
    a.logsPedidos = [] { pAbrirLogsPedidos(); };
    a.transferencias = [] { pAbrirTransferencias(); };
    a.carregamentoInicial = [] { pAbrirCarregamentoInicialComSenha(); };
    a.enviarManualmente = [] { pAbrirManualEnviar(); };
    a.receberManualmente = [] { pAbrirManualReceber(); };
    a.liberarConfiguracoes = [] { pLiberarConfiguracoes(); };
    a.atualizarVersaoTarvo = [] {
        motor().vVersaoTarvoAtual = semFalhar([] { return fVersaoTarvo(); }, QString());
    };
    a.iniciar = [] {
        ServicosMotor reais = fServicosReais();
        // Replaces the real services' configuration hook so that the screen can end the program
        // through the once-only finish.
        reais.pMostrarConfiguracao = [](bool cargaRecebida) {
            pAbrirConfiguracoes(&finalizarUmaVez, cargaRecebida);
        };
        definirServicos(std::move(reais));
        // The ERP refused its password during the upgrade: the operator points to the right file.
        definirAbrirConfiguracao([] { pAbrirConfiguracoes(&finalizarUmaVez); });
        pRegistrarFamilias();
        // The transfers sub-menu lives in the main window; the engine rebuilds it after each cycle.
        if (auto* janela = dynamic_cast<Principal*>(&principal())) {
            pInstalarJanelasTransferencias(janela->mnuTransferencias());
            // Must follow pInstalarJanelasTransferencias, which is what sets the callback copied
            // here.
            servicos().pMontarMenuTransferencias = estadoTransferencias().pMontarMenuTransferencias;
        }
        OpcoesInicio opcoes;
        opcoes.comJanelas = true;
        const Inicio inicio = fIniciarPrograma(opcoes);
        // The configuration screen was closed without a usable configuration: the program ends.
        if (fProgramaFinalizado()) return false;
        // Pronto and NaoConfigurado keep the window running; another instance or a failure prints
        // the reason, if there is one, and returns false.
        switch (inicio.resultado) {
            case ResultadoInicio::Pronto:
            case ResultadoInicio::NaoConfigurado:
                return true;
            case ResultadoInicio::OutraInstancia:
            case ResultadoInicio::Falhou:
                break;
        }
        if (!inicio.motivo.isEmpty()) std::fprintf(stderr, "tarvoon: %s\n", qPrintable(inicio.motivo));
        return false;
    };
    return a;
}

}  // namespace

int fExecutarProgramaComJanelas(int argc, char** argv, const QString& pastaSistema) {
    QApplication app(argc, argv);
    fCarregarTraducoesQt(app);
    definirPastaSistema(pastaSistema);
    const Ajustes& ajustesLidos = carregarAjustes(pastaSistema);
    // An empty string from validarAjustes means the settings are usable.
    if (const QString problema = validarAjustes(ajustesLidos); !problema.isEmpty()) return falhar(problema);
    return fExecutarComJanelas(app, fAcoesDoMotor());
}

}  // namespace tarvo
