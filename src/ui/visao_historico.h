#pragma once
// Keeps a text view in step with the activity history: appended pieces are added at the end,
// a cut, cleared or replaced history replaces the view's text; the caret stays at the end.

#include <QObject>

class QPlainTextEdit;

namespace tarvo {

class Historico;

class VisaoHistorico : public QObject {
    Q_OBJECT
  public:
    VisaoHistorico(Historico& historico, QPlainTextEdit* vista);
    ~VisaoHistorico() override;

  private:
    void mostrar(const QString& acrescimo, bool textoTrocado);

    Historico& historico_;
    QPlainTextEdit* vista_;
    int id_;
};

}  // namespace tarvo
