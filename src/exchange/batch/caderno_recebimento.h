#pragma once
// The importers of the batch package's remaining parts: the customer notebook of sales on credit,
// merged row by row with every customer's balance (TABELA_CLI.SALDO) kept in step with what is
// applied; the customer credits (insert only; a new credit raises TABELA_CLI.CREDITO); the used
// coupons (insert only). Customers the rows refer to come first from the package's TABELA_CLI2 and
// are created only when missing here.
//
// Each call is one transaction (nested in the caller's, when there is one): True when the part was
// imported (also when the package does not carry it); False after the problem line, with nothing
// of the part kept.

#include <QString>

#include "common/money.h"

namespace tarvo {

bool fReceberCADERNO(const QString& vArquivo);
bool fReceberCREDITOS(const QString& vArquivo);
bool fReceberCUPONS(const QString& vArquivo);

// pGravarLogCaderno (vLote, vAcao, vDuplicata, vStatus, vValor, vPago): one line of the day's
// notebook log "LOGs/Log_Caderno_dd-mm-yyyy.txt" in the program folder (header line first in a new
// file); errors while writing are ignored.
void pGravarLogCaderno(const QString& vLote, const QString& vAcao, const QString& vDuplicata, int vStatus,
                       Money vValor, Money vPago);

}  // namespace tarvo
