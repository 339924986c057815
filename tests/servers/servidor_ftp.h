#pragma once
// A real FTP server on a free loopback port for the tests (pyftpdlib under /usr/bin/python3).
// Each user's home lies under raiz(); by default a user "loja" (password "segredo") has the
// folder "Html/Lojas/TESTE". The server can restart on the same port and can be told to drop
// the session in the middle of the next transfers.

#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tarvo::teste {

class ServidorFTP {
  public:
    struct Usuario {
        QString nome, senha, pasta;  // pasta: the home, relative to raiz()
    };
    struct Opcoes {
        std::vector<Usuario> usuarios{{"loja", "segredo", "loja"}};
        QStringList pastasLojas{"TESTE"};  // created as <home>/Html/Lojas/<name> for every user
        bool semMLSD = false;              // a server that only knows LIST
        bool pwdMinusculo = false;         // a server that reports its folder in lower case
        QStringList listarExtra;           // names added to every listing (names no disk could hold)
        bool listarInvertido = false;      // lists its folder in descending name order
    };

    ServidorFTP();
    explicit ServidorFTP(Opcoes opcoes);
    ~ServidorFTP();
    ServidorFTP(const ServidorFTP&) = delete;
    ServidorFTP& operator=(const ServidorFTP&) = delete;

    // Starts (or starts again on the same port). False when the server did not come up.
    bool iniciar();
    void parar();
    bool reiniciar();
    bool ativo() const;

    int porta() const { return porta_; }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(porta_); }
    QString raiz() const { return raiz_.path(); }
    // Home of a user and its exchange folder Html/Lojas/<pasta>.
    QString home(const QString& usuario = "loja") const;
    QString pastaLoja(const QString& pasta = "TESTE", const QString& usuario = "loja") const;

    // Writes a file in the exchange folder (optionally with its modification time).
    QString criarArquivo(const QString& nome, const QByteArray& conteudo, const QDateTime& momento = {},
                         const QString& pasta = "TESTE", const QString& usuario = "loja") const;

    // From the next transfer on, drop the whole session after `bytes` bytes; a negative value
    // restores normal transfers.
    void cortarTransferencias(qint64 bytes);
    // Drops the session after `bytes` bytes of the k-th data transfer from now on (k from 1), and
    // of that one only. cortes(): how many sessions the server has dropped so far.
    void cortarTransferencia(int k, qint64 bytes);
    int cortes() const;

    // A loopback port where nothing listens (for a connection that must fail).
    static int portaLivre();

  private:
    Opcoes opcoes_;
    QTemporaryDir raiz_;
    QTemporaryDir trabalho_;
    std::unique_ptr<QProcess> processo_;
    int porta_ = 0;
    int geracao_ = 0;
};

}  // namespace tarvo::teste
