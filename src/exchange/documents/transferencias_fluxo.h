#pragma once
// The steps of the transfer family that differ from the common family flow. A transfer is answered
// only once the goods are received (or the transfer settled or cancelled) at the destination, so
// answers are queued in the module database and uploaded at the end of a later run; the issuing
// unit registers every answer it collects, and the matrix keeps a copy of every transfer between
// two other units.

#include <QString>

namespace tarvo {

// What the import of a received transfer package decided.
enum class ImportacaoTransferencia {
    Importada,  // in the pending store; answered once it leaves it
    Recusada,   // its content is not what its name says: left on the server, a line written
    Falhou      // the family aborts
};

// Deletes one own package or notice that its addressees answered: the remote file, the local
// package database, the registration of the answer (and its text) and the answers themselves.
// False when a remote operation failed (the family aborts).
bool fDeletarTransferencia(const QString& vNome);
// Deletes the remote files whose deletion was queued. Always True.
bool fExcluirArquivosEnfileirados();
// Whether a listed package addressed to this unit is downloaded now: not when the transfer waits
// in the pending store or was already received (its answer is then queued again when missing).
bool fAceitarTransferencia(const QString& vNome);
// Imports a downloaded, verified package (vArquivo: its database) into the pending store.
ImportacaoTransferencia fImportarTransferencia(const QString& vNome, const QString& vArquivo);
// fProcessarExclusoesTransferencias: applies the deletion notices addressed to this unit that it
// has not answered yet.
bool fProcessarExclusoesTransferencias();
// pReceberTransferenciasFiliais: the matrix copies the transfers between two other units into its
// ERP once the destination answered, and marks them cancelled on their notices. Its failures end
// only this step: always True.
bool pReceberTransferenciasFiliais();
// After an uploaded entry of fEnviarTRANSFERENCIAS: registers it and clears the note's change mark
// (errors of the ERP statement reach the caller as DbError).
bool fRegistrarTransferenciaEnviada(const QString& vEntrada);
// "ENVIAR RESPOSTAS DAS TRANSFERÊNCIAS RECEBIDAS": uploads the queued answers whose package is
// still listed. False when an upload failed.
bool fEnviarRespostasTransferencias();

}  // namespace tarvo
