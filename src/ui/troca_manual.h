#pragma once
// The manual exchange windows: ManualEnviar (the operator picks what to send in a tree of the
// send switches, then a folder) and ManualReceber (picks a folder or a batch package; the work
// starts as the window opens). Both show a status text and a progress bar.

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "store/arvore_transmissoes.h"
#include "ui/tela_base.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarvo {

class ProtocoloTela;
struct ProgressoManual;

class ManualEnviar : public TelaBase {
    Q_OBJECT
  public:
    explicit ManualEnviar(QWidget* parent = nullptr);
    ~ManualEnviar() override;

    // The folder dialog (a Qt one by default); "" when cancelled.
    std::function<QString(const QString& titulo)> escolherPasta;

    void botEnviar_Click();
    // The right-button toggle of a node.
    void pMarcarNo(QTreeWidgetItem* item);
    QTreeWidgetItem* itemDoCodigo(const QString& codigo) const;

    QTreeWidget* treeView() const { return tree_; }
    QPushButton* botEnviar() const { return botEnviar_; }
    QProgressBar* progressBar1() const { return barra_; }
    QLabel* lblInformacao() const { return lblInformacao_; }

  protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void done(int r) override;

  private:
    void pAtualizarMarcas();
    std::unique_ptr<ProtocoloTela> protocolo_;
    std::vector<std::pair<QString, bool>> lembradas_;
    ArvoreTransmissoes arvore_;
    QTreeWidget* tree_;
    QPushButton* botEnviar_;
    QProgressBar* barra_;
    QLabel* lblInformacao_;
};

class ManualReceber : public TelaBase {
    Q_OBJECT
  public:
    explicit ManualReceber(QWidget* parent = nullptr);
    ~ManualReceber() override;

    // The file dialog (a Qt one by default); "" when cancelled.
    std::function<QString(const QString& titulo)> escolherArquivo;
    // The pause before the closing message (2 seconds by default).
    std::function<void()> aguardar;

    // The receive; the window closes at the end.
    void pReceber();
    QProgressBar* progressBar1() const { return barra_; }
    QLabel* lblInformacao() const { return lblInformacao_; }

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    std::unique_ptr<ProtocoloTela> protocolo_;
    QProgressBar* barra_;
    QLabel* lblInformacao_;
    bool iniciado_ = false;
};

}  // namespace tarvo
