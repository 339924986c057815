#pragma once
// Start-up of the module (what loading the main window does), runnable with or without windows,
// the single instance per program folder, the logon start entry, the installation of a newly
// downloaded updater, the monitor program and the end of the program.

#include <QString>

#include <memory>

namespace tarvo {

class Agendador;

enum class ResultadoInicio {
    Pronto,          // configured: the scheduler runs
    NaoConfigurado,  // no unit switched on or no readable ERP database
    OutraInstancia,  // another instance runs in this program folder; it was asked to show itself
    Falhou,          // OnLine.mdb missing or damaged beyond repair
};

struct OpcoesInicio {
    bool comJanelas = false;
    // Seconds to wait after a damaged module database before giving up (another instance may
    // be repairing it meanwhile).
    double esperaDefeito = 20;
    // Where the logon start entry goes; "" = $XDG_CONFIG_HOME/autostart (or ~/.config/autostart).
    QString pastaAutostart;
};

struct Inicio {
    ResultadoInicio resultado = ResultadoInicio::Falhou;
    QString motivo;  // for the operator, when not Pronto
};

// The start-up sequence. The scheduler (created here) is enabled when it returns Pronto or
// NaoConfigurado with windows (the configuration window then decides).
Inicio fIniciarPrograma(const OpcoesInicio& opcoes);

// Single instance per program folder: a lock file plus a local socket on which the running
// instance listens for "ativar" (it then shows its window).
class InstanciaUnica {
  public:
    explicit InstanciaUnica(const QString& pastaSistema);
    ~InstanciaUnica();
    // True when this process is the only instance (it then listens); otherwise the running one
    // was asked to show itself.
    bool fAdquirir();
    // True when another instance holds the folder (asked again after a wait).
    bool fOutraInstanciaAtiva() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The process-wide instance guard (held from start-up to the end).
InstanciaUnica* instanciaUnica();

// pRegistrarInicializacao: the logon start entry running "atualiza XLog", written only when absent.
// Returns the path of the entry.
QString pRegistrarInicializacao(const QString& pastaAutostart = QString());

// Installs a newly downloaded updater ("atualiza_novo") over "atualiza" by an atomic rename,
// at most 30 tries one second apart. False (and a problem line) when it could not.
bool fInstalarAtualizadorNovo();

// The monitor program "vigilo" of the program folder: started (unless it runs) / stopped.
// False when it is not there.
bool fIniciarMonitor();
bool fFecharMonitor();

// OnLine.mdb exists, opens with the module password and passes SQLite's quick_check.
bool fBaseOnLineIntegra(const QString& caminho);

// pFinalizarPrograma: removes the tray icon, releases the configuration objects, closes the
// connection and the monitor, and ends the process.
void pFinalizarPrograma(int vCodigo = 0);
// True once pFinalizarPrograma ran (the event loop is ending).
bool fProgramaFinalizado();

}  // namespace tarvo
