// Saves a picture of the main window with some history, for the README. Run by hand under Xvfb:
//   xvfb-run -a -s "-screen 0 1024x600x24" tarvoon_galeria docs/principal.png
// A second argument "mensagem" or "sobre" pictures that window instead; any other second argument
// is a text file whose history (the output of "tarvoon --once", say) the main window shows.
#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#include "common/historico.h"
#include "ui/janela_principal.h"
#include "ui/mensagem.h"
#include "ui/sobre.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: tarvoon_galeria ARQUIVO.png\n");
        return 2;
    }
    const QString destino = QString::fromLocal8Bit(argv[1]);
    tarvo::Historico h;
    h.definirArquivoEspelho("");
    h.gravar(0, 1, 0, false, ">>> INÍCIO DA TRANSMISSÃO <<<  VERSÃO ON-LINE 1.00.00 - VERSÃO TARVO 9.4");
    h.gravar(1, 0, 1, true, "Conectando ao servidor principal...");
    h.gravar(0, 0, 0, false, " Ok");
    h.gravar(1, 0, 1, true, "Recebendo ESTOQUE...");
    h.gravar(0, 0, 0, false, " Ok");
    h.gravar(1, 0, 1, true, "Enviando LOTE 02-LOTE00000042.ZIP...");
    h.gravar(0, 0, 0, false, " Ok");
    h.gravar(1, 0, 1, true, "Fechando Conexão...");
    h.gravar(0, 0, 0, false, " Ok");
    h.gravar(2, 0, 1, false, ">>> FIM DA TRANSMISSÃO <<<");

    const QString qual = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (QFile historicoReal(qual); !qual.isEmpty() && historicoReal.open(QIODevice::ReadOnly)) {
        QString texto = QString::fromUtf8(historicoReal.readAll());
        texto.replace("\r\n", "\n");
        h.definirTexto(texto.replace("\n", "\r\n"));
    }

    tarvo::AcoesPrincipal acoes;
    tarvo::Principal janela(acoes, h);
    janela.pAlterarStatus(tarvo::kConexaoAtiva);
    janela.resize(640, 300);
    janela.pMostrarJanela();
    tarvo::Sobre sobre(janela.textoSobre());
    QWidget* alvo = &janela;
    if (qual == "mensagem") {
        janela.pMostrarMensagem(
            tarvo::kTituloPrograma,
            "O Tarvo On-Line está parado!\r\n\r\nPor favor feche todas as janelas deste "
            "programa, caso você não as esteja usando, para que o On-Line volte a transmitir.",
            "CRITICO", false, true, false, 0);
        alvo = janela.mensagem();
    } else if (qual == "sobre") {
        sobre.show();
        alvo = &sobre;
    }
    QTimer::singleShot(800, [&] {
        const bool ok = alvo->grab().save(destino);
        std::fprintf(stderr, ok ? "gravado %s\n" : "falhou %s\n", qPrintable(destino));
        janela.pPermitirFechar();
        app.exit(ok ? 0 : 1);
    });
    return app.exec();
}
