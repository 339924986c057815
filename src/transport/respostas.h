#pragma once
// Defect reports and re-sends.
//
// A receiver that finds a package defective (its safety table does not match) does not import it;
// it leaves a defect report in the exchange folder instead. At the start of the sender's next run
// of that family the sender finds the report, sends the package again from the database it kept in
// vPastaEnviados, and removes the report. The receiver wrote no acknowledgement, so it takes the
// package again once it is re-sent.

#include <QString>

namespace tarvo {

// Uploads an empty defect report named vArquivo, unless one of that name is already listed.
// vDescricaoUnidade names the sender in the history line.
void pEnviarRespostaDefeito(const QString& vArquivo, const QString& vDescricaoUnidade);

// Re-sends the own packages of the family that the listed defect reports name, and deletes the
// reports. Transfers are not re-zipped: their note is marked changed again on the ERP database, so
// the next transfer package carries it under the same name.
void pReenviarDefeituosos(const QString& vTipo);

}  // namespace tarvo
