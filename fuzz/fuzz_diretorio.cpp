// The connection directory's answer page: a persisted recordset (XML) whose first field holds the
// enciphered connection text. Whatever the page holds, reading its first row, deciphering the
// value and splitting it into the connection pair ends in an answer or a refusal, and the cipher
// reads back what it wrote.

#include "apoio_fuzz.h"
#include "transport/diretorio_conexoes.h"

using namespace tarvo;
using namespace tarvo::fuzz;

namespace {

const QString kChave = QStringLiteral("chave-de-teste");

QByteArray pagina(const QString& valor) {
    return QStringLiteral(
               "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
               "xmlns:rs='urn:schemas-microsoft-com:rowset' "
               "xmlns:z='#RowsetSchema'><s:Schema id='RowsetSchema'><s:ElementType name='row'>"
               "<s:AttributeType name='CAMPORESPOSTA'/></s:ElementType></s:Schema><rs:data>"
               "<z:row CAMPORESPOSTA='%1'/></rs:data></xml>")
        .arg(valor)
        .toUtf8();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    semearSePedido([](const QString& pasta) {
        gravar(pasta + "/conexoes",
               pagina(fCifrarWS(QStringLiteral("Ativo;ftp1:21;loja;s1;ftp2:21;loja;s2"), kChave)));
        gravar(pasta + "/erro", pagina(QStringLiteral("ERRO")));
        gravar(pasta + "/curta", pagina(fCifrarWS(QStringLiteral("Passivo;ftp1"), kChave)));
        gravar(pasta + "/sem-esquema", "<xml><row A='1' B='2'/></xml>");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const QString texto = QString::fromUtf8(bytes(dados, tamanho));
    QString campo;
    QString valor;
    if (fPrimeiraLinhaRegistro(texto, campo, valor)) exigir(!campo.isEmpty());
    const QString claro = fDecifrarWS(valor, kChave);
    if (const auto c = fConexoesDaResposta(claro)) exigir(claro.count(QLatin1Char(';')) >= 6);
    fConexoesDaResposta(texto);
    // The cipher is its own inverse over CP1252 text.
    exigir(fDecifrarWS(fCifrarWS(claro, kChave), kChave) == claro);
    fSomaVerificacaoWS(texto);
    return 0;
}
