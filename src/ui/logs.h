#pragma once
// The two read-only logs windows: Logs (the activity log of the cycles, filtered on the pending
// state, with the full history of one entry) and LogsPedidos (orders received from the matrix and
// the numbers they were given here).

#include "ui/tela_base.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace tarvo {

class Logs : public TelaBase {
    Q_OBJECT
  public:
    explicit Logs(QWidget* parent = nullptr);

    // Runs the query of the two filter boxes; on an error the grid keeps what it showed.
    void pProcessar();
    QTableWidget* grdLogs() const { return grdLogs_; }
    QCheckBox* chkFiltro(int indice) const { return indice == 0 ? chkPendentes_ : chkEstiveram_; }
    QWidget* painelHistorico() const { return painel_; }
    QPlainTextEdit* txtHistorico() const { return txtHistorico_; }
    QPushButton* botVoltar() const { return botVoltar_; }
    // Double click on a row: the history panel with that entry's full text.
    void pMostrarHistorico(int linha);

  private:
    QTableWidget* grdLogs_;
    QCheckBox* chkPendentes_;
    QCheckBox* chkEstiveram_;
    QWidget* painel_;
    QPlainTextEdit* txtHistorico_;
    QPushButton* botVoltar_;
};

class LogsPedidos : public TelaBase {
    Q_OBJECT
  public:
    explicit LogsPedidos(QWidget* parent = nullptr);
    void pProcessar();
    QTableWidget* grdLogs() const { return grdLogs_; }

  private:
    QTableWidget* grdLogs_;
};

}  // namespace tarvo
