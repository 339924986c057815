// Package archives: one member in, one member out, nothing else accepted.

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>
#include <zip.h>

#include "common/ajustes.h"
#include "support/pasta_temporaria.h"
#include "transport/compactacao.h"

namespace tarvo {
namespace {

using teste::PastaTemporaria;

// Produces deterministic, varying bytes so a round trip can detect misplaced data. For example,
// i=2 gives (262+0)&0xff = 6 and i=7 gives (917+1)&0xff = 150.
QByteArray amostra(int tamanho) {
    QByteArray b;
    b.reserve(tamanho);
    for (int i = 0; i < tamanho; ++i) b.append(static_cast<char>((i * 131 + i / 7) & 0xff));
    return b;
}

// Builds an archive with libzip directly, the way another ZIP tool could have made it.
struct MembroZip {
    QByteArray nome;
    QByteArray dados;
    // A regular file with 0644 permissions, unless a case sets its own type or permission bits.
    mode_t modo = S_IFREG | 0644;
};

void criarZip(const QString& caminho, const std::vector<MembroZip>& membros) {
    int erro = 0;
    // Because of ZIP_TRUNCATE, each call replaces any archive left at the same path by an earlier
    // case.
    zip_t* z = zip_open(QFile::encodeName(caminho).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    // The ASSERT macros inside this void helper abort only the helper. The calling test goes on
    // and fails at its own checks.
    ASSERT_NE(z, nullptr);
    for (const MembroZip& m : membros) {
        zip_int64_t i;
        // A name ending in '/' becomes a directory entry with no data.
        if (m.nome.endsWith('/')) {
            i = zip_dir_add(z, m.nome.constData(), 0);
        } else {
            // With freep 0, libzip does not take the buffer and reads it only at zip_close. The
            // member data must therefore stay alive until then, which holds because membros
            // outlives the call.
            zip_source_t* s =
                zip_source_buffer(z, m.dados.constData(), static_cast<zip_uint64_t>(m.dados.size()), 0);
            i = zip_file_add(z, m.nome.constData(), s, 0);
        }
        ASSERT_GE(i, 0);
        // Follows the Unix convention of keeping st_mode in the high 16 bits of the external
        // attributes, which is where the type and permission checks look.
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(m.modo) << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}

TEST(Zip, IdaEVoltaComUmMembroNivel3) {
    PastaTemporaria p;
    // Appends a text tail with CRLF so the round trip also shows that line endings are not
    // converted.
    const QByteArray dados = amostra(300000) + QByteArray("\r\nfim\r\n");
    const QString mdb = p.escrever("01-LOTE00134709.MDB", dados);
    ASSERT_TRUE(fZiparArquivo(mdb, p.arquivo("01-LOTE00134709.ZIP")));

    int erro = 0;
    zip_t* z = zip_open(QFile::encodeName(p.arquivo("01-LOTE00134709.ZIP")).constData(), ZIP_RDONLY, &erro);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(zip_get_num_entries(z, 0), 1);
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(z, 0, 0, &st), 0);
    EXPECT_STREQ(st.name, "01-LOTE00134709.MDB");  // the bare upper-case name, no folder
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    zip_discard(z);

    // over an existing file of the destination name
    p.escrever("saida/01-LOTE00134709.MDB", "velho");
    // The destination already holds "velho", so the check at 569 also proves the old file is
    // replaced.
    ASSERT_TRUE(fDeszipar(p.arquivo("01-LOTE00134709.ZIP"), p.arquivo("saida/01-LOTE00134709.MDB")));
    EXPECT_EQ(p.ler("saida/01-LOTE00134709.MDB"), dados);
    // The ".parcial" temporary file used while extracting must not remain after success.
    EXPECT_FALSE(QFile::exists(p.arquivo("saida/01-LOTE00134709.MDB.parcial")));

    // an empty file is still one member
    const QString vazio = p.escrever("VAZIO.MDB", {});
    ASSERT_TRUE(fZiparArquivo(vazio, p.arquivo("VAZIO.ZIP")));
    ASSERT_TRUE(fDeszipar(p.arquivo("VAZIO.ZIP"), p.arquivo("VAZIO2.MDB")));
    EXPECT_TRUE(p.ler("VAZIO2.MDB").isEmpty());
    // A missing source file makes compression return false.
    EXPECT_FALSE(fZiparArquivo(p.arquivo("NAO_EXISTE.MDB"), p.arquivo("X.ZIP")));
}

TEST(Zip, MembroComPastaVaiDireto) {
    PastaTemporaria p;
    p.escrever("destino/.keep", "");
    // A parent-relative name, an absolute name and a name with backslashes. Each must be written
    // to the destination given, not to the path stored in the archive.
    for (const QByteArray& nome :
         {QByteArray("../../x.MDB"), QByteArray("/etc/x.MDB"), QByteArray("a\\b\\x.MDB")}) {
        criarZip(p.arquivo("caminho.zip"), {{nome, "conteudo"}});
        ASSERT_TRUE(fDeszipar(p.arquivo("caminho.zip"), p.arquivo("destino/01-LOTE00000001.MDB")))
            << nome.data();
        EXPECT_EQ(p.ler("destino/01-LOTE00000001.MDB"), "conteudo");
    }
    // Nothing was written beside the folder or above it.
    EXPECT_FALSE(QFile::exists(p.arquivo("x.MDB")));
    EXPECT_FALSE(QFile::exists(p.caminho() + "/../x.MDB"));
}

TEST(Zip, ArquivosRecusados) {
    PastaTemporaria p;
    struct Caso {
        const char* descricao;
        std::vector<MembroZip> membros;
    } casos[] = {
        {"dois membros", {{"A.MDB", "a"}, {"B.MDB", "b"}}},
        {"nenhum membro", {}},
        {"so uma pasta", {{"pasta/", {}}}},
        {"link simbolico", {{"A.MDB", "/etc/passwd", S_IFLNK | 0777}}},
    };
    for (const auto& c : casos) {
        // The target is rewritten before each case, so every case proves on its own that a refusal
        // leaves it untouched.
        p.escrever("alvo.MDB", "intacto");
        criarZip(p.arquivo("r.zip"), c.membros);
        EXPECT_FALSE(fDeszipar(p.arquivo("r.zip"), p.arquivo("alvo.MDB"))) << c.descricao;
        EXPECT_EQ(p.ler("alvo.MDB"), "intacto") << c.descricao;
    }

    // a damaged archive: the member's data no longer matches its CRC
    const QString mdb = p.escrever("D.MDB", amostra(50000));
    ASSERT_TRUE(fZiparArquivo(mdb, p.arquivo("d.zip")));
    QByteArray bytes = p.ler("d.zip");
    // A local header is 30 bytes plus the 5-byte name "D.MDB". Offset 100 therefore falls inside
    // the compressed data, and flipping bits there breaks the CRC check.
    bytes[100] = static_cast<char>(bytes[100] ^ 0x5a);
    p.escrever("d.zip", bytes);
    EXPECT_FALSE(fDeszipar(p.arquivo("d.zip"), p.arquivo("alvo.MDB")));
    EXPECT_EQ(p.ler("alvo.MDB"), "intacto");
    // a truncated archive and a file that is no archive at all
    p.escrever("t.zip", bytes.left(bytes.size() / 2));
    EXPECT_FALSE(fDeszipar(p.arquivo("t.zip"), p.arquivo("alvo.MDB")));
    p.escrever("n.zip", "isto nao e zip");
    EXPECT_FALSE(fDeszipar(p.arquivo("n.zip"), p.arquivo("alvo.MDB")));
    // An archive path that does not exist.
    EXPECT_FALSE(fDeszipar(p.arquivo("falta.zip"), p.arquivo("alvo.MDB")));
}

// Archives from other systems: a member whose external attributes carry permission bits and no
// file type, or nothing at all, is an ordinary file.
TEST(Zip, MembroSemTipoUnixEArquivoComum) {
    PastaTemporaria p;
    // Permission bits only, no bits at all, and 0100644 (a regular file with 0644) are all taken
    // as ordinary files.
    for (const mode_t modo : {mode_t{0644}, mode_t{0}, mode_t{0100644}}) {
        criarZip(p.arquivo("outro.zip"), {{"01-LOTE00000001.MDB", "dados", modo}});
        EXPECT_TRUE(fDeszipar(p.arquivo("outro.zip"), p.arquivo("saida.MDB"))) << std::oct << modo;
        EXPECT_EQ(p.ler("saida.MDB"), "dados");
    }
    // A directory, a FIFO or a symbolic link type is refused even with data present, and no output
    // file appears.
    for (const mode_t modo : {mode_t{S_IFDIR | 0755}, mode_t{S_IFIFO | 0644}, mode_t{S_IFLNK | 0644}}) {
        criarZip(p.arquivo("outro.zip"), {{"01-LOTE00000001.MDB", "dados", modo}});
        EXPECT_FALSE(fDeszipar(p.arquivo("outro.zip"), p.arquivo("recusado.MDB"))) << std::oct << modo;
        EXPECT_FALSE(QFile::exists(p.arquivo("recusado.MDB")));
    }
}

// A member bigger than the limit (a compression bomb) is refused while it streams: neither the
// destination nor its temporary file is left, and the operator reads why.
TEST(Zip, MembroAcimaDoLimiteERecusadoSemSerGravado) {
    PastaTemporaria p;
    Ajustes a = Ajustes::padrao();
    a.tamanhoMaximoMb = 1;
    definirAjustes(a);
    // Three MB of zeros against a 1 MB limit. The check at 653 shows the archive stays under 64
    // KB, so the refusal must come from the decompressed size and not the archive size.
    const QByteArray zeros(3 * 1024 * 1024, '\0');
    criarZip(p.arquivo("bomba.zip"), {{"01-LOTE00000001.MDB", zeros}});
    EXPECT_LT(p.ler("bomba.zip").size(), 64 * 1024);
    EXPECT_FALSE(fDeszipar(p.arquivo("bomba.zip"), p.arquivo("saida.MDB")));
    EXPECT_FALSE(QFile::exists(p.arquivo("saida.MDB")));
    EXPECT_FALSE(QFile::exists(p.arquivo("saida.MDB.parcial")));

    // the same through the gzip format, which declares no trustworthy size
    const QString grande = p.escrever("GRANDE", zeros);
    // The limit is raised to 8 MB only while compressing, so that the 1 MB limit is met only when
    // decompressing.
    a.tamanhoMaximoMb = 8;
    definirAjustes(a);
    ASSERT_TRUE(fCompactarTRV(grande, p.arquivo("GRANDE.TRV")));
    a.tamanhoMaximoMb = 1;
    definirAjustes(a);
    EXPECT_FALSE(fDescompactarTRV(p.arquivo("GRANDE.TRV"), p.arquivo("saida")));
    EXPECT_FALSE(QFile::exists(p.arquivo("saida")));
    EXPECT_FALSE(QFile::exists(p.arquivo("saida.parcial")));

    // just under the limit still passes
    criarZip(p.arquivo("ok.zip"), {{"01-LOTE00000001.MDB", QByteArray(1024 * 1024, 'x')}});
    EXPECT_TRUE(fDeszipar(p.arquivo("ok.zip"), p.arquivo("saida.MDB")));
    // The settings are global, and restoring the defaults keeps the 1 MB limit from reaching later
    // tests.
    definirAjustes(Ajustes::padrao());
}

TEST(Trv, GzipIdaEVoltaETruncado) {
    PastaTemporaria p;
    const QByteArray dados = amostra(400000);
    const QString origem = p.escrever("TARVOON", dados);
    ASSERT_TRUE(fCompactarTRV(origem, p.arquivo("TARVOON.TRV")));
    // 0x1f 0x8b are the gzip magic bytes, so the file is a bare gzip stream with no container
    // around it.
    EXPECT_EQ(p.ler("TARVOON.TRV").left(2), QByteArray("\x1f\x8b"));  // a plain gzip stream
    ASSERT_TRUE(fDescompactarTRV(p.arquivo("TARVOON.TRV"), p.arquivo("volta")));
    EXPECT_EQ(p.ler("volta"), dados);

    const QByteArray gz = p.ler("TARVOON.TRV");
    // Cutting 20 bytes removes the 8-byte gzip trailer (CRC-32 and size) plus the end of the
    // deflate data. Decompression must fail and leave neither the output nor its ".parcial" file.
    p.escrever("cortado.TRV", gz.left(gz.size() - 20));
    EXPECT_FALSE(fDescompactarTRV(p.arquivo("cortado.TRV"), p.arquivo("saida")));
    EXPECT_FALSE(QFile::exists(p.arquivo("saida")));
    EXPECT_FALSE(QFile::exists(p.arquivo("saida.parcial")));
    p.escrever("texto.TRV", "nao e gzip");
    EXPECT_FALSE(fDescompactarTRV(p.arquivo("texto.TRV"), p.arquivo("saida")));
    EXPECT_FALSE(QFile::exists(p.arquivo("saida")));
}

}  // namespace
}  // namespace tarvo
