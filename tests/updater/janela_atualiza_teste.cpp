// The updater's window: caption, always on top, the history as it grows, the layout rule and the
// last image at the end.
#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "common/historico.h"
#include "updater/janela_atualiza.h"

namespace tarvo {
namespace {

TEST(JanelaAtualiza, HistoricoDisposicaoEImagemFinal) {
    Historico h;
    h.definirArquivoEspelho(QString());
    h.gravar(1, 0, 0, true, "Recebendo o arquivo TARVOON.TRV...");
    JanelaAtualiza janela(h);
    EXPECT_EQ(janela.windowTitle(), "Atualização do On-Line");
    EXPECT_TRUE(janela.windowFlags() & Qt::WindowStaysOnTopHint);
    auto* caixa = janela.findChild<QPlainTextEdit*>("txtHistorico");
    auto* imagem = janela.findChild<QLabel*>("imgAtualiza");
    ASSERT_TRUE(caixa && imagem);
    EXPECT_TRUE(caixa->isReadOnly());

    h.gravar(0, 0, 0, false, " Ok");
    EXPECT_TRUE(caixa->toPlainText().endsWith("Recebendo o arquivo TARVOON.TRV... Ok"))
        << qPrintable(caixa->toPlainText());

    janela.show();
    janela.resize(600, 300);
    // The box fills the window: 8 px above and below, 8 px at the right.
    EXPECT_EQ(caixa->height(), janela.height() - 16);
    EXPECT_EQ(caixa->x() + caixa->width(), janela.width() - 8);
    janela.resize(10, 10);
    EXPECT_GE(janela.width(), JanelaAtualiza::kLarguraMinima);
    EXPECT_GE(janela.height(), JanelaAtualiza::kAlturaMinima);

    const QImage antes = imagem->pixmap().toImage();
    EXPECT_FALSE(janela.ultimaImagemMostrada());
    janela.pMostrarUltimaImagem();
    EXPECT_TRUE(janela.ultimaImagemMostrada());
    EXPECT_NE(imagem->pixmap().toImage(), antes);
}

}  // namespace
}  // namespace tarvo
