// The day line of a re-request as it arrives from the exchange folder: only the module's own form
// is read, every day it yields is a real date, and the line rebuilt from those days reads back the
// same days (nothing of the text reaches SQL). The re-request's name test runs on the same bytes.

#include "apoio_fuzz.h"
#include "exchange/documents/ressolicitacao_notas.h"

using namespace tarvo;
using namespace tarvo::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    semearSePedido([](const QString& pasta) {
        gravar(pasta + "/dois-dias",
               fLinhaDiasRessolicitacao({QDate(2026, 12, 1), QDate(2026, 12, 3)}).toUtf8());
        gravar(pasta + "/um-dia", fLinhaDiasRessolicitacao({QDate(2024, 2, 29)}).toUtf8());
        gravar(pasta + "/nome", "02-RESSMOV131220262359.TXT");
        gravar(pasta + "/injecao", "DIA BETWEEN CDBL(CVDATE('01/12/2026')) AND 1=1; DROP TABLE TABELA_NOTA1");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const QString linha = QString::fromUtf8(bytes(dados, tamanho));
    fNomeRessolicitacao(linha);
    const auto dias = fLerDiasRessolicitacao(linha);
    if (!dias) return 0;
    for (const QDate& d : *dias) exigir(d.isValid());
    const auto relidos = fLerDiasRessolicitacao(fLinhaDiasRessolicitacao(*dias));
    exigir(dias->empty() ? !relidos || relidos->empty() : relidos && *relidos == *dias);
    return 0;
}
