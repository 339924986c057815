#pragma once
// Process-wide state of the notes family: the re-requests this matrix has outstanding per store,
// and the engine's hooks the documents room calls back (set at start-up).

#include <QDate>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace tarvo {

// A re-request uploaded to a store and not yet taken by it (still ".TXT" on the server).
struct RessolicitacaoPendente {
    QString nome;             // remote name, e.g. "05-RESSMOV111220261630.TXT"
    std::vector<QDate> dias;  // the days requested, in order
};

struct EstadoNotas {
    std::map<int, RessolicitacaoPendente> ressolicitacoes;  // by addressed unit
    // Too many cash-flow rows in a received package: the history upload is re-armed.
    std::function<void()> envioHistorico;
    // A day whose totals differ at the matrix (statistics kind 6 on the current connection).
    std::function<void(double vDia)> caixaErrado;
};

EstadoNotas& estadoNotas();
void reiniciarEstadoNotas();

}  // namespace tarvo
