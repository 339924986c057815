/*
 * Draws the program's icons with QPainter at run time instead of loading image files. A
 * function-local table maps each icon name to a lambda that paints on a square of side s, built
 * from small shape helpers: a filled circle, centred text, a cross, a check mark, cycle arrows, a
 * bolt, a bar and a warning triangle. fIcone looks the name up, paints it at five pixel sizes onto
 * transparent pixmaps, gathers them into one QIcon and caches that by name, so each known icon is
 * painted once per run.
 */
#include "ui/icones.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace tarvo {

namespace {

using Desenho = std::function<void(QPainter&, qreal)>;  // draws on a square of side s

const QColor kAzul(43, 87, 154);

// Every length is a fraction of s, so the same code scales from 16 to 64 px. The margin of s/16
// matches the outline pen width, so the half of the pen that falls outside the ellipse stays
// inside the square. At s = 16 the margin and pen are 1 px and the ellipse is 14x14.
void circulo(QPainter& p, qreal s, const QColor& cor) {
    p.setPen(QPen(cor.darker(150), s / 16.0));
    p.setBrush(cor);
    const qreal m = s / 16.0;
    p.drawEllipse(QRectF(m, m, s - 2 * m, s - 2 * m));
}

void texto(QPainter& p, qreal s, const QString& t, const QColor& cor) {
    QFont f("Liberation Sans");
    f.setBold(true);
    // The pixel size is 62% of the side, floored at 1 so the smallest sizes still give a valid
    // font; at 16 px it is int(9.92) = 9.
    f.setPixelSize(qMax(1, int(s * 0.62)));
    p.setFont(f);
    p.setPen(cor);
    p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, t);
}

void xis(QPainter& p, qreal s, const QColor& cor) {
    p.setPen(QPen(cor, s / 7.0, Qt::SolidLine, Qt::RoundCap));
    // The cross spans the middle 36% of the square; at 32 px it runs from 10.24 to 21.76 on both
    // axes.
    const qreal a = s * 0.32, b = s * 0.68;
    p.drawLine(QPointF(a, a), QPointF(b, b));
    p.drawLine(QPointF(a, b), QPointF(b, a));
}

