#pragma once
// The transfers window ("Transferências"): the transfers of the network as this unit knows them.
// Pending notes are received into stock or their receipt cancelled, sent notes marked for sending
// again, and any note's items listed. It reads the module database only; every change goes
// through the receipt operations.

#include <QDialog>

#include <cstdint>

#include "common/protocolo_tela.h"
#include "exchange/documents/transferencias_estoque.h"

class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace tarvo {

class Transferencias : public QDialog {
    Q_OBJECT
  public:
    explicit Transferencias(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    QTableWidget* grdParaReceber() const { return grdParaReceber_; }
    QTableWidget* grdRecebidas() const { return grdRecebidas_; }
    QTableWidget* grdEnviadas() const { return grdEnviadas_; }
    QTableWidget* grdFiliais() const { return grdFiliais_; }
    QPushButton* botReceber() const { return botReceber_; }
    QPushButton* botReenviar() const { return botReenviar_; }
    QProgressBar* barra() const { return barra_; }

    void pCarregarGrds();
    // What happens each time the window becomes active.
    void ativar();
    void botReceber_Click();
    void botReenviar_Click();
    void cancelarRecebimento();
    // Double click on a row: the item listing of its note.
    void abrirListagem(QTableWidget* grade, int linha);

  protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;

  private:
    LinksTransferencia linksSelecionados(QTableWidget* grade, int coluna, bool soAtivas = false) const;
    void colorirDiferencas(QTableWidget* grade, int colunaErro, int visiveis);

    ProtocoloTela protocolo_;
    bool recarregando_ = false;
    QTabWidget* tabs_;
    QTableWidget* grdParaReceber_;
    QTableWidget* grdRecebidas_;
    QTableWidget* grdEnviadas_;
    QTableWidget* grdFiliais_;
    QPushButton* botReceber_;
    QPushButton* botReenviar_;
    QProgressBar* barra_;
};

// The window, modal; on close the transfers sub-menu is rebuilt.
void pAbrirTransferencias();

}  // namespace tarvo
