// Saves a picture of the updater's window with the history of a completed run, for the README.
// Run by hand under Xvfb:
//   xvfb-run -a -s "-screen 0 1024x600x24" build/tests/updater/atualiza_galeria docs/atualiza.png
#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

#include "common/historico.h"
#include "updater/janela_atualiza.h"

// Exits with 2 when no output file is given, with 0 only when the picture was saved.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: atualiza_galeria ARQUIVO.png\n");
        return 2;
    }
    const QString destino = QString::fromLocal8Bit(argv[1]);
    tarvo::Historico h;
    h.definirArquivoEspelho(QString());
    // A true line starts a new history line and a false one appends to it, so each " Ok" lands
    // after its step as the window shows it.
    h.gravar(0, 0, 0, true, "PRIMEIRA CONEXÃO...");
    h.gravar(0, 0, 0, false, " Ok");
    h.gravar(1, 0, 0, false, QString());
    h.gravar(1, 0, 0, true, "Carregando arquivos...");
    h.gravar(0, 0, 0, false, " Ok");
    h.gravar(1, 0, 0, true, "Recebendo o arquivo KELVAR.TRV...");
    h.gravar(0, 0, 0, false, " Ok");
    h.gravar(1, 0, 1, true, "Descompactando o arquivo KELVAR.TRV...");
    h.gravar(0, 0, 0, false, " Ok");
    h.gravar(1, 0, 0, true, "Recebendo o arquivo TARVOON.TRV...");
    h.gravar(0, 0, 0, false, " Ok");
    h.gravar(1, 0, 1, true, "Descompactando o arquivo TARVOON.TRV...");
    h.gravar(0, 0, 0, false, " Ok");
    h.gravar(2, 0, 0, true, "Fazendo backup do executável...");
    h.gravar(0, 1, 0, false, " Ok");
    h.gravar(1, 0, 0, true, "Atualização concluída com sucesso.");
    h.gravar(2, 0, 0, true, "Reiniciando On-Line...");
    tarvo::JanelaAtualiza janela(h);
    janela.resize(560, 300);
    // Shows the end-of-run image before the window appears, as in a finished update.
    janela.pMostrarUltimaImagem();
    janela.show();
    int status = 1;
    // The 500 ms delay lets the window appear and lay out before it is grabbed; the loop quits
    // whether or not the save worked.
    QTimer::singleShot(500, &janela, [&] {
        status = janela.grab().save(destino) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}