void visto(QPainter& p, qreal s, const QColor& cor) {
    p.setPen(QPen(cor, s / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath c;
    c.moveTo(s * 0.28, s * 0.52);
    c.lineTo(s * 0.44, s * 0.68);
    c.lineTo(s * 0.72, s * 0.34);
    // Without clearing the brush, the fill colour left by circulo would close and fill the open
    // path into a triangle.
    p.setBrush(Qt::NoBrush);
    p.drawPath(c);
}

// Two curved arrows chasing each other: work in progress.
void setasCiclo(QPainter& p, qreal s, const QColor& cor) {
    const qreal m = s * 0.27;
    const QRectF r(m, m, s - 2 * m, s - 2 * m);
    p.setPen(QPen(cor, s / 9.0, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree: arcs from 20° to 160° and from 200° to 340°
    // leave two 40° gaps, which is where the arrowheads go.
    p.drawArc(r, 20 * 16, 140 * 16);
    p.drawArc(r, 200 * 16, 140 * 16);
    // Arrowheads are filled with no outline.
    p.setPen(Qt::NoPen);
    p.setBrush(cor);
    const qreal t = s * 0.13;
    // Head a sits at the left of the ring, a little above the centre, and points down; head b
    // mirrors it on the right and points up, so the arrows chase each other.
    const QPointF a(r.center().x() - r.width() / 2 * 0.94, r.center().y() - r.height() * 0.17);
    p.drawPolygon(QPolygonF({a + QPointF(-t, -t * 0.2), a + QPointF(t, -t * 0.2), a + QPointF(0, t)}));
    const QPointF b(r.center().x() + r.width() / 2 * 0.94, r.center().y() + r.height() * 0.17);
    p.drawPolygon(QPolygonF({b + QPointF(-t, t * 0.2), b + QPointF(t, t * 0.2), b + QPointF(0, -t)}));
}

void raio(QPainter& p, qreal s, const QColor& cor) {
    p.setPen(Qt::NoPen);
    p.setBrush(cor);
    p.drawPolygon(
        QPolygonF({QPointF(s * 0.56, s * 0.18), QPointF(s * 0.32, s * 0.56), QPointF(s * 0.48, s * 0.56),
                   QPointF(s * 0.42, s * 0.84), QPointF(s * 0.68, s * 0.44), QPointF(s * 0.52, s * 0.44)}));
}

void barra(QPainter& p, qreal s, const QColor& cor) {
    p.setPen(QPen(cor, s / 7.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.7, s * 0.5));
}

void triangulo(QPainter& p, qreal s, const QColor& cor) {
    p.setPen(QPen(cor.darker(150), s / 16.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(cor);
    p.drawPolygon(
        QPolygonF({QPointF(s * 0.5, s * 0.06), QPointF(s * 0.95, s * 0.92), QPointF(s * 0.05, s * 0.92)}));
    QFont f("Liberation Sans");
    f.setBold(true);
    f.setPixelSize(qMax(1, int(s * 0.55)));
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, s * 0.22, s, s * 0.7), Qt::AlignCenter, "!");
}

// Built once, on the first call; later calls return the same table.
const QHash<QString, Desenho>& desenhos() {
    static const QHash<QString, Desenho> d = {
        {"imgON",
         [](QPainter& p, qreal s) {
             circulo(p, s, QColor(46, 160, 67));
             visto(p, s, Qt::white);
         }},
        {"imgPEND",
         [](QPainter& p, qreal s) {
             circulo(p, s, QColor(240, 170, 20));
             texto(p, s, "!", Qt::white);
         }},
        {"imgOFF",
         [](QPainter& p, qreal s) {
             circulo(p, s, QColor(140, 140, 140));
             barra(p, s, Qt::white);
         }},
        {"imgX",
         [](QPainter& p, qreal s) {
             circulo(p, s, QColor(200, 40, 40));
             xis(p, s, Qt::white);
         }},
        {"imgProc",
         [](QPainter& p, qreal s) {
             circulo(p, s, kAzul);
             setasCiclo(p, s, Qt::white);
         }},
        {"imgCritico",
         [](QPainter& p, qreal s) {
             circulo(p, s, QColor(200, 40, 40));
             xis(p, s, Qt::white);
         }},
        {"imgInterrogacao",
         [](QPainter& p, qreal s) {
             circulo(p, s, kAzul);
             texto(p, s, "?", Qt::white);
         }},
        {"imgExclamacao", [](QPainter& p, qreal s) { triangulo(p, s, QColor(245, 190, 30)); }},
        {"imgInformacao",
         [](QPainter& p, qreal s) {
             circulo(p, s, kAzul);
             texto(p, s, "i", Qt::white);
         }},
        {"imgConexao",
         [](QPainter& p, qreal s) {
             circulo(p, s, QColor(46, 160, 67));
             raio(p, s, Qt::white);
         }},
        {"Imagem_Fechar",
         [](QPainter& p, qreal s) {
             // Fills the whole square red instead of drawing a circle, so the close button has
             // square edges.
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(232, 17, 35));
             p.drawRect(QRectF(0, 0, s, s));
             xis(p, s, Qt::white);
         }},
    };
    return d;
}

}  // namespace

QIcon fIcone(const QString& nome) {
    static QHash<QString, QIcon> cache;
    // A cached name returns the stored icon without painting again.
    if (auto it = cache.constFind(nome); it != cache.constEnd()) return *it;
    const auto& d = desenhos();
    auto desenho = d.constFind(nome);
    // An unknown name gives a null icon and is not cached, so the table is searched again on each
    // such call.
    if (desenho == d.constEnd()) return QIcon();
    QIcon icone;
    // Painting at five sizes lets QIcon pick the closest pixmap for each requested size instead of
    // scaling a single one.
    for (int lado : {16, 22, 32, 48, 64}) {
        QPixmap pm(lado, lado);
        // A newly made QPixmap has undefined contents, so it is cleared to transparent before
        // anything is painted.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        (*desenho)(p, lado);
        // Painting is finished before the pixmap is handed to the icon.
        p.end();
        icone.addPixmap(pm);
    }
    cache.insert(nome, icone);
    return icone;
}

}  // namespace tarvo
