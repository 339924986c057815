#pragma once
// The engine state: the process-wide values of the scheduler and the cycle, kept together so that
// other Parts raise their requests here (update pending, compaction, copy of OnLine.mdb, notebook
// sent) and tests start from a fresh state.

#include <QString>

#include <vector>

#include "exchange/batch/manutencao_remota.h"

namespace tarvo {

struct EstadoMotor {
    QString vTituloPrograma = QStringLiteral("Tarvo On-Line");
    double vContadorIntervalo = 0;  // minutes counted since the last cycle (+0.5 per tick)
    bool vTransmitindo = false;     // a cycle runs: nothing may start another one
    bool vConfigurado = false;      // start-up found a usable configuration
    QString vVersaoTarvoAtual;
    bool vAtualizacaoPendente = false;
    QString vVersaoServidor;         // version of the last offer found (the updater's tag)
    bool vComJanelas = false;        // the windowed program (not a service or a single cycle)
    PedidoCompactacao vCompactacao;  // raised by the maintenance requests, carried out by the tick
    bool vCopiarBancoOnLine = false;

    // Timer1.Enabled: off for the length of an active tick.
    bool timerHabilitado = false;

    // Cycle state.
    int vEstConexao = 0;         // 1 primary, 2 secondary, 0 none
    double vDataReferencia = 0;  // cut-off date of this cycle's packages
    bool vLogPendenteGravado = false;
    bool vJaTransmitiu = false;
    bool vLogTempEnviado = false;  // the interrupted-cycle history is sent at most once per run

    // Notebook package of this cycle covered up to today (raised by the batch builder).
    bool vCadernoEnviado = false;

    // Last stock package number imported per sender (index = unit code), since the program started.
    std::vector<long> estoquesImportados;
};

// The process-wide engine state.
EstadoMotor& motor();
// A fresh state (tests; the program never calls it).
void reiniciarMotor();

// fEstoqueNovo: True when the number differs from the last stock package imported from that
// sender since the program started. The memory is sized by the highest unit code of the module
// list and created again (all zero) when a code lies beyond it; the answer is then True.
bool fEstoqueNovo(int vRemetente, long vNumero);
// Remembers the number of a stock package that was imported.
void pLembrarEstoque(int vRemetente, long vNumero);

}  // namespace tarvo
