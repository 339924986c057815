#pragma once
// The steps the complete-batch scenarios share, on any network of the suite (folder, FTP, the
// matrix on a server): what store 02 records, and what the receivers must show afterwards.

#include <QString>
#include <QStringList>

#include "rede_tarvoon.h"

namespace tarvo::teste {

inline const QString kPro = QStringLiteral("SELECT %1 FROM TABELA_PRO WHERE CODIGO = ?");
// Notebook, credits and used coupons sent and received everywhere (products and customers come from
// configurar).
inline const QStringList kCodigosLoteCompleto{"01040000=1", "02040000=1", "01070000=1",
                                              "02070000=1", "01023000=1", "02023000=1"};

// At the unit: product 000001 has a stock movement (its deletion is refused there) and 000002 a
// note item (renamed with the product).
void prepararMovimentos(Rede& rede, int unidade);
// At 02: product 000004 deleted, 000001 deleted, 000002 renamed 000020, customer 3 (with a balance)
// deleted, and a forged row that would empty a table.
void registrarExclusoesEm02(Rede& rede);
// What a receiver shows afterwards; comMovimento: prepararMovimentos ran there.
void verificarExclusoes(Rede& rede, int unidade, bool comMovimento, const QString& saidas);

// At 02: two open sales of customer 2 (100.00 and 50.00), a credit of 25.00 for customer 3 and a
// coupon used by customer 3 (code "CUPOM10").
void registrarCadernoECreditoEm02(Rede& rede);
// At the unit: one notebook entry of customer 1 (a notebook that is not empty).
void iniciarCaderno(Rede& rede, int unidade);
// At 02: the first sale paid, the second removed (with its deletion row).
void pagarERemoverEm02(Rede& rede);
double saldo(Rede& rede, int unidade, int cliente);
double credito(Rede& rede, int unidade, int cliente);

}  // namespace tarvo::teste
