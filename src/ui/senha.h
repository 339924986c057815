#pragma once
// The two password prompts: Senha (the password of the day, before the configuration screen and the
// initial load) and SenhaFuncionario (an ERP employee with the right to receive a transfer into
// stock or to cancel such a receipt).

#include <QDate>
#include <QString>

#include <functional>
#include <memory>

#include "ui/tela_base.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tarvo {

class ProtocoloTela;

class Senha : public TelaBase {
    Q_OBJECT
  public:
    enum class Destino { Configuracao, CarregamentoInicial };
    explicit Senha(Destino destino, QWidget* parent = nullptr);
    ~Senha() override;

    QLineEdit* txtSenha() const { return txtSenha_; }
    QPushButton* botOk() const { return botOk_; }
    QPushButton* botCancelar() const { return botCancelar_; }
    void botOk_Click();

  private:
    std::unique_ptr<ProtocoloTela> protocolo_;
    QLineEdit* txtSenha_;
    QPushButton* botOk_;
    QPushButton* botCancelar_;
};

// The caption of the prompt: "Informe a senha da Configuração" or "... para o Carregamento Inicial".
QString fCaptionSenha(Senha::Destino destino);

class SenhaFuncionario : public TelaBase {
    Q_OBJECT
  public:
    // vOperacao: "RECEBER" or "EXCLUIR" (the window's tag).
    explicit SenhaFuncionario(const QString& vOperacao, QWidget* parent = nullptr);
    ~SenhaFuncionario() override;

    // Fills the employee list; false (after telling the operator) when the ERP cannot be read.
    bool carregar();
    QComboBox* cbFuncionario() const { return cbFuncionario_; }
    QLineEdit* txtSenha() const { return txtSenha_; }
    QPushButton* botOk() const { return botOk_; }
    void botOk_Click();

  protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

  private:
    void habilitarOk();
    std::unique_ptr<ProtocoloTela> protocolo_;
    QString operacao_;
    QComboBox* cbFuncionario_;
    QLineEdit* txtSenha_;
    QPushButton* botOk_;
    QPushButton* botCancelar_;
};

// Opens the employee prompt modally and returns vFuncionario (0 or less: nobody authorised).
int fPedirFuncionario(const QString& vOperacao, QWidget* parent = nullptr);

}  // namespace tarvo
