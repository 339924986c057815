/*
 * Tests the signature helpers. A signature made with the secret key covers both the file name and
 * its content, and it is checked against the public key. It is kept beside the file in a .SIG with
 * the same base name. Verification tells apart a valid signature, an invalid one, an absent one,
 * an absent key and a malformed key, and file names compare regardless of case.
 */
#include <gtest/gtest.h>

#include "common/assinatura.h"
#include "support/pasta_temporaria.h"

namespace tarvo::assinatura {
namespace {

TEST(Assinatura, VerificaSoONomeEOConteudoAssinados) {
    const ParDeChaves par = gerarChaves();
    // A second pair, to show that a signature does not verify under another public key.
    const ParDeChaves outra = gerarChaves();
    const QByteArray conteudo = "UPDATE X SET A = 1;\r\n";
    const QByteArray sig = assinar("03-EXECUTAR015.TXT", conteudo, par.secreta);
    const QString pub = QString::fromLatin1(par.publica);

    struct Caso {
        const char* descricao;
        QString nome;
        QByteArray conteudo;
        QByteArray assinatura;
        QString chave;
        Resultado esperado;
    };
    QByteArray adulterada = sig;
    // Changes one character while keeping the length, so only the content of the signature
    // differs.
    adulterada[3] = adulterada[3] == 'A' ? 'B' : 'A';
    // The name is signed along with the content, so the same content under another unit's prefix
    // fails; an upper/lower-case change of the name does not.
    const Caso casos[] = {
        {"a mesma", "03-EXECUTAR015.TXT", conteudo, sig, pub, Resultado::Valida},
        {"nome em minúsculas é o mesmo nome", "03-executar015.txt", conteudo, sig, pub, Resultado::Valida},
        {"outra unidade", "02-EXECUTAR015.TXT", conteudo, sig, pub, Resultado::AssinaturaInvalida},
        {"conteúdo mudado", "03-EXECUTAR015.TXT", conteudo + " ", sig, pub, Resultado::AssinaturaInvalida},
        {"outra chave", "03-EXECUTAR015.TXT", conteudo, sig, QString::fromLatin1(outra.publica),
         Resultado::AssinaturaInvalida},
        {"assinatura adulterada", "03-EXECUTAR015.TXT", conteudo, adulterada, pub,
         Resultado::AssinaturaInvalida},
        {"lixo", "03-EXECUTAR015.TXT", conteudo, "nada disso", pub, Resultado::AssinaturaInvalida},
        {"vazia", "03-EXECUTAR015.TXT", conteudo, "\r\n", pub, Resultado::SemAssinatura},
        {"sem chave", "03-EXECUTAR015.TXT", conteudo, sig, "", Resultado::SemChave},
        {"chave curta", "03-EXECUTAR015.TXT", conteudo, sig, "AAAA", Resultado::ChaveInvalida},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(verificar(c.nome, c.conteudo, c.assinatura, c.chave), c.esperado) << c.descricao;
}

TEST(Assinatura, ArquivoEAssinaturaLadoALado) {
    teste::PastaTemporaria pasta;
    const ParDeChaves par = gerarChaves();
    const QString pub = QString::fromLatin1(par.publica);
    const QString arquivo = pasta.escrever("TARVOON.TRV", "binario");
    EXPECT_EQ(caminhoAssinatura(arquivo), pasta.arquivo("TARVOON.SIG"));
    // The extension is replaced by .SIG, or .SIG is appended when there is none; a dot in the
    // folder name does not count as an extension.
    EXPECT_EQ(caminhoAssinatura("/p.x/SEMEXT"), "/p.x/SEMEXT.SIG");
    EXPECT_EQ(verificarArquivo(arquivo, pub), Resultado::SemAssinatura);

    pasta.escrever("TARVOON.SIG", assinar("TARVOON.TRV", "binario", par.secreta));
    EXPECT_EQ(verificarArquivo(arquivo, pub), Resultado::Valida);
    pasta.escrever("TARVOON.TRV", "binario trocado");
    EXPECT_EQ(verificarArquivo(arquivo, pub), Resultado::AssinaturaInvalida);
}

TEST(Assinatura, IdentidadeEstavelPorAssinatura) {
    const ParDeChaves par = gerarChaves();
    const QByteArray a = assinar("A.TXT", "1", par.secreta);
    const QByteArray b = assinar("A.TXT", "2", par.secreta);
    // identidade ignores surrounding whitespace and line endings, differs for different
    // signatures, and gives empty for input it cannot read.
    EXPECT_EQ(identidade(a), identidade(a.trimmed() + "\r\n"));
    EXPECT_NE(identidade(a), identidade(b));
    EXPECT_TRUE(identidade("???").isEmpty());
    // Passing the public key where the secret is expected throws std::invalid_argument.
    EXPECT_THROW(assinar("A.TXT", "1", par.publica), std::invalid_argument);
}

}  // namespace
}  // namespace tarvo::assinatura
