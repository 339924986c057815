#pragma once
// The conference window ("Conferir produtos das notas"): the goods of a pending note are counted
// before their receipt into stock; it answers "T" (with the differences the user accepted) or "F".

#include <QDialog>

#include <cstdint>
#include <vector>

#include "common/protocolo_tela.h"
#include "exchange/documents/conferencia_produtos.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tarvo {

class Conferencia : public QDialog {
    Q_OBJECT
  public:
    explicit Conferencia(std::int64_t vLinkRecebido, QWidget* parent = nullptr);

    QString resultado() const { return resultado_; }
    QLineEdit* txtQuantidade() const { return txtQuantidade_; }
    QLineEdit* txtProduto() const { return txtProduto_; }
    QTableWidget* grdConferencia() const { return grdConferencia_; }
    QLabel* lblNumero() const { return lblNumero_; }
    bool somando() const { return somar_; }

    // Enter in the product field: one reading.
    void lerProduto();
    void selecionarModo(bool somar);
    void botReconferir_Click();
    void botConferido_Click();

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;

  private:
    std::vector<ItemConferido> lerItens();
    void mostrarTabela();
    void reiniciarCampos();

    ProtocoloTela protocolo_;
    std::int64_t link_;
    TabelaConferencia tabela_;
    bool somar_ = true;
    QString resultado_ = QStringLiteral("F");
    QLabel* lblNumero_;
    QLabel* lblSomar_;
    QLabel* lblSubtrair_;
    QLabel* lblQuantidade_;
    QLineEdit* txtQuantidade_;
    QLineEdit* txtProduto_;
    QTableWidget* grdConferencia_;
    QPushButton* botReconferir_;
    QPushButton* botConferido_;
};

// fAbrirConferencia: the window, modal; its result.
QString fAbrirConferencia(std::int64_t vLinkRecebido);

}  // namespace tarvo
