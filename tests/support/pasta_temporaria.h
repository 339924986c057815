#pragma once

#include <QString>
#include <QTemporaryDir>

namespace tarvo::teste {

// A fresh folder removed at the end of the test. caminho() has no trailing slash.
class PastaTemporaria {
  public:
    PastaTemporaria();
    QString caminho() const { return dir_.path(); }
    // Path of a name inside the folder.
    QString arquivo(const QString& nome) const { return dir_.path() + "/" + nome; }
    // Writes bytes to a file inside the folder (creating sub-folders) and returns its path.
    QString escrever(const QString& nome, const QByteArray& conteudo) const;
    QByteArray ler(const QString& nome) const;

  private:
    QTemporaryDir dir_;
};

// Root of the source tree (for data/erp/schema.sql and other fixtures).
QString pastaFontes();

}  // namespace tarvo::teste
