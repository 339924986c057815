#pragma once
// ClassTema: the frame every window of the program draws itself (the windows are frameless): a
// thin blue border, the caption line with the window's icon and title, a grey rule under it, the
// close image at the top right and, for some windows, resizing by dragging the edges.
//
// The controls imgFechar, lbCaption and imgIcone are the window's own when it has children of
// those names, otherwise the frame creates them. Content goes below Top().

#include <QObject>
#include <QPoint>
#include <QRect>

class QLabel;
class QWidget;

namespace tarvo {

// The edge under the mouse when the button went down.
enum BordaTema : int {
    kBordaNenhuma = 0,
    kBordaCima = 1,
    kBordaBaixo = 2,
    kBordaDireita = 3,
    kBordaEsquerda = 4
};

// The edge of a window of the given size under pos (window coordinates), tested right, left, top,
// bottom within `largura` pixels.
int fBordaSob(const QSize& janela, const QPoint& pos, int largura);
// The window rectangle after dragging `borda` by `delta` from `inicial`; the opposite side stays.
QRect fRedimensionar(const QRect& inicial, int borda, const QPoint& delta);

class ClassTema : public QObject {
    Q_OBJECT
  public:
    // Inicializar(vForm, Branco, MostrarFechar, Resize). The frame lives as a child of the window.
    ClassTema(QWidget* vForm, bool branco, bool mostrarFechar, bool redimensionar);

    static constexpr int kTop = 27;          // height of the caption area (405 twips)
    static constexpr int kLarguraBorda = 5;  // resize grip, pixels
    static const QColor& corBorda();
    static const QColor& corRegua();

    int Top() const { return kTop; }
    bool redimensionavel() const { return redimensionar_; }
    int bordaAtual() const { return borda_; }
    QLabel* lbCaption() const { return caption_; }
    QLabel* imgFechar() const { return fechar_; }
    QLabel* imgIcone() const { return icone_; }

    // The resize drawing: places the close image, the caption and repaints the frame.
    void pRedesenhar();

  protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

  private:
    void pintar();
    bool mouseJanela(QEvent* ev);
    bool mouseCaption(QEvent* ev);

    QWidget* form_;
    QLabel* caption_;
    QLabel* fechar_;
    QLabel* icone_;
    bool branco_;
    bool redimensionar_;
    // Edge resizing.
    bool arrastando_ = false;
    int borda_ = kBordaNenhuma;
    QPoint cursorInicial_;
    QRect retanguloInicial_;
    // Caption move.
    bool movendo_ = false;
    bool movimentoSistema_ = false;
    QPoint cursorMovimento_;
    QPoint posicaoInicial_;
};

}  // namespace tarvo
