/*
 * Builds the About window's four-line system text and shows it, read-only, in a fixed 420 by 230
 * frameless tool window drawn by ClassTema. The window also shows an icon, the program name and a
 * one-line description. fTextoSobre produces the text with CR LF between its lines, and the Sobre
 * constructor converts those breaks for display. fVersaoCompilada takes its version from
 * build-time constants.
 */
#include "ui/sobre.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>

#include "ui/icones.h"
#include "ui/tema.h"

namespace tarvo {

QString fTextoSobre(const QString& titulo, const QVersionNumber& versao, const QString& pastaSistema,
                    const QString& localBaseTarvo) {
    // Every trailing slash is chopped so that the joined path has exactly one; "/opt/tarvo//"
    // gives "/opt/tarvo/OnLine.mdb".
    QString pasta = pastaSistema;
    while (pasta.endsWith('/')) pasta.chop(1);
    // Minor and micro are zero-padded to two digits but major is not, so version 3.5.12 reads
    // "3.05.12".
    const QString v = QString("%1.%2.%3")
                          .arg(versao.majorVersion())
                          .arg(versao.minorVersion(), 2, 10, QChar('0'))
                          .arg(versao.microVersion(), 2, 10, QChar('0'));
    return " Programa: " + titulo + "\r\n" + " Versão: " + v + "\r\n" + " Base On-Line: " + pasta +
           "/OnLine.mdb" + "\r\n" + " Base Tarvo: " + localBaseTarvo;
}

QVersionNumber fVersaoCompilada() {
    return QVersionNumber(TARVO_VERSAO_MAIOR, TARVO_VERSAO_MENOR, TARVO_VERSAO_REVISAO);
}

Sobre::Sobre(const QString& texto, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint), txt_(new QPlainTextEdit(this)) {
    setObjectName("Sobre");
    setWindowTitle("Sobre Tarvo On-Line");
    setWindowIcon(fIcone("imgON"));
    setFixedSize(420, 230);
    // The frame parents itself to this dialog, so no variable has to keep it. It uses a white
    // background, shows the close image and has no edge resizing.
    new ClassTema(this, true, true, false);

    auto* figura = new QLabel(this);
    figura->setPixmap(fIcone("imgConexao").pixmap(48, 48));
    figura->setGeometry(18, ClassTema::kTop + 14, 48, 48);

    auto* nome = new QLabel("Tarvo On-Line", this);
    QFont f("Liberation Sans");
    f.setPointSizeF(14);
    f.setBold(true);
    nome->setFont(f);
    nome->setGeometry(80, ClassTema::kTop + 12, 320, 26);
    auto* descricao = new QLabel("Integração das lojas da rede", this);
    descricao->setGeometry(80, ClassTema::kTop + 40, 320, 18);

    txt_->setObjectName("txtDadosSistema");
    txt_->setReadOnly(true);
    QFont fonte("Liberation Sans");
    fonte.setPointSizeF(8.25);
    txt_->setFont(fonte);
    // The text keeps its CR LF; the view shows each as one line break.
    txt_->setPlainText(QString(texto).replace("\r\n", "\n"));
    // The text box fills the rest of the window. It has 12 px side margins, and with kTop at 27 it
    // starts at y 103 and is 396 by 230 − 27 − 88 = 115 pixels.
    txt_->setGeometry(12, ClassTema::kTop + 76, width() - 24, height() - ClassTema::kTop - 88);

    // The window is centred on the primary screen, and stays where it is when there is no screen.
    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->geometry().center() - QPoint(width() / 2, height() / 2));
}

void Sobre::keyPressEvent(QKeyEvent* e) {
    // Enter only moves the focus on; every other key, Esc included, goes to QDialog.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace tarvo
