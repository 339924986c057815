/*
 * Draws and drives the frame of frameless windows. ClassTema filters the events of the window, its
 * caption label and its close label. It paints the border and the rule, and lays out the caption,
 * icon and close image again on resize, show, title and icon changes. Dragging the caption moves
 * the window, and when enabled, dragging an edge resizes it. fBordaSob and fRedimensionar hold the
 * edge hit test and the resize arithmetic. Resizing and moving each take their starting state on
 * the press and use it on every move.
 */
#include "ui/tema.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include "ui/icones.h"

namespace tarvo {

int fBordaSob(const QSize& janela, const QPoint& pos, int largura) {
    const int x = pos.x(), y = pos.y();
    // The right edge is tested first and counts inward from the last pixel. Left and top leave out
    // coordinate 0, so the corner pixel itself is no edge. With a width of 400 and largura 5, x
    // 395..399 is the right edge and x 1..4 is the left edge.
    if (x >= janela.width() - largura) return kBordaDireita;
    if (x > 0 && x < largura) return kBordaEsquerda;
    if (y > 0 && y < largura) return kBordaCima;
    if (y >= janela.height() - largura) return kBordaBaixo;
    return kBordaNenhuma;
}

QRect fRedimensionar(const QRect& r, int borda, const QPoint& d) {
    // Works on left/top/width/height, as the window does: QRect's right()/bottom() are one short.
    int l = r.x(), t = r.y(), w = r.width(), h = r.height();
    switch (borda) {
        case kBordaDireita:
            w += d.x();
            break;
        // The left side moves while the width shrinks by the same amount, so the right side stays.
        // Left 100 and width 300 dragged by +20 give left 120 and width 280.
        case kBordaEsquerda:
            l += d.x();
            w -= d.x();
            break;
        case kBordaBaixo:
            h += d.y();
            break;
        case kBordaCima:
            t += d.y();
            h -= d.y();
            break;
        default:
            break;
    }
    return QRect(l, t, w, h);
}

// Function-local statics build each colour once, on first use, and share it.
const QColor& ClassTema::corBorda() {
    static const QColor c(43, 87, 154);
    return c;
}

const QColor& ClassTema::corRegua() {
    static const QColor c(192, 192, 192);
    return c;
}

namespace {

// A direct child label with that name is reused, so a window can lay out its own. Otherwise a new
// label with that name is created.
QLabel* filhoOuNovo(QWidget* form, const char* nome) {
    if (auto* l = form->findChild<QLabel*>(nome, Qt::FindDirectChildrenOnly)) return l;
    auto* l = new QLabel(form);
    l->setObjectName(nome);
    return l;
}

}  // namespace

ClassTema::ClassTema(QWidget* vForm, bool branco, bool mostrarFechar, bool redimensionar)
    : QObject(vForm),
      form_(vForm),
      caption_(filhoOuNovo(vForm, "lbCaption")),
      fechar_(filhoOuNovo(vForm, "imgFechar")),
      icone_(filhoOuNovo(vForm, "imgIcone")),
      branco_(branco),
      redimensionar_(redimensionar) {
    // Setting the flag here lets any widget take this frame, even one created without the flag.
    form_->setWindowFlag(Qt::FramelessWindowHint, true);
    form_->setAutoFillBackground(true);
    QPalette pal = form_->palette();
    // The background is white when branco is set, otherwise the palette's button colour.
    pal.setColor(QPalette::Window, branco_ ? QColor(Qt::white) : pal.color(QPalette::Button));
    form_->setPalette(pal);
    // Edge pointers need moves without a button.
    form_->setMouseTracking(redimensionar_);
    // With the filter on the window, its paint, layout and mouse events go through eventFilter
    // first.
    form_->installEventFilter(this);

    caption_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The caption must receive the mouse, since dragging it moves the window.
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    caption_->installEventFilter(this);

    fechar_->setVisible(mostrarFechar);
    fechar_->setPixmap(fIcone("Imagem_Fechar").pixmap(16, 16));
    fechar_->setFixedSize(16, 16);
    fechar_->setCursor(Qt::PointingHandCursor);
    fechar_->setToolTip("Fechar");
    fechar_->installEventFilter(this);

    icone_->setFixedSize(16, 16);
    icone_->setScaledContents(true);
    icone_->move(6, 6);
    // The first layout uses the current size, title and icon.
    pRedesenhar();
}

void ClassTema::pRedesenhar() {
    const int w = form_->width();
    caption_->setGeometry(0, 8, w, 16);
    caption_->setText(form_->windowTitle());
    icone_->setPixmap(form_->windowIcon().pixmap(16, 16));
    icone_->raise();
    // isVisibleTo works before the window is shown. A close image that is hidden is neither moved
    // nor raised.
    if (fechar_->isVisibleTo(form_)) {
        // The close image sits at the right with a 2 px margin; a width of 420 puts it at x 402.
        fechar_->move(w - 2 - fechar_->width(), 1);
        fechar_->raise();
    }
    form_->update();
}

void ClassTema::pintar() {
    QPainter p(form_);
    const int w = form_->width(), h = form_->height();
    p.setPen(corBorda());
    p.drawLine(0, 0, 0, h - 1);
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.setPen(corRegua());
    // The grey rule lies inside the border, at the bottom of the caption area.
    p.drawLine(1, kTop, w - 2, kTop);
}

// Returns true only where the event must stop: a release on the close label, the window's mouse
// events that mouseJanela takes, and the caption events that mouseCaption takes.
bool ClassTema::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == form_) {
        switch (ev->type()) {
            case QEvent::Paint:
                pintar();
                // Painting and layout return false, so the window still handles these events
                // itself after the frame.
                return false;
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::WindowTitleChange:
            case QEvent::WindowIconChange:
                pRedesenhar();
                return false;
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
                return mouseJanela(ev);
            default:
                return false;
        }
    }
    if (obj == fechar_ && ev->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(ev);
        // The window closes only when the left button is released over the image, so sliding off
        // before release cancels. Releases of any other button are swallowed as well.
        if (me->button() == Qt::LeftButton && fechar_->rect().contains(me->position().toPoint()))
            form_->close();
        return true;
    }
    if (obj == caption_) return mouseCaption(ev);
    return false;
}

