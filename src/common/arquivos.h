#pragma once
// Shared file operations. Paths use "/"; folder arguments may or may not end with "/".

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace tarvo {

// The file exists and opens for reading.
bool fExisteArquivo(const QString& caminho);
bool fExistePasta(const QString& caminho);
// Creates the folder and its parents; no error when it exists.
void pCriarPasta(const QString& caminho);
// Clears the read-only mode and deletes, retrying for at most 5 seconds while processing
// events; never fails (a file that is already gone is fine).
void pExcluirArquivo(const QString& caminho);
// Deletes the folder and everything in it; never fails.
void pExcluirPasta(const QString& caminho);
// Copies (or moves, when vMover) a file over any existing destination. Returns false on failure.
bool pCopiarArquivo(const QString& vOrigem, const QString& vDestino, bool vMover = false);
// Renames a file over any existing destination. Returns false on failure.
bool pRenomearArquivo(const QString& vOrigem, const QString& vDestino);
// Writes the text (UTF-8) to the file through a temporary name and a rename, so a crash never
// leaves half a file. Returns false on failure.
bool pGravarArquivoTexto(const QString& caminho, const QString& texto);
// The same for bytes.
bool pGravarArquivoBytes(const QString& caminho, const QByteArray& bytes);
// Temporary name and rename too, but nothing is flushed to the disk: a crash of the process leaves
// the old or the new file, a power cut may leave the old one. For files rewritten many times a
// minute whose loss costs nothing (the history mirror).
bool pSubstituirArquivoTexto(const QString& caminho, const QString& texto);
// Flushes the file's data to the disk (fsync), and the folder entry of a file just created or
// renamed, so that it survives a power cut. Failures are ignored: the caller's own result stands.
void pSincronizarArquivo(const QString& caminho);
void pSincronizarPasta(const QString& caminhoArquivo);
// Size in bytes; 0 when unreadable or absent.
std::int64_t fTamanhoArquivo(const QString& caminho);

// Finds a file of the folder by name without regard to case ("KELVAR.DLL" / "Kelvar.dll").
// Returns the existing path, or pasta + nome when there is none.
QString fLocalizarArquivo(const QString& pasta, const QString& nome);

}  // namespace tarvo
