#include "app/comandos.h"

#include <QCoreApplication>

#include <cstdio>

#include "app/servico.h"
#include "common/ajustes.h"
#include "common/pastas.h"

namespace tarvo {

namespace {

int falhar(const QString& mensagem) {
    std::fprintf(stderr, "tarvoon: %s\n", qPrintable(mensagem));
    return 2;
}

}  // namespace

int fExecutarComando(const LinhaComando& lc, int argc, char** argv) {
    QCoreApplication app(argc, argv);
    definirPastaSistema(lc.pasta);
    const Ajustes& a = carregarAjustes(lc.pasta);
    if (const QString problema = validarAjustes(a); !problema.isEmpty()) return falhar(problema);

    switch (lc.modo) {
        case LinhaComando::Modo::Ajuda:
            std::fputs(qPrintable(fTextoAjuda()), stdout);
            return 0;
        case LinhaComando::Modo::SemJanelas:
            return fExecutarSemJanelas();
        case LinhaComando::Modo::UmCiclo:
            return fExecutarUmCiclo();
        default:
            return falhar("este comando ainda não está disponível nesta versão");
    }
}

}  // namespace tarvo
