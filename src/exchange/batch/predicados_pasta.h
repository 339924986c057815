#pragma once
// Customer-folder predicates: some rules of the batch exchange hold only for the networks whose
// exchange folder (vPasta of the module configuration) carries a given name. Each predicate reads
// the configuration every time it is called, so a folder changed on the configuration screen
// takes effect at once.

#include <QString>

namespace tarvo {

// Upper-case, trimmed folder name; a network path ("\\server\share\x") or a drive path ("c:\x\")
// gives only its last part, trailing separators removed (at most three).
QString fNomePastaCliente();
bool fPastaTeste();
// "Rantel" or "Rantel2" (trimmed, any case), or the test folder.
bool fRegraRantel();
// "Cornase" (trimmed, any case) or the test folder, at units 1 and 3 only.
bool fRegraCornase();

// The same rules on explicit values (the functions above pass the configuration's).
QString fNomePastaCliente(const QString& vPasta);
bool fRegraRantel(const QString& vPasta);
bool fRegraCornase(const QString& vPasta, int vUnidadeAtual);

}  // namespace tarvo
