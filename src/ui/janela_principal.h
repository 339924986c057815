#pragma once
// Principal: the main window. It lives for the whole process, mostly hidden; it shows the activity
// history with three buttons, owns the tray icon through which the operator reaches everything,
// and the pop-up menu mnuArquivos. Caption, window icon and tray show the connection state.

#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>

#include "app/manutencao.h"
#include "common/principal.h"
#include "ui/acoes_principal.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace tarvo {

class ClassTema;
class Historico;
class Mensagem;
class VisaoHistorico;

// Window caption and tray tip: the title prefix and the state text, cut to 63 characters (the
// tray tip of the original platform holds 64 with its terminator).
QString fCaptionJanela(const QString& textoStatus);
// The window rectangle after a resize: at most 233 high → 233 with its bottom on the work area;
// at most 600 wide → 600 at the right edge.
QRect fGeometriaAjustada(const QRect& janela, const QRect& areaTrabalho, const QRect& tela);

class Principal : public QWidget, public IPrincipal {
    Q_OBJECT
  public:
    static constexpr int kLarguraMinima = 600;  // 9000 twips
    static constexpr int kAlturaMinima = 233;   // 3500 twips

    explicit Principal(AcoesPrincipal acoes, QWidget* parent = nullptr);
    Principal(AcoesPrincipal acoes, Historico& historico, QWidget* parent = nullptr);
    ~Principal() override;

    // IPrincipal
    void pAlterarStatus(int vStatus, const QString& vComplemento = QString()) override;
    int fStatusAtual() const override;
    QString textoStatus() const override { return texto_; }
    QString tagTimer() const override { return tag_; }
    void pHabilitarMenus(bool vHabilitar) override;
    void pHabilitarBotoes(bool vHabilitar) override;
    void pHabilitarFerramenta(const QString& vNome, bool vHabilitar) override;
    void pMostrarJanela() override;
    void pMostrarMensagem(const QString& vCaption, const QString& vMensagem, const QString& vIcone,
                          bool vFinalizar, bool vNaoModal, bool vTimer, int vTempoTimer) override;
    void pFecharMensagem() override;

    // Tray.
    void pCriarIconeBandeja();
    void pRemoverIconeBandeja();
    QSystemTrayIcon* bandeja() const { return bandeja_; }
    // Name of the state image shown ("imgON", "imgPEND", "imgOFF", "imgX", "imgProc").
    QString imagemAtual() const { return imagem_; }
    void pAtivacaoBandeja(QSystemTrayIcon::ActivationReason motivo);
    // Opens mnuArquivos at pos with Timer1 off meanwhile; refused (false) during a cycle.
    bool pAbrirMenu(const QPoint& pos);
    // The F1 pop-up near the bottom right of the screen.
    bool pMostrarMenuF1();

    // Menus.
    QMenu* mnuArquivos() const { return mnuArquivos_; }
    // The transfers sub-menu; its note entries are added after the first tool.
    QMenu* mnuTransferencias() const { return mnuTransferencias_; }
    // A tool of mnuArquivos by name ("mnuSair", ...); for mnuTransferencias the sub-menu's action.
    QAction* ferramenta(const QString& nome) const;

    void mnuTransferencias_Click();
    void mnuDesligar_Click();
    void mnuAtivar_Click();
    void mnuAtualizar_Click();
    void mnuSobre_Click();
    void mnuSair_Click();

    // Buttons.
    QPlainTextEdit* txtHistorico() const { return txtHistorico_; }
    QPushButton* botCopiar() const { return botCopiar_; }
    QPushButton* botExecutar() const { return botExecutar_; }
    QPushButton* botImprimir() const { return botImprimir_; }
    void botCopiar_Click();
    void botImprimir_Click();

    ClassTema* tema() const { return tema_; }
    Mensagem* mensagem() const { return mensagem_.get(); }
    QString textoSobre() const;

    // The process is ending: the window may close for real now.
    void pPermitirFechar() { finalizando_ = true; }

  protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;

  private:
    void montarMenu();
    void pAtualizarBandeja();
    void pMarcarAtivacao();
    void dispor();
    void esconder();
    bool transmitindo() const;
    void avisoProcessamento();
    void timer(bool ligado);

    AcoesPrincipal acoes_;
    Historico& historico_;
    QString texto_ = "Conexão Ativa";
    QString tag_ = "Habilitado";
    QString imagem_ = "imgON";
    int statusSalvo_ = kConexaoAtiva;
    bool finalizando_ = false;
    bool ajustando_ = false;

    ClassTema* tema_ = nullptr;
    QPlainTextEdit* txtHistorico_;
    QWidget* picBotoes_;
    QPushButton* botCopiar_;
    QPushButton* botExecutar_;
    QPushButton* botImprimir_;
    VisaoHistorico* visao_;
    QSystemTrayIcon* bandeja_;
    QTimer* verificarBandeja_;
    QMenu* mnuArquivos_;
    QMenu* mnuTransferencias_;
    std::unique_ptr<Mensagem> mensagem_;
};

}  // namespace tarvo
