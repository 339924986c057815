#include "transport/modulo_ftp.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/select.h>

#include <algorithm>
#include <chrono>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/eventos.h"
#include "common/historico.h"
#include "transport/estado_transporte.h"
#include "transport/modulo_ftp_interno.h"

namespace tarvo {

// ---- error numbers ---------------------------------------------------------------------------
//
// What " - Erro: " shows when a connection could not be opened. The numbers follow the classic
// Internet-client error numbers that operators and the maker's support already know, so the
// text in the history means the same whatever libcurl version runs underneath:
//
//   libcurl result                                          number
//   ------------------------------------------------------  ------
//   (connectivity probe says there is no network)            12163
//   CURLE_OPERATION_TIMEDOUT                                 12002
//   CURLE_FTP_ACCEPT_TIMEOUT                                 12002
//   CURLE_UNSUPPORTED_PROTOCOL, CURLE_URL_MALFORMAT          12005
//   (host text is not "host" or "host:port")                 12005
//   CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_RESOLVE_PROXY  12007
//   CURLE_LOGIN_DENIED (reply 530 to USER/PASS)              12014
//   CURLE_REMOTE_ACCESS_DENIED, CURLE_REMOTE_FILE_NOT_FOUND,
//   CURLE_QUOTE_ERROR, CURLE_FTP_COULDNT_* and any other
//   failure with an FTP error reply (4xx/5xx)                12003
//   CURLE_COULDNT_CONNECT                                    12029
//   CURLE_GOT_NOTHING, CURLE_SEND_ERROR, CURLE_RECV_ERROR,
//   CURLE_PARTIAL_FILE                                       12030
//   CURLE_SSL_*, CURLE_USE_SSL_FAILED,
//   CURLE_PEER_FAILED_VERIFICATION                           12157
//   CURLE_WEIRD_SERVER_REPLY, CURLE_FTP_WEIRD_*              12111
//   anything else                                            13000 + CURLcode
int fNumeroErroFTP(int codigo, long respostaFTP) {
    switch (static_cast<CURLcode>(codigo)) {
        case CURLE_OK:
            return 0;
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_FTP_ACCEPT_TIMEOUT:
            return erro_ftp::kTempoEsgotado;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return erro_ftp::kEnderecoInvalido;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return erro_ftp::kHostNaoEncontrado;
        case CURLE_LOGIN_DENIED:
            return erro_ftp::kSenhaIncorreta;
        case CURLE_COULDNT_CONNECT:
            return erro_ftp::kNaoConectou;
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
            return erro_ftp::kConexaoCaiu;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_USE_SSL_FAILED:
        case CURLE_PEER_FAILED_VERIFICATION:
            return erro_ftp::kSeguranca;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_FTP_WEIRD_PASS_REPLY:
        case CURLE_FTP_WEIRD_PASV_REPLY:
        case CURLE_FTP_WEIRD_227_FORMAT:
            return erro_ftp::kRespostaEstranha;
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_QUOTE_ERROR:
        case CURLE_FTP_COULDNT_RETR_FILE:
        case CURLE_FTP_COULDNT_SET_TYPE:
        case CURLE_FTP_COULDNT_USE_REST:
        case CURLE_FTP_PORT_FAILED:
        case CURLE_UPLOAD_FAILED:
            return erro_ftp::kRespostaServidor;
        default:
            if (respostaFTP >= 400) return erro_ftp::kRespostaServidor;
            return erro_ftp::kOutroBase + codigo;
    }
}

// ---- session and requests --------------------------------------------------------------------

namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void iniciarCurl() {
    static CurlGlobal g;
}

// "host" or "host:port", a DNS name, an IPv4 address or a bracketed IPv6 address; nothing that
// could turn the URL into another scheme, user, path or query.
bool hostValido(const QString& host) {
    static const QRegularExpression re(
        R"(^(?:[A-Za-z0-9](?:[A-Za-z0-9.\-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\])(?::\d{1,5})?$)");
    return re.match(host).hasMatch();
}

bool hostLocal(QString host) {
    host = host.trimmed().toLower();
    if (host.startsWith('[')) return host.startsWith(QLatin1String("[::1]"));
    host = host.section(':', 0, 0);
    return host == QLatin1String("localhost") || host.startsWith(QLatin1String("127."));
}

// Default connectivity test: some interface other than loopback is up and running.
bool interfaceAtiva() {
    ifaddrs* lista = nullptr;
    if (getifaddrs(&lista) != 0) return false;
    bool ativa = false;
    for (ifaddrs* i = lista; i && !ativa; i = i->ifa_next) {
        if (!i->ifa_addr) continue;
        const unsigned f = i->ifa_flags;
        ativa = (f & IFF_UP) && (f & IFF_RUNNING) && !(f & IFF_LOOPBACK);
    }
    freeifaddrs(lista);
    return ativa;
}

}  // namespace

