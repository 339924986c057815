#pragma once
// The exclusions builder: copies into a package the rows of the ERP's TABELA_EXCLUSOES (record
// deletions, product code changes, customer and supplier merges) recorded since the cycle's
// reference date. Deletions in the movement tables travel in the notes package, all others in the
// batch package; a row travels only when the send switch of its table is on (tables without a
// switch always travel). Rows are copied whole, so the receiver sees them as they were recorded.

#include <QString>

namespace tarvo {

// fEnviarEXCLUSOES (vArquivo, vMovimento): vArquivo, the package being built; vMovimento True
// takes only the movement tables (TABELA_NOTA1, TABELA_FLUXO, TABELA_MOV, TABELA_CHEQUE,
// TABELA_MOV_BANCARIA, TABELA_FLUXO_BANCARIO, TABELA_USO_SENHA), False every other table.
// vDataReferencia: the cycle's cut-off date (the window applies in an initial load too). False after
// the problem line "(EXCLUSÕES)" when the copy failed; a package may end without the table.
bool fEnviarEXCLUSOES(const QString& vArquivo, bool vMovimento, double vDataReferencia);

// The notes package's part: the deletions recorded in the movement tables since vDataReferencia
// (fEnviarEXCLUSOES with vMovimento True). The notes builder calls it after its own tables.
inline bool fEnviarExclusoesMovimento(const QString& vArquivo, double vDataReferencia) {
    return fEnviarEXCLUSOES(vArquivo, true, vDataReferencia);
}

// True for the tables whose deletions travel in the notes package (any case).
bool fTabelaMovimento(const QString& vTabela);

}  // namespace tarvo
