/*
 * Starts the product-location program found beside this module, passing arguments built from the
 * folder of the ERP database. New product codes go in batches of twenty, one start per batch. A
 * code change is one start that carries the new code's description. Every start first writes its
 * command line to a timestamped log file and a history line. A failed start writes an error line
 * and ends the run, and each successful start is followed by pAguardar(1).
 */
#include "exchange/batch/localizacao.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include "common/arquivos.h"
#include "common/datas.h"
#include "common/eventos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/batch/cadastros_recebimento.h"
#include "store/config_online.h"

namespace tarvo {

namespace {

// The program as installed beside this module: "locus", or the original's "Locus.exe".
QString programa() {
    // The lowercase name is tried first. A candidate counts only when it exists, is a regular file
    // and is executable; otherwise the empty result makes both callers do nothing.
    for (const QString& nome : {QStringLiteral("locus"), QStringLiteral("Locus.exe")}) {
        const QString caminho = fLocalizarArquivo(pastas().vPastaSistema, nome);
        const QFileInfo info(caminho);
        if (info.exists() && info.isFile() && info.isExecutable()) return info.absoluteFilePath();
    }
    return QString();
}

QString pastaErp() {
    // The ERP database file's folder, always ending in '/', because the callers append ';' and the
    // command straight after it.
    QString pasta = QFileInfo(configOnline().vLocalBaseTarvo).absolutePath();
    if (!pasta.endsWith('/')) pasta += '/';
    return pasta;
}

// The command line goes to a log file beside the program before the program starts.
bool iniciar(const QString& exe, const QString& argumento) {
    const QString log =
        pastas().vPastaSistema + "LOG_MySql" + FormatData(Now(), "dd-mm-yyyy hh-nn-ss") + ".TXT";
    // The log holds the program path and the argument in double quotes. Two starts in the same
    // second use the same file name.
    pGravarArquivoTexto(log, exe + " \"" + argumento + "\"");
    // The whole argument is one list element, so its spaces and semicolons reach the program as a
    // single argument. Returns false when the process cannot be started.
    return QProcess::startDetached(exe, {argumento});
}

void erroCustomizacao(const QString& exe) {
    pGravarHistorico(2, 0, 0, true,
                     QStringLiteral("Erro ao executar a customização, 0 - não foi possível iniciar ") + exe);
}

}  // namespace

void pEnviarCodigosLocalizacao() {
    const QString exe = programa();
    if (exe.isEmpty()) return;
    const QString pasta = pastaErp();
    // Empty entries from leading, trailing or doubled commas are dropped, and an empty list starts
    // nothing.
    const QStringList codigos = vProdutosNovos().split(',', Qt::SkipEmptyParts);
    // With 45 codes the starts carry codes 0-19, 20-39 and 40-44.
    for (int i = 0; i < codigos.size(); i += 20) {
        const QString lote = codigos.mid(i, 20).join(',');
        const QString argumento = pasta + ";GRAVAR_CODIGOS;" + lote;
        // Single quotes are stripped only from the history text; the argument keeps them.
        pGravarHistorico(1, 0, 1, true, "Atualizando MySql (" + QString(lote).remove('\'') + ")");
        if (!iniciar(exe, argumento)) {
            erroCustomizacao(exe);
            return;
        }
        pAguardar(1);
    }
}

void pTrocarCodigoLocalizacao(const QString& vAntigo, const QString& vNovo, Camada_BaseDados& vBanco) {
    const QString exe = programa();
    if (exe.isEmpty()) return;
    QString descricao;
    try {
        // A failed query is written to history and nothing is started. A missing product only
        // leaves the description empty, and the start goes on.
        auto rs = vBanco.CONSULTA_Carregar(
            QStringLiteral("SELECT Descricao FROM Tabela_Pro WHERE Codigo = ?"), {vNovo}, false, true, 270);
        if (rs && !rs->Eof()) descricao = rs->valor(QStringLiteral("Descricao")).toString();
    } catch (const DbError& e) {
        pGravarHistorico(
            2, 0, 0, true,
            QStringLiteral("Erro ao executar a customização, %1 - %2").arg(e.numero).arg(e.descricao));
        return;
    }
    const QString argumento = pastaErp() + ";TROCAR;" + vAntigo + ";" + vNovo + ";" + descricao;
    pGravarHistorico(1, 0, 1, true, "MySql Trocando código [" + vAntigo + "] por [" + vNovo + "].");
    if (!iniciar(exe, argumento)) {
        erroCustomizacao(exe);
        return;
    }
    pAguardar(1);
}

}  // namespace tarvo
