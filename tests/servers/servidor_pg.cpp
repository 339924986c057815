/*
 * Builds a PostgreSQL cluster in a folder with initdb, rewrites its pg_hba.conf, and starts it
 * with pg_ctl on a probed loopback port. Every external tool goes through rodar, which wraps it in
 * runuser under root. SQL runs through libpq as "tarvo" over TCP. An object can join a running
 * server by port instead; parar then drops only the databases recorded by criarBase. compartilhado
 * keeps one instance per process: it joins the session server whose port is read from a file, and
 * starts its own when there is no such server or it fails to answer.
 */
#include "servers/servidor_pg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace tarvo::teste {

namespace {

// Binds port 0 on loopback and reads back the port the system chose; the socket is closed before
// returning, so another program may take the port meanwhile. Returns 0 on any failure.
int portaLivre() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    int porta = 0;
    socklen_t n = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        porta = ntohs(a.sin_port);
    ::close(s);
    return porta;
}

QString pastaBinarios() {
    // Version 15 is preferred; otherwise the folders are scanned in reverse name order. Empty when
    // no pg_ctl is found.
    if (QFile::exists(QStringLiteral("/usr/lib/postgresql/15/bin/pg_ctl")))
        return QStringLiteral("/usr/lib/postgresql/15/bin");
    // Another major version of the same packaging.
    const QDir raiz(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& v : raiz.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
        if (QFile::exists(raiz.filePath(v + QStringLiteral("/bin/pg_ctl"))))
            return raiz.filePath(v + QStringLiteral("/bin"));
    return {};
}

// Gives the server's account the whole folder (it runs initdb and the server inside it).
bool entregarPasta(const QString& pasta, uid_t uid, gid_t gid) {
    std::error_code ec;
    // The top folder is handed over first, then every entry below it; any failed chown or
    // iteration error gives false.
    if (::chown(pasta.toLocal8Bit().constData(), uid, gid) != 0) return false;
    for (const auto& e : std::filesystem::recursive_directory_iterator(pasta.toStdString(), ec))
        if (::chown(e.path().c_str(), uid, gid) != 0) return false;
    return !ec;
}

// Frees the connection on every return path of executar.
struct Conexao {
    PGconn* c = nullptr;
    ~Conexao() {
        if (c) PQfinish(c);
    }
};

}  // namespace

// sufixo_ is the pid plus four hex digits of randomness, e.g. pid 4321 and 0xaf give "4321_00af";
// root_ comes from the effective uid.
ServidorPostgres::ServidorPostgres()
    : root_(::geteuid() == 0),
      sufixo_(QStringLiteral("%1_%2")
                  .arg(QCoreApplication::applicationPid())
                  .arg(QRandomGenerator::global()->bounded(0x10000), 4, 16, QLatin1Char('0'))) {}

ServidorPostgres::ServidorPostgres(const QString& pasta) : ServidorPostgres() {
    // temporaria_ stays null, so pasta() returns this absolute path.
    pastaFixa_ = QDir(pasta).absolutePath();
}

QString ServidorPostgres::pasta() const {
    return temporaria_ ? temporaria_->path() : pastaFixa_;
}

ServidorPostgres::~ServidorPostgres() {
    parar();
}

bool ServidorPostgres::rodar(const QString& programa, const QStringList& argumentos, int esperaMs) {
    QProcess p;
    QStringList args = argumentos;
    QString executavel = bin_ + QLatin1Char('/') + programa;
    // Under root the command becomes "runuser -u postgres -- <bin>/<programa> <argumentos>".
    if (root_) {
        args =
            QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), executavel} +
            argumentos;
        executavel = QStringLiteral("runuser");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tools run in the C locale whatever the machine's settings.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(pasta());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(executavel, args);
    if (!p.waitForStarted(10000)) {
        erro_ =
            QStringLiteral("não foi possível iniciar ") + executavel + QStringLiteral(": ") + p.errorString();
        return false;
    }
    // A timeout here is silent; the state check below turns it into an error and kills the child.
    p.waitForFinished(esperaMs);
    const QString saida = QString::fromLocal8Bit(p.readAll());
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(2000);
        erro_ = programa + QStringLiteral(" não terminou a tempo: ") + saida;
        return false;
    }
    // A crash and a nonzero exit code both fail, with the merged output in erro_.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        erro_ = programa + QStringLiteral(" falhou (") + QString::number(p.exitCode()) +
                QStringLiteral("): ") + saida;
        return false;
    }
    return true;
}

