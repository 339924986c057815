#pragma once
// Transfer requests: a unit asks another for goods with a request note; the note travels alone
// between the unit that changed it and the other unit it names, and is written straight into the
// receiver's ERP database, which answers at once.

#include <QString>
#include <QStringList>

namespace tarvo {

// What the import of a received request decided.
enum class ImportacaoSolicitacao {
    Importada,  // in the ERP database: answered now
    Recusada,   // its content is not what its name says: left on the server, a line written
    Falhou      // the family aborts; the package is received again next cycle
};

// fEnviarSOLICITACOES: packages of the request notes changed since the cut-off whose other unit
// (CLIENTE or UNIDADE_DESTINO) exchanges with this one; the 22-character names, {"0"} on failure.
QStringList fEnviarSOLICITACOES(double vDataReferencia);
// A listed request is taken unless its LINK waits in the pending store of received transfers.
bool fAceitarSolicitacao(const QString& vNome);
// Writes a downloaded, verified request into the ERP database.
ImportacaoSolicitacao fImportarSolicitacao(const QString& vNome, const QString& vArquivo);
// After an uploaded request: its change mark is cleared (errors reach the caller as DbError).
bool fRegistrarSolicitacaoEnviada(const QString& vNome);

}  // namespace tarvo
