#pragma once
// The maintenance requests that whoever looks after the network leaves in the exchange folder,
// named with the unit's two-digit code: upload this unit's module database ("NN-BANCOREQ.TXT",
// answered with "NN-BANCORES.ZIP"), compact it ("NN-COMPACTAR.REP"), and the offer of a new
// program version (a name holding "ATUALIZA-" and the version; "NN-ATUALIZADO.TXT" confirms it).
//
// They read the listing of the pass, answer through the pass's connection and ignore every
// error: a request that cannot be served now is served by a later pass. The work that must not
// run while the module database is open in a cycle (copying and compacting the file) is done by
// the timer between cycles; these functions raise the requests for it and report the results.

#include <QString>

namespace tarvo {

// A remote request to compact OnLine.mdb.
struct PedidoCompactacao {
    bool solicitada = false;
    bool feita = false;
    double tamanhoAntes = 0;  // kilobytes of 1000 bytes, measured when the request was first seen
};

// pVerificarAtualizacao: with an offer listed and no confirmation of this unit, vVersaoServidor
// takes the offered version (of the first offer listed) and vAtualizacaoPendente tells whether it
// differs from vVersao; a unit that already runs it uploads its empty confirmation once.
void pVerificarAtualizacao(int vUnidade, const QString& vVersao, bool& vAtualizacaoPendente,
                           QString& vVersaoServidor);

// pEnviarBancoOnLine: an upload request is answered with the copy "Enviados/OnLine.mdb" (made by
// the timer, with the connection credentials blanked) compressed to NN-BANCORES.ZIP. Without the
// copy, vCopiarBancoOnLine asks the timer for it; the answer goes with a later pass.
void pEnviarBancoOnLine(int vUnidade, bool& vCopiarBancoOnLine);

// pAtenderCompactacao: the first pass that sees the request records the size and asks the timer;
// the first pass after the compaction reports both sizes and deletes the request.
void pAtenderCompactacao(int vUnidade, PedidoCompactacao& vCompactacao);

// "OnLine.mdb" of the program folder (found without regard to case).
QString fArquivoBaseOnLine();

}  // namespace tarvo
