#pragma once
// Configuracoes: the configuration screen. It edits the transmission interval, the resend period,
// the FTP wait time, the unit's folder on the server, the ERP database, the units this unit
// exchanges with and the transmission switches; it saves through the same code as the command
// line, and prints the configuration report or opens it in the desktop's text editor. While it is
// open the cycles are suspended (screen protocol).

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "store/arvore_transmissoes.h"
#include "ui/tela_base.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarvo {

class ProtocoloTela;

class Configuracoes : public TelaBase {
    Q_OBJECT
  public:
    struct Opcoes {
        // Opened after an initial load was received: closing it unusable ends the program too.
        bool cargaInicialRecebida = false;
        // pFinalizarPrograma of the running program.
        std::function<void()> finalizarPrograma;
    };
    explicit Configuracoes(Opcoes opcoes, QWidget* parent = nullptr);
    ~Configuracoes() override;

    // Seams to the desktop; each has a Qt default.
    std::function<QString(const QString& titulo, const QString& inicio)> escolherArquivo;
    std::function<QString(const QString& titulo)> escolherPasta;
    std::function<std::optional<QString>(const QString& pergunta)> perguntar;
    std::function<void(const QString& texto)> imprimir;
    // Opens a text file in the desktop's editor (argument vector, no shell).
    std::function<bool(const QString& arquivo)> abrirDocumento;

    // Enables "&Gravar" when the fields make a usable configuration; returns that.
    bool fValidarConfiguracao();
    void botGravar_Click();
    // The report: printed, or written to the program folder and opened in the editor.
    void pGerarRelatorio(bool vImprimir);
    QString fTextoRelatorio() const;
    // The file the report is written to.
    QString fArquivoRelatorio() const;

    // Field rules (run when leaving the fields).
    void txtIntervalo_Validar();
    void txtLocalBancoTarvo_Validar();
    void imgAbrir_Click();
    void imgPasta_Click();
    void chkOffLine_Click();
    // The right-button toggle of a tree node (and its rules for descendants and ancestors).
    void pMarcarNo(QTreeWidgetItem* item);

    QTabWidget* tabConfiguracoes() const { return tab_; }
    QLineEdit* txtIntervalo() const { return txtIntervalo_; }
    QComboBox* cboTempo() const { return cboTempo_; }
    QLineEdit* txtPeriodo() const { return txtPeriodo_; }
    QLineEdit* txtTempoEspera() const { return txtTempoEspera_; }
    QCheckBox* chkFTPPassivo() const { return chkFTPPassivo_; }
    QCheckBox* chkIniciarAberto() const { return chkIniciarAberto_; }
    QCheckBox* chkOffLine() const { return chkOffLine_; }
    QLineEdit* txtPasta() const { return txtPasta_; }
    QLabel* lblPasta() const { return lblPasta_; }
    QLineEdit* txtLocalBancoTarvo() const { return txtLocalBancoTarvo_; }
    QListWidget* lstUnidades() const { return lstUnidades_; }
    QTreeWidget* TreeView() const { return tree_; }
    QPushButton* botGravar() const { return botGravar_; }
    QPushButton* botCopiar() const { return botCopiar_; }
    QPushButton* botImprimir() const { return botImprimir_; }
    const ArvoreTransmissoes& arvore() const { return arvore_; }
    QTreeWidgetItem* itemDoCodigo(const QString& codigo) const;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void done(int r) override;

  private:
    void montar();
    void preencherCampos();
    void pRotulosPasta();
    void pCarregarUnidades();
    void pCarregarArvore();
    void pAtualizarMarcas();
    void pMostrarConexao();
    void pPedirModoPasta();
    bool ehConcentrador() const;

    Opcoes opcoes_;
    std::unique_ptr<ProtocoloTela> protocolo_;
    bool carregando_ = false;
    bool fechada_ = false;
    QString baseAceita_;  // the ERP path last checked when leaving its field
    ArvoreTransmissoes arvore_;

    QTabWidget* tab_;
    QLineEdit* txtIntervalo_;
    QComboBox* cboTempo_;
    QLineEdit* txtPeriodo_;
    QLineEdit* txtTempoEspera_;
    QCheckBox* chkFTPPassivo_;
    QCheckBox* chkIniciarAberto_;
    QCheckBox* chkOffLine_;
    QLabel* lblPasta_;
    QLineEdit* txtPasta_;
    QToolButton* imgPasta_;
    QLineEdit* txtLocalBancoTarvo_;
    QToolButton* imgAbrir_;
    QListWidget* lstUnidades_;
    QTreeWidget* tree_;
    QPushButton* botGravar_;
    QPushButton* botCopiar_;
    QPushButton* botImprimir_;
    QLineEdit* conexao_[2][5] = {};
};

}  // namespace tarvo
