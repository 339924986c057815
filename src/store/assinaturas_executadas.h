#pragma once
// The register of signed remote commands already executed at this unit (OnLine.mdb), kept by the
// identity of each command's signature: a command file uploaded again, under any name, is
// recognised by its signature and not run a second time.

#include <QString>

namespace tarvo {

// True when a command with this signature identity already ran. A register that cannot be read
// counts as "executed": a command must never run twice because of a read failure.
bool fAssinaturaExecutada(const QString& vIdentidade);
// Records the identity (with the file's name and the moment). Throws DbError; inside a workspace
// transaction it is undone with the command's own changes.
void pRegistrarAssinaturaExecutada(const QString& vIdentidade, const QString& vArquivo);

}  // namespace tarvo
