#pragma once
// What the engine (start-up, scheduler, cycle, family flow) needs from the rooms below it and
// from the Parts that plug into the cycle. One struct of functions, so that the engine reads like
// the steps it follows, the binding to the real rooms lives in one file (servicos_padrao.cpp) and
// tests can run the engine on a fresh set.
//
// Every function has a default, so the engine calls each one unconditionally. The default of a
// piece that plugs into the cycle is what the piece does when it has nothing to do (no update, no
// remote command, nothing to import...). The transport and package functions have no such neutral
// form: their default reports failure (no connection, nothing received or sent, no module
// database), and the engine treats it as a failed step.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tarvo {

namespace deskdb {
class Database;
}

// A unit of the module list (TABELA_UNIDADES_ONLINE).
struct UnidadeOnLine {
    int UNMRCodigo = 0;
    QString UNMRDescricao;
    bool UNMROnLine = false;
};

// The configuration values the engine reads, taken from ConfigBASEONLINE and ConfigBASETarvo.
struct ConfigMotor {
    int vIntervalo = 0;
    bool vTipoHora = false;
    QString vHoraLimite;  // text of the stored time; "" when none
    int vPeriodo = 0;
    QString vPasta;
    QString vLocalBaseTarvo;
    QString vRemoteHost1;
    bool vOffLine = false;
    bool vIniciarAberto = false;
    bool vPassivoFTP = false;
    int vTempoEspera = 0;
    std::vector<UnidadeOnLine> OnLineUNMR;
    int vUnidadeAtual = 0;
    int vUnidadeMatriz = 0;
};

struct ServicosMotor {
    // --- configuration and module database --------------------------------------------------
    // Without a configuration every value is zero or blank (the unit looks unconfigured).
    std::function<ConfigMotor()> lerConfiguracao = [] { return ConfigMotor{}; };
    std::function<void()> pLiberarConfiguracoes = [] {};
    // fTransmissaoMarcada(vCodigo, vPadrao = False)
    std::function<bool(const QString& vCodigo)> fTransmissaoMarcada = [](const QString&) { return false; };
    std::function<bool()> fBaseTarvoAcessivel = [] { return true; };
    std::function<QString()> fVersaoTarvo = [] { return QString(); };
    // pGravaConfiguracoes with the built-in connection defaults (blank primary host)
    std::function<void()> pGravaConfiguracoes = [] {};
    // Opens OnLine.mdb with the module password (errors as DbError); nullptr when there is no
    // module database at all.
    std::function<std::shared_ptr<deskdb::Database>()> abrirBaseOnLine = [] {
        return std::shared_ptr<deskdb::Database>();
    };
    // pCompactarRepararBanco on OnLine.mdb with the module password.
    std::function<void()> pCompactarRepararBanco = [] {};
    // Module database upgrades at start-up.
    std::function<void()> pAtualizarEstruturas = [] {};
    // The transport receives its copies of the connection values (start-up, after the screen).
    std::function<void()> pDefinirParametrosTransporte = [] {};
    // pGravaUltimoCaderno(vUltimoCaderno)
    std::function<void(double vUltimoCaderno)> pGravaUltimoCaderno = [](double) {};

    // --- transport (FTP or folder) ----------------------------------------------------------
    // 0: no connection.
    std::function<int(int vEstConexao, const QString& vPasta)> fConectarFTP = [](int, const QString&) {
        return 0;
    };
    std::function<void()> pDesconectarFTP = [] {};
    std::function<bool()> fListarArquivosFTP = [] { return false; };  // with its history lines
    std::function<bool(const QString& vNome)> fExisteArquivoFTP = [](const QString&) { return false; };
    std::function<bool(const QString& vTexto)> fExisteParteArquivoFTP = [](const QString&) { return false; };
    std::function<bool(const QString& vRemoto, const QString& vLocal)> fReceberArquivoFTP =
        [](const QString&, const QString&) { return false; };
    std::function<bool(const QString& vRemoto, const QString& vLocal)> fEnviarArquivoFTP =
        [](const QString&, const QString&) { return false; };
    std::function<bool(const QString& vRemoto)> fExcluirArquivoFTP = [](const QString&) { return false; };

