/*
 * Shows the program's own frameless, always-on-top message window. The constructor lays out a
 * fixed 418×161 window with an icon, wrapped text and one OK button. pMostrarMensagem fills it for
 * each call, runs it modal or not, and can arm a timer that presses OK. Every close goes through
 * done, which stops the timer and then calls aoFinalizar or aoFechar, chosen by the finalizar_
 * flag read before the close. pFecharSemConsequencias raises silencioso_ around its close so that
 * neither callback runs.
 */
#include "ui/mensagem.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "ui/icones.h"
#include "ui/tema.h"

namespace tarvo {

namespace {

// Matches the kind without regard to case. An unknown or empty kind gives an empty name, and the
// caller then keeps the previous picture.
QString imagemDoTipo(const QString& vIcone) {
    const QString tipo = vIcone.toUpper();
    if (tipo == "CRITICO") return "imgCritico";
    if (tipo == "INTERROGACAO") return "imgInterrogacao";
    if (tipo == "EXCLAMACAO") return "imgExclamacao";
    if (tipo == "INFORMACAO") return "imgInformacao";
    if (tipo == "CONEXAO") return "imgConexao";
    return QString();
}

}  // namespace

Mensagem::Mensagem(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      lblMensagem_(new QLabel(this)),
      imgImagem_(new QLabel(this)),
      botOk_(new QPushButton("OK", this)),
      timer_(new QTimer(this)) {
    setObjectName("Mensagem");
    setFixedSize(418, 161);
    tema_ = new ClassTema(this, true, true, false);

    lblMensagem_->setObjectName("lblMensagem");
    lblMensagem_->setFrameShape(QFrame::NoFrame);
    lblMensagem_->setAlignment(Qt::AlignCenter);
    lblMensagem_->setWordWrap(true);
    // The label starts at x 62, past the icon column, and is 418-62-14 = 342 wide. Its height is
    // the window minus the title area, an 8-pixel margin and 44 pixels for the button row.
    lblMensagem_->setGeometry(62, ClassTema::kTop + 8, 418 - 62 - 14, 161 - ClassTema::kTop - 8 - 44);

    imgImagem_->setObjectName("imgImagem");
    // Centres the 32-pixel icon on the label: label top + (label height - 32) / 2.
    imgImagem_->setGeometry(18, ClassTema::kTop + 8 + (lblMensagem_->height() - 32) / 2, 32, 32);
    imgImagem_->setScaledContents(true);

    botOk_->setObjectName("botOk");
    botOk_->setDefault(true);
    botOk_->setAutoDefault(true);
    // Centred: (418-81)/2 = 168 across; 161-25-12 = 124 down leaves 12 pixels under the button.
    botOk_->setGeometry((418 - 81) / 2, 161 - 25 - 12, 81, 25);
    connect(botOk_, &QPushButton::clicked, this, &QDialog::accept);

    timer_->setObjectName("Timer1");
    connect(timer_, &QTimer::timeout, this, &Mensagem::Timer1_Timer);
}

void Mensagem::pMostrarMensagem(const QString& vCaption, const QString& vMensagem, const QString& vIcone,
                                bool vFinalizar, bool vNaoModal, bool vTimer, int vTempoTimer) {
    // The one window is reused: a message still showing makes way without running its closing rule.
    if (isVisible()) pFecharSemConsequencias();

    setWindowTitle(vCaption);
    lblMensagem_->setText(vMensagem);
    finalizar_ = vFinalizar;

    // Exactly as asked: a timer left over from an earlier message must not close this one.
    timer_->stop();
    if (vTimer) {
        // Seconds to milliseconds, with negatives clamped to 0. For example, 5 gives 5000; 0 fires
        // at the event loop's next pass.
        timer_->setInterval(qMax(0, vTempoTimer) * 1000);
        timer_->start();
    }

    // An unknown kind leaves both the picture and iconeAtual_ as they were.
    if (const QString imagem = imagemDoTipo(vIcone); !imagem.isEmpty()) {
        iconeAtual_ = vIcone.toUpper();
        imgImagem_->setPixmap(fIcone(imagem).pixmap(32, 32));
    }

    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->geometry().center() - QPoint(width() / 2, height() / 2));
    botOk_->setFocus();
    if (vNaoModal) {
        setModal(false);
        show();
        raise();
    } else {
        // Blocks until done closes the dialog.
        exec();
    }
}

void Mensagem::pFecharSemConsequencias() {
    timer_->stop();
    silencioso_ = true;
    // Calls the base class's done directly, which skips this class's override and its callbacks.
    QDialog::done(QDialog::Rejected);
    silencioso_ = false;
}

void Mensagem::Timer1_Timer() {
    botOk_->click();
}

void Mensagem::done(int r) {
    timer_->stop();
    // Read before the base close, so the callback matches the message being closed even if a
    // handler of the close signals reuses the window.
    const bool finalizar = finalizar_;
    QDialog::done(r);
    if (silencioso_) return;
    if (finalizar) {
        if (aoFinalizar) aoFinalizar();
    } else if (aoFechar) {
        aoFechar();
    }
}

// Enter only moves focus, so it reaches QDialog's handling (and OK) only once OK has focus.
void Mensagem::keyPressEvent(QKeyEvent* e) {
    // Enter moves on; on the button it presses it (the button is the only control).
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && focusWidget() != botOk_) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);  // Esc rejects, which closes like OK
}

}  // namespace tarvo
