/*
 * Gives each test its own unique folder through QTemporaryDir, which deletes the folder and its
 * contents when the object goes. escrever creates any sub-folders a nested name needs and throws
 * when the file cannot be opened. ler returns empty bytes for a file it cannot open, so a missing
 * file and an empty file read the same.
 */
#include "support/pasta_temporaria.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace tarvo::teste {

// QTemporaryDir replaces the XXXXXX with unique characters, so tests running side by side get
// separate folders.
PastaTemporaria::PastaTemporaria() : dir_(QDir::tempPath() + "/tarvo-teste-XXXXXX") {
    if (!dir_.isValid()) throw std::runtime_error("could not create a temporary folder");
}

QString PastaTemporaria::escrever(const QString& nome, const QByteArray& conteudo) const {
    const QString caminho = arquivo(nome);
    // Makes names such as "saida/x.MDB" work without the caller creating "saida" first.
    QDir().mkpath(QFileInfo(caminho).absolutePath());
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write test file");
    f.write(conteudo);
    return caminho;
}

QByteArray PastaTemporaria::ler(const QString& nome) const {
    QFile f(arquivo(nome));
    // A missing file gives an empty array instead of an error.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString pastaFontes() {
    return QStringLiteral(TARVO_SOURCE_DIR);
}

}  // namespace tarvo::teste
