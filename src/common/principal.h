#pragma once
// Seam between the engine and the main window. The engine reports its connection state and
// switches menus and buttons through here; the windowed program installs the Qt main window,
// headless mode keeps the state in PrincipalSemJanela.

#include <QString>

#include <memory>

namespace tarvo {

// Connection states shown in the caption, the window icon and the tray tip.
enum StatusConexao : int {
    kConexaoAtiva = 0,       // "Conexão Ativa"
    kConexaoPendente = 1,    // "Conexão Ativa (Pendente)"
    kConexaoDesativada = 2,  // "Conexão Desativada" (the scheduler only counts)
    kSemConexao = 3,         // "Sem Conexão"
};

class IPrincipal {
  public:
    virtual ~IPrincipal() = default;
    // pAlterarStatus: state 0-3 with an optional complement (" - Em Processamento" during a cycle).
    virtual void pAlterarStatus(int vStatus, const QString& vComplemento = QString()) = 0;
    // fStatusAtual: 3 "Sem Conexão", 2 "Desativada", 1 "Pendente", else 0, read from the caption text.
    virtual int fStatusAtual() const = 0;
    // The caption text without the title prefix ("Conexão Ativa - Em Processamento").
    virtual QString textoStatus() const = 0;
    // Timer1.Tag: "Habilitado" or "Desabilitado".
    virtual QString tagTimer() const = 0;
    virtual void pHabilitarMenus(bool vHabilitar) = 0;
    virtual void pHabilitarBotoes(bool vHabilitar) = 0;
    // One menu entry by its tool name ("mnuLogs", "mnuSobre"), beside what pHabilitarMenus switches.
    virtual void pHabilitarFerramenta(const QString& vNome, bool vHabilitar) {
        (void)vNome;
        (void)vHabilitar;
    }
    virtual void pMostrarJanela() = 0;
    // pMostrarMensagem of the program's own message window (the scheduler's stop reminder, the
    // renumbered-order notice). vIcone: "CRITICO", "INTERROGACAO", "EXCLAMACAO", "INFORMACAO" or
    // "CONEXAO"; vTimer closes it by itself after vTempoTimer seconds. Without windows the text
    // goes to the prompt (stderr when headless) and nothing waits.
    virtual void pMostrarMensagem(const QString& vCaption, const QString& vMensagem, const QString& vIcone,
                                  bool vFinalizar, bool vNaoModal, bool vTimer, int vTempoTimer);
    // Closes the message window without its closing consequences (before showing a new one).
    virtual void pFecharMensagem() {}
};

// The caption text of a state (complement appended; state outside 0-3 with no complement → "").
QString fTextoStatus(int vStatus, const QString& vComplemento);
// fStatusAtual on a caption text.
int fStatusDoTexto(const QString& texto);

// State kept without windows (headless mode, tests).
class PrincipalSemJanela : public IPrincipal {
  public:
    void pAlterarStatus(int vStatus, const QString& vComplemento = QString()) override;
    int fStatusAtual() const override { return fStatusDoTexto(texto_); }
    QString textoStatus() const override { return texto_; }
    QString tagTimer() const override { return tag_; }
    void pHabilitarMenus(bool v) override { menus_ = v; }
    void pHabilitarBotoes(bool v) override { botoes_ = v; }
    void pMostrarJanela() override {}
    bool menusHabilitados() const { return menus_; }
    bool botoesHabilitados() const { return botoes_; }

  private:
    QString texto_ = "Conexão Ativa";
    QString tag_ = "Habilitado";
    bool menus_ = true;
    bool botoes_ = true;
};

IPrincipal& principal();
// Installs the main window; nullptr restores a fresh PrincipalSemJanela.
void definirPrincipal(std::shared_ptr<IPrincipal> p);

}  // namespace tarvo
