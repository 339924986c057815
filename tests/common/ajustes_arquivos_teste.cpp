/*
 * Tests the settings file TarvoOn.ini and the file helpers. Missing keys fall back to
 * Ajustes::padrao(), and a written file gets mode 0600 and reads back unchanged. The file helpers
 * delete read-only files, find names regardless of case, copy, move and measure files, and replace
 * a text file whole or not at all. carregarAjustes also installs what it loads as the process-wide
 * ajustes(), so tests that change settings put the defaults back with definirAjustes before they
 * end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "support/pasta_temporaria.h"

namespace tarvo {
namespace {

TEST(Ajustes, ChavesAusentesTomamOPadrao) {
    teste::PastaTemporaria pasta;
    pasta.escrever("TarvoOn.ini",
                   "[modulo]\nchave_cifra=QWERTYU\nsenha_deslocamento_par=9\n"
                   "[web]\nrelogio_enderecos=http://a/, http://b/\n");
    // The result is a reference to the process-wide settings, as the address comparison below
    // checks.
    const Ajustes& a = carregarAjustes(pasta.caminho());
    const Ajustes p = Ajustes::padrao();
    EXPECT_EQ(a.chaveCifra, "QWERTYU");
    EXPECT_EQ(a.senhaDeslocamentoPar, 9);
    // The comma-separated value is split and the space after the comma is trimmed from each
    // address.
    EXPECT_EQ(a.relogioEnderecos, QStringList({"http://a/", "http://b/"}));
    EXPECT_EQ(a.senhaModulo, p.senhaModulo);
    EXPECT_EQ(a.senhaDeslocamentoImpar, p.senhaDeslocamentoImpar);
    EXPECT_EQ(a.senhasErp, p.senhasErp);
    EXPECT_EQ(&ajustes(), &a);

    // No file at all: every default.
    teste::PastaTemporaria vazia;
    // With no file every key is the default; the defaults are then reinstalled because
    // carregarAjustes left this load process-wide.
    EXPECT_EQ(carregarAjustes(vazia.caminho()).chaveCifra, p.chaveCifra);
    definirAjustes(p);
}

TEST(Ajustes, GravarELerDeVoltaComModo0600) {
    teste::PastaTemporaria pasta;
    Ajustes a = Ajustes::padrao();
    a.senhaModulo = "abcdefg";
    a.chaveCifra = "ZYXWVUT";
    a.senhaDeslocamentoImpar = 11;
    a.senhasErp = {"um", "dois"};
    // Separators and a space inside a value must come back unchanged after the round trip below.
    a.reservaSenha1 = "s;e=n,h a";
    a.ftpTls = "require";
    ASSERT_TRUE(gravarAjustes(pasta.caminho(), a));
    const QString caminho = pasta.arquivo("TarvoOn.ini");
    namespace fs = std::filesystem;
    // Only the permission bits are compared; the mask keeps other status bits out.
    const auto modo = [&] { return fs::status(caminho.toStdString()).permissions() & fs::perms::mask; };
    EXPECT_EQ(modo(), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(gravarAjustes(pasta.caminho(), a));  // over an existing file, too
    EXPECT_EQ(modo(), fs::perms::owner_read | fs::perms::owner_write);
    // Nothing is left beside the settings file after writing.
    EXPECT_FALSE(QFileInfo::exists(caminho + ".tmp"));

    const Ajustes& b = carregarAjustes(pasta.caminho());
    EXPECT_EQ(b.senhaModulo, "abcdefg");
    EXPECT_EQ(b.chaveCifra, "ZYXWVUT");
    EXPECT_EQ(b.senhaDeslocamentoImpar, 11);
    EXPECT_EQ(b.senhasErp, QStringList({"um", "dois"}));
    EXPECT_EQ(b.reservaSenha1, "s;e=n,h a");
    EXPECT_EQ(b.ftpTls, "require");
    EXPECT_EQ(validarAjustes(b), "");
    // Clearing only the cipher key makes validation fail; the error comes back as a non-empty
    // string.
    Ajustes semChave = b;
    semChave.chaveCifra.clear();
    EXPECT_NE(validarAjustes(semChave), "");
    definirAjustes(Ajustes::padrao());
}

TEST(Arquivos, ExcluirArquivoSomenteLeitura) {
    teste::PastaTemporaria pasta;
    const QString arquivo = pasta.escrever("A.ZIP", "x");
    // Owner-read only, yet pExcluirArquivo must still remove it.
    QFile::setPermissions(arquivo, QFileDevice::ReadOwner);
    pExcluirArquivo(arquivo);
    EXPECT_FALSE(QFileInfo::exists(arquivo));
    pExcluirArquivo(arquivo);  // already gone: fine
    pExcluirArquivo(QString());
}

TEST(Arquivos, LocalizarArquivoSemCaixa) {
    teste::PastaTemporaria pasta;
    pasta.escrever("Kelvar.dll", "x");
    // A case-insensitive match returns the name as stored on disk, with or without a trailing
    // slash on the folder; with no match, the result is the folder plus the name as asked.
    EXPECT_EQ(fLocalizarArquivo(pasta.caminho(), "KELVAR.DLL"), pasta.arquivo("Kelvar.dll"));
    EXPECT_EQ(fLocalizarArquivo(pasta.caminho() + "/", "kelvar.DLL"), pasta.arquivo("Kelvar.dll"));
    EXPECT_EQ(fLocalizarArquivo(pasta.caminho(), "LOGTEMP.TXT"), pasta.arquivo("LOGTEMP.TXT"));
}

TEST(Arquivos, GravarCopiarTamanho) {
    teste::PastaTemporaria pasta;
    ASSERT_TRUE(pGravarArquivoTexto(pasta.arquivo("a.txt"), "Ação\r\n"));
    EXPECT_EQ(pasta.ler("a.txt"), QByteArray("A\xC3\xA7\xC3\xA3o\r\n"));
    // 8 bytes: the two accented letters take two bytes each in UTF-8, and the CRLF is written as
    // is.
    EXPECT_EQ(fTamanhoArquivo(pasta.arquivo("a.txt")), 8);
    // A missing file measures 0 rather than failing.
    EXPECT_EQ(fTamanhoArquivo(pasta.arquivo("nada.txt")), 0);
    EXPECT_TRUE(fExisteArquivo(pasta.arquivo("a.txt")));
    // A folder does not count as a file.
    EXPECT_FALSE(fExisteArquivo(pasta.caminho()));

    pasta.escrever("b.txt", "velho");
    // An existing destination is overwritten.
    ASSERT_TRUE(pCopiarArquivo(pasta.arquivo("a.txt"), pasta.arquivo("b.txt")));
    EXPECT_EQ(pasta.ler("b.txt"), pasta.ler("a.txt"));
    // The third argument makes it a move: the source is gone afterwards.
    ASSERT_TRUE(pCopiarArquivo(pasta.arquivo("a.txt"), pasta.arquivo("c.txt"), true));
    EXPECT_FALSE(QFileInfo::exists(pasta.arquivo("a.txt")));
    // Once the source is gone, both copy and rename report failure.
    EXPECT_FALSE(pCopiarArquivo(pasta.arquivo("a.txt"), pasta.arquivo("d.txt")));
    EXPECT_FALSE(pRenomearArquivo(pasta.arquivo("a.txt"), pasta.arquivo("d.txt")));
}

// The history mirror's writer: the whole new text or, when it cannot write, the old file untouched and
// nothing left beside it.
TEST(Arquivos, SubstituirArquivoTextoTrocaInteiroOuNada) {
    teste::PastaTemporaria pasta;
    ASSERT_TRUE(pSubstituirArquivoTexto(pasta.arquivo("LOGTEMP.TXT"), "primeiro"));  // no file yet
    EXPECT_EQ(pasta.ler("LOGTEMP.TXT"), QByteArray("primeiro"));
    ASSERT_TRUE(pSubstituirArquivoTexto(pasta.arquivo("LOGTEMP.TXT"), "Ação\r\n"));
    EXPECT_EQ(pasta.ler("LOGTEMP.TXT"), QByteArray("A\xC3\xA7\xC3\xA3o\r\n"));
    // After success only the target remains in the folder.
    EXPECT_EQ(QDir(pasta.caminho()).entryList(QDir::Files), QStringList{"LOGTEMP.TXT"});

    // A folder under the mirror's name is not swapped away: the write fails and leaves nothing.
    QDir().mkpath(pasta.arquivo("pasta/LOGTEMP.TXT"));
    // A folder at the target path makes the write fail, and the folder is left with nothing new
    // beside it.
    EXPECT_FALSE(pSubstituirArquivoTexto(pasta.arquivo("pasta/LOGTEMP.TXT"), "novo"));
    EXPECT_TRUE(QFileInfo(pasta.arquivo("pasta/LOGTEMP.TXT")).isDir());
    EXPECT_EQ(QDir(pasta.arquivo("pasta")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"LOGTEMP.TXT"});

    // The temporary name is taken by a folder: the write fails and the mirror stays as it was.
    QDir().mkpath(pasta.arquivo("LOGTEMP.TXT.gravando"));
    // With the temporary name blocked, the write fails before the existing file is touched.
    EXPECT_FALSE(pSubstituirArquivoTexto(pasta.arquivo("LOGTEMP.TXT"), "novo"));
    EXPECT_EQ(pasta.ler("LOGTEMP.TXT"), QByteArray("A\xC3\xA7\xC3\xA3o\r\n"));
    // A missing parent folder is not created.
    EXPECT_FALSE(pSubstituirArquivoTexto(pasta.arquivo("nao-existe/LOGTEMP.TXT"), "novo"));
    EXPECT_FALSE(QFileInfo::exists(pasta.arquivo("nao-existe")));
}

}  // namespace
}  // namespace tarvo
