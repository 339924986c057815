/*
 * Starts the program and manages its process-level pieces: a per-folder single-instance guard made
 * of a lock file plus a local server, the logon autostart entry, installation of a pending
 * updater, and starting or stopping a monitor executable found by scanning /proc. fIniciarPrograma
 * runs the start-up in a fixed order: instance lock, presence and integrity of OnLine.mdb (with
 * one repair attempt), structure update, autostart entry, configuration, scheduler and tray icon,
 * configuration check, then updater, version and monitor. The instance guard, the own scheduler
 * and the finished flag live in estadoAplicacao() and are reached through small accessors.
 * pFinalizarPrograma sets that flag and tears the services down before ending the process.
 */
#include "app/inicializacao.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "app/agendador.h"
#include "app/ciclo.h"
#include "app/estado_processo.h"
#include "app/motor.h"
#include "app/servicos.h"
#include "common/arquivos.h"
#include "common/eventos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/principal.h"
#include "common/prompt.h"
#include "common/vb.h"
#include "db/deskdb.h"

namespace tarvo {

namespace {

// Message a second instance sends to the running one; the receiving side uses contains(), so the
// text still matches when other bytes arrive with it.
constexpr const char* kPedidoAtivar = "ativar";

std::unique_ptr<InstanciaUnica>& guarda() {
    return estadoAplicacao().instanciaUnica;
}

std::unique_ptr<Agendador>& agendadorProprio() {
    return estadoAplicacao().agendadorProprio;
}

bool& finalizado() {
    return estadoAplicacao().finalizado;
}

// Both fIniciarMonitor and fFecharMonitor use this path to check that the file exists and to find
// its running process.
QString fArquivoMonitor() {
    return fLocalizarArquivo(pastas().vPastaSistema, QStringLiteral("vigilo"));
}

// The process of this user whose executable is the given file; 0 when none runs.
pid_t fProcessoDoExecutavel(const QString& executavel) {
    // canonicalFilePath resolves links and is empty for a missing file, so a missing executable
    // returns 0 without scanning; the canonical form is needed because /proc/<pid>/exe points at
    // the resolved path.
    const QString alvo = QFileInfo(executavel).canonicalFilePath();
    if (alvo.isEmpty()) return 0;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entrada : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numero = false;
        const pid_t pid = static_cast<pid_t>(entrada.toInt(&numero));
        // Non-numeric entries of /proc are skipped, and so is this process itself.
        if (!numero || pid == getpid()) continue;
        struct stat st {};
        // The owner of /proc/<pid> is the user of that process, so only this user's processes are
        // compared.
        if (::stat(QFile::encodeName(proc.filePath(entrada)).constData(), &st) != 0 || st.st_uid != getuid())
            continue;
        if (QFileInfo(proc.filePath(entrada) + QStringLiteral("/exe")).symLinkTarget() == alvo) return pid;
    }
    return 0;
}

// Text of a desktop-entry Exec argument: always quoted, with the characters the format reserves
// inside quotes escaped, then escaped again as a desktop-entry string value.
QString fArgumentoExec(const QString& argumento) {
    // Example: /opt/a b$c becomes /opt/a b\$c inside the quotes, then the backslash is doubled for
    // the string-value level, giving "/opt/a b\\$c"; a % becomes %% so it is not read as a field
    // code.
    QString dentro;
    for (const QChar c : argumento) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            dentro += QLatin1Char('\\');
        dentro += c;
    }
    QString valor = QLatin1Char('"') + dentro + QLatin1Char('"');
    valor.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    valor.replace(QLatin1String("%"), QLatin1String("%%"));
    return valor;
}

// Usable means at least one unit is on-line and the ERP database path names an existing file.
bool fConfiguracaoUsavel(const ConfigMotor& cfg) {
    const bool algumaLigada = std::any_of(cfg.OnLineUNMR.begin(), cfg.OnLineUNMR.end(),
                                          [](const UnidadeOnLine& u) { return u.UNMROnLine; });
    if (!algumaLigada) return false;
    if (Trim(cfg.vLocalBaseTarvo).isEmpty()) return false;
    QString erp = cfg.vLocalBaseTarvo;
    // A relative path is joined to the program folder by plain concatenation.
    if (QFileInfo(erp).isRelative()) erp = pastas().vPastaSistema + erp;
    return fExisteArquivo(erp);
}

