#pragma once
// Electronic-invoice transfers: once the issuing unit's ERP gives a transfer note its invoice
// status, the note's header travels again, alone, to overwrite the copies held by the destination
// and by the matrix. A package whose note has not reached the receiver yet waits on the server.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace tarvo {

// fEnviarTRANSFERENCIAS_NFE: packages of this unit's own, not cancelled transfer notes with an
// invoice status changed since the cut-off; entries of 32 characters (the name and the LINK as
// "0000000000"); {"0"} when building failed.
QStringList fEnviarTRANSFERENCIAS_NFE(double vDataReferencia);
// fReceberTRANSFERENCIAS_NFE: copies the package's header onto the note held here (ERP database,
// else pending store). vNome: the package's name, which the package and the held note must match.
// False when nothing was copied.
bool fReceberTRANSFERENCIAS_NFE(const QString& vArquivo, const QString& vNome);
// fDeveReceberTransferenciaNFE: the note is in the ERP database or in the pending store.
bool fDeveReceberTransferenciaNFE(std::int64_t vLink);

// The family's own steps around the common flow.
// Deletes a finished own package: the remote file, both local databases and the answers of the
// destination and (for a transfer between two other units) of the matrix. False aborts.
bool fDeletarTransferenciaNfe(const QString& vNome);
// After an uploaded entry: the change mark is cleared once the transfer itself was registered as
// sent, so the header never arrives before the note it belongs to.
bool fRegistrarTransferenciaNfeEnviada(const QString& vEntrada);

}  // namespace tarvo
