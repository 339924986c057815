#pragma once
// The builder of the transfer packages: each changed transfer note of this unit travels alone, in a
// package addressed to its destination; a transfer cancelled after it was sent travels as a
// deletion notice.

#include <QString>
#include <QStringList>

#include "db/camada_basedados.h"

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

// The package of one note in the sent folder: its TABELA_NOTA1 and TABELA_NOTA2 rows (with
// vProdutos also the products of its items and their colours), SEGURANCA, the module password,
// zipped into vNomeZip (the database is named like it with ".MDB"). False when the safety table
// could not be written or the archive not made; engine errors reach the caller as DbError.
bool fMontarPacoteNota(Camada_BaseDados& vErp, qlonglong vLink, const QString& vNomeZip, bool vProdutos);

// The note has item rows (a package without them fails its safety check at the receiver and would
// hold back every other document of its family).
bool fNotaComItens(Camada_BaseDados& vErp, qlonglong vLink);

}  // namespace tarvo