class ModuloFTP::Ocupado {
  public:
    explicit Ocupado(bool& f) : f_(f) { f_ = true; }
    ~Ocupado() { f_ = false; }

  private:
    bool& f_;
};

// The callbacks see the request through a small trampoline struct.
namespace detalhe_ftp {

template <class R>
size_t escrever(char* p, size_t t, size_t n, void* u) {
    auto* r = static_cast<R*>(u);
    const qint64 tam = static_cast<qint64>(t * n);
    if (r->destino) {
        if (r->destino->write(p, tam) != tam) {
            r->falhaLocal = true;
            return 0;
        }
    } else if (r->memoria) {
        r->memoria->append(p, tam);
    }
    return t * n;
}

template <class R>
size_t ler(char* p, size_t t, size_t n, void* u) {
    auto* r = static_cast<R*>(u);
    const qint64 lido = r->origem->read(p, static_cast<qint64>(t * n));
    if (lido < 0) return CURL_READFUNC_ABORT;
    return static_cast<size_t>(lido);
}

template <class R>
size_t cabecalho(char* p, size_t t, size_t n, void* u) {
    auto* r = static_cast<R*>(u);
    r->linhas.emplace_back(p, static_cast<qsizetype>(t * n));
    return t * n;
}

template <class R>
int progresso(void* u, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* r = static_cast<R*>(u);
    // Keep the window (and Timer1) alive during long transfers, without paying for a pump on
    // every chunk.
    const auto agora = std::chrono::steady_clock::now();
    if (agora - r->ultimaBomba >= std::chrono::milliseconds(50)) {
        r->ultimaBomba = agora;
        pProcessarEventos();
    }
    return 0;
}

// Runs the request on the session's multi handle. curl_easy_perform waits up to a second
// whenever libcurl has no socket to watch, which happens between the PASV/EPSV reply and the
// connect of the data connection: on a fast link that second was most of a package transfer.
// Here such a moment costs one millisecond, and no wait lasts longer than 50 ms, so the progress
// callback keeps pumping the window's events while the server takes its time to answer.
CURLcode realizar(CURLM*& multi, CURL* h) {
    if (!multi) multi = curl_multi_init();
    CURLM* m = multi;
    if (!m || curl_multi_add_handle(m, h) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode codigo = CURLE_FAILED_INIT;
    for (;;) {
        int ativos = 0;
        if (curl_multi_perform(m, &ativos) != CURLM_OK) break;
        bool fim = false;
        int restantes = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &restantes)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
                codigo = msg->data.result;
                fim = true;
            }
        }
        if (fim || ativos == 0) break;
        long espera = -1;
        curl_multi_timeout(m, &espera);
        if (espera < 0 || espera > 50) espera = 50;
        fd_set leitura, escrita, excecao;
        FD_ZERO(&leitura);
        FD_ZERO(&escrita);
        FD_ZERO(&excecao);
        int maior = -1;
        curl_multi_fdset(m, &leitura, &escrita, &excecao, &maior);
        if (maior < 0) espera = std::min(espera, 1L);
        if (curl_multi_poll(m, nullptr, 0, static_cast<int>(espera), nullptr) != CURLM_OK) break;
    }
    curl_multi_remove_handle(m, h);
    return codigo;
}

}  // namespace detalhe_ftp

