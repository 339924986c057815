/*
 * A top-level window that stays on top, with the history of the run in a read-only box beside a
 * 32-pixel picture, and a function that runs the update inside it. The constructor subscribes to
 * the Historico and the destructor unsubscribes with the stored id. fExecutarAtualizacaoComJanela
 * posts the run to the event loop, wires aoConcluir to the check-mark picture and ends the loop
 * with the run's status.
 */
#include "updater/janela_atualiza.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include "common/historico.h"
#include "common/traducao.h"

namespace tarvo {

namespace {

constexpr int kImagem = 32;
constexpr int kMargem = 8;  // 120 twips
constexpr int kTopo = 8;    // the box is the client height less 240 twips: 120 above, 120 below

// The pictures of imgAtualiza: a download arrow while the run works, a check mark at the end.
QPixmap fImagem(bool concluida) {
    QPixmap p(kImagem, kImagem);
    // Transparent background, then a filled circle inset by one pixel, with white strokes drawn
    // over it.
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(concluida ? QColor(0x2e, 0x8b, 0x3a) : QColor(0x1f, 0x5f, 0xa8));
    g.drawEllipse(1, 1, kImagem - 2, kImagem - 2);
    QPen traco(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    g.setPen(traco);
    g.setBrush(Qt::NoBrush);
    QPainterPath caminho;
    if (concluida) {
        caminho.moveTo(9, 17);
        caminho.lineTo(14, 22);
        caminho.lineTo(23, 11);
    } else {
        // A vertical shaft, then a separate arrow head whose point meets the shaft's bottom at
        // (16,23).
        caminho.moveTo(16, 8);
        caminho.lineTo(16, 23);
        caminho.moveTo(10, 17);
        caminho.lineTo(16, 23);
        caminho.lineTo(22, 17);
    }
    g.drawPath(caminho);
    return p;
}

}  // namespace

JanelaAtualiza::JanelaAtualiza(Historico& historico, QWidget* pai)
    : QWidget(pai, Qt::Window | Qt::WindowStaysOnTopHint),
      historico_(historico),
      txtHistorico_(new QPlainTextEdit(this)),
      imgAtualiza_(new QLabel(this)) {
    setObjectName(QStringLiteral("Atualiza"));
    setWindowTitle(QStringLiteral("Atualização do On-Line"));
    setMinimumSize(kLarguraMinima, kAlturaMinima);
    resize(520, 240);
    txtHistorico_->setObjectName(QStringLiteral("txtHistorico"));
    txtHistorico_->setReadOnly(true);
    txtHistorico_->setFont(QFont(QStringLiteral("Liberation Mono"), 9));
    imgAtualiza_->setObjectName(QStringLiteral("imgAtualiza"));
    imgAtualiza_->setPixmap(fImagem(false));
    txtHistorico_->setPlainText(historico_.texto());
    // When trocado is set, the whole text was replaced and is reloaded. Otherwise only the
    // appended part is inserted. In both cases the box scrolls to the bottom so the newest line is
    // visible.
    observador_ = historico_.observar([this](const QString& acrescimo, bool trocado) {
        if (trocado) {
            txtHistorico_->setPlainText(historico_.texto());
        } else {
            // A separate cursor at the end of the document, so the insertion does not depend on
            // where the widget's own cursor or selection is.
            QTextCursor c(txtHistorico_->document());
            c.movePosition(QTextCursor::End);
            c.insertText(acrescimo);
        }
        txtHistorico_->verticalScrollBar()->setValue(txtHistorico_->verticalScrollBar()->maximum());
    });
    pDispor();
}

JanelaAtualiza::~JanelaAtualiza() {
    historico_.deixarDeObservar(observador_);
}

void JanelaAtualiza::pMostrarUltimaImagem() {
    imgAtualiza_->setPixmap(fImagem(true));
    // Read back through ultimaImagemMostrada.
    ultimaImagem_ = true;
}

void JanelaAtualiza::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Nothing is laid out while minimised.
    if (!isMinimized()) pDispor();
}

void JanelaAtualiza::pDispor() {
    imgAtualiza_->setGeometry(kMargem, kTopo, kImagem, kImagem);
    const int esquerda = kMargem + kImagem + kMargem;
    // With the default 520×240 size: esquerda = 8+32+8 = 48, the box is 520−48−8 = 464 wide and
    // 240−16 = 224 high. qMax keeps the size at 0 when the window is smaller than the margins.
    txtHistorico_->setGeometry(esquerda, kTopo, qMax(0, width() - esquerda - kMargem),
                               qMax(0, height() - 2 * kTopo));
}

int fExecutarAtualizacaoComJanela(int argc, char** argv, OpcoesAtualizacao opcoes) {
    QApplication app(argc, argv);
    fCarregarTraducoesQt(app);
    JanelaAtualiza janela(historico());
    opcoes.aoConcluir = [&janela] { janela.pMostrarUltimaImagem(); };
    // Stays 2 if the event loop ends before the timer fires.
    int status = 2;
    // The run starts once the window is on screen, so the operator sees every line of it.
    QTimer::singleShot(0, &janela, [&] {
        status = fExecutarAtualizacao(opcoes) ? 0 : 2;
        janela.close();
        QApplication::exit(status);
    });
    janela.show();
    QApplication::exec();
    return status;
}

}  // namespace tarvo
