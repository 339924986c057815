/*
 * Runs a Python FTP script under /usr/bin/python3 as a child process, turning the options into
 * command-line flags, and creates every user's store folders before the server starts. iniciar
 * learns the port from the child's first output line "PORTA n" and keeps it, so a restart asks for
 * the same port again. Transfer cuts are requested by writing a "controle" file in the work
 * folder, whose path the script receives. The number of dropped sessions is read back from
 * "controle.cortes" next to it.
 */
#include "servers/servidor_ftp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QThread>

#include <utime.h>

namespace tarvo::teste {

ServidorFTP::ServidorFTP() : ServidorFTP(Opcoes{}) {}

ServidorFTP::ServidorFTP(Opcoes opcoes) : opcoes_(std::move(opcoes)) {
    // The folders exist from construction on, so a test can place files before iniciar is called.
    for (const Usuario& u : opcoes_.usuarios)
        for (const QString& p : opcoes_.pastasLojas) QDir().mkpath(pastaLoja(p, u.nome));
}

ServidorFTP::~ServidorFTP() {
    parar();
}

QString ServidorFTP::home(const QString& usuario) const {
    for (const Usuario& u : opcoes_.usuarios)
        if (u.nome == usuario) return raiz() + '/' + u.pasta;
    // A name that matches no user still gets a home: a folder of that name under raiz().
    return raiz() + '/' + usuario;
}

QString ServidorFTP::pastaLoja(const QString& pasta, const QString& usuario) const {
    return home(usuario) + QStringLiteral("/Html/Lojas/") + pasta;
}

QString ServidorFTP::criarArquivo(const QString& nome, const QByteArray& conteudo, const QDateTime& momento,
                                  const QString& pasta, const QString& usuario) const {
    const QString caminho = pastaLoja(pasta, usuario) + '/' + nome;
    // Creating the folder here lets a file go into a pasta not listed in pastasLojas.
    QDir().mkpath(pastaLoja(pasta, usuario));
    QFile f(caminho);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(conteudo);
    f.close();
    if (momento.isValid()) {
        // Access and modification time both get the same whole second; any fraction of a second is
        // dropped.
        utimbuf t{momento.toSecsSinceEpoch(), momento.toSecsSinceEpoch()};
        utime(QFile::encodeName(caminho).constData(), &t);
    }
    return caminho;
}

void ServidorFTP::cortarTransferencias(qint64 bytes) {
    QFile f(trabalho_.filePath("controle"));
    if (bytes < 0) {
        // With no control file, transfers run normally.
        f.remove();
        return;
    }
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write("cortar=" + QByteArray::number(bytes) + "\n");
}

void ServidorFTP::cortarTransferencia(int k, qint64 bytes) {
    QFile f(trabalho_.filePath("controle"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write("cortar=" + QByteArray::number(bytes) + "\nna=" + QByteArray::number(k) +
                "\ngeracao=" + QByteArray::number(++geracao_) + "\n");
}

int ServidorFTP::cortes() const {
    QFile f(trabalho_.filePath("controle.cortes"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // One line per dropped session; a missing file counts as zero.
    return static_cast<int>(f.readAll().count('\n'));
}

int ServidorFTP::portaLivre() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    // The listener closes when s goes out of scope, leaving a port where nothing listens.
    return s.serverPort();
}

bool ServidorFTP::ativo() const {
    return processo_ && processo_->state() == QProcess::Running;
}

bool ServidorFTP::iniciar() {
    if (ativo()) return true;
    // On the first start porta_ is 0; later starts pass the port read from the earlier start.
    QStringList args{QStringLiteral(TARVO_SERVIDOR_FTP_PY),
                     "--raiz",
                     raiz(),
                     "--porta",
                     QString::number(porta_),
                     "--controle",
                     trabalho_.filePath("controle")};
    for (const Usuario& u : opcoes_.usuarios) args << "--usuario" << u.nome + ':' + u.senha + ':' + u.pasta;
    if (opcoes_.semMLSD) args << "--sem-mlsd";
    if (opcoes_.listarInvertido) args << "--listar-invertido";
    if (opcoes_.pwdMinusculo) args << "--pwd-minusculo";
    for (const QString& n : opcoes_.listarExtra) args << "--listar-extra" << n;

    // A restart on the same port may briefly find it still taken: try for a few seconds.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        processo_ = std::make_unique<QProcess>();
        processo_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        processo_->start(QStringLiteral("/usr/bin/python3"), args);
        // If python3 cannot be launched, the loop ends at once with no retry.
        if (!processo_->waitForStarted(5000)) return false;
        QByteArray saida;
        // Reads until a whole line has arrived or the child has exited.
        while (!saida.contains('\n') && processo_->state() == QProcess::Running)
            if (processo_->waitForReadyRead(200)) saida += processo_->readAllStandardOutput();
        if (saida.startsWith("PORTA ")) {
            // For example, "PORTA 40123\n" gives 40123.
            porta_ = saida.mid(6).trimmed().toInt();
            return true;
        }
        // The child exited or printed something else: reap it, pause, and try again until 10 s
        // have passed.
        processo_->waitForFinished(1000);
        QThread::msleep(200);
    }
    return false;
}

void ServidorFTP::parar() {
    if (!processo_) return;
    // Asks the child to end, and kills it if it has not exited within 5 s.
    if (processo_->state() != QProcess::NotRunning) {
        processo_->terminate();
        if (!processo_->waitForFinished(5000)) {
            processo_->kill();
            processo_->waitForFinished(2000);
        }
    }
    processo_.reset();
}

bool ServidorFTP::reiniciar() {
    parar();
    return iniciar();
}

}  // namespace tarvo::teste
