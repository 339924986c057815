#include <gtest/gtest.h>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/cifra.h"
#include "common/cp1252.h"
#include "support/pasta_temporaria.h"

namespace tarvo {
namespace {

TEST(Cp1252, TodosOsBytesIdaEVolta) {
    QByteArray todos;
    for (int b = 0; b < 256; ++b) todos.append(static_cast<char>(b));
    const QString texto = deCp1252(todos);
    ASSERT_EQ(texto.size(), 256);
    EXPECT_EQ(paraCp1252(texto), todos);
    EXPECT_EQ(texto[0x80], QChar(0x20AC));
    EXPECT_EQ(texto[0x81], QChar(0x0081));  // undefined bytes keep the C1 control of their number
    EXPECT_EQ(texto[0x8D], QChar(0x008D));
    EXPECT_EQ(texto[0x92], QChar(0x2019));
    EXPECT_EQ(texto[0x9F], QChar(0x0178));
    EXPECT_EQ(texto[0xE7], QChar(0x00E7));
    EXPECT_EQ(codigoCp1252(QChar(0x0080)), -1);  // a C1 control that CP1252 puts the euro on
    EXPECT_EQ(paraCp1252(QString::fromUtf8("Ω€😀x")), QByteArray("?\x80?x"));
}

TEST(Cp1252, TextoRecebido) {
    struct Caso {
        QByteArray bytes;
        QString esperado;
    };
    const Caso casos[] = {
        {"A\xC3\xA7\xC3\xA3o", "Ação"},  // UTF-8
        {"\xEF\xBB\xBF"
         "A\xC3\xA7\xC3\xA3o",
         "Ação"},                       // BOM dropped
        {"A\xE7\xE3o \x80", "Ação €"},  // CP1252
        {"\xC0\xAF", "À¯"},             // overlong UTF-8 is not UTF-8
        {"\xED\xA0\x80", "í\u00A0€"},   // nor is an encoded surrogate
        {"fim \xC3", "fim Ã"},          // cut short
        {"", ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(decodificarTextoRecebido(c.bytes), c.esperado) << c.bytes.toHex().data();
}

TEST(Cifra, TabelaDeCasos) {
    struct Caso {
        QString texto, chave, cifrado, decifrado;
    };
    const Caso casos[] = {
        // Key letters used first, second, third, first, second.
        {"hello", "ABC", ")e/--", "hello"},
        // Every combination below 32 leaves the plain letter: upper case with an upper-case key.
        {"VOLKAST", "ABC", "VOLKAST", "VOLKAST"},
        // A plain double quote becomes a lower-case letter and stays so on deciphering.
        {"\"", "ABC", "c", "c"},
        {"a'", "AB", " e", "ae"},  // likewise an apostrophe
        // Tab, line feed and backspace never change, yet use up their key letter.
        {"a\tb", "ABC", " \t!", "a\tb"},
        {"\n\b", "ABC", "\n\b", "\n\b"},
        {"ftp.loja.com.br", "ABC", "f63o.,+#mc-.o 1", "ftp.loja.com.br"},
        // Codes from 160 up travel; 127-159 do not ('Á' ^ 'A' = 0x80).
        {"é", "A", "¨", "é"},
        {"Á", "A", "Á", "Á"},
        // A character outside CP1252 stays but takes its key position.
        {"Ωhe", "ABC", "Ω*&", "Ωhe"},
        {"", "ABC", "", ""},
        // No key, no change (and no endless repetition).
        {"senha", "", "senha", "senha"},
    };
    for (const Caso& c : casos) {
        const QString cifrado = fCifrarTexto(c.texto, c.chave);
        EXPECT_EQ(cifrado, c.cifrado) << c.texto.toStdString();
        EXPECT_EQ(fCifrarTexto(cifrado, c.chave), c.decifrado) << c.texto.toStdString();
        for (qsizetype i = 0; i < cifrado.size(); ++i) {
            const int codigo = codigoCp1252(cifrado[i]);
            if (cifrado[i] == c.texto[i]) continue;
            EXPECT_TRUE(codigo >= 32 && codigo != 34 && codigo != 39 && (codigo < 127 || codigo >= 160))
                << c.texto.toStdString() << " @" << i;
        }
    }
}

TEST(Cifra, ChaveDoArquivoDeAjustesELinhaDeDefinicaoEmArquivoCp1252) {
    Ajustes a = Ajustes::padrao();
    a.chaveCifra = "KZWQXJV";
    definirAjustes(a);
    teste::PastaTemporaria pasta;
    const QStringList linhas = {"01020101 Produtos", "02020101 PREÇO DE VENDA", "01050301 Crédito à vista"};
    QByteArray arquivo;
    for (const QString& l : linhas) {
        EXPECT_EQ(fCifrarTexto(l), fCifrarTexto(l, "KZWQXJV"));
        arquivo += paraCp1252(fCifrarTexto(l)) + "\r\n";
    }
    ASSERT_TRUE(pGravarArquivoBytes(pasta.arquivo("KELVAR.DLL"), arquivo));

    const QStringList lidas = deCp1252(pasta.ler("KELVAR.DLL")).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lidas.size(), linhas.size());
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        EXPECT_NE(lidas[i], linhas[i]);
        EXPECT_EQ(fCifrarTexto(lidas[i]), linhas[i]);
    }
    definirAjustes(Ajustes::padrao());
}

TEST(Cifra, Senha) {
    Ajustes a = Ajustes::padrao();
    a.senhaDeslocamentoImpar = 3;
    a.senhaDeslocamentoPar = 7;
    definirAjustes(a);
    EXPECT_EQ(fCifrarSenha("abc1"), "DIF8");
    EXPECT_EQ(fCifrarSenha("abc1"), fCifrarSenha("ABC1"));
    EXPECT_EQ(fCifrarSenha("ç"), QString(QChar(0xC7 + 3)));
    EXPECT_EQ(fCifrarSenha("µ"), QString(QChar(0xB5 + 3)));  // its capital is not in CP1252
    EXPECT_EQ(fCifrarSenha(""), "");

    a.senhaDeslocamentoImpar = 100;
    definirAjustes(a);
    EXPECT_EQ(fCifrarSenha("ý"), "A");  // 0xDD + 100 wraps to 0x41
    definirAjustes(Ajustes::padrao());
}

}  // namespace
}  // namespace tarvo
