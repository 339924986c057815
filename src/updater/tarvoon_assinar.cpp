// tarvoon-assinar: the publisher's signing tool.
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#include "updater/ferramenta_assinar.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream saida(stdout);
    QTextStream erros(stderr);
    // Drops the program path and passes the remaining arguments to the signing routine; its status
    // becomes the exit code.
    const int status = tarvo::fExecutarFerramentaAssinar(QCoreApplication::arguments().mid(1), saida, erros);
    saida.flush();
    erros.flush();
    return status;
}