// The checks run in the same order as fConfiguracaoUsavel, so the text names the first condition
// that failed; reaching the last one means the file was not found.
QString fMotivoNaoConfigurado(const ConfigMotor& cfg) {
    if (std::none_of(cfg.OnLineUNMR.begin(), cfg.OnLineUNMR.end(),
                     [](const UnidadeOnLine& u) { return u.UNMROnLine; }))
        return QStringLiteral(
            "o módulo não está configurado: nenhuma unidade está ligada (use --unit CODIGO=1)");
    if (Trim(cfg.vLocalBaseTarvo).isEmpty())
        return QStringLiteral(
            "o módulo não está configurado: falta o banco de dados do Tarvo (use --set "
            "vLocalBaseTarvo=ARQUIVO)");
    return QStringLiteral("o módulo não está configurado: o banco de dados do Tarvo não pode ser lido (%1)")
        .arg(cfg.vLocalBaseTarvo);
}

}  // namespace

// ---- single instance ---------------------------------------------------------------------------

struct InstanciaUnica::Impl {
    QString pasta;
    std::unique_ptr<QLockFile> trava;
    std::unique_ptr<QLocalServer> servidor;
    QString nomeServidor;
};

// Server name example: user 1000 gives tarvoon-1000- followed by the first 16 hex characters of
// the SHA-1 of the canonical folder path, so different folders or users never share a name, while
// two spellings of one folder do.
InstanciaUnica::InstanciaUnica(const QString& pastaSistema) : d_(std::make_unique<Impl>()) {
    d_->pasta = QDir(pastaSistema).absolutePath();
    const QByteArray chave =
        QCryptographicHash::hash(QFile::encodeName(QFileInfo(d_->pasta).canonicalFilePath()),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    d_->nomeServidor = QStringLiteral("tarvoon-%1-%2").arg(getuid()).arg(QString::fromLatin1(chave));
    d_->trava = std::make_unique<QLockFile>(d_->pasta + QStringLiteral("/.tarvoon.lock"));
    d_->trava->setStaleLockTime(0);  // stale only when its process is gone
}

// Closing the server and unlocking lets another instance take the folder.
InstanciaUnica::~InstanciaUnica() {
    if (d_->servidor) d_->servidor->close();
    if (d_->trava) d_->trava->unlock();
}

bool InstanciaUnica::fAdquirir() {
    // The lock is held elsewhere: the running instance is asked to show itself, waiting at most
    // 2000 ms to connect and 2000 ms to write, and false is returned whether or not that contact
    // worked.
    if (!d_->trava->tryLock(0)) {
        // pAtivarInstanciaAnterior: the running instance brings its window to the front.
        QLocalSocket s;
        s.connectToServer(d_->nomeServidor);
        if (s.waitForConnected(2000)) {
            s.write(kPedidoAtivar);
            s.flush();
            s.waitForBytesWritten(2000);
            s.disconnectFromServer();
        }
        return false;
    }
    // A socket left behind by a process that ended without cleanup would make listen fail; this
    // instance now holds the lock, so any socket under this name is stale.
    QLocalServer::removeServer(d_->nomeServidor);
    d_->servidor = std::make_unique<QLocalServer>();
    // Only the same user may connect to the server.
    d_->servidor->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(d_->servidor.get(), &QLocalServer::newConnection, d_->servidor.get(), [this] {
        // Every pending connection is drained; each socket checks what it reads for the activation
        // text and deletes itself on disconnect.
        while (QLocalSocket* s = d_->servidor->nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
                if (s->readAll().contains(kPedidoAtivar)) principal().pMostrarJanela();
            });
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    d_->servidor->listen(d_->nomeServidor);
    return true;
}

bool InstanciaUnica::fOutraInstanciaAtiva() const {
    // When this object holds the lock there is no other instance; otherwise a second lock object
    // probes the file and releases it at once if it could be taken.
    if (d_->trava->isLocked()) return false;
    QLockFile teste(d_->pasta + QStringLiteral("/.tarvoon.lock"));
    teste.setStaleLockTime(0);
    if (teste.tryLock(0)) {
        teste.unlock();
        return false;
    }
    return true;
}

InstanciaUnica* instanciaUnica() {
    return guarda().get();
}

// ---- logon start, updater, monitor -------------------------------------------------------------

QString pRegistrarInicializacao(const QString& pastaAutostart) {
    QString pasta = pastaAutostart;
    // Without a folder given, the XDG autostart folder is used: $XDG_CONFIG_HOME/autostart, or
    // ~/.config/autostart when that variable is empty.
    if (pasta.isEmpty()) {
        const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
        pasta =
            (!xdg.isEmpty() ? QString::fromLocal8Bit(xdg) : QDir::homePath() + QStringLiteral("/.config")) +
            QStringLiteral("/autostart");
    }
    const QString entrada = QDir(pasta).filePath(QStringLiteral("OnLineXLog.desktop"));
    // An existing entry is never changed.
    if (QFileInfo::exists(entrada)) return entrada;
    pCriarPasta(pasta);
    const QString atualiza = pastas().vPastaSistema + QStringLiteral("atualiza");
    // At logon the session runs the updater with the argument XLog; the path is cleaned and quoted
    // through fArgumentoExec.
    const QString texto = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=OnLineXLog\n"
                              "Exec=%1 XLog\n"
                              "X-GNOME-Autostart-enabled=true\n")
                              .arg(fArgumentoExec(QDir::cleanPath(atualiza)));
    pGravarArquivoTexto(entrada, texto);
    return entrada;
}

// No pending updater counts as success; fIniciarPrograma ignores the result either way.
bool fInstalarAtualizadorNovo() {
    const QString novo = fLocalizarArquivo(pastas().vPastaSistema, QStringLiteral("atualiza_novo"));
    if (!QFileInfo::exists(novo)) return true;
    const QString destino = fLocalizarArquivo(pastas().vPastaSistema, QStringLiteral("atualiza"));
    constexpr int kTentativas = 30;
    // Up to 30 rename attempts, processing events before each and pausing between them but not
    // after the last.
    for (int tentativa = 1; tentativa <= kTentativas; ++tentativa) {
        pProcessarEventos();
        // rename() replaces the old updater in one step: a crash leaves the old or the new one.
        if (::rename(QFile::encodeName(novo).constData(), QFile::encodeName(destino).constData()) == 0) {
            ::chmod(QFile::encodeName(destino).constData(), 0755);
            return true;
        }
        if (tentativa < kTentativas) pAguardar(1);
    }
    // After every attempt failed, a system pendency is written to the history and the old updater
    // stays.
    pGravarHistorico(1, 0, 0, true,
                     QStringLiteral("### PENDÊNCIA DO SISTEMA. Não foi possível instalar a nova versão do "
                                    "ATUALIZA.EXE. ###"));
    return false;
}

bool fIniciarMonitor() {
    const QString monitor = fArquivoMonitor();
    // False only when the monitor file is missing; it is started only when no process of this user
    // runs it, with the program folder as working directory.
    if (!QFileInfo(monitor).isFile()) return false;
    if (fProcessoDoExecutavel(monitor) == 0)
        QProcess::startDetached(QFileInfo(monitor).absoluteFilePath(), {}, pastas().vPastaSistema);
    return true;
}

bool fFecharMonitor() {
    const QString monitor = fArquivoMonitor();
    if (!QFileInfo(monitor).isFile()) return false;
    // Only the first matching process found gets SIGTERM.
    if (const pid_t pid = fProcessoDoExecutavel(monitor)) ::kill(pid, SIGTERM);
    return true;
}

// Intact means the file exists, passes the store's integrity check and opens as the module
// database; a DbError while opening counts as damaged.
bool fBaseOnLineIntegra(const QString& caminho) {
    if (!fExisteArquivo(caminho)) return false;
    const bool integra = deskdb::verificarIntegridade(caminho);
    if (!integra) return false;
    // It must also open as the module database (with the module password).
    try {
        if (auto db = servicos().abrirBaseOnLine()) db->Close();
    } catch (const DbError&) {
        return false;
    }
    return true;
}

void pFinalizarPrograma(int vCodigo) {
    // The flag is set first so fProgramaFinalizado already reports true while the teardown runs.
    finalizado() = true;
    if (Agendador* a = agendador()) a->habilitar(false);
    servicos().pRemoverIconeBandeja();
    // Exceptions from releasing settings or disconnecting FTP are swallowed so the monitor is
    // still closed and the process still ends.
    try {
        servicos().pLiberarConfiguracoes();
        servicos().pDesconectarFTP();
    } catch (const std::exception&) {
        // Ending the program must not fail on the way out.
    }
    fFecharMonitor();
    servicos().encerrarProcesso(vCodigo);
}

bool fProgramaFinalizado() {
    return finalizado();
}

// ---- start-up ----------------------------------------------------------------------------------

Inicio fIniciarPrograma(const OpcoesInicio& opcoes) {
    EstadoMotor& m = motor();
    finalizado() = false;
    m.vTituloPrograma = QStringLiteral("Tarvo On-Line");
    prompt().cursorEspera(true);
    // Restores the normal cursor on every return path, including the early failures.
    struct CursorNormal {
        ~CursorNormal() { prompt().cursorEspera(false); }
    } cursorNormal;

    // The instance lock lives in the program folder: without the folder it cannot be taken, and
    // that must not read as "another instance is running".
    const bool pastaExiste = fExistePasta(pastas().vPastaSistema);
    // The guard is created even without the folder; the lock is then not tried and start-up goes
    // on.
    guarda() = std::make_unique<InstanciaUnica>(pastas().vPastaSistema);
    if (pastaExiste && !guarda()->fAdquirir()) {
        guarda().reset();
        return {ResultadoInicio::OutraInstancia,
                QStringLiteral("outra instância já está em execução nesta pasta; ela foi chamada")};
    }

    const QString online = fLocalizarArquivo(pastas().vPastaSistema, QStringLiteral("OnLine.mdb"));
    if (!fExisteArquivo(online)) {
        prompt().mensagem(QStringLiteral("Não foi possível encontrar o arquivo OnLine.mdb!"), Botoes::Ok,
                          Icone::Critico, m.vTituloPrograma);
        return {ResultadoInicio::Falhou, QStringLiteral("Não foi possível encontrar o arquivo OnLine.mdb!")};
    }
    // One repair of the store is tried; only a second failed check waits esperaDefeito, shows the
    // message and fails the start-up.
    if (!fBaseOnLineIntegra(online)) {
        // A damaged module database goes through the repair of the store first.
        try {
            servicos().pLiberarConfiguracoes();
            servicos().pCompactarRepararBanco();
        } catch (const DbError&) {
        }
        if (!fBaseOnLineIntegra(online)) {
            pAguardar(opcoes.esperaDefeito);
            prompt().mensagem(QStringLiteral("Banco de dados com defeito! - Verificar a tabela SEGURANCA."),
                              Botoes::Ok, Icone::Critico, m.vTituloPrograma);
            return {ResultadoInicio::Falhou,
                    QStringLiteral("Banco de dados com defeito! - Verificar a tabela SEGURANCA.")};
        }
    }

    servicos().pAtualizarEstruturas();
    // The logon entry belongs to a desktop session: a service or a script has none.
    m.vComJanelas = opcoes.comJanelas;
    if (opcoes.comJanelas) pRegistrarInicializacao(opcoes.pastaAutostart);

    // The configuration is read after the structure update.
    ConfigMotor cfg = servicos().lerConfiguracao();
    m.vContadorIntervalo = cfg.vIntervalo;
    servicos().pDefinirParametrosTransporte();

    // The scheduler is owned by the application state and registered so agendador() returns it
    // from here on.
    agendadorProprio() = std::make_unique<Agendador>();
    definirAgendador(agendadorProprio().get());
    servicos().pCriarIconeBandeja();
    agendador()->habilitar(true);

    principal().pHabilitarMenus(true);
    Inicio inicio{ResultadoInicio::Pronto, QString()};
    // With windows, the configuration dialog is shown and the configuration re-read so the saved
    // values count; without windows, the result becomes NaoConfigurado with the first failing
    // reason.
    if (!fConfiguracaoUsavel(cfg)) {
        prompt().cursorEspera(false);
        if (opcoes.comJanelas) {
            servicos().pMostrarConfiguracao(false);
            servicos().pLiberarConfiguracoes();
            cfg = servicos().lerConfiguracao();
        }
    }
    if (fConfiguracaoUsavel(cfg)) {
        principal().pAlterarStatus(kConexaoAtiva);
        m.vConfigurado = true;
    } else {
        inicio = {ResultadoInicio::NaoConfigurado, fMotivoNaoConfigurado(cfg)};
    }

    // The remaining steps run whatever the configuration result was.
    servicos().pMontarMenuTransferencias();
    fInstalarAtualizadorNovo();
    m.vVersaoTarvoAtual = servicos().fVersaoTarvo();
    if (cfg.vIniciarAberto) principal().pMostrarJanela();
    pGravarUltimaTransmissao();
    fIniciarMonitor();
    return inicio;
}

}  // namespace tarvo
