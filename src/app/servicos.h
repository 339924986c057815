#pragma once
// What the engine (start-up, scheduler, cycle, family flow) needs from the rooms below it and
// from the Parts that plug into the cycle. One struct of functions, so that the engine reads like
// the steps it follows, the binding to the real rooms lives in one file (servicos_padrao.cpp) and
// tests can run the engine on a fresh set.
//
// A function left empty means "that piece is not installed": the engine then does what the piece
// would do when it has nothing to do (no update, no remote command, nothing to import...). The
// transport and configuration functions have no such neutral form; the engine treats a missing
// one as a failed step.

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
    std::function<ConfigMotor()> lerConfiguracao;
    std::function<void()> pLiberarConfiguracoes;
    // fTransmissaoMarcada(vCodigo, vPadrao = False)
    std::function<bool(const QString& vCodigo)> fTransmissaoMarcada;
    std::function<bool()> fBaseTarvoAcessivel;
    std::function<QString()> fVersaoTarvo;
    // pGravaConfiguracoes with the built-in connection defaults (blank primary host)
    std::function<void()> pGravaConfiguracoes;
    // Opens OnLine.mdb with the module password (errors as DbError).
    std::function<std::shared_ptr<deskdb::Database>()> abrirBaseOnLine;
    // pCompactarRepararBanco on OnLine.mdb with the module password.
    std::function<void()> pCompactarRepararBanco;
    // Module database upgrades at start-up.
    std::function<void()> pAtualizarEstruturas;
    // The transport receives its copies of the connection values (start-up, after the screen).
    std::function<void()> pDefinirParametrosTransporte;
    // pGravaUltimoCaderno(vUltimoCaderno)
    std::function<void(double vUltimoCaderno)> pGravaUltimoCaderno;

    // --- transport (FTP or folder) ----------------------------------------------------------
    std::function<int(int vEstConexao, const QString& vPasta)> fConectarFTP;
    std::function<void()> pDesconectarFTP;
    std::function<bool()> fListarArquivosFTP;  // with its history lines
    std::function<bool(const QString& vNome)> fExisteArquivoFTP;
    std::function<bool(const QString& vTexto)> fExisteParteArquivoFTP;
    std::function<bool(const QString& vRemoto, const QString& vLocal)> fReceberArquivoFTP;
    std::function<bool(const QString& vRemoto, const QString& vLocal)> fEnviarArquivoFTP;
    std::function<bool(const QString& vRemoto)> fExcluirArquivoFTP;

    // --- packages: names, intake, database, responses ---------------------------------------
    std::function<void()> pLimparPastasLocais;
    std::function<void(const QString& vTipo)> pReenviarDefeituosos;
    std::function<void(const QString& vTipo)> pExcluirRespostas;
    // Names (already validated) of own packages every addressee answered.
    std::function<QStringList(const QString& vTipo)> fArquivosDeletar;
    // Names (already validated) of packages addressed to this unit, skipping the senders listed in
    // vUnidadesComDefeito (",code," items).
    std::function<QStringList(const QString& vTipo, const QString& vUnidadesComDefeito)> fArquivosReceber;
    // Next own sequence number; a value <= 0 means no number is left (nothing may be built).
    std::function<long(const QString& vTipo)> fProximoNumeroArquivo;
    std::function<bool(bool vCompactar, const QString& vOrigem, const QString& vDestino)> fCompactarArquivo;
    std::function<void(const QString& vArquivo)> pCriarBanco;
    std::function<bool(const QString& vArquivo)> fPacoteComDados;
    std::function<bool(const QString& vArquivo)> fGravarSeguranca;
    std::function<void(const QString& vArquivo)> pDefinirSenhaPacote;
    std::function<bool(const QString& vArquivo)> fPacoteComDefeito;
    std::function<void(const QString& vArquivo, const QString& vDescricaoUnidade)> pEnviarRespostaDefeito;

    // --- Parts that plug into the cycle (empty = nothing to do) -----------------------------
    std::function<void()> pVerificarAtualizacao;         // sets vAtualizacaoPendente
    std::function<void()> pAtualizarPrograma;            // action of mnuAtualizar
    std::function<int()> fTransmitirTrocarConfiguracao;  // 2 nothing, 1 exchanged, 0 failed
    std::function<bool()> fReceberCargaInicial;          // True when a load was received
    std::function<void()> pEnviarCargaInicial;
    std::function<void()> pAlteracoesCodigo;  // product code changes
    // Remote commands by tag: "SQL", "EXECUTAR", "ALTERAUN", "COPIAR", "INICIAL".
    std::function<void(const QString& vTipo)> pComandoRemoto;
    std::function<void(int vConexao, int vSituacao)> pGravarEstatistica;
    std::function<void()> pResponderEstatistica;
    std::function<void()> pPedidoBanco;
    std::function<void()> pPedidoCompactacao;
    std::function<void()> pTransmitirAcesso;
    std::function<void()> pMontarMenuTransferencias;
    std::function<void()> pMostrarConfiguracao;  // the configuration window, modal
    std::function<void()> pReiniciarBaseTarvo;   // ConfigBASETarvo initialised again
    // Reference clock: source 1 or 2 asked with a time-out in seconds; date serial or 0.
    std::function<double(int vFonte, int vTempoEspera)> fDataHoraInternet;
    // The tray icon comes (start-up) and goes (end of the program); windowed program only.
    std::function<void()> pCriarIconeBandeja;
    std::function<void()> pRemoverIconeBandeja;
    // Ends the process with this exit status. Default: leaves the event loop (or exits).
    std::function<void(int vCodigo)> encerrarProcesso;
};

// Calls an optional function when it is set.
template <typename F, typename... A>
void chamarSeDefinido(const F& f, A&&... a) {
    if (f) f(std::forward<A>(a)...);
}

// The process-wide services.
ServicosMotor& servicos();
// Replaces them (start-up binds the real rooms; tests install their own).
void definirServicos(ServicosMotor s);
// The services bound to the real rooms: OnLine.mdb and the ERP handle of the store, the FTP or
// folder transport, the package names, intake and package database.
ServicosMotor fServicosReais();
// Plugs the builders and importers of the exchange rooms into the family flow (once, after the
// services are bound).
void pRegistrarFamilias();

}  // namespace tarvo