bool ClassTema::mouseJanela(QEvent* ev) {
    // Without resizing, the window's mouse events pass through untouched.
    if (!redimensionar_) return false;
    auto* me = static_cast<QMouseEvent*>(ev);
    const QPoint global = me->globalPosition().toPoint();
    switch (ev->type()) {
        case QEvent::MouseMove:
            if (arrastando_) {
                if (borda_ != kBordaNenhuma)
                    form_->setGeometry(fRedimensionar(retanguloInicial_, borda_, global - cursorInicial_));
                // A move is consumed only while an edge is being dragged. Drags that start in the
                // middle still reach the window.
                return borda_ != kBordaNenhuma;
            }
            // Outside a drag the edge under the pointer is kept in borda_, and the next press
            // relies on it.
            borda_ = fBordaSob(form_->size(), me->position().toPoint(), kLarguraBorda);
            // Only this window's pointer changes, so the arrows never stay behind on the screen.
            if (borda_ == kBordaDireita || borda_ == kBordaEsquerda)
                form_->setCursor(Qt::SizeHorCursor);
            else if (borda_ == kBordaCima || borda_ == kBordaBaixo)
                form_->setCursor(Qt::SizeVerCursor);
            else
                form_->unsetCursor();
            return false;
        case QEvent::MouseButtonPress:
            if (me->button() != Qt::LeftButton) return false;
            cursorInicial_ = global;
            retanguloInicial_ = form_->geometry();
            arrastando_ = true;
            // Any left press starts a drag, but it resizes and is consumed only if the last move
            // found an edge.
            return borda_ != kBordaNenhuma;
        case QEvent::MouseButtonRelease:
            if (me->button() == Qt::LeftButton) arrastando_ = false;
            return false;
        default:
            return false;
    }
}

bool ClassTema::mouseCaption(QEvent* ev) {
    switch (ev->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(ev);
            if (me->button() != Qt::LeftButton) return false;
            movendo_ = true;
            // Each press tries the window manager's move again.
            movimentoSistema_ = false;
            cursorMovimento_ = me->globalPosition().toPoint();
            posicaoInicial_ = form_->pos();
            return true;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(ev);
            if (!movendo_ || !(me->buttons() & Qt::LeftButton)) return false;
            if (!movimentoSistema_) {
                // The window manager's own move follows the mouse when it offers one; without one
                // (offscreen, a bare X server) the frame moves the window itself.
                QWindow* janela = form_->windowHandle();
                // Once startSystemMove succeeds, movendo_ is cleared, so the rest of this press is
                // left to the window manager.
                if (janela && janela->startSystemMove()) {
                    movimentoSistema_ = true;
                    movendo_ = false;
                    return true;
                }
            }
            // The window moves from its start position by the pointer's travel. If the pointer is
            // pressed at (500,300) with the window at (100,80) and moves to (520,310), the window
            // goes to (120,90).
            form_->move(posicaoInicial_ + me->globalPosition().toPoint() - cursorMovimento_);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(ev);
            // A release at the exact press point is a click and only redraws the frame. After a
            // system move movendo_ is false, so no click is seen.
            const bool clique = movendo_ && me->globalPosition().toPoint() == cursorMovimento_;
            movendo_ = false;
            if (clique) pRedesenhar();
            return true;
        }
        default:
            return false;
    }
}

}  // namespace tarvo