bool ModuloFTP::executar(Requisicao& r) {
    if (!sessao_ || !sessao_->h || ocupado_) {
        r.codigo = CURLE_FAILED_INIT;
        return false;
    }
    CURL* h = sessao_->h;
    // reset keeps the live connection, only the options go
    curl_easy_reset(h);
    const QByteArray url = r.url.toUtf8();
    const long espera = std::max(1, param_.vTempoEspera);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_USERNAME, sessao_->usuario.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, sessao_->senha.constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, espera);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, espera);
    curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, espera * 1000L);
    // a transfer that moves nothing for the whole wait is given up, as a stalled one would be
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, espera);
    if (sessao_->passivo) {
        curl_easy_setopt(h, CURLOPT_FTP_USE_EPSV, 0L);  // plain PASV, what every server speaks
    } else {
        curl_easy_setopt(h, CURLOPT_FTPPORT, "-");
    }
    const QString tls = ajustes().ftpTls.trimmed().toLower();
    if (tls == QLatin1String("require")) {
        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    } else if (tls == QLatin1String("try")) {
        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    }
    // large buffers: package transfers are big and the loopback/LAN link is fast
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &detalhe_ftp::progresso<Requisicao>);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &r);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &detalhe_ftp::cabecalho<Requisicao>);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &r);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &detalhe_ftp::escrever<Requisicao>);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
    if (r.semCorpo) curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    if (!r.comando.isEmpty()) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r.comando.constData());
    curl_slist* pos = nullptr;
    for (const QByteArray& c : r.posComandos) pos = curl_slist_append(pos, c.constData());
    if (pos) curl_easy_setopt(h, CURLOPT_POSTQUOTE, pos);
    if (r.origem) {
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &detalhe_ftp::ler<Requisicao>);
        curl_easy_setopt(h, CURLOPT_READDATA, &r);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(r.origem->size()));
    }
    {
        Ocupado o(ocupado_);
        r.codigo = detalhe_ftp::realizar(sessao_->m, h);
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.resposta);
    curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &r.novasConexoes);
    if (pos) {
        curl_easy_setopt(h, CURLOPT_POSTQUOTE, nullptr);
        curl_slist_free_all(pos);
    }
    return r.codigo == CURLE_OK && !r.falhaLocal;
}

QString ModuloFTP::urlPasta(const QString& pasta) const {
    // Without a session (a reconnection that failed) there is no address; the operation that asked
    // for one fails in executar(), which refuses to run without a session.
    if (!sessao_) return QString();
    QString url = QStringLiteral("ftp://") + sessao_->host + '/';
    // An absolute folder starts from the server root ("%2F" is libcurl's way to say "CWD /").
    if (pasta.startsWith('/')) url += QStringLiteral("%2F/");
    for (const QString& parte : pasta.split('/', Qt::SkipEmptyParts))
        url += QString::fromLatin1(QUrl::toPercentEncoding(parte)) + '/';
    return url;
}

QString ModuloFTP::urlArquivo(const QString& nome) const {
    return urlPasta(pastaRemota_) + QString::fromLatin1(QUrl::toPercentEncoding(nome));
}

// ---- the module ------------------------------------------------------------------------------

ModuloFTP::ModuloFTP() {
    iniciarCurl();
}

ModuloFTP::~ModuloFTP() = default;

void ModuloFTP::definirParametros(const ParametrosTransporte& p) {
    param_ = p;
}

void ModuloFTP::definirSondaInternet(std::function<bool()> sonda) {
    sonda_ = std::move(sonda);
}

QString ModuloFTP::fPastaBase(const QString& host, const QString& usuario) {
    const QString especial = ajustes().usuarioEspecial.trimmed().toUpper();
    const QString dominio = ajustes().provedorDominio.trimmed().toUpper();
    if (!especial.isEmpty() && !dominio.isEmpty() && usuario.toUpper() == especial &&
        host.toUpper().contains(dominio))
        return QStringLiteral("www/Html/Lojas/");
    return QStringLiteral("Html/Lojas/");
}

int ModuloFTP::fConectarFTP(int vEstConexaoPedida, const QString& vPasta) {
    raiz_ = false;
    return conectar(vEstConexaoPedida, vPasta);
}

int ModuloFTP::fConectarRaizFTP(int vEstConexaoPedida) {
    raiz_ = true;
    return conectar(vEstConexaoPedida, QString());
}

