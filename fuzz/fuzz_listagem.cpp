// Lines of an FTP listing as a server may send them: MLSD facts, Unix and DOS LIST lines.

#include <QDate>
#include <QStringList>

#include "apoio_fuzz.h"
#include "transport/listagem_ftp.h"
#include "transport/nome_valido.h"

using namespace tarvo;
using namespace tarvo::fuzz;

// Writes one seed per listing form when TARVO_FUZZ_SEMENTES names a folder, then the process ends;
// otherwise nothing is prepared.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    semearSePedido([](const QString& pasta) {
        gravar(pasta + "/mlsd",
               "modify=20240305104709;perm=adfr;size=1234;type=file;unique=801U1; 01-LOTE00134709.ZIP\r\n"
               "type=cdir;modify=20240305104709; .\r\ntype=dir; Html\r\n");
        gravar(pasta + "/unix",
               "-rw-r--r--   1 loja     loja         1234 Mar 05 10:47 01-LOTE00134709.ZIP\r\n"
               "-rw-r--r--   1 loja     loja           10 Mar 05  2023 0201-LOTE00134709.TXT\r\n"
               "lrwxrwxrwx   1 loja     loja           10 Mar 05  2023 x -> /etc\r\n");
        gravar(pasta + "/dos",
               "03-05-24  10:47AM                 1234 01-LOTE00134709.ZIP\r\n"
               "03-05-24  10:47PM       <DIR>          Html\r\n");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const QString texto = QString::fromUtf8(bytes(dados, tamanho));
    std::vector<ArquivoFTP> registros;
    for (const QString& linha : texto.split(QStringLiteral("\r\n"))) {
        // Every line is tried both as MLSD facts and as a LIST line; the fixed reference date
        // keeps the outcome for a given input the same whatever day the run happens.
        for (const auto& e : {fLerLinhaMLSD(linha), fLerLinhaLIST(linha, QDate(2024, 3, 5))}) {
            if (!e) continue;
            // Only entries whose name passes fNomeArquivoValido become records, so sorting sees
            // only those.
            if (fNomeArquivoValido(e->nome)) registros.push_back(fRegistroArquivo(*e));
        }
    }
    // Sorting runs on whatever survived, possibly nothing; only crashes count here.
    pOrdenarArquivos(registros);
    return 0;
}
