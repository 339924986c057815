// tarvoon: the module's executable.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include "app/comandos.h"
#include "app/linha_comando.h"
#include "common/versao.h"
#ifdef TARVO_COM_JANELAS
#include "ui/programa.h"
#endif

int main(int argc, char** argv) {
    QStringList args;
    // Arguments are decoded in the local 8-bit encoding, and the program name argv[0] is left out.
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

    QString erro;
    auto lc = tarvo::fInterpretarLinhaComando(args, erro);
    if (!lc) {
        std::fprintf(stderr, "tarvoon: %s\n", qPrintable(erro));
        // Exit code 2 for a command line that does not parse, with the reason on stderr.
        return 2;
    }
    // Help and version print on stdout and exit 0 before any folder is resolved.
    if (lc->modo == tarvo::LinhaComando::Modo::Ajuda) {
        std::fputs(qPrintable(tarvo::fTextoAjuda()), stdout);
        return 0;
    }
    if (lc->modo == tarvo::LinhaComando::Modo::Versao) {
        std::printf("%s\n", qPrintable(tarvo::fVersaoPrograma()));
        return 0;
    }
    // The program folder: --dir, else the folder of the executable (never the current directory).
    if (lc->pasta.isEmpty()) {
        // argv[0] gives a first guess. The /proc/self/exe link, when it resolves, replaces it with
        // the real executable's folder, so a relative launch or one found through PATH still finds
        // the folder.
        lc->pasta = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteDir().absolutePath();
        const QString proprio = QFileInfo("/proc/self/exe").canonicalFilePath();
        if (!proprio.isEmpty()) lc->pasta = QFileInfo(proprio).absolutePath();
    } else {
        // A relative --dir is made absolute against the current directory.
        lc->pasta = QDir(lc->pasta).absolutePath();
    }
#ifdef TARVO_COM_JANELAS
    // Only builds with windows run the windowed program. Every other mode, and the windowed mode
    // in builds without windows, goes to fExecutarComando.
    if (lc->modo == tarvo::LinhaComando::Modo::Janelas)
        return tarvo::fExecutarProgramaComJanelas(argc, argv, lc->pasta);
#endif
    return tarvo::fExecutarComando(*lc, argc, argv);
}