int ModuloFTP::conectar(int vEstConexaoPedida, const QString& vPasta) {
    pastaUnidade_ = vPasta;
    if (fModoOffLine()) return raiz_ ? 0 : fConectarPasta(vPasta);

    auto falhou = [this] {
        // the error number only when opening the connection itself failed, not the folder
        pGravarHistorico(0, 0, 0, false,
                         falhaConexao_ ? QStringLiteral(" Falhou - Erro: ") + QString::number(ultimoErro_)
                                       : QStringLiteral(" Falhou"));
    };

    int resultado = 0;
    if (vEstConexaoPedida != 2) {
        pGravarHistorico(0, 0, 0, true, QStringLiteral("PRIMEIRA CONEXÃO..."));
        const bool aberta = fAbrirSessaoFTP(param_.vRemoteHost1, param_.vUserName1, param_.vPassWord1);
        if (!aberta) falhaConexao_ = true;
        const bool pasta =
            aberta && (raiz_ || fMudarPastaFTP(fPastaBase(param_.vRemoteHost1, param_.vUserName1) + vPasta));
        if (aberta && pasta)
            resultado = 1;
        else
            falhou();
    }
    if (resultado == 0) {
        pDesconectarFTP();
        pGravarHistorico(1, 0, 0, true, QStringLiteral("SEGUNDA CONEXÃO..."));
        const bool aberta = fAbrirSessaoFTP(param_.vRemoteHost2, param_.vUserName2, param_.vPassWord2);
        if (!aberta) falhaConexao_ = true;
        const bool pasta =
            aberta && (raiz_ || fMudarPastaFTP(fPastaBase(param_.vRemoteHost2, param_.vUserName2) + vPasta));
        if (!aberta || !pasta) {
            falhou();
            pGravarHistorico(1, 0, 0, true,
                             QStringLiteral("A pasta ") + vPasta + QStringLiteral(" não pode ser acessada."));
            pGravarHistorico(1, 0, 0, true, QStringLiteral("Operação abortada."));
            return 0;
        }
        resultado = 2;
    }

    if (raiz_) {
        pGravarHistorico(0, 0, 0, false, QStringLiteral(" Ok"));
        return resultado;
    }
    if (fPastaAtualFTP().endsWith(vPasta)) {
        pGravarHistorico(0, 0, 0, false, QStringLiteral(" Ok"));
        pGravarHistorico(1, 0, 0, true,
                         QStringLiteral("Pasta ") + vPasta + QStringLiteral(" acessada com sucesso."));
        return resultado;
    }
    pGravarHistorico(0, 0, 0, false, QStringLiteral(" Falhou"));
    pGravarHistorico(
        1, 0, 0, true,
        QStringLiteral("Houve conexão, porém a pasta ") + vPasta + QStringLiteral(" não pode ser acessada."));
    pGravarHistorico(1, 0, 0, true, QStringLiteral("Operação abortada."));
    return 0;
}

bool ModuloFTP::fAbrirSessaoFTP(const QString& host, const QString& usuario, const QString& senha) {
    if (ocupado_) return false;
    pDesconectarFTP();
    conexaoAberta_ = false;
    falhaConexao_ = false;
    if (!fInternetConectada()) {
        ultimoErro_ = erro_ftp::kSemInternet;
        return false;
    }
    const QString h = host.trimmed();
    if (!hostValido(h)) {
        ultimoErro_ = erro_ftp::kEnderecoInvalido;
        return false;
    }
    auto s = std::make_unique<Sessao>();
    s->h = curl_easy_init();
    if (!s->h) {
        ultimoErro_ = erro_ftp::kOutroBase + CURLE_FAILED_INIT;
        return false;
    }
    s->host = h;
    s->usuario = usuario.toUtf8();
    s->senha = senha.toUtf8();
    // the maker's own web host does not take passive transfers
    const QString fabricante = ajustes().siteFabricante.trimmed();
    s->passivo = param_.vPassivoFTP &&
                 (fabricante.isEmpty() || h.section(':', 0, 0).compare(fabricante, Qt::CaseInsensitive) != 0);
    sessao_ = std::move(s);
    pastaRemota_.clear();
    semMLSD_ = false;

    // Log in with the cheapest request there is: connect, USER/PASS, PWD, nothing else.
    Requisicao r;
    r.url = urlPasta(QString());
    r.semCorpo = true;
    if (!executar(r)) {
        ultimoErro_ = fNumeroErroFTP(r.codigo, r.resposta);
        pDesconectarFTP();
        return false;
    }
    conexaoAberta_ = true;
    return true;
}

