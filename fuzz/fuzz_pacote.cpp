// Received package databases: the receiver's check of the safety table against the contents,
// on any file (no safety table, wrong counts, damaged pages, wrong types, odd table names). The
// check never crashes and never writes outside the file.

#include <QDirIterator>

#include "apoio_fuzz.h"
#include "common/ajustes.h"
#include "db/deskdb.h"
#include "transport/pacote_banco.h"

using namespace tarvo;
using namespace tarvo::fuzz;

namespace {

QString pacoteReal(const QString& nome, bool comSeguranca) {
    const QString caminho = pastaDeTrabalho() + "/" + nome;
    pCriarBanco(caminho);
    {
        auto db = deskdb::Database::OpenDatabase(caminho);
        db->Execute("CREATE TABLE TABELA_PRO (CODIGO TEXT(20), DESCRICAO TEXT(50), DATA_ZEP DATETIME)");
        db->Execute("INSERT INTO TABELA_PRO VALUES ('000001', 'TÊNIS', 45356)");
        db->Execute("CREATE TABLE TABELA_CONTROLE_PRO_UN (CODIGO TEXT(20), UN1 BIT)");
        db->Execute("INSERT INTO TABELA_CONTROLE_PRO_UN VALUES ('000001', -1)");
        db->Close();
    }
    if (comSeguranca) exigir(fGravarSeguranca(caminho));
    pDefinirSenhaPacote(caminho, ajustes().senhaModulo);
    return caminho;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    semearSePedido([](const QString& pasta) {
        gravar(pasta + "/pacote", ler(pacoteReal("01-LOTE00000001.MDB", true)));
        gravar(pasta + "/sem_seguranca", ler(pacoteReal("01-LOTE00000002.MDB", false)));
    });
    QDir().mkpath(pastaDeTrabalho() + "/p");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const QString pasta = pastaDeTrabalho() + "/p";
    const QString arquivo = pasta + "/01-LOTE00000001.MDB";
    gravar(arquivo, bytes(dados, tamanho));
    fConferirPacote(arquivo);
    fPacoteComDados(arquivo);
    QDirIterator it(pasta, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString a = it.next();
        exigir(a == arquivo || a == arquivo + "-journal");
    }
    QFile::remove(arquivo + "-journal");
    QFile::remove(arquivo);
    return 0;
}
