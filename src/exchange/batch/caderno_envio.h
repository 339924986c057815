#pragma once
// The builders of the batch package's remaining parts: the customer notebook of sales on credit
// (TABELA_CADERNO), the customer credits (TABELA_CREDITOS with TABELA_FLUXO_CREDITOS) and the used
// coupons (TABELA_USO_CUPONS). The customers that notebook and credit rows refer to travel with
// them as TABELA_CLI2, so a receiver that lacks the customer can create it first.
//
// vCompleto (an initial load) removes every date filter and builds no TABELA_CLI2. vDataReferencia:
// the cycle's cut-off date. Each returns False after one problem line when a copy failed.

#include <QString>

namespace tarvo {

// fEnviarCADERNO (vArquivo, vCompleto): vCadernoPendente is raised when the package also carries
// the entries paid here since the last notebook date; the flow then moves that date to today once
// the package is safely away.
bool fEnviarCADERNO(const QString& vArquivo, bool vCompleto, double vDataReferencia, bool& vCadernoPendente);
bool fEnviarCREDITOS(const QString& vArquivo, bool vCompleto, double vDataReferencia);
bool fEnviarCUPONS(const QString& vArquivo, bool vCompleto, double vDataReferencia);

// Whether the ERP database carries credits with change dates (TABELA_CREDITOS.DATA_ATUALIZADO) and
// used coupons (TABELA_USO_CUPONS): the credit and coupon parts exist only then. False when the ERP
// cannot be read (the part is then skipped, as for a database without it).
bool fErpTemCreditosComData();
bool fErpTemUsoCupons();

}  // namespace tarvo
