/*
 * Runs Python's http.server module as a child process on a port probed through a QTcpServer. The
 * server counts as up once a TCP connection to that port succeeds. Its request log arrives on
 * stderr and is collected in registro_.
 */
#include "servers/servidor_http.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace tarvo::teste {

ServidorHTTP::~ServidorHTTP() {
    parar();
}

bool ServidorHTTP::iniciar() {
    // Any existing process counts as started, even one that has since exited.
    if (processo_) return true;
    {
        QTcpServer livre;
        livre.listen(QHostAddress::LocalHost, 0);
        // The probe listener closes at the end of the block, so the child can bind the port.
        porta_ = livre.serverPort();
    }
    processo_ = std::make_unique<QProcess>();
    processo_->start(
        QStringLiteral("/usr/bin/python3"),
        {"-m", "http.server", QString::number(porta_), "--bind", "127.0.0.1", "--directory", raiz_.path()});
    if (!processo_->waitForStarted(5000)) return false;
    QElapsedTimer t;
    t.start();
    // Tries to connect roughly every 300 ms and gives up early if the child exits.
    while (t.elapsed() < 10000 && processo_->state() == QProcess::Running) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(porta_));
        if (s.waitForConnected(200)) return true;
        QThread::msleep(100);
    }
    return false;
}

void ServidorHTTP::parar() {
    if (!processo_) return;
    processo_->terminate();
    if (!processo_->waitForFinished(5000)) {
        processo_->kill();
        processo_->waitForFinished(2000);
    }
    processo_.reset();
}

void ServidorHTTP::criarPagina(const QString& nome, const QByteArray& conteudo) const {
    // Creates the subfolders of a name such as "a/b.html".
    QFileInfo(raiz_.filePath(nome)).dir().mkpath(QStringLiteral("."));
    QFile f(raiz_.filePath(nome));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(conteudo);
}

QString ServidorHTTP::registro() {
    // Each call drains stderr and appends it, so earlier lines stay and the text outlives parar.
    if (processo_) registro_ += QString::fromUtf8(processo_->readAllStandardError());
    return registro_;
}

}  // namespace tarvo::teste
