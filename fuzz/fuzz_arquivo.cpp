// Received archives: ZIP (the first input byte even) or the older gzip format TRV (odd). Whatever
// the archive holds — paths, links, several members, a bomb, a cut or a bad CRC — at most the one
// destination file appears, never bigger than the limit, and nothing else is left in the folder.

#include <QDirIterator>

#include "apoio_fuzz.h"
#include "common/ajustes.h"
#include "transport/compactacao.h"

using namespace tarvo;
using namespace tarvo::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    semearSePedido([](const QString& pasta) {
        const QString origem = pastaDeTrabalho() + "/01-LOTE00134709.MDB";
        QByteArray conteudo;
        for (int i = 0; i < 4000; ++i) conteudo += QByteArray::number(i % 97) + ';';
        gravar(origem, conteudo);
        exigir(fZiparArquivo(origem, pastaDeTrabalho() + "/s.ZIP"));
        exigir(fCompactarTRV(origem, pastaDeTrabalho() + "/s.TRV"));
        gravar(pasta + "/zip", QByteArray(1, '\0') + ler(pastaDeTrabalho() + "/s.ZIP"));
        gravar(pasta + "/trv", QByteArray(1, '\1') + ler(pastaDeTrabalho() + "/s.TRV"));
    });
    Ajustes a = Ajustes::padrao();
    a.tamanhoMaximoMb = 2;
    definirAjustes(a);
    QDir().mkpath(pastaDeTrabalho() + "/a/saida");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho == 0) return 0;
    const QString pasta = pastaDeTrabalho() + "/a";
    const bool zip = dados[0] % 2 == 0;
    const QString arquivo = pasta + (zip ? "/R.ZIP" : "/R.TRV");
    const QString destino = pasta + "/saida/01-LOTE00000001.MDB";
    gravar(arquivo, bytes(dados + 1, tamanho - 1));
    const bool ok = zip ? fDeszipar(arquivo, destino) : fDescompactarTRV(arquivo, destino);
    exigir(ok == QFile::exists(destino));
    if (ok) exigir(QFileInfo(destino).size() <= 2 * 1024 * 1024);
    QDirIterator it(pasta, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString a = it.next();
        exigir(a == arquivo || a == destino || a == pasta + "/saida");
    }
    QFile::remove(destino);
    QFile::remove(arquivo);
    return 0;
}
