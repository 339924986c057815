// The pages of the reference clocks as a server (or anyone on the way) may send them: the
// time-service text and the Brasília-time page. A date read from either is a date the module
// can hold and write back; anything else is 0.

#include <cmath>

#include "apoio_fuzz.h"
#include "common/datas.h"
#include "transport/internet.h"

using namespace tarvo;
using namespace tarvo::fuzz;

namespace {

void conferir(double data) {
    if (data == 0) return;
    exigir(std::isfinite(data));
    FormatData(data, QStringLiteral("dd/mm/yyyy hh:nn:ss"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    semearSePedido([](const QString& pasta) {
        gravar(pasta + "/servico", "1765650000\n");
        gravar(pasta + "/servico-enorme", "9223372036854775807");
        gravar(pasta + "/brasilia",
               "<html><body><h3 id=\"dia-topo\">Domingo, 13 de Dezembro de 2026</h3>"
               "<p id=\"relogio\">18:42:07</p></body></html>");
        gravar(pasta + "/brasilia-sem-ano", "<p id=\"relogio\">99:99:99<h3 id=\"dia-topo\">, de de</h3>");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const QString pagina = QString::fromUtf8(bytes(dados, tamanho));
    conferir(fDataDoServicoTempo(pagina));
    conferir(fDataDaPaginaBrasilia(pagina));
    return 0;
}
