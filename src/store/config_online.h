#pragma once
// ConfigBASEONLINE: the module's configuration (the one row of TABELA_CONFIG of OnLine.mdb) and
// its list of the other units with their exchange switches (TABELA_UNIDADES_ONLINE), loaded into
// memory when the object is created and written back by its methods.
//
// One process-wide instance, created on first use by configOnline() and released by
// pLiberarConfiguracoes() (end of every cycle, after the configuration screen), so the next use
// reads the database again. Between calls nothing of the file stays open.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "db/deskdb.h"
#include "store/unidades.h"

namespace tarvo {

class ConfigBASEONLINE {
  public:
    // Loads everything. A file that cannot be opened (after one repair when it is damaged)
    // shows its message and throws DbError: the caller ends the program.
    ConfigBASEONLINE();

    QString vPasta;
    int vIntervalo = 0;
    bool vTipoHora = false;
    QString vLocalBaseTarvo;
    int vTempoEspera = 0;
    int vPeriodo = 0;
    bool vPassivoFTP = false;
    bool vIniciarAberto = false;
    bool vOffLine = false;
    QString vHoraLimite;  // "hh:mm:ss" of the stored closing hour, "" for none
    double vUltimoCaderno = 0;
    QString vRemoteHost1;
    int vRemotePort1 = 0;
    QString vURL1;
    QString vUserName1;
    QString vPassWord1;
    QString vRemoteHost2;
    int vRemotePort2 = 0;
    QString vURL2;
    QString vUserName2;
    QString vPassWord2;
    std::vector<ConfigBASETarvo_Unidades> OnLineUNMR;

    // Opens OnLine.mdb (repairing a damaged file once) / releases it.
    void pBancosTabelasAbrir();
    void pBancosTabelasFechar();

    // Opens, runs one statement with its bound values, closes. False on any error, no message.
    bool fExecutaSQL(const QString& vSQLRec, const deskdb::Parametros& parametros = {});

    // Writes the properties back (the connection fields enciphered). Errors go to the caller.
    void pGravaConfiguracoes();
    // Brings TABELA_UNIDADES_ONLINE in line with the ERP's list: new codes inserted (switched
    // off), descriptions updated, switches and rows of units gone from the ERP kept. The module
    // list in memory follows.
    void pGravaUnidades(const std::vector<ConfigBASETarvo_Unidades>& TarvoUNEX);
    // Stores the switches of OnLineUNMR (all off, then each unit's). False on failure, in which
    // case nothing changed.
    bool pGravaUnidadesOnLine();
    // Stores vUltimoCaderno (the day) when TABELA_CONFIG has a row.
    void pGravaUltimoCaderno();
    // CON_ULTIMO_ENVIO; 0 when there is no row, the value is Null or anything fails.
    double CONSULTA_DATA_ULTIMO_ENVIO();
    // Adds a unit to OnLineUNMR and returns it.
    ConfigBASETarvo_Unidades& fPegaUNMR(const QString& vCodigo, const QString& vDescricao, bool vOnLine);
    // Fills the connection properties from the connection directory.
    void pBuscarConexoes();

  private:
    void carregar();
    std::shared_ptr<deskdb::Database> banco_;
};

// The process-wide instance (created on first use).
ConfigBASEONLINE& configOnline();
// True while an instance exists.
bool configOnlineCarregada();

// Releases the process-wide configuration objects (ConfigBASEONLINE and ConfigBASETarvo).
void pLiberarConfiguracoes();

// The connection directory fills the connections; until it is installed, the fallback accounts
// of the settings file are used. An empty function restores the fallback.
void definirBuscaConexoes(std::function<void(ConfigBASEONLINE&)> busca);
// The fallback: ports 21, the two accounts of the settings file, wait time 60 when it was 0.
void pConexoesReserva(ConfigBASEONLINE& config);

}  // namespace tarvo
