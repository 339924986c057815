#pragma once
// The module's transfer registers (sent, received, the matrix's copies of transfers between two
// other units) and the queue of remote names to upload or delete, all in OnLine.mdb and keyed by
// the note's LINK.
//
// A register statement that fails is ignored: the registers record what happened, they do not
// decide whether the exchange goes on.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

#include "db/deskdb.h"

namespace tarvo {

// fExisteTransferencia: for a register table (TABELA_TRANSF_ENVIADAS, _RECEBIDAS, _FILIAIS) a row of
// that LINK that is active (vExcluida False: TRA_DEL null) or already marked deleted (True); for
// TABELA_NOTA1 the note waiting in the pending store (vExcluida not used). Any other table, or an
// error, is False.
bool fExisteTransferencia(const QString& vTabela, std::int64_t vLink, bool vExcluida = false);
// The queue holds that name.
bool fRespostaRegistrada(const QString& vArquivo);
// TRA_ERRO of the received transfer ("" when absent or null).
QString fErroTransferenciaRecebida(std::int64_t vLink);
// The queued names: vDeletar False the responses to upload; True the remote names whose deletion
// was queued ("DELETAR " + name), without that prefix. Each name once.
QStringList fListaRespostas(bool vDeletar);
// Queues a name (a response to upload, or "DELETAR " + a remote name).
void pEnfileirarResposta(const QString& vArquivo);
// Removes a queued name.
void pRetirarResposta(const QString& vArquivo);
// One register statement on the module database with its bound values; its result is not used.
void pRegistrarTransferencia(const QString& vSQL, const deskdb::Parametros& vParametros);

// The problem line of a document family for an engine error: "(area)" names the family or step.
void pGravarErroDocumento(const DbError& vErro, const QString& vArea);

// A response text as registered: its lines from the first one that is not blank, each followed
// by CR LF.
QString fTextoResposta(const QByteArray& vConteudo);

}  // namespace tarvo
