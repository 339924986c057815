#pragma once
// ModuloFTP: the one connection of the process to the exchange folder, on an FTP server or, in
// folder mode, in a local or shared folder; and the remote file operations that run on it. The
// rest of the program never knows which transport is in use.
//
// A "session" is a libcurl easy handle kept alive between requests, so its control connection
// is reused (login once, then CWD/LIST/RETR/STOR on the same connection). Credentials travel as
// libcurl options, never inside a URL, and never reach the history.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "transport/listagem_ftp.h"

namespace tarvo {

// The configuration values the transport reads. The engine fills them from ConfigBASEONLINE at
// start-up and whenever the configuration is saved.
struct ParametrosTransporte {
    QString vRemoteHost1, vUserName1, vPassWord1;  // first connection ("host" or "host:port")
    QString vRemoteHost2, vUserName2, vPassWord2;  // second connection
    QString vPasta;  // the network's folder on the server; the exchange folder in folder mode
    bool vPassivoFTP = true;
    int vTempoEspera = 30;  // seconds, for every wait of a connection
    bool vOffLine = false;  // folder mode
};

// Numbers shown after " - Erro: " when a connection could not be opened. They are stable across
// libcurl versions (see fNumeroErroFTP for the table).
namespace erro_ftp {
inline constexpr int kSemInternet = 12163;        // the connectivity probe said no
inline constexpr int kTempoEsgotado = 12002;      // no answer within vTempoEspera
inline constexpr int kEnderecoInvalido = 12005;   // the host text is not a host[:port]
inline constexpr int kHostNaoEncontrado = 12007;  // the name does not resolve
inline constexpr int kSenhaIncorreta = 12014;     // the server refused the user or the password
inline constexpr int kRespostaServidor = 12003;   // the server answered with an FTP error reply
inline constexpr int kNaoConectou = 12029;        // nothing listens at the address, or refused
inline constexpr int kConexaoCaiu = 12030;        // the connection was cut while in use
inline constexpr int kSeguranca = 12157;          // TLS could not be set up (ftpTls "try"/"require")
inline constexpr int kRespostaEstranha = 12111;   // the peer does not speak FTP as expected
inline constexpr int kOutroBase = 13000;          // 13000 + libcurl code for anything else
}  // namespace erro_ftp

// Stable number of a libcurl failure (`codigo` is a CURLcode; `respostaFTP` the last reply code).
int fNumeroErroFTP(int codigo, long respostaFTP);

class ModuloFTP {
  public:
    ModuloFTP();
    ~ModuloFTP();
    ModuloFTP(const ModuloFTP&) = delete;
    ModuloFTP& operator=(const ModuloFTP&) = delete;

    // Loaded at program start and whenever the configuration is saved.
    void definirParametros(const ParametrosTransporte& p);
    const ParametrosTransporte& parametros() const { return param_; }
    // The connectivity probe behind fInternetConectada; empty restores the default (an interface
    // other than loopback is up, or the configured hosts are loopback addresses).
    void definirSondaInternet(std::function<bool()> sonda);

    // ---- connection -------------------------------------------------------------------------
    // 0 no connection, 1 first connection, 2 second connection (also folder mode).
    int fConectarFTP(int vEstConexao, const QString& vPasta);
    // The same into the login folder of the account, above every network's folder (where the
    // updater finds the update files); reconnections then return there too. FTP only: folder
    // mode has no such folder (0).
    int fConectarRaizFTP(int vEstConexao);
    void pDesconectarFTP();
    // Reconnects when the server no longer answers (every FTP operation calls it first).
    void pReconectarFTP();
    bool fAbrirSessaoFTP(const QString& host, const QString& usuario, const QString& senha);
    bool fInternetConectada();
    bool fMudarPastaFTP(const QString& vPasta);
    QString fPastaAtualFTP();
    bool fModoOffLine() const { return param_.vOffLine; }
    int fConectarPasta(const QString& vPasta);

    // ---- remote file operations (both modes, same results) ----------------------------------
    bool fListarArquivosFTP(bool vSemHistorico);
    bool fExisteArquivoFTP(const QString& vNome) const;
    bool fExisteParteArquivoFTP(const QString& vTexto) const;
    std::int32_t fTamanhoArquivoFTP(const QString& vNome) const;
    bool fReceberArquivoFTP(const QString& vRemoto, const QString& vLocal);
    bool fEnviarArquivoFTP(const QString& vRemoto, const QString& vLocal);
    bool fExcluirArquivoFTP(const QString& vRemoto, bool vSemListar);
    bool fRenomearArquivoFTP(const QString& vAtual, const QString& vNovo);
    void pOrdenarArquivosFTP() { pOrdenarArquivos(vArquivosFTP); }

    // The last listing of the exchange folder; a single empty record when nothing was listed.
    std::vector<ArquivoFTP> vArquivosFTP;
    // The connection state of the cycle, kept up to date by pReconectarFTP.
    int vEstConexao = 0;

    // ---- state, for the engine and the tests -------------------------------------------------
    bool conexaoAberta() const { return conexaoAberta_; }
    bool falhaConexao() const { return falhaConexao_; }
    int ultimoErro() const { return ultimoErro_; }
    // The remote folder the session works in, relative to the login folder ("Html/Lojas/X").
    const QString& pastaRemota() const { return pastaRemota_; }
    // Base folder of an account: "www/Html/Lojas/" for the hosting provider's special user.
    static QString fPastaBase(const QString& host, const QString& usuario);

  private:
    struct Sessao;
    struct Requisicao;
    class Ocupado;

    int conectar(int vEstConexao, const QString& vPasta);
    bool executar(Requisicao& r);
    QString urlPasta(const QString& pasta) const;
    QString urlArquivo(const QString& nome) const;
    QString nomeNoServidor(const QString& nome) const;
    QString caminhoLocal(const QString& nome) const;
    bool listarFTP(std::vector<EntradaListagem>& entradas);
    bool listarPasta(std::vector<EntradaListagem>& entradas);
    bool comandoFTP(const std::vector<QByteArray>& comandos);
    void pLimparListagem();

    ParametrosTransporte param_;
    std::function<bool()> sonda_;
    std::unique_ptr<Sessao> sessao_;
    bool conexaoAberta_ = false;
    bool falhaConexao_ = false;
    int ultimoErro_ = 0;
    QString pastaUnidade_;  // vPasta of the last fConectarFTP, for reconnection
    bool raiz_ = false;     // the last connection was fConectarRaizFTP
    QString pastaRemota_;
    bool semMLSD_ = false;  // the server refused MLSD once: LIST from then on
    bool ocupado_ = false;  // a libcurl call is running (events are pumped from inside it)
};

// The process-wide module (one connection per process) and a fresh start for it.
ModuloFTP& moduloFTP();
void reiniciarModuloFTP();

}  // namespace tarvo
