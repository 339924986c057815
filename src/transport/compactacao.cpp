/*
 * Packs and unpacks the package archives: a one-member ZIP through libzip and the TRV format as a
 * gzip stream through zlib. Each ZIP attempt ends as Ok, Recusado or Falha, and tentar repeats
 * only a Falha: up to 10 tries to pack and 20 to unpack, with events processed between tries.
 * Every target is written to its name plus ".parcial" and renamed into place only after its whole
 * content has been checked; on failure the temporary file is removed. Unpacking counts bytes as
 * they stream and stops at tamanhoMaximo rather than trusting what the header declares.
 */
#include "transport/compactacao.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/eventos.h"
#include "common/historico.h"

namespace tarvo {

namespace {

// Counts of whole attempts; only a Falha result uses another one, while a Recusado ends the loop
// at once.
constexpr int kTentativasZip = 10;
constexpr int kTentativasUnzip = 20;
// Block size of 262144 bytes, shared by the ZIP and gzip read and write loops.
constexpr int kBloco = 256 * 1024;

// zip_discard closes without writing, so an archive still owned on an early return leaves no
// changes; after a successful zip_close the handle must be released so it is not discarded again.
struct FecharZip {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, FecharZip>;

struct FecharMembro {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Membro = std::unique_ptr<zip_file_t, FecharMembro>;

// The C libraries take 8-bit paths, so names go through the local file-system encoding.
QByteArray caminhoC(const QString& s) {
    return QFile::encodeName(s);
}

// Largest unpacked size. A received archive may be a compression bomb: its member is refused
// while it streams, so no more than this ever reaches the disk.
qint64 tamanhoMaximo() {
    // The setting in megabytes, raised to at least 1, times 1048576: a setting of 0 gives 1048576
    // bytes, a setting of 50 gives 52428800.
    return static_cast<qint64>(std::max(ajustes().tamanhoMaximoMb, 1)) * 1024 * 1024;
}

void avisarTamanhoExcedido(const QString& arquivo) {
    pGravarHistorico(1, 0, 0, true,
                     QStringLiteral("### PENDÊNCIA DO SISTEMA. O arquivo ") + QFileInfo(arquivo).fileName() +
                         QStringLiteral(" passa do tamanho máximo de %1 MB e foi recusado. ###")
                             .arg(ajustes().tamanhoMaximoMb));
}

// Outcome of one attempt: a refusal is final, a fault of the moment is worth another try.
enum class Resultado { Ok, Recusado, Falha };

Resultado ziparUmaVez(const QString& vArquivo, const QString& vZip) {
    // A source that is not a regular file is refused, not retried.
    if (!QFileInfo(vArquivo).isFile()) return Resultado::Recusado;
    QFile::remove(vZip);
    int erro = 0;
    zip_t* z = zip_open(caminhoC(vZip).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!z) return Resultado::Falha;
    Zip arquivo(z);
    zip_source_t* fonte = zip_source_file(z, caminhoC(vArquivo).constData(), 0, -1);
    if (!fonte) return Resultado::Falha;
    const QByteArray nome = QFileInfo(vArquivo).fileName().toUtf8();
    // Stored under the bare file name only, so the archive carries none of the local folders.
    const zip_int64_t i = zip_file_add(z, nome.constData(), fonte, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (i < 0) {
        zip_source_free(fonte);
        return Resultado::Falha;
    }
    // On failure the archive is still owned by arquivo and is discarded, leaving no half-written
    // ZIP.
    if (zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 3) != 0)
        return Resultado::Falha;
    // zip_close writes to a temporary file and renames it into place
    if (zip_close(z) != 0) return Resultado::Falha;
    arquivo.release();
    return Resultado::Ok;
}

// True only for an entry that can be written as a plain file: it has a name, the name does not end
// in a slash or backslash, its external attributes can be read, and those attributes mark no
// folder or special type. Systems other than Unix and the DOS family pass on the name check alone.
bool membroRegular(zip_t* z, zip_uint64_t i, const zip_stat_t& st) {
    const char* nome = st.name;
    if (!nome || !*nome) return false;
    const size_t n = std::strlen(nome);
    if (nome[n - 1] == '/' || nome[n - 1] == '\\') return false;  // a folder entry
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    if (zip_file_get_external_attributes(z, i, 0, &sistema, &atributos) != 0) return false;
    if (sistema == ZIP_OPSYS_UNIX) {
        // Tools on other systems often write permission bits with no file type at all: such a
        // member is a plain file. A type that is there must be the regular one (no links,
        // devices or folders).
        const mode_t tipo = static_cast<mode_t>(atributos >> 16) & S_IFMT;
        if (tipo != 0 && tipo != S_IFREG) return false;
    } else if (sistema == ZIP_OPSYS_DOS || sistema == ZIP_OPSYS_WINDOWS_NTFS || sistema == ZIP_OPSYS_VFAT) {
        if (atributos & 0x10) return false;  // FILE_ATTRIBUTE_DIRECTORY
    }
    return true;
}

Resultado deszipUmaVez(const QString& vZip, const QString& vDestino) {
    int erro = 0;
    zip_t* z = zip_open(caminhoC(vZip).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &erro);
    // An archive that cannot be opened or read is a fault of the moment and is retried; any other
    // open error (not a ZIP, failed consistency check) is final.
    if (!z) return erro == ZIP_ER_OPEN || erro == ZIP_ER_READ ? Resultado::Falha : Resultado::Recusado;
    Zip arquivo(z);
    // Exactly one entry is required: an empty archive or one with two members is refused.
    if (zip_get_num_entries(z, 0) != 1) return Resultado::Recusado;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, 0, 0, &st) != 0) return Resultado::Recusado;
    if (!membroRegular(z, 0, st)) return Resultado::Recusado;
    // An encrypted member would need a password, so it is refused before any data is read.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return Resultado::Recusado;
    const auto limite = static_cast<zip_uint64_t>(tamanhoMaximo());
    // The declared size is checked first: with limite at 1048576, a header declaring 2000000 bytes
    // is refused with a warning before the member is opened.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limite) {
        avisarTamanhoExcedido(vZip);
        return Resultado::Recusado;
    }

