#pragma once
// What every secondary window of the shell shares: the drawn frame, Esc closes, Enter moves the
// focus on (or presses the button that has it), and the window opens near the mouse pointer, kept
// on the screen.

#include <QDialog>

namespace tarvo {

class ClassTema;

// Places the window with its top left at the mouse pointer, moved back inside the work area.
void pPosicionarJanela(QWidget* janela);

class TelaBase : public QDialog {
    Q_OBJECT
  public:
    TelaBase(const QString& caption, bool branco, QWidget* parent = nullptr);
    ClassTema* tema() const { return tema_; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // Content starts below the caption area.
    int topo() const;

  private:
    ClassTema* tema_ = nullptr;
    bool posicionada_ = false;
};

}  // namespace tarvo