    // --- packages: names, intake, database, responses ---------------------------------------
    std::function<void()> pLimparPastasLocais = [] {};
    // After a successful listing: deletes the own finished packages of the family in the work
    // folder that are neither on the server nor waiting to be re-sent.
    std::function<void(const QString& vTipo)> pLimparPacotesProprios = [](const QString&) {};
    std::function<void(const QString& vTipo)> pReenviarDefeituosos = [](const QString&) {};
    std::function<void(const QString& vTipo)> pExcluirRespostas = [](const QString&) {};
    // Names (already validated) of own packages every addressee answered.
    std::function<QStringList(const QString& vTipo)> fArquivosDeletar = [](const QString&) {
        return QStringList();
    };
    // Names (already validated) of packages addressed to this unit, skipping the senders listed in
    // vUnidadesComDefeito (",code," items).
    std::function<QStringList(const QString& vTipo, const QString& vUnidadesComDefeito)> fArquivosReceber =
        [](const QString&, const QString&) { return QStringList(); };
    // Next own sequence number; a value <= 0 means no number is left (nothing may be built).
    std::function<long(const QString& vTipo)> fProximoNumeroArquivo = [](const QString&) { return 0L; };
    std::function<bool(bool vCompactar, const QString& vOrigem, const QString& vDestino)> fCompactarArquivo =
        [](bool, const QString&, const QString&) { return false; };
    // pCriarBanco: creates the empty package database (DbError on failure); False when there is
    // nothing to create it with.
    std::function<bool(const QString& vArquivo)> fCriarBanco = [](const QString&) { return false; };
    std::function<bool(const QString& vArquivo)> fPacoteComDados = [](const QString&) { return false; };
    std::function<bool(const QString& vArquivo)> fGravarSeguranca = [](const QString&) { return false; };
    std::function<void(const QString& vArquivo)> pDefinirSenhaPacote = [](const QString&) {};
    std::function<bool(const QString& vArquivo)> fPacoteComDefeito = [](const QString&) { return false; };
    std::function<void(const QString& vArquivo, const QString& vDescricaoUnidade)> pEnviarRespostaDefeito =
        [](const QString&, const QString&) {};

    // --- Parts that plug into the cycle (default: nothing to do) ----------------------------
    std::function<void()> pVerificarAtualizacao = [] {};  // sets vAtualizacaoPendente
    std::function<void()> pAtualizarPrograma = [] {};     // action of mnuAtualizar
    // 2 nothing, 1 exchanged, 0 failed
    std::function<int()> fTransmitirTrocarConfiguracao = [] { return 2; };
    std::function<bool()> fReceberCargaInicial = [] { return false; };  // True when a load was received
    std::function<void()> pEnviarCargaInicial = [] {};
    std::function<void()> pAlteracoesCodigo = [] {};  // product code changes
    // Remote commands by tag: "SQL", "EXECUTAR", "ALTERAUN", "COPIAR", "INICIAL".
    std::function<void(const QString& vTipo)> pComandoRemoto = [](const QString&) {};
    std::function<void(int vConexao, int vSituacao)> pGravarEstatistica = [](int, int) {};
    std::function<void()> pResponderEstatistica = [] {};
    std::function<void()> pPedidoBanco = [] {};
    std::function<void()> pPedidoCompactacao = [] {};
    std::function<void()> pTransmitirAcesso = [] {};
    std::function<void()> pMontarMenuTransferencias = [] {};
    // The configuration window, modal; after an initial load was received, closing it unusable
    // ends the program.
    std::function<void(bool vCargaInicialRecebida)> pMostrarConfiguracao = [](bool) {};
    std::function<void()> pReiniciarBaseTarvo = [] {};  // ConfigBASETarvo initialised again
    // Reference clock: source 1 or 2 asked with a time-out in seconds; date serial or 0.
    std::function<double(int vFonte, int vTempoEspera)> fDataHoraInternet = [](int, int) { return 0.0; };
    // The tray icon comes (start-up) and goes (end of the program); windowed program only.
    std::function<void()> pCriarIconeBandeja = [] {};
    std::function<void()> pRemoverIconeBandeja = [] {};
    // Ends the process with this exit status (fServicosReais: leaves the event loop, or exits).
    std::function<void(int vCodigo)> encerrarProcesso = [](int) {};
};

// The process-wide services.
ServicosMotor& servicos();
// Replaces them (start-up binds the real rooms; tests install their own; ServicosMotor{} is the
// neutral set).
void definirServicos(ServicosMotor s);
// The services bound to the real rooms: OnLine.mdb and the ERP handle of the store, the FTP or
// folder transport, the package names, intake and package database.
ServicosMotor fServicosReais();
// Binds what the transport reads of its unit (FontesUnidade) to ConfigBASETarvo, the module's unit
// list and the ERP handle of the store. The real pDefinirParametrosTransporte does it too.
void pDefinirFontesTransporte();
// Plugs the builders and importers of the exchange rooms into the family flow (once, after the
// services are bound).
void pRegistrarFamilias();

}  // namespace tarvo
