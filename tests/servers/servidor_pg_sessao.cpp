// The PostgreSQL server of a ctest run, started by one fixture test and stopped by another:
//   servidor_pg_sessao iniciar PASTA   a fresh server, its port and folder written to PASTA/servidor
//   servidor_pg_sessao parar PASTA     stops it and removes its folder
// Every test program that needs PostgreSQL joins it (ServidorPostgres::compartilhado) instead of
// running initdb for itself.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>

#include <unistd.h>
#include <cstdio>

#include "servers/servidor_pg.h"

namespace {

using tarvo::teste::ServidorPostgres;

// The cluster's folder recorded by the last start (second line of the session file).
QString pastaRegistrada(const QString& sessao) {
    QFile f(ServidorPostgres::arquivoSessao(sessao));
    if (!f.open(QIODevice::ReadOnly)) return {};
    f.readLine();
    return QString::fromUtf8(f.readLine().trimmed());
}

// Stops whatever the session left running (a run killed before its cleanup) and forgets it.
bool limpar(const QString& sessao) {
    bool ok = true;
    const QString pasta = pastaRegistrada(sessao);
    if (!pasta.isEmpty()) {
        ServidorPostgres velho(pasta);
        if (!velho.pararDeixado()) {
            std::fprintf(stderr, "não foi possível parar o servidor de %s: %s\n", qPrintable(pasta),
                         qPrintable(velho.erro()));
            ok = false;
        }
        // The server's log outlives it, for a failure to be read after the run.
        QFile::remove(sessao + QStringLiteral(".log"));
        QFile::copy(pasta + QStringLiteral("/servidor.log"), sessao + QStringLiteral(".log"));
        QDir(pasta).removeRecursively();
    }
    QDir(sessao).removeRecursively();
    return ok;
}

// Under root the server runs as "postgres", which must reach the folder; a build tree inside a private
// home cannot hold it, and then the cluster goes to /tmp.
QString pastaDoCluster(const QString& sessao) {
    const QString dentro = sessao + QStringLiteral("/cluster");
    if (::geteuid() != 0) return dentro;
    const int alcanca = QProcess::execute(
        QStringLiteral("runuser"), {QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                                    QStringLiteral("test"), QStringLiteral("-x"), sessao});
    if (alcanca == 0) return dentro;
    char modelo[] = "/tmp/tarvo-pg-sessao-XXXXXX";
    const char* tmp = ::mkdtemp(modelo);
    return tmp ? QString::fromLocal8Bit(tmp) : dentro;
}

int iniciar(const QString& sessao) {
    limpar(sessao);
    if (!QDir().mkpath(sessao)) {
        std::fprintf(stderr, "não foi possível criar %s\n", qPrintable(sessao));
        return 1;
    }
    ServidorPostgres servidor(pastaDoCluster(sessao));
    if (!servidor.iniciar()) {
        std::fprintf(stderr, "o PostgreSQL de teste não subiu: %s\n", qPrintable(servidor.erro()));
        QDir(servidor.pasta()).removeRecursively();
        return 1;
    }
    QSaveFile f(ServidorPostgres::arquivoSessao(sessao));
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(QByteArray::number(servidor.porta()) + '\n' + servidor.pasta().toUtf8() + '\n');
    if (!f.commit()) return 1;
    servidor.soltar();
    std::printf("PostgreSQL de teste na porta %d (%s)\n", servidor.porta(), qPrintable(servidor.pasta()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[1] != QLatin1String("iniciar") && args[1] != QLatin1String("parar"))) {
        std::fprintf(stderr, "uso: servidor_pg_sessao iniciar|parar PASTA\n");
        return 2;
    }
    const QString sessao = QDir(args[2]).absolutePath();
    if (args[1] == QLatin1String("iniciar")) return iniciar(sessao);
    return limpar(sessao) ? 0 : 1;
}
