#pragma once
// A real PostgreSQL server on a free loopback port for the tests: initdb into a temporary folder,
// pg_ctl start, stopped (and the folder removed) when the object goes away. PostgreSQL refuses to
// run as root, so under root the server runs as the "postgres" account (runuser), which gets the
// temporary folder.
//
// Roles: "tarvo" (superuser, trusted on loopback) and "loja" (password "segredo", asked for on
// loopback: the route of a password read from a password file).

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tarvo::teste {

class ServidorPostgres {
  public:
    ServidorPostgres();
    ~ServidorPostgres();
    ServidorPostgres(const ServidorPostgres&) = delete;
    ServidorPostgres& operator=(const ServidorPostgres&) = delete;

    // Starts the server; false with the reason in erro() when it did not come up.
    bool iniciar();
    void parar();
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
    // Drops every connection of a database (a server-side connection loss).
    bool derrubarConexoes(const QString& base);

    // The shared server of a test program, started on first use and stopped at exit.
    static ServidorPostgres& compartilhado();

  private:
    bool rodar(const QString& programa, const QStringList& argumentos, int esperaMs);

    // Under root the folder lies in /tmp itself, so the server's account can reach it whatever TMPDIR says.
    std::unique_ptr<QTemporaryDir> pasta_;
    QString bin_;
    int porta_ = 0;
    bool ativo_ = false;
    bool root_ = false;
    QString erro_;
};

}  // namespace tarvo::teste
