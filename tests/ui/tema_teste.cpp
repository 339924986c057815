// The window frame: edge detection, the resize arithmetic, dragging edges and the caption.
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "apoio_ui.h"
#include "common/historico.h"
#include "ui/janela_principal.h"
#include "ui/mensagem.h"
#include "ui/tema.h"

namespace tarvo {
namespace {

TEST(Tema, BordaSobOMouse) {
    const QSize j(400, 300);
    struct Caso {
        QPoint pos;
        int borda;
    };
    // With width 400 and margin 5, x=395 is on the right edge but x=394 is not, and x=2 counts as
    // the left edge while x=0 does not. The two corner cases show that the right edge wins over
    // the top and the left edge wins over the bottom.
    const Caso casos[] = {
        {{399, 150}, kBordaDireita}, {{395, 150}, kBordaDireita},
        {{394, 150}, kBordaNenhuma}, {{2, 150}, kBordaEsquerda},
        {{0, 150}, kBordaNenhuma},   {{200, 3}, kBordaCima},
        {{200, 298}, kBordaBaixo},   {{200, 150}, kBordaNenhuma},
        {{399, 2}, kBordaDireita},  // corners: right first, then left, top, bottom
        {{2, 299}, kBordaEsquerda},
    };
    for (const Caso& c : casos) EXPECT_EQ(fBordaSob(j, c.pos, 5), c.borda) << c.pos.x() << "," << c.pos.y();
}

TEST(Tema, RedimensionarMantemOLadoOposto) {
    const QRect r(100, 50, 800, 300);
    struct Caso {
        int borda;
        QPoint d;
        QRect esperado;
    };
    // Only the axis of the dragged edge is used. Right with dx 30 gives width 830, left with dx 50
    // gives x 150 and width 750, bottom with dy -40 gives height 260, top with dy 25 gives y 75
    // and height 275, and no edge leaves r unchanged.
    const Caso casos[] = {
        {kBordaDireita, {30, 99}, QRect(100, 50, 830, 300)},
        {kBordaEsquerda, {50, 99}, QRect(150, 50, 750, 300)},
        {kBordaEsquerda, {-20, 0}, QRect(80, 50, 820, 300)},
        {kBordaBaixo, {99, -40}, QRect(100, 50, 800, 260)},
        {kBordaCima, {99, 25}, QRect(100, 75, 800, 275)},
        {kBordaNenhuma, {10, 10}, r},
    };
    for (const Caso& c : casos) {
        const QRect novo = fRedimensionar(r, c.borda, c.d);
        EXPECT_EQ(novo, c.esperado) << c.borda;
        // Left and top drags must keep the opposite side fixed: right stays at 100+800-1=899
        // (150+750-1) and bottom stays at 50+300-1=349 (75+275-1).
        if (c.borda == kBordaEsquerda) {
            EXPECT_EQ(novo.right(), r.right());
        }
        if (c.borda == kBordaCima) {
            EXPECT_EQ(novo.bottom(), r.bottom());
        }
    }
}

// Sends a move event straight to the widget with the given buttons held, so no real pointer is
// involved.
void mover(QWidget* w, QPoint local, Qt::MouseButtons botoes) {
    QMouseEvent e(QEvent::MouseMove, local, w->mapToGlobal(local), Qt::NoButton, botoes, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// A press reports the left button as held and a release reports none, which is the state that
// follows each of them.
void botao(QWidget* w, QEvent::Type tipo, QPoint local, QPoint global) {
    QMouseEvent e(tipo, local, global, Qt::LeftButton,
                  tipo == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

TEST(Tema, ArrastarABordaEsquerdaDaJanelaPrincipal) {
    Historico h;
    h.definirArquivoEspelho("");
    teste::MotorFalso motor;
    Principal p(motor.acoes(), h);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    p.setGeometry(100, 100, 800, 300);
    QCoreApplication::processEvents();
    const QRect antes = p.geometry();

    // Over the edge the pointer shows the arrows; the middle gets the normal pointer back.
    mover(&p, QPoint(2, 150), Qt::NoButton);
    EXPECT_EQ(p.cursor().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(p.tema()->bordaAtual(), kBordaEsquerda);
    mover(&p, QPoint(400, 2), Qt::NoButton);
    EXPECT_EQ(p.cursor().shape(), Qt::SizeVerCursor);
    // Returns to the left edge so that bordaAtual is left when the button goes down.
    mover(&p, QPoint(2, 150), Qt::NoButton);

    const QPoint inicio = p.mapToGlobal(QPoint(2, 150));
    botao(&p, QEvent::MouseButtonPress, QPoint(2, 150), inicio);
    // The drag moves 50 px right in global coordinates, and the frame applies that global delta to
    // the edge under the press.
    QMouseEvent arrasto(QEvent::MouseMove, QPointF(52, 150), QPointF(inicio + QPoint(50, 0)), Qt::NoButton,
                        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&p, &arrasto);
    botao(&p, QEvent::MouseButtonRelease, QPoint(52, 150), inicio + QPoint(50, 0));

    // The left side moves by +50 and the width shrinks by 50 while the right side stays put, the
    // same rule fRedimensionar follows for the left edge.
    EXPECT_EQ(p.geometry().left(), antes.left() + 50);
    EXPECT_EQ(p.width(), antes.width() - 50);
    EXPECT_EQ(p.geometry().right(), antes.right());
    p.pPermitirFechar();
}

// Mensagem does not resize, so hovering over either edge leaves the pointer shape as it was.
TEST(Tema, JanelaNaoRedimensionavelNaoMudaOPonteiro) {
    Mensagem m;
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    const Qt::CursorShape antes = m.cursor().shape();
    mover(&m, QPoint(m.width() - 2, 80), Qt::NoButton);
    mover(&m, QPoint(2, 80), Qt::NoButton);
    EXPECT_EQ(m.cursor().shape(), antes);
    m.pFecharSemConsequencias();
}

TEST(Tema, ArrastarOCaptionMoveAJanelaEFecharFecha) {
    Mensagem m;
    bool fechou = false;
    m.aoFechar = [&] { fechou = true; };
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    m.move(200, 200);
    QLabel* caption = m.findChild<QLabel*>("lbCaption");
    ASSERT_NE(caption, nullptr);
    // The press and drag go to the caption label; a global delta of (30, 20) moves the window from
    // (200,200) to (230,220).
    const QPoint inicio = caption->mapToGlobal(QPoint(100, 5));
    botao(caption, QEvent::MouseButtonPress, QPoint(100, 5), inicio);
    QMouseEvent arrasto(QEvent::MouseMove, QPointF(130, 25), QPointF(inicio + QPoint(30, 20)), Qt::NoButton,
                        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(caption, &arrasto);
    botao(caption, QEvent::MouseButtonRelease, QPoint(130, 25), inicio + QPoint(30, 20));
    EXPECT_EQ(m.pos(), QPoint(230, 220));

    QLabel* fechar = m.findChild<QLabel*>("imgFechar");
    ASSERT_NE(fechar, nullptr);
    EXPECT_TRUE(fechar->isVisible());
    // The close image sits 3 px inside the right side. Clicking it hides the window and runs
    // aoFechar.
    EXPECT_EQ(fechar->geometry().right(), m.width() - 3);
    QTest::mouseClick(fechar, Qt::LeftButton);
    EXPECT_FALSE(m.isVisible());
    EXPECT_TRUE(fechou);
}

TEST(Tema, MolduraDesenhada) {
    Mensagem m;
    m.setWindowTitle("Aviso");
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    const QImage img = m.grab().toImage();
    // The outermost pixel on each of the four sides is the border colour, row kTop holds the rule
    // colour, and three rows below it is white.
    EXPECT_EQ(img.pixelColor(0, 80), ClassTema::corBorda());
    EXPECT_EQ(img.pixelColor(m.width() - 1, 80), ClassTema::corBorda());
    EXPECT_EQ(img.pixelColor(200, 0), ClassTema::corBorda());
    EXPECT_EQ(img.pixelColor(200, m.height() - 1), ClassTema::corBorda());
    EXPECT_EQ(img.pixelColor(40, ClassTema::kTop), ClassTema::corRegua());
    EXPECT_EQ(img.pixelColor(40, ClassTema::kTop + 3), QColor(Qt::white));
    EXPECT_EQ(m.findChild<QLabel*>("lbCaption")->text(), "Aviso");
    m.pFecharSemConsequencias();
}

}  // namespace
}  // namespace tarvo
