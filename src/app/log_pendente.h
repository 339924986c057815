#pragma once
// The pending log TABELA_LOG of OnLine.mdb and the upload of the history of an interrupted cycle.
//
// A family that fails after the connection dropped leaves its whole history and its family number
// in one pending entry; the scheduler re-runs the newest pending entry at every tick, and the first
// successful re-run appends its history and resolves the entry.

#include <QString>

#include <optional>

namespace tarvo {

struct EntradaLog {
    long LOG_COD = 0;
    double LOG_DATAHORA = 0;
    QString LOG_HISTORICO;
    bool LOG_ESTAPENDENTE = false;
    long LOG_PENDENCIAS = 0;
    int LOG_TRANSMISSAO = 0;  // 0 when Null
};

// Separator between the runs of one entry.
QString fSeparadorLog();

// pTransmitirLog(vCodigoLog, vFicouPendente, vHistorico, vTransmissao, vErro).
void pTransmitirLog(long vCodigoLog, bool vFicouPendente, const QString& vHistorico, int vTransmissao,
                    long vErro);

// The newest pending entry (LOG_ESTAPENDENTE = True, latest LOG_DATAHORA), if any.
std::optional<EntradaLog> fLogPendenteMaisNovo();
// One entry by its code (tests and the log screens).
std::optional<EntradaLog> fLerEntradaLog(long vCodigo);
// Every entry, oldest first (tests and the log screens).
int fQuantidadeEntradasLog();

// Name of the upload of an interrupted cycle's history: unit code, "-LOGTEMP", DDMMYYYYHHNN, ".TXT".
QString fNomeLogTemp(int vUnidade, double vDataHora);

// pEnviarLogTemp: at the start of every cycle, at most once per run.
void pEnviarLogTemp();

}  // namespace tarvo
