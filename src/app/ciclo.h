#pragma once
// The transmission cycle: opening, one pass over the primary connection and one over the
// secondary, the families in their fixed order, and the closing that writes the final status and
// clears the crash marker of OnLine.mdb.

#include <QString>

#include <QVariantList>

#include <functional>

namespace tarvo {

// pTransmitir(vCodigoLog, vRetransmitir): vCodigoLog is the pending TABELA_LOG entry being re-run
// (0 for a normal cycle); vRetransmitir chooses the families (0 all, 1 stock, 2 batches,
// 3 transfers and requests, 4 notes, 5 orders).
void pTransmitir(long vCodigoLog, int vRetransmitir);

// The closing lines of a cycle ("Fechando Conexão...", ">>> FIM DA TRANSMISSÃO <<<"): closes the
// connection, enables the buttons again, rebuilds the transfers menu and releases the
// configuration objects. Also ends a tick that failed.
void pFecharTransmissao();

// The final status of the last cycle (0 "Conexão Ativa", 1 "Conexão Ativa (Pendente)",
// 3 "Sem Conexão"); -1 before the first cycle or when the cycle did not run.
int fSituacaoUltimoCiclo();
// Recorded by the scheduler when a tick ended through its error closing (status 1).
void definirSituacaoUltimoCiclo(int vSituacao);

// fDataReferenciaEnvio: the cut-off date of this cycle's packages.
double fDataReferenciaEnvio();
// The reference clock from the web: the time service with waits of 1, 5 and 10 seconds, then the
// Brasília page with the same waits; the first answer that is not 0, else 0.
double fDataReferenciaInternet();

// CONSULTA_DATA_ULTIMO_ENVIO: CON_ULTIMO_ENVIO, 0 when Null, absent or unreadable.
double CONSULTA_DATA_ULTIMO_ENVIO();

// pGravarUltimaTransmissao: stores the notebook date when this cycle's notebook covered today,
// then CON_ULTIMATRANSMISSAO = now.
void pGravarUltimaTransmissao();
// pGravarUltimoEnvio: CON_ULTIMO_ENVIO = today.
void pGravarUltimoEnvio();

// Runs a statement on OnLine.mdb until it succeeds: at most 30 tries one second apart while
// serving events, then a problem line, so a locked or read-only file never freezes the program.
bool fExecutarAteConseguir(const QString& vSQL, const QVariantList& vParametros = {});

// The error line of the closing sequences and of the abort ending.
QString fLinhaErroGeral(long vNumero, const QString& vDescricao, const QString& vOrigem);

}  // namespace tarvo
