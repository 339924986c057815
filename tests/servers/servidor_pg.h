#pragma once
// A real PostgreSQL server on a free loopback port for the tests: initdb into a folder, pg_ctl start,
// stopped (and a temporary folder removed) when the object goes away. PostgreSQL refuses to run as
// root, so under root the server runs as the "postgres" account (runuser), which gets the folder.
//
// Under ctest one server serves the whole run: the fixture program servidor_pg_sessao starts it before
// the first test that needs it and stops it after the last, and writes its port into the build's
// session folder (TARVO_PG_SESSAO in the environment names another). compartilhado() joins that server
// when it answers and starts one of its own otherwise (a test program run by hand after the run). Tests
// sharing a server keep apart by database: every database a test creates is named with nomeUnico() and is
// dropped when the test program ends.
//
// Roles: "tarvo" (superuser, trusted on loopback) and "loja" (password "segredo", asked for on
// loopback: the route of a password read from a password file).

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tarvo::teste {

class ServidorPostgres {
  public:
    // A server in a temporary folder of its own.
    ServidorPostgres();
    // A server in the given folder (created if missing), e.g. the session's.
    explicit ServidorPostgres(const QString& pasta);
    ~ServidorPostgres();
    ServidorPostgres(const ServidorPostgres&) = delete;
    ServidorPostgres& operator=(const ServidorPostgres&) = delete;

    // Starts the server; false with the reason in erro() when it did not come up.
    bool iniciar();
    // Stops a server this object started; for a joined one, only drops the databases it created.
    void parar();
    // Joins a server already running on loopback at that port (never stopped by this object).
    bool juntar(int porta);
    // Leaves the server running when this object goes away (the session fixture's start).
    void soltar() { dono_ = false; }
    QString pasta() const;
    // Stops a server that an earlier object left running in this object's folder (true when none is).
    bool pararDeixado();
    bool ativo() const { return ativo_; }
    QString erro() const { return erro_; }

    int porta() const { return porta_; }
    // The link's connect string for a database (the key form of the ERP's links, PWD empty).
    QString connect(const QString& base, const QString& usuario = QStringLiteral("tarvo")) const;

    // Runs SQL (one or several statements, simple-query protocol) on a database as "tarvo".
    // False with the server's text in erro() on failure.
    bool executar(const QString& base, const QString& sql);
    // Creates a database (optionally as a copy of another one, e.g. one holding the ERP schema).
    bool criarBase(const QString& nome, const QString& modelo = QString());
    // A database name of this program alone ("raiz_<pid>_<random>"), so that test programs running at
    // the same time on the session's server never meet.
    QString nomeUnico(const QString& raiz) const;
    // Drops every connection of a database (a server-side connection loss).
    bool derrubarConexoes(const QString& base);

    // The shared server of a test program: the session's when there is one, else its own, started on
    // first use and stopped at exit.
    static ServidorPostgres& compartilhado();

    // The session file: the port of the session's server, then its folder, one per line.
    static QString arquivoSessao(const QString& pastaSessao);

  private:
    bool rodar(const QString& programa, const QStringList& argumentos, int esperaMs);

    // Under root the temporary folder lies in /tmp itself, so the server's account can reach it
    // whatever TMPDIR says.
    std::unique_ptr<QTemporaryDir> temporaria_;
    QString pastaFixa_;
    QString bin_;
    int porta_ = 0;
    bool ativo_ = false;
    bool root_ = false;
    bool dono_ = true;
    QString sufixo_;
    QStringList criadas_;
    QString erro_;
};

}  // namespace tarvo::teste
