/*
 * Turns a parsed command line into the work it names and into the process exit status: 0 on
 * success, or 2 after a "tarvoon:" line on standard error. A QCoreApplication lives for the whole
 * command. The --link-erp mode runs before the system folder and settings are touched. Every other
 * mode needs settings that pass validation. The installation modes then share one error text, and
 * the exchange modes go to fExecutarTrocaLinhaComando.
 */
#include "app/comandos.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

#include "app/comandos_troca.h"
#include "app/instalacao.h"
#include "app/servico.h"
#include "common/ajustes.h"
#include "common/pastas.h"
#include "db/servidor_pg.h"

namespace tarvo {

namespace {

// Prints the message and returns 2, so callers can end with a single return falhar(...).
int falhar(const QString& mensagem) {
    std::fprintf(stderr, "tarvoon: %s\n", qPrintable(mensagem));
    return 2;
}

// The installation commands (--init, --set, --unit, --code, --show).
int fExecutarInstalacao(const LinhaComando& lc) {
    QString erro;
    // Starts at 2, so a mode that falls to the default branch is reported as a failure.
    int status = 2;
    switch (lc.modo) {
        case LinhaComando::Modo::Iniciar:
            status = fInstalarIniciar(erro);
            break;
        case LinhaComando::Modo::Definir: {
            // Each call of the lambda reads the next line from standard input, so the values for
            // --set can be typed or piped in.
            QTextStream entrada(stdin);
            status = fInstalarDefinir(
                lc.argumentos, [&entrada] { return entrada.readLine(); }, erro);
            break;
        }
        case LinhaComando::Modo::Unidade:
            status = fInstalarUnidades(lc.argumentos, erro);
            break;
        case LinhaComando::Modo::Codigo:
            status = fInstalarCodigos(lc.argumentos, erro);
            break;
        case LinhaComando::Modo::Mostrar: {
            QString saida;
            status = fInstalarMostrar(saida, erro);
            // The text is printed only when the command succeeded, with CRLF line ends turned into
            // LF.
            if (status == 0) std::fputs(saida.replace("\r\n", "\n").toUtf8().constData(), stdout);
            break;
        }
        default:
            break;
    }
    if (status != 0) return falhar(erro);
    return 0;
}

// --link-erp FILE CONNECT: the front-end file of an ERP database on a server. It needs neither the
// program folder nor the settings.
int fLigarErp(const LinhaComando& lc) {
    if (lc.argumentos.size() != 2) return falhar("uso: tarvoon --link-erp ARQUIVO CONEXAO");
    // Made absolute, so the link and the message name the full path whatever the working directory
    // is.
    const QString arquivo = QFileInfo(lc.argumentos.at(0)).absoluteFilePath();
    try {
        servidor::pCriarBaseVinculada(arquivo, lc.argumentos.at(1));
    } catch (const DbError& e) {
        return falhar(fOcultarSenhas(e.descricao));
    }
    std::printf("%s\n", qPrintable("Arquivo do ERP ligado ao servidor: " + arquivo));
    return 0;
}

}  // namespace

int fExecutarComando(const LinhaComando& lc, int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (lc.modo == LinhaComando::Modo::LigarErp) return fLigarErp(lc);
    // The system folder is set before the settings are loaded from it.
    definirPastaSistema(lc.pasta);
    const Ajustes& a = carregarAjustes(lc.pasta);
    if (const QString problema = validarAjustes(a); !problema.isEmpty()) return falhar(problema);

    switch (lc.modo) {
        case LinhaComando::Modo::Ajuda:
            std::fputs(qPrintable(fTextoAjuda()), stdout);
            return 0;
        case LinhaComando::Modo::SemJanelas:
            return fExecutarSemJanelas();
        case LinhaComando::Modo::UmCiclo:
            return fExecutarUmCiclo();
        case LinhaComando::Modo::Iniciar:
        case LinhaComando::Modo::Definir:
        case LinhaComando::Modo::Unidade:
        case LinhaComando::Modo::Codigo:
        case LinhaComando::Modo::Mostrar:
            return fExecutarInstalacao(lc);
        case LinhaComando::Modo::CargaInicial:
        case LinhaComando::Modo::EnviarManual:
        case LinhaComando::Modo::ReceberManual:
            return fExecutarTrocaLinhaComando(lc);
        // Any mode not listed above ends with status 2 and this message.
        default:
            return falhar("este comando ainda não está disponível nesta versão");
    }
}

}  // namespace tarvo
