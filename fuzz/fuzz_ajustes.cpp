// The settings file TarvoOn.ini as an operator (or anyone with access to the folder) may leave it.

#include "apoio_fuzz.h"
#include "common/ajustes.h"

using namespace tarvo;
using namespace tarvo::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    semearSePedido([](const QString& pasta) {
        exigir(gravarAjustes(pastaDeTrabalho(), Ajustes::padrao()));
        gravar(pasta + "/padrao", ler(pastaDeTrabalho() + "/TarvoOn.ini"));
    });
    QDir().mkpath(pastaDeTrabalho() + "/i");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const QString pasta = pastaDeTrabalho() + "/i";
    gravar(pasta + "/TarvoOn.ini", bytes(dados, tamanho));
    const Ajustes& a = carregarAjustes(pasta);
    validarAjustes(a);
    return 0;
}
