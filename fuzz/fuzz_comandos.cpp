// Remote command files as anyone with access to the exchange folder may place them. The input is
// a name line, a signature line, a COPIAR destination line and the file's content:
//  - the name tests of every kind, and the answer name of a command;
//  - the answer table of a query is one plain identifier or TABELA_SQL;
//  - a signature never verifies for content it was not made for (the publisher's key is this
//    process's own), and its identity is empty or a hash in hex;
//  - a COPIAR destination is refused or lies inside the program folder, never through its link.

#include <QRegularExpression>

#include "apoio_fuzz.h"
#include "common/assinatura.h"
#include "common/pastas.h"
#include "exchange/batch/comandos_remotos.h"

using namespace tarvo;
using namespace tarvo::fuzz;

namespace {

assinatura::ParDeChaves& chaves() {
    static assinatura::ParDeChaves c = assinatura::gerarChaves();
    return c;
}

QString programa() {
    return pastaDeTrabalho() + "/programa";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QDir().mkpath(programa() + "/Recebidos/sub");
    QFile::link(pastaDeTrabalho(), programa() + "/atalho");
    definirPastaSistema(programa());
    semearSePedido([](const QString& pasta) {
        const QByteArray conteudo = "UPDATE TABELA_PRO SET DESCRICAO = 'X';\r\nDELETE FROM TABELA_COR;\r\n";
        gravar(pasta + "/executar",
               "02-EXECUTAR015.TXT\n" +
                   assinatura::assinar("02-EXECUTAR015.TXT", conteudo, chaves().secreta).trimmed() +
                   "\nRecebidos/sub\n" + conteudo);
        gravar(pasta + "/consulta",
               "01-SQL001.TXT\nxx\n../fora\nSELECT CODIGO FROM TABELA_PRO WHERE 1 = 1\n");
        gravar(pasta + "/copiar", "02-COPIAR002.TXT\n\natalho\nARQUIVO.TXT\n");
        gravar(pasta + "/alteraun", "ALTERAUN003.TXT\n\n" + programa().toUtf8() + "/Recebidos\n03;1\n");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const QByteArray entrada = bytes(dados, tamanho);
    const QList<QByteArray> partes = entrada.split('\n');
    const QString nome = QString::fromUtf8(partes.value(0));
    const QByteArray textoAssinatura = partes.value(1);
    const QString destino = QString::fromUtf8(partes.value(2));
    const QByteArray conteudo = entrada.mid(
        qMin(entrada.size(), partes.value(0).size() + partes.value(1).size() + partes.value(2).size() + 3));

    for (const char* tipo : {"SQL", "EXECUTAR", "ALTERAUN", "COPIAR", "INICIAL"})
        if (fEhComandoRemoto(nome, QLatin1String(tipo), 2))
            exigir(!fNomeRespostaComando(nome, QLatin1String(tipo), 2).isEmpty());

    static const QRegularExpression identificador(QStringLiteral("^[A-Z_][A-Z0-9_]*$"));
    exigir(identificador.match(fTabelaDaConsulta(QString::fromUtf8(conteudo))).hasMatch());

    const auto r =
        assinatura::verificar(nome, conteudo, textoAssinatura, QString::fromLatin1(chaves().publica));
    if (r == assinatura::Resultado::Valida)
        exigir(assinatura::identidade(textoAssinatura) ==
               assinatura::identidade(assinatura::assinar(nome, conteudo, chaves().secreta)));
    const QString id = assinatura::identidade(textoAssinatura);
    exigir(id.isEmpty() || (id.size() == 64 && QByteArray::fromHex(id.toLatin1()).toHex() == id.toLatin1()));

    const QString pasta = fPastaDestinoCopia(destino);
    const QString base = QDir(programa()).canonicalPath();
    if (!pasta.isEmpty()) {
        exigir(pasta.startsWith(base + "/") && !pasta.contains(QLatin1String("/../")));
        exigir(!pasta.startsWith(base + "/atalho/") && QFileInfo(pasta).isDir());
    }
    return 0;
}
