#pragma once
// A real HTTP server on a free loopback port for the tests: Python's http.server (under
// /usr/bin/python3) serving the files of a temporary folder. A page is a file; the query part of a
// request is ignored by the server but kept in its request log.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tarvo::teste {

class ServidorHTTP {
  public:
    ServidorHTTP() = default;
    ~ServidorHTTP();
    ServidorHTTP(const ServidorHTTP&) = delete;
    ServidorHTTP& operator=(const ServidorHTTP&) = delete;

    // Starts on a free port and waits until it answers. False when it did not come up.
    bool iniciar();
    void parar();

    int porta() const { return porta_; }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(porta_); }
    QString base() const { return QStringLiteral("http://") + host(); }
    // Writes the page served at base() + "/" + nome.
    void criarPagina(const QString& nome, const QByteArray& conteudo) const;
    // The request lines the server logged so far (path and query of each request).
    QString registro();

  private:
    QTemporaryDir raiz_;
    std::unique_ptr<QProcess> processo_;
    QString registro_;
    int porta_ = 0;
};

}  // namespace tarvo::teste
