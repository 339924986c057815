#pragma once
// The updater's window "Atualização do On-Line": always on top, the history of the run in a
// read-only box and an image that shows its last picture when the update completed.

#include <QWidget>

#include "updater/atualizacao.h"

class QLabel;
class QPlainTextEdit;

namespace tarvo {

class Historico;

class JanelaAtualiza : public QWidget {
  public:
    explicit JanelaAtualiza(Historico& historico, QWidget* pai = nullptr);
    ~JanelaAtualiza() override;

    // The last image of imgAtualiza (update completed).
    void pMostrarUltimaImagem();
    bool ultimaImagemMostrada() const { return ultimaImagem_; }

    static constexpr int kLarguraMinima = 200;  // 3000 twips
    static constexpr int kAlturaMinima = 114;   // 1710 twips

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void pDispor();

    Historico& historico_;
    int observador_ = 0;
    QPlainTextEdit* txtHistorico_;
    QLabel* imgAtualiza_;
    bool ultimaImagem_ = false;
};

// The windowed run: shows the window, runs the update once it is on screen, closes it at the end.
// Returns 0 when the update completed, 2 otherwise.
int fExecutarAtualizacaoComJanela(int argc, char** argv, OpcoesAtualizacao opcoes);

}  // namespace tarvo