    Membro membro(zip_fopen_index(z, 0, 0));
    if (!membro) return Resultado::Recusado;
    const QString temporario = vDestino + QStringLiteral(".parcial");
    QFile saida(temporario);
    if (!saida.open(QIODevice::WriteOnly | QIODevice::Truncate)) return Resultado::Falha;
    QByteArray bloco(kBloco, Qt::Uninitialized);
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t lidos =
            zip_fread(membro.get(), bloco.data(), static_cast<zip_uint64_t>(bloco.size()));
        if (lidos < 0) {  // damaged data or a CRC mismatch at the end
            saida.close();
            QFile::remove(temporario);
            return Resultado::Recusado;
        }
        if (lidos == 0) break;
        total += static_cast<zip_uint64_t>(lidos);
        if (total > limite) {  // the data goes on past what its header declared
            saida.close();
            QFile::remove(temporario);
            avisarTamanhoExcedido(vZip);
            return Resultado::Recusado;
        }
        // A short write, such as on a full disk, is a Falha and may succeed on a later attempt.
        if (saida.write(bloco.constData(), lidos) != lidos) {
            saida.close();
            QFile::remove(temporario);
            return Resultado::Falha;
        }
    }
    saida.close();
    // A member whose data ends before its declared size is refused, even though every read
    // succeeded.
    if ((st.valid & ZIP_STAT_SIZE) && total != st.size) {
        QFile::remove(temporario);
        return Resultado::Recusado;
    }
    // Only here is the target replaced; if the rename fails, the attempt counts as a Falha.
    if (!pRenomearArquivo(temporario, vDestino)) {
        QFile::remove(temporario);
        return Resultado::Falha;
    }
    return Resultado::Ok;
}