bool ServidorPostgres::iniciar() {
    if (ativo_) return true;
    erro_.clear();
    bin_ = pastaBinarios();
    if (bin_.isEmpty()) {
        erro_ = QStringLiteral(
            "PostgreSQL não está instalado (/usr/lib/postgresql/*/bin/pg_ctl); rode scripts/setup");
        return false;
    }
    // The temporary folder is made on the first iniciar only, and kept across later calls.
    if (pastaFixa_.isEmpty() && !temporaria_)
        temporaria_ = root_ ? std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/tarvo-pg-XXXXXX"))
                            : std::make_unique<QTemporaryDir>();
    if (temporaria_ ? !temporaria_->isValid() : !QDir().mkpath(pastaFixa_)) {
        erro_ = QStringLiteral("pasta do servidor indisponível: ") + pasta();
        return false;
    }
    const QString dados = pasta() + QStringLiteral("/dados");
    const QString soquete = pasta() + QStringLiteral("/soquete");
    QDir().mkpath(soquete);
    if (root_) {
        const passwd* pw = ::getpwnam("postgres");
        if (!pw) {
            erro_ =
                QStringLiteral("a conta 'postgres' não existe (o PostgreSQL se recusa a rodar como root)");
            return false;
        }
        // The account must own the folder before initdb, which runs as that account and writes
        // inside it.
        if (!entregarPasta(pasta(), pw->pw_uid, pw->pw_gid)) {
            erro_ = QStringLiteral("não foi possível entregar a pasta temporária à conta 'postgres'");
            return false;
        }
    }
    // Creates superuser "tarvo" with trust authentication, UTF8 and C locale, with no sync to
    // disk; it may take up to 120 s.
    if (!rodar(QStringLiteral("initdb"),
               {QStringLiteral("-D"), dados, QStringLiteral("-U"), QStringLiteral("tarvo"),
                QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
               120000))
        return false;

    // "loja" must give a password on loopback; everyone else is trusted.
    {
        // Replaces initdb's file. In pg_hba.conf the first matching line wins, so the "loja" line
        // must stay above the trusting "all" line.
        QFile hba(dados + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            erro_ = QStringLiteral("não foi possível escrever pg_hba.conf");
            return false;
        }
        hba.write(
            "local all all trust\n"
            "host all loja 127.0.0.1/32 scram-sha-256\n"
            "host all all 127.0.0.1/32 trust\n");
    }
    // The file above was written by root, so ownership is handed over again; getpwnam already
    // succeeded earlier.
    if (root_) {
        const passwd* pw = ::getpwnam("postgres");
        entregarPasta(pasta(), pw->pw_uid, pw->pw_gid);
    }

    // A port taken between the probe and the start makes the start fail: try a few. The shared server
    // takes sixteen test programs at once, each with its units' programs connected.
    for (int tentativa = 0; tentativa < 4 && !ativo_; ++tentativa) {
        // Each try probes a new port; there are at most four tries.
        porta_ = portaLivre();
        // Local connections use the socket folder; fsync, full page writes and synchronous commit
        // are off, because the data is disposable.
        const QString opcoes = QStringLiteral(
                                   "-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                   "-c full_page_writes=off -c synchronous_commit=off -c max_connections=200")
                                   .arg(porta_)
                                   .arg(soquete);
        // With -w -t 60, pg_ctl waits up to 60 s for the server to accept connections, within
        // rodar's 90 s bound.
        ativo_ = rodar(QStringLiteral("pg_ctl"),
                       {QStringLiteral("-D"), dados, QStringLiteral("-l"),
                        pasta() + QStringLiteral("/servidor.log"), QStringLiteral("-w"), QStringLiteral("-t"),
                        QStringLiteral("60"), QStringLiteral("-o"), opcoes, QStringLiteral("start")},
                       90000);
    }
    if (!ativo_) {
        QFile log(pasta() + QStringLiteral("/servidor.log"));
        if (log.open(QIODevice::ReadOnly))
            erro_ += QStringLiteral("\n") + QString::fromUtf8(log.readAll().right(2000));
        return false;
    }
    // If the role cannot be made, the server is stopped and erro_ keeps the CREATE ROLE failure.
    if (!executar(QStringLiteral("postgres"), QStringLiteral("CREATE ROLE loja LOGIN PASSWORD 'segredo'"))) {
        parar();
        return false;
    }
    return true;
}

void ServidorPostgres::parar() {
    if (!ativo_) return;
    // Cleared first, so a second call returns at once.
    ativo_ = false;
    // Errors from the cleanup below must not hide the reason that led to parar.
    const QString erroAntes = erro_;
    if (dono_) {
        // An owned server is stopped immediately, and its databases go with it.
        pararDeixado();
    } else {
        // A shared server stays up for the other programs; only what this one made goes.
        for (const QString& base : std::as_const(criadas_))
            executar(QStringLiteral("postgres"),
                     QStringLiteral("DROP DATABASE IF EXISTS ") + base + QStringLiteral(" WITH (FORCE)"));
    }
    criadas_.clear();
    erro_ = erroAntes;
}

QString ServidorPostgres::connect(const QString& base, const QString& usuario) const {
    return QStringLiteral("ODBC;DRIVER=PostgreSQL;SERVER=127.0.0.1,%1;UID=%2;PWD=;DATABASE=%3")
        .arg(porta_)
        .arg(usuario, base);
}

bool ServidorPostgres::executar(const QString& base, const QString& sql) {
    Conexao c;
    // Always TCP on loopback as "tarvo", so the host lines of pg_hba.conf apply and no password is
    // needed.
    const QByteArray info = QStringLiteral("host=127.0.0.1 port=%1 user=tarvo dbname=%2 connect_timeout=10")
                                .arg(porta_)
                                .arg(base)
                                .toUtf8();
    c.c = PQconnectdb(info.constData());
    if (PQstatus(c.c) != CONNECTION_OK) {
        erro_ = QString::fromUtf8(PQerrorMessage(c.c));
        return false;
    }
    // PQexec runs several statements and returns the result of the last one, or the first error.
    PGresult* r = PQexec(c.c, sql.toUtf8().constData());
    const ExecStatusType st = PQresultStatus(r);
    // An empty query counts as success.
    const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY;
    if (!ok) erro_ = QString::fromUtf8(PQresultErrorMessage(r));
    PQclear(r);
    return ok;
}

bool ServidorPostgres::criarBase(const QString& nome, const QString& modelo) {
    // Name and template are inserted unquoted, so both must be plain SQL identifiers.
    QString sql = QStringLiteral("CREATE DATABASE ") + nome;
    if (!modelo.isEmpty()) sql += QStringLiteral(" TEMPLATE ") + modelo;
    if (!executar(QStringLiteral("postgres"), sql)) return false;
    // Recorded only on success, so parar drops only databases this object made.
    criadas_ << nome;
    return true;
}

bool ServidorPostgres::pararDeixado() {
    // With no postmaster.pid, no server is running in the folder, and nothing is done.
    if (!QFile::exists(pasta() + QStringLiteral("/dados/postmaster.pid"))) return true;
    // Looked up here too, because this may be called before iniciar.
    bin_ = pastaBinarios();
    return !bin_.isEmpty() &&
           rodar(QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), pasta() + QStringLiteral("/dados"), QStringLiteral("-m"),
                  QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
                 60000);
}

QString ServidorPostgres::nomeUnico(const QString& raiz) const {
    return raiz + QLatin1Char('_') + sufixo_;
}

bool ServidorPostgres::juntar(int porta) {
    if (ativo_) return true;
    porta_ = porta;
    // A joined server is never stopped by parar, only cleaned of this object's databases.
    dono_ = false;
    // A port of 0 or less fails without connecting; SELECT 1 checks that the server answers.
    ativo_ = porta > 0 && executar(QStringLiteral("postgres"), QStringLiteral("SELECT 1"));
    return ativo_;
}

QString ServidorPostgres::arquivoSessao(const QString& pastaSessao) {
    return pastaSessao + QStringLiteral("/servidor");
}

bool ServidorPostgres::derrubarConexoes(const QString& base) {
    // The name goes between quotes as given; the calling backend is excluded so the query does not
    // end its own connection.
    return executar(
        QStringLiteral("postgres"),
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '") + base +
            QStringLiteral("' AND pid <> pg_backend_pid()"));
}

namespace {

// Created by the first call to compartilhado and deleted by the post routine registered there.
ServidorPostgres* servidorCompartilhado = nullptr;

// The port of the session's server, 0 when this run has none.
int portaDaSessao() {
#ifdef TARVO_PG_SESSAO
    // The environment variable wins over the build-time default.
    const QString pasta = qEnvironmentVariable("TARVO_PG_SESSAO", QStringLiteral(TARVO_PG_SESSAO));
#else
    const QString pasta = qEnvironmentVariable("TARVO_PG_SESSAO");
#endif
    if (pasta.isEmpty()) return 0;
    QFile f(ServidorPostgres::arquivoSessao(pasta));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // The first line holds the port; a missing file or a line that is not a number gives 0.
    return f.readLine().trimmed().toInt();
}

}  // namespace

ServidorPostgres& ServidorPostgres::compartilhado() {
    if (!servidorCompartilhado) {
        servidorCompartilhado = new ServidorPostgres;
        const int porta = portaDaSessao();
        // A failed join leaves porta_ set and dono_ false, so a fresh object replaces it.
        // iniciar's result is not checked here; callers see it through ativo() and erro().
        if (porta == 0 || !servidorCompartilhado->juntar(porta)) {
            if (porta != 0)
                qWarning("o PostgreSQL da sessão (porta %d) não responde: %s; sobe um próprio", porta,
                         qPrintable(servidorCompartilhado->erro()));
            delete servidorCompartilhado;
            servidorCompartilhado = new ServidorPostgres;
            servidorCompartilhado->iniciar();
        }
        // Stopped and its folder removed while the application still exists (QProcess needs it).
        qAddPostRoutine([] {
            delete servidorCompartilhado;
            servidorCompartilhado = nullptr;
        });
    }
    return *servidorCompartilhado;
}

}  // namespace tarvo::teste
