#include "common/arquivos.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/eventos.h"

namespace tarvo {

bool fExisteArquivo(const QString& caminho) {
    if (caminho.isEmpty()) return false;
    QFileInfo info(caminho);
    if (!info.isFile()) return false;
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly);
}

bool fExistePasta(const QString& caminho) {
    return !caminho.isEmpty() && QFileInfo(caminho).isDir();
}

void pCriarPasta(const QString& caminho) {
    if (!caminho.isEmpty()) QDir().mkpath(caminho);
}

void pExcluirArquivo(const QString& caminho) {
    if (caminho.isEmpty()) return;
    QElapsedTimer t;
    t.start();
    for (;;) {
        QFileInfo info(caminho);
        if (!info.exists() && !info.isSymLink()) return;
        QFile::setPermissions(caminho, info.permissions() | QFileDevice::WriteOwner);
        if (QFile::remove(caminho)) return;
        if (t.elapsed() >= 5000) return;  // gives up quietly: callers never fail on a deletion
        pAguardar(0.2);
    }
}

void pExcluirPasta(const QString& caminho) {
    if (fExistePasta(caminho)) QDir(caminho).removeRecursively();
}

bool pCopiarArquivo(const QString& vOrigem, const QString& vDestino, bool vMover) {
    if (!QFileInfo(vOrigem).isFile()) return false;
    if (QFileInfo(vOrigem).absoluteFilePath() == QFileInfo(vDestino).absoluteFilePath()) return true;
    if (vMover) return pRenomearArquivo(vOrigem, vDestino);
    // Copy to a temporary name first so a failed copy never replaces a good destination.
    const QString temporario = vDestino + ".copia-tmp";
    QFile::remove(temporario);
    if (!QFile::copy(vOrigem, temporario)) {
        QFile::remove(temporario);
        return false;
    }
    QFile::setPermissions(temporario, QFile::permissions(temporario) | QFileDevice::WriteOwner);
    if (!pRenomearArquivo(temporario, vDestino)) {
        QFile::remove(temporario);
        return false;
    }
    return true;
}

bool pRenomearArquivo(const QString& vOrigem, const QString& vDestino) {
    if (!QFileInfo(vOrigem).exists()) return false;
    // rename(2) replaces the destination atomically on the same file system.
    if (std::rename(QFile::encodeName(vOrigem).constData(), QFile::encodeName(vDestino).constData()) == 0)
        return true;
    // Across file systems: copy, then delete the source.
    QFile::remove(vDestino + ".mover-tmp");
    if (!QFile::copy(vOrigem, vDestino + ".mover-tmp")) return false;
    if (std::rename(QFile::encodeName(vDestino + ".mover-tmp").constData(),
                    QFile::encodeName(vDestino).constData()) != 0) {
        QFile::remove(vDestino + ".mover-tmp");
        return false;
    }
    pExcluirArquivo(vOrigem);
    return true;
}

bool pGravarArquivoBytes(const QString& caminho, const QByteArray& bytes) {
    QSaveFile f(caminho);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool pGravarArquivoTexto(const QString& caminho, const QString& texto) {
    return pGravarArquivoBytes(caminho, texto.toUtf8());
}

namespace {

// Puts the new file in the old one's place. An existing file swaps names with the new one, and the
// old text goes afterwards under the temporary name: ext4 flushes the data of a file renamed over
// another (its guard for programs that rename without a flush), which made every history entry
// wait for the disk. Either name always holds a complete text, as with a rename.
bool trocarPeloNovo(const QByteArray& temporario, const QByteArray& destino) {
    struct stat atual {};
    if (::lstat(destino.constData(), &atual) == 0 && S_ISREG(atual.st_mode) &&
        ::renameat2(AT_FDCWD, temporario.constData(), AT_FDCWD, destino.constData(), RENAME_EXCHANGE) == 0) {
        ::unlink(temporario.constData());
        return true;
    }
    // No file there yet, or a file system that cannot swap names.
    return ::rename(temporario.constData(), destino.constData()) == 0;
}

}  // namespace

bool pSubstituirArquivoTexto(const QString& caminho, const QString& texto) {
    const QByteArray bytes = texto.toUtf8();
    const QByteArray destino = QFile::encodeName(caminho);
    const QByteArray temporario = destino + ".gravando";
    const int fd =
        ::open(temporario.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return false;
    qsizetype escrito = 0;
    while (escrito < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + escrito, static_cast<size_t>(bytes.size() - escrito));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        escrito += n;
    }
    const bool ok = ::close(fd) == 0 && escrito == bytes.size() && trocarPeloNovo(temporario, destino);
    if (!ok) ::unlink(temporario.constData());
    return ok;
}

namespace {

void sincronizar(const QString& caminho, int modo) {
    const int fd = ::open(QFile::encodeName(caminho).constData(), modo | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void pSincronizarArquivo(const QString& caminho) {
    sincronizar(caminho, O_RDONLY);
}

void pSincronizarPasta(const QString& caminhoArquivo) {
    sincronizar(QFileInfo(caminhoArquivo).absolutePath(), O_RDONLY | O_DIRECTORY);
}

std::int64_t fTamanhoArquivo(const QString& caminho) {
    QFileInfo info(caminho);
    if (!info.isFile()) return 0;
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.size();
}

QString fLocalizarArquivo(const QString& pasta, const QString& nome) {
    QString base = pasta;
    if (!base.isEmpty() && !base.endsWith('/')) base += '/';
    if (QFileInfo::exists(base + nome)) return base + nome;
    const QStringList nomes = QDir(base.isEmpty() ? "." : base).entryList(QDir::Files | QDir::Hidden);
    for (const QString& n : nomes)
        if (n.compare(nome, Qt::CaseInsensitive) == 0) return base + n;
    return base + nome;
}

}  // namespace tarvo
