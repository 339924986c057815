#pragma once
// The rules of the configuration screen that do not need a window: which values make a usable
// configuration, the limits of the interval and which file may be the ERP database.

#include <QString>

namespace tarvo {

// The fields of the configuration screen as they stand (texts as typed).
struct CamposConfiguracao {
    QString intervalo;
    QString tempo;  // "Minuto(s)" or "Hora(s)"
    QString periodo;
    QString espera;
    QString pasta;
    QString baseTarvo;
    bool offLine = false;
    int unidadesListadas = 0;
    int unidadesMarcadas = 0;
    bool concentrador = false;  // this unit is the matrix
};

// The configuration can be saved: interval, period and wait time above 0, a unit of time, a folder
// (an existing one in folder mode), an existing ERP database file, and at least one unit switched
// on (an empty unit list passes only at a unit that is not the matrix).
bool fValidarConfiguracao(const CamposConfiguracao& c);

// The interval's limit for its unit: above 59 minutes becomes 59, above 23 hours becomes 23. The
// warning for the operator ("" when the value was within the limit).
QString fLimiteIntervalo(int& vIntervalo, bool vTipoHora);

// A path the configuration accepts as the ERP database: not blank, an existing file, whose name
// ends in "TARVO.MDB" in any case.
bool fCaminhoBaseTarvoValido(const QString& caminho);

}  // namespace tarvo
