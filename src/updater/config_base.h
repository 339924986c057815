#pragma once
// ConfigBASE: what the updater reads of the module's configuration (TABELA_CONFIG of OnLine.mdb
// in its folder). A reduced, read-only copy of the module's configuration object: no unit list,
// no writes, no connection directory. Every read ignores its errors and leaves its default.

#include <QString>

namespace tarvo {

struct ConfigBASE {
    QString vPasta;
    int vIntervalo = 0;
    bool vTipoHora = false;
    QString vLocalBaseTarvo;
    int vTempoEspera = 0;
    int vPeriodo = 0;
    bool vPassivoFTP = false;
    // The two connections, deciphered (kept in memory only).
    QString vRemoteHost1, vURL1, vUserName1, vPassWord1;
    int vRemotePort1 = 0;
    QString vRemoteHost2, vURL2, vUserName2, vPassWord2;
    int vRemotePort2 = 0;
};

// Reads "OnLine.mdb" of the program folder with the module password of the settings.
ConfigBASE fLerConfigBASE(const QString& pastaSistema);

}  // namespace tarvo
