#pragma once
// CarregamentoInicial: at the concentrator, behind the password of the day, the operator marks the
// units that get an initial load in the next cycle (or unmarks them to withdraw a request).

#include <memory>

#include "ui/tela_base.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tarvo {

class ProtocoloTela;

class CarregamentoInicial : public TelaBase {
    Q_OBJECT
  public:
    explicit CarregamentoInicial(QWidget* parent = nullptr);
    ~CarregamentoInicial() override;

    // One entry per unit of TarvoUNEX, sorted by description, the unit code in Qt::UserRole;
    // marked when the unit has a pending request.
    void pCarregarLista();
    // Stores every entry's mark as the unit's request and tells the operator; closes the window.
    void botConfirmar_Click();

    QListWidget* lstUnidades() const { return lstUnidades_; }
    QPushButton* botConfirmar() const { return botConfirmar_; }

  private:
    void pHabilitarConfirmar();
    std::unique_ptr<ProtocoloTela> protocolo_;
    QListWidget* lstUnidades_;
    QPushButton* botConfirmar_;
    bool carregando_ = false;
    bool existiaPedido_ = false;  // a request existed when the window opened (it may be withdrawn)
};

}  // namespace tarvo
