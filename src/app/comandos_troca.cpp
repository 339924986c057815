/*
 * Runs the three exchange commands from the command line: queueing an initial load for one unit, a
 * manual send into a folder and a manual receive from one. Results and progress go to standard
 * output, and the status is 0 or 2. The entry point first requires OnLine.mdb and exactly one
 * argument. It then routes history problem lines to standard output, sets the transport sources
 * and dispatches on the mode. A DbError becomes status 2, and the configuration objects are
 * released on every path that gets past the first two checks.
 */
#include "app/comandos_troca.h"

#include <QFileInfo>

#include <cstdio>

#include "app/servicos.h"
#include "common/arquivos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/vb.h"
#include "db/dberro.h"
#include "exchange/batch/carga_inicial.h"
#include "exchange/batch/troca_manual.h"
#include "store/base_online.h"
#include "store/config_online.h"

namespace tarvo {

namespace {

int falhar(const QString& mensagem) {
    std::fprintf(stderr, "tarvoon: %s\n", qPrintable(mensagem));
    return 2;
}

void imprimir(const QString& linha) {
    std::printf("%s\n", qPrintable(linha));
    std::fflush(stdout);
}

// The status texts and the bar of the windows, as lines.
ProgressoManual fProgressoSaidaPadrao() {
    ProgressoManual p;
    p.informacao = &imprimir;
    // The mutable capture keeps the last printed percentage, so a line appears only when the
    // whole-number percentage changes. For example, 3 of 7 prints "42%", and a second 3 of 7
    // prints nothing. A maximum of 0 counts as 100%.
    p.barra = [ultimo = -1](int valor, int maximo) mutable {
        const int pct = maximo > 0 ? valor * 100 / maximo : 100;
        if (pct == ultimo) return;
        ultimo = pct;
        imprimir(QStringLiteral("%1%").arg(pct));
    };
    return p;
}

int fCargaInicial(const QString& argumento) {
    bool numero = false;
    // Accepts only a whole number from 1 to 99 after trimming: " 7 " gives 7, while "7a" or "100"
    // fails.
    const int unidade = argumento.trimmed().toInt(&numero);
    if (!numero || unidade < 1 || unidade > 99)
        return falhar(QStringLiteral("código de unidade inválido: ") + argumento);
    if (const QString problema = fSolicitarCarregamentoInicialLinhaComando(unidade); !problema.isEmpty())
        return falhar(problema);
    // The unit is shown with two digits, so 7 prints as "07".
    imprimir(QStringLiteral("O Carregamento Inicial será enviado para a unidade %1 na próxima execução.")
                 .arg(unidade, 2, 10, QLatin1Char('0')));
    return 0;
}

int fEnviarManualLinha(const QString& pasta) {
    if (!QFileInfo(pasta).isDir()) return falhar(QStringLiteral("a pasta não existe: ") + pasta);
    // Checked before sending, so a send with nothing switched on fails without touching the
    // folder.
    if (!fEnvioManualTemConteudo())
        return falhar(
            QStringLiteral("nada a enviar: os códigos 01010000 (estoque) e 01020000 (cadastros) estão "
                           "desligados (tarvoon --code)"));
    if (!fEnviarManual(QFileInfo(pasta).absoluteFilePath(), fProgressoSaidaPadrao()))
        return falhar(QStringLiteral("O envio não foi concluído!"));
    return 0;
}

int fReceberManualLinha(const QString& origem) {
    const QFileInfo info(origem);
    if (!info.exists()) return falhar(QStringLiteral("a pasta não existe: ") + origem);
    int importados = 0;
    if (!fReceberManual(info.absoluteFilePath(), fProgressoSaidaPadrao(), &importados))
        return falhar(QStringLiteral("O recebimento não foi concluído!"));
    // Finding no manual exchange file counts as a failure even when the receive itself returned
    // true.
    if (importados == 0)
        return falhar(
            QStringLiteral("nenhum arquivo de troca manual (NN-ESTQ_MANUAL.ZIP, LOTE_MANUAL.ZIP) em ") +
            origem);
    return 0;
}

}  // namespace

int fExecutarTrocaLinhaComando(const LinhaComando& lc) {
    // Checked before the argument count, so a missing OnLine.mdb is reported first.
    if (!fExisteArquivo(fCaminhoBaseOnLine()))
        return falhar(QStringLiteral("não há OnLine.mdb em %1 (rode tarvoon --init primeiro)")
                          .arg(pastas().vPastaSistema));
    if (lc.argumentos.size() != 1) return falhar(QStringLiteral("falta o argumento (veja tarvoon --help)"));
    const QString argumento = lc.argumentos.at(0);
    // Problem lines of the builders and importers are part of the report.
    ligarHistoricoSaidaPadrao();
    pDefinirFontesTransporte();
    int status = 2;
    try {
        switch (lc.modo) {
            case LinhaComando::Modo::CargaInicial:
                status = fCargaInicial(argumento);
                break;
            case LinhaComando::Modo::EnviarManual:
                status = fEnviarManualLinha(argumento);
                break;
            case LinhaComando::Modo::ReceberManual:
                status = fReceberManualLinha(argumento);
                break;
            default:
                break;
        }
    } catch (const DbError& e) {
        // A database error from any of the three commands ends with status 2 and its error number.
        status = falhar(QStringLiteral("erro %1 ao ler a configuração").arg(e.numero));
    }
    // Runs after success, failure and the DbError path alike.
    pLiberarConfiguracoes();
    return status;
}

}  // namespace tarvo
