#pragma once
// The three units of the test network (matrix 01, stores 02 and 03) run as the real program: each
// step of their configuration and each cycle is a tarvoon process over the unit's folder.

#include <QString>
#include <QStringList>

#include <memory>

#include <gtest/gtest.h>

#include "db/deskdb.h"
#include "fixtures/rede.h"
#include "support/pasta_temporaria.h"

namespace tarvo::teste {

struct Execucao {
    int codigo = -1;
    QString saida;  // stdout and stderr together
};

// Runs the program with an argument vector (no shell); casa: the HOME it gets ("" keeps this
// process's).
Execucao executarTarvoon(const QStringList& argumentos, const QString& casa = QString());

class Rede : public RedeUnidades {
  public:
    explicit Rede(const QString& raiz);

    // Exchange through an FTP server instead of the shared folder: host ("127.0.0.1:port") and
    // user of both connections, the network's folder name, and that folder on the server's disk
    // (what arquivosTroca reads). Call before configurar().
    void usarFTP(const QString& host, const QString& usuario, const QString& senha, const QString& pasta,
                 const QString& pastaNoDisco);

    // One unit's ERP (the matrix's unless said) on a PostgreSQL database (connect string in the
    // links' key form) instead of a file: erp(unidade) is then the front-end file linked to it,
    // made through tarvoon --link-erp. Call before configurar().
    void usarServidor(const QString& connect, int unidade = 1);
    bool noServidor(int unidade) const { return unidade == unidadeServidor_ && !connect_.isEmpty(); }

    // Configures the units: every unit exchanges with the other two, and sends and receives
    // products and customers. extras: more --code pairs for one unit.
    void configurar();
    void codigos(int unidade, const QStringList& pares);
    // tarvoon --dir U --once
    Execucao ciclo(int unidade);

    // One value of the unit's ERP database (Null as an invalid QVariant).
    QVariant valor(int unidade, const QString& sql, const deskdb::Parametros& p = {});
    void executar(int unidade, const QString& sql, const deskdb::Parametros& p = {});
    // Every row of a query as text, for before/after comparisons.
    QStringList linhas(int unidade, const QString& sql);

  private:
    QStringList conexao_;  // --set pairs of the exchange (folder or FTP)
    QString connect_;      // the server database of one unit, when it has one
    int unidadeServidor_ = 1;
    QString casa_;  // HOME of the units' processes (their working copies of a linked ERP)
};

// A test over the units of a network: their folders, and every cycle's output kept for the
// failure messages.
class TesteRede : public ::testing::Test {
  protected:
    // A cycle at the unit that ends with status 0 or 1 and writes no line holding `proibido`.
    void cicloOk(int unidade);

    PastaTemporaria raiz;
    std::unique_ptr<Rede> rede;
    QString saidas;
    QString proibido = QStringLiteral("CADASTROS). ###");
};

// A database of the run's PostgreSQL server with the reference ERP schema and the sample rows, its
// name starting with raiz; "" with the reason in erro when the server is not there.
QString criarBaseErpServidor(const QString& raiz, QString* erro);
// A server database with the reference schema and the sample rows (a new one per call); "" with the
// reason when the test server is not there.
QString baseServidor(QString* erro);

// Enters a unit in this process (program folder, settings; configuration objects released).
void entrarUnidade(const QString& pasta);

}  // namespace tarvo::teste
