#include "exchange/batch/localizacao.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include "common/arquivos.h"
#include "common/datas.h"
#include "common/eventos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "exchange/batch/cadastros_recebimento.h"
#include "store/config_online.h"

namespace tarvo {

namespace {

// The program as installed beside this module: "locus", or the original's "Locus.exe".
QString programa() {
    for (const QString& nome : {QStringLiteral("locus"), QStringLiteral("Locus.exe")}) {
        const QString caminho = fLocalizarArquivo(pastas().vPastaSistema, nome);
        const QFileInfo info(caminho);
        if (info.exists() && info.isFile() && info.isExecutable()) return info.absoluteFilePath();
    }
    return QString();
}

}  // namespace

void pEnviarCodigosLocalizacao() {
    const QString exe = programa();
    if (exe.isEmpty()) return;
    QString pasta = QFileInfo(configOnline().vLocalBaseTarvo).absolutePath();
    if (!pasta.endsWith('/')) pasta += '/';

    const QStringList codigos = vProdutosNovos().split(',', Qt::SkipEmptyParts);
    for (int i = 0; i < codigos.size(); i += 20) {
        const QString lote = codigos.mid(i, 20).join(',');
        const QString argumento = pasta + ";GRAVAR_CODIGOS;" + lote;
        const QString log =
            pastas().vPastaSistema + "LOG_MySql" + FormatData(Now(), "dd-mm-yyyy hh-nn-ss") + ".TXT";
        pGravarArquivoTexto(log, exe + " \"" + argumento + "\"");
        pGravarHistorico(1, 0, 1, true, "Atualizando MySql (" + QString(lote).remove('\'') + ")");
        if (!QProcess::startDetached(exe, {argumento})) {
            pGravarHistorico(
                2, 0, 0, true,
                QStringLiteral("Erro ao executar a customização, 0 - não foi possível iniciar ") + exe);
            return;
        }
        pAguardar(1);
    }
}

}  // namespace tarvo
