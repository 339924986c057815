#include "ui/visao_historico.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "common/historico.h"

namespace tarvo {

VisaoHistorico::VisaoHistorico(Historico& historico, QPlainTextEdit* vista)
    : QObject(vista), historico_(historico), vista_(vista) {
    // The history never grows far past its limit, so the view needs no block limit of its own.
    mostrar(historico_.texto(), true);
    id_ =
        historico_.observar([this](const QString& acrescimo, bool trocado) { mostrar(acrescimo, trocado); });
}

VisaoHistorico::~VisaoHistorico() {
    historico_.deixarDeObservar(id_);
}

void VisaoHistorico::mostrar(const QString& acrescimo, bool textoTrocado) {
    // The history writes CR LF; the view shows each as one line break.
    QString texto = acrescimo;
    texto.remove(QChar('\r'));
    if (textoTrocado) {
        vista_->setPlainText(texto);
    } else {
        vista_->moveCursor(QTextCursor::End);
        vista_->insertPlainText(texto);
    }
    vista_->moveCursor(QTextCursor::End);
    vista_->ensureCursorVisible();
}

}  // namespace tarvo
