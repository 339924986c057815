#pragma once
// Sobre: the About window with the program's version and the two database locations.

#include <QDialog>
#include <QString>
#include <QVersionNumber>

class QPlainTextEdit;

namespace tarvo {

// The four lines of txtDadosSistema, CR LF between them. pastaSistema may end with "/" or not.
QString fTextoSobre(const QString& titulo, const QVersionNumber& versao, const QString& pastaSistema,
                    const QString& localBaseTarvo);
// The version this program was built with.
QVersionNumber fVersaoCompilada();

class Sobre : public QDialog {
    Q_OBJECT
  public:
    Sobre(const QString& texto, QWidget* parent = nullptr);
    QPlainTextEdit* txtDadosSistema() const { return txt_; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    QPlainTextEdit* txt_;
};

}  // namespace tarvo
