// The publisher's signing tool: key pair, signatures beside the files, verification, bad use.
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/assinatura.h"
#include "support/pasta_temporaria.h"
#include "updater/ferramenta_assinar.h"

namespace tarvo::teste {
namespace {

int assinar(const QStringList& args, QString* saida = nullptr) {
    QString texto, erros;
    QTextStream s(&texto), e(&erros);
    const int r = fExecutarFerramentaAssinar(args, s, e);
    s.flush();
    e.flush();
    if (saida) *saida = texto + erros;
    return r;
}

TEST(FerramentaAssinar, ChavesAssinaturaEVerificacao) {
    PastaTemporaria p;
    const QString prefixo = p.arquivo("editor");
    ASSERT_EQ(assinar({"--gerar-chaves", prefixo}), 0);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(prefixo + ".sec").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QByteArray publica = p.ler("editor.pub");
    // A key pair is never overwritten.
    EXPECT_EQ(assinar({"--gerar-chaves", prefixo}), 2);
    EXPECT_EQ(p.ler("editor.pub"), publica);

    const QString trv = p.escrever("TARVOON.TRV", "programa");
    const QString cmd = p.escrever("03-EXECUTAR015.TXT", "UPDATE X");
    ASSERT_EQ(assinar({"--assinar", prefixo + ".sec", trv, cmd}), 0);
    EXPECT_TRUE(QFileInfo::exists(p.arquivo("TARVOON.SIG")));
    EXPECT_TRUE(QFileInfo::exists(p.arquivo("03-EXECUTAR015.SIG")));
    // What a unit checks with the public key of its settings.
    EXPECT_EQ(assinatura::verificarArquivo(trv, QString::fromLatin1(publica.trimmed())),
              assinatura::Resultado::Valida);
    EXPECT_EQ(assinar({"--verificar", prefixo + ".pub", trv, cmd}), 0);

    // One changed file, or a signature moved to another name, fails the whole check.
    p.escrever("03-EXECUTAR015.TXT", "UPDATE Y");
    QString saida;
    EXPECT_EQ(assinar({"--verificar", prefixo + ".pub", trv, cmd}, &saida), 1);
    EXPECT_TRUE(saida.contains("03-EXECUTAR015.TXT: assinatura inválida")) << qPrintable(saida);
    QFile::copy(p.arquivo("TARVOON.SIG"), p.arquivo("KELVAR.SIG"));
    const QString kelvar = p.escrever("KELVAR.TRV", "programa");
    EXPECT_EQ(assinar({"--verificar", prefixo + ".pub", kelvar}), 1);
}

TEST(FerramentaAssinar, UsoErradoSaiComDois) {
    PastaTemporaria p;
    const QString arquivo = p.escrever("A.TRV", "x");
    const QStringList casos[] = {
        {},
        {"--assinar"},
        {"--assinar", p.arquivo("nao-existe.sec"), arquivo},
        {"--verificar", p.arquivo("nao-existe.pub"), arquivo},
        {"--assinar", arquivo, arquivo},  // not a secret key
        {"--gerar-chaves"},
        {"--outra"},
    };
    for (const QStringList& c : casos) EXPECT_EQ(assinar(c), 2) << qPrintable(c.join(' '));
    EXPECT_FALSE(QFileInfo::exists(p.arquivo("A.SIG")));
}

}  // namespace
}  // namespace tarvo::teste
