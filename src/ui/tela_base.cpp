/*
 * Gives the shell's secondary windows their shared behaviour: a modal frameless dialog drawn by
 * ClassTema, and Enter that presses the focused button or moves the focus on. Esc comes from
 * QDialog. On its first show the window is placed once at the mouse pointer, after its frame size
 * is known, and is kept inside the work area of that screen.
 */
#include "ui/tela_base.h"

#include <QAbstractButton>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "ui/icones.h"
#include "ui/tema.h"

namespace tarvo {

void pPosicionarJanela(QWidget* janela) {
    const QPoint cursor = QCursor::pos();
    const QScreen* tela = QGuiApplication::screenAt(cursor);
    if (!tela) tela = QGuiApplication::primaryScreen();
    if (!tela) return;
    const QRect area = tela->availableGeometry();
    const QSize t = janela->frameGeometry().size();
    // qMax keeps the upper bound from falling below the left edge when the window is wider than
    // the area. With an area of 0..1919, a width of 400 and the pointer at x 1800, x becomes 1520.
    const int x = qBound(area.left(), cursor.x(), qMax(area.left(), area.right() + 1 - t.width()));
    const int y = qBound(area.top(), cursor.y(), qMax(area.top(), area.bottom() + 1 - t.height()));
    janela->move(x, y);
}

TelaBase::TelaBase(const QString& caption, bool branco, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(caption);
    setWindowIcon(fIcone("imgON"));
    setModal(true);
    tema_ = new ClassTema(this, branco, true, false);
}

int TelaBase::topo() const {
    return ClassTema::kTop;
}

void TelaBase::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // A button with the focus is pressed; anywhere else Enter moves to the next field.
        if (auto* b = qobject_cast<QAbstractButton*>(focusWidget()); b && b->isEnabled()) {
            b->click();
        } else {
            focusNextChild();
        }
        return;
    }
    QDialog::keyPressEvent(e);  // Esc closes (reject)
}

void TelaBase::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Only the first show places the window, so a later show keeps the window where the user left
    // it.
    if (!posicionada_) {
        posicionada_ = true;
        pPosicionarJanela(this);
    }
}

}  // namespace tarvo
