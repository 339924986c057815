#pragma once
// The builder of the transfer packages: each changed transfer note of this unit travels alone, in a
// package addressed to its destination; a transfer cancelled after it was sent travels as a
// deletion notice.

#include <QString>
#include <QStringList>

namespace tarvo {

// Own name of an outgoing transfer entry: the package or notice name (22 characters), the note's
// NUMERO ("0000000000") and its DATA_INCLUSAO ("DD/MM/YYYY", today when null).
inline constexpr int kLarguraEntradaTransferencia = 42;

// fEnviarTRANSFERENCIAS: builds this cycle's packages and notices in the sent folder and returns
// their entries; {"0"} when building failed (after the problem line). vDataReferencia: the
// cycle's cut-off date.
QStringList fEnviarTRANSFERENCIAS(double vDataReferencia);

// A file name inside statement text: apostrophes doubled.
QString fCitarArquivo(const QString& vArquivo);

}  // namespace tarvo
