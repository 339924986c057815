#pragma once
// Re-requests of notes and movements: the matrix asks a store to send again every record of the
// days whose totals differ; the store re-marks those records so its next notes package carries
// them. The file travels through the exchange folder, so its day line is parsed into dates and the
// conditions are rebuilt from them: nothing of its text reaches SQL.

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace tarvo {

// The day line of a re-request: "DIA BETWEEN CDBL(CVDATE('d')) AND CDBL(CVDATE('d 23:59:59'))"
// for each day, joined by " OR " (d as dd/mm/yyyy).
QString fLinhaDiasRessolicitacao(const std::vector<QDate>& vDias);
// The days of such a line, in order; nullopt when the line is anything else (blank included).
std::optional<std::vector<QDate>> fLerDiasRessolicitacao(const QString& vLinha);

// A re-request's remote name: "UU-RESSMOVddmmyyyyhhnn.TXT"; true only for that exact form.
bool fNomeRessolicitacao(const QString& vNome);

// pEnviarRessolicitacao (vUnidade, vConteudo): uploads the re-request to the unit. While an earlier
// one to the same unit is still waiting on the server, its days are merged into it and it goes up
// again under its name (one re-request per unit, no day lost to a name taken in the same minute).
void pEnviarRessolicitacao(int vUnidade, const QString& vConteudo);

// pReceberRessolicitacoes: at a store, every re-request addressed to it in the current remote
// listing re-marks the store's records of the requested days with the current time and is then
// renamed ".DEL" on the server. Always True (a failure leaves the file for the next cycle).
bool pReceberRessolicitacoes();

// The matrix removes the re-requests the stores have taken (".DEL" on the server).
void pExcluirRessolicitacoesAtendidas();

// fCondicaoUltimoFechamento: the last day up to now with a cash closing (type 30) of this unit,
// today when there is none.
QDate fDiaUltimoFechamento();

}  // namespace tarvo