void ModuloFTP::pDesconectarFTP() {
    if (fModoOffLine() || ocupado_) return;
    if (conexaoAberta_) pProcessarEventos();
    sessao_.reset();
    conexaoAberta_ = false;
}

bool ModuloFTP::fInternetConectada() {
    bool ligada;
    if (sonda_) {
        ligada = sonda_();
    } else {
        ligada = hostLocal(param_.vRemoteHost1) || hostLocal(param_.vRemoteHost2) || interfaceAtiva();
    }
    if (!ligada) pDesconectarFTP();
    return ligada;
}

QString ModuloFTP::fPastaAtualFTP() {
    // Without a network the answer is a buffer of zero characters: not blank, so nobody tries to
    // reconnect; the operation then fails on its own test.
    if (!fInternetConectada()) return QString(1024, QChar(0));
    if (!sessao_ || !conexaoAberta_ || ocupado_) return QString();
    Requisicao r;
    r.url = urlPasta(pastaRemota_);
    r.semCorpo = true;
    r.posComandos = {QByteArrayLiteral("PWD")};
    if (!executar(r)) return QString();
    // libcurl quietly opens a new connection when the one it kept has died; for the module that
    // is a lost connection (the server restarted or dropped us), to be reported and redone.
    if (r.novasConexoes > 0) return QString();
    for (auto it = r.linhas.rbegin(); it != r.linhas.rend(); ++it) {
        const QString linha = QString::fromUtf8(*it).trimmed();
        if (!linha.startsWith(QLatin1String("257"))) continue;
        const int ini = linha.indexOf('"');
        if (ini < 0) return QString();
        QString pasta;
        for (int i = ini + 1; i < linha.size(); ++i) {
            if (linha[i] == '"') {
                if (i + 1 < linha.size() && linha[i + 1] == '"') {
                    pasta += '"';
                    ++i;
                    continue;
                }
                break;
            }
            pasta += linha[i];
        }
        return pasta;
    }
    return QString();
}

bool ModuloFTP::fMudarPastaFTP(const QString& vPasta) {
    pProcessarEventos();
    if (!fInternetConectada()) return false;
    if (!sessao_ || !conexaoAberta_ || ocupado_) return false;
    QString nova = vPasta;
    if (!vPasta.startsWith('/') && !pastaRemota_.isEmpty()) nova = pastaRemota_ + '/' + vPasta;
    Requisicao r;
    r.url = urlPasta(nova);
    r.semCorpo = true;
    if (!executar(r)) return false;
    pastaRemota_ = nova;
    return true;
}

void ModuloFTP::pReconectarFTP() {
    if (fModoOffLine() || ocupado_) return;
    const QString atual = fPastaAtualFTP();
    if (atual.trimmed().isEmpty() && !atual.contains(QChar(0))) {
        pGravarHistorico(1, 1, 0, true, QStringLiteral("RECONEXÃO"));
        vEstConexao = conectar(vEstConexao, pastaUnidade_);
    }
}

int ModuloFTP::fConectarPasta(const QString& vPasta) {
    pGravarHistorico(0, 0, 0, true, QStringLiteral("CONECTANDO SERVIDOR..."));
    if (fExistePasta(vPasta)) {
        pGravarHistorico(0, 0, 0, false, QStringLiteral(" Ok"));
        pGravarHistorico(1, 0, 0, true,
                         QStringLiteral("Pasta ") + vPasta + QStringLiteral(" acessada com sucesso."));
        return 2;
    }
    pGravarHistorico(0, 0, 0, false, QStringLiteral(" Falhou"));
    pGravarHistorico(1, 0, 0, true,
                     QStringLiteral("A pasta ") + vPasta + QStringLiteral(" não pode ser acessada."));
    pGravarHistorico(1, 0, 0, true, QStringLiteral("Operação abortada."));
    return 0;
}

// ---- process-wide instance -------------------------------------------------------------------

ModuloFTP& moduloFTP() {
    return *estadoTransporte().moduloFTP;
}

void reiniciarModuloFTP() {
    estadoTransporte().moduloFTP = std::make_unique<ModuloFTP>();
}

}  // namespace tarvo
