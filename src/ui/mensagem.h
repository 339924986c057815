#pragma once
// Mensagem: the program's own message window, used where the operator must be told something
// without the system message box (the scheduler's stop reminder, the renumbered-order notice).
// One window is reused for every message.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace tarvo {

class ClassTema;

class Mensagem : public QDialog {
    Q_OBJECT
  public:
    explicit Mensagem(QWidget* parent = nullptr);

    // Closing consequences: vFinalizar ends the program, otherwise the main window gets its timer
    // and buttons back.
    std::function<void()> aoFinalizar;
    std::function<void()> aoFechar;

    void pMostrarMensagem(const QString& vCaption, const QString& vMensagem, const QString& vIcone,
                          bool vFinalizar, bool vNaoModal, bool vTimer, int vTempoTimer);
    // Hides the window without its closing consequences.
    void pFecharSemConsequencias();

    QLabel* lblMensagem() const { return lblMensagem_; }
    QPushButton* botOk() const { return botOk_; }
    QTimer* Timer1() const { return timer_; }
    // The kind whose picture imgImagem shows ("" before the first known kind).
    QString iconeAtual() const { return iconeAtual_; }

    // Timer1 tick: presses OK.
    void Timer1_Timer();

    void done(int r) override;

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    ClassTema* tema_;
    QLabel* lblMensagem_;
    QLabel* imgImagem_;
    QPushButton* botOk_;
    QTimer* timer_;
    QString iconeAtual_;
    bool finalizar_ = false;
    bool silencioso_ = false;
};

}  // namespace tarvo
