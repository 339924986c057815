// atualiza: the updater program.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <cstdio>

#include "common/ajustes.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/versao.h"
#include "updater/atualizacao.h"
#include "updater/janela_atualiza.h"
#include "updater/linha_atualiza.h"

namespace {

// Uses lc.pasta, made absolute, when the command line gave one. Otherwise it takes the
// executable's folder through /proc/self/exe, and only when that cannot be resolved the folder of
// argv[0].
QString fPastaDoPrograma(const tarvo::LinhaAtualiza& lc, const char* argv0) {
    if (!lc.pasta.isEmpty()) return QDir(lc.pasta).absolutePath();
    // The folder of the executable, never the current one: the logon entry runs from $HOME.
    const QString proprio = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!proprio.isEmpty()) return QFileInfo(proprio).absolutePath();
    // A relative argv[0] is resolved against the current folder.
    return QFileInfo(QString::fromLocal8Bit(argv0)).absoluteDir().absolutePath();
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const tarvo::LinhaAtualiza lc = tarvo::fInterpretarLinhaAtualiza(args);
    using Modo = tarvo::LinhaAtualiza::Modo;
    // Version, help, error and nothing all end here, before any folder or settings are touched.
    // Exit code 2 marks a bad command line.
    switch (lc.modo) {
        case Modo::Versao:
            std::printf("%s\n", qPrintable(tarvo::fVersaoPrograma()));
            return 0;
        case Modo::Ajuda:
            std::fputs(qPrintable(tarvo::fTextoAjudaAtualiza()), stdout);
            return 0;
        case Modo::Erro:
            std::fprintf(stderr, "atualiza: %s\n", qPrintable(lc.erro));
            return 2;
        case Modo::Nada:
            return 0;
        case Modo::RemoverEspelho:
        case Modo::Atualizar:
            break;
    }

    const QString pasta = fPastaDoPrograma(lc, argv[0]);
    // The system folder is set before either remaining mode runs, so the removal of the history
    // mirror also finds it.
    tarvo::definirPastaSistema(pasta);
    if (lc.modo == Modo::RemoverEspelho) {
        tarvo::pRemoverEspelhoHistorico();
        return 0;
    }

    tarvo::OpcoesAtualizacao opcoes;
    opcoes.argumento = lc.argumento;
    opcoes.semJanela = lc.semJanela;
    // Started by the main program that waits for the end (tarvoon --once): it goes on by itself.
    opcoes.reiniciar = !tarvo::fProcessoEhPrincipal(static_cast<long>(::getppid()), pasta);
    const tarvo::Ajustes& a = tarvo::carregarAjustes(pasta);
    // Settings are checked before any window or update starts. A problem is printed and ends the
    // program with code 2.
    if (const QString problema = tarvo::validarAjustes(a); !problema.isEmpty()) {
        std::fprintf(stderr, "atualiza: %s\n", qPrintable(problema));
        return 2;
    }
    // With a window, the runner receives argc and argv to build its own application. Only the
    // windowless path creates a QCoreApplication here.
    if (!lc.semJanela) return tarvo::fExecutarAtualizacaoComJanela(argc, argv, opcoes);

    QCoreApplication app(argc, argv);
    // Without a window the history goes to standard output. The exit code is 0 on success and 2 on
    // failure.
    tarvo::ligarHistoricoSaidaPadrao();
    return tarvo::fExecutarAtualizacao(opcoes) ? 0 : 2;
}