// Runs f up to vezes times: True on the first Ok, False at once on Recusado, and False once every
// attempt has ended in Falha (for unpacking, after 20 tries).
template <class F>
bool tentar(int vezes, F&& f) {
    for (int i = 0; i < vezes; ++i) {
        const Resultado r = f();
        if (r == Resultado::Ok) return true;
        if (r == Resultado::Recusado) return false;
        pProcessarEventos();
    }
    return false;
}

}  // namespace

bool fZiparArquivo(const QString& vArquivo, const QString& vZip) {
    return tentar(kTentativasZip, [&] { return ziparUmaVez(vArquivo, vZip); });
}

bool fDeszipar(const QString& vZip, const QString& vDestino) {
    // Checked once, outside the attempts: an empty target or a missing archive is never retried.
    if (vDestino.isEmpty() || !QFileInfo(vZip).isFile()) return false;
    return tentar(kTentativasUnzip, [&] { return deszipUmaVez(vZip, vDestino); });
}

// Streams the source through gzwrite at level 6 into the temporary file, with no retries; events
// are processed after each block.
bool fCompactarTRV(const QString& vOrigem, const QString& vDestino) {
    QFile entrada(vOrigem);
    if (!entrada.open(QIODevice::ReadOnly)) return false;
    const QString temporario = vDestino + QStringLiteral(".parcial");
    gzFile gz = gzopen(caminhoC(temporario).constData(), "wb6");
    if (!gz) return false;
    QByteArray bloco(kBloco, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const qint64 lidos = entrada.read(bloco.data(), bloco.size());
        if (lidos < 0) {
            ok = false;
            break;
        }
        if (lidos == 0) break;
        // gzwrite returns the number of uncompressed bytes it took, or 0 on error, so any count
        // other than lidos is a failure.
        if (gzwrite(gz, bloco.constData(), static_cast<unsigned>(lidos)) != lidos) {
            ok = false;
            break;
        }
        pProcessarEventos();
    }
    // gzclose writes the last compressed data and the trailer, so its result matters even when
    // every write succeeded.
    ok = gzclose(gz) == Z_OK && ok;
    if (ok) ok = pRenomearArquivo(temporario, vDestino);
    if (!ok) QFile::remove(temporario);
    return ok;
}

bool fDescompactarTRV(const QString& vOrigem, const QString& vDestino) {
    if (!QFileInfo(vOrigem).isFile()) return false;
    gzFile gz = gzopen(caminhoC(vOrigem).constData(), "rb");
    if (!gz) return false;
    const QString temporario = vDestino + QStringLiteral(".parcial");
    QFile saida(temporario);
    if (!saida.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        gzclose(gz);
        return false;
    }
    // gzdirect: a file that is not gzip at all would otherwise be "decompressed" as a plain copy
    bool ok = true;
    const qint64 limite = tamanhoMaximo();
    qint64 total = 0;
    QByteArray bloco(kBloco, Qt::Uninitialized);
    // primeiro marks the first read, after which zlib knows whether the file began with a gzip
    // header.
    for (bool primeiro = true;; primeiro = false) {
        const int lidos = gzread(gz, bloco.data(), static_cast<unsigned>(bloco.size()));
        if (primeiro && gzdirect(gz)) {
            ok = false;
            break;
        }
        if (lidos < 0) {
            ok = false;
            break;
        }
        if (lidos == 0) break;
        // Counted in uncompressed bytes, so a small stream that expands past the limit stops at
        // the first block that goes beyond it.
        total += lidos;
        if (total > limite) {
            avisarTamanhoExcedido(vOrigem);
            ok = false;
            break;
        }
        if (saida.write(bloco.constData(), lidos) != lidos) {
            ok = false;
            break;
        }
        pProcessarEventos();
    }
    // a truncated stream reads to its end and reports the missing trailer here
    int codigo = Z_OK;
    gzerror(gz, &codigo);
    // Z_STREAM_END is the normal end of the data, not a failure.
    if (codigo != Z_OK && codigo != Z_STREAM_END) ok = false;
    if (gzclose(gz) != Z_OK) ok = false;
    saida.close();
    if (ok) ok = pRenomearArquivo(temporario, vDestino);
    if (!ok) QFile::remove(temporario);
    return ok;
}

}  // namespace tarvo
