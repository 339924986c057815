#pragma once
// The notes package of a store: every note, note item, cash-flow row, cheque, stock movement,
// bank movement, password use and fiscal-printer reduction of the ERP changed since the cycle's
// cut-off date, copied table by table into the outgoing package for the matrix.

#include <QString>

namespace tarvo {

// The note types that never travel with the notes (transfers travel in their own family; the
// others are the ERP's internal documents).
inline constexpr const char* kTiposNotaFora = "20,60,23,998,999";
// The cash-flow types that travel (and every type from 1000 up); only rows with CODIGO_FLUXO > 0.
inline constexpr const char* kTiposFluxo =
    "1,2,3,4,5,6,13,18,21,22,24,25,29,30,31,32,33,34,41,42,49,56,57,58,59";

// The cash-flow condition of what travels: " AND (TIPO IN (...) OR TIPO >= 1000) AND CODIGO_FLUXO > 0".
QString fFiltroFluxoEnviado();

// fEnviarNOTAS (vArquivo, vDataReferencia): vArquivo, the package being built (no password yet).
// True when every considered table was copied (a table without qualifying rows is not created);
// False after the problem line "(NOTAS E MOVIMENTAÇÕES)".
bool fEnviarNOTAS(const QString& vArquivo, double vDataReferencia);

}  // namespace tarvo
