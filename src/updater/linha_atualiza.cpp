/*
 * Parses the updater's arguments into a LinhaAtualiza in two passes. The first pass handles
 * options where they appear: --version and --help return at once, --dir consumes the next word and
 * --headless sets a flag; every other word is collected. The second pass picks the mode from the
 * collected words: one containing "Online" wins and is kept trimmed, otherwise any containing
 * "XLog" gives RemoverEspelho, otherwise the mode stays Nada.
 */
#include "updater/linha_atualiza.h"

namespace tarvo {

LinhaAtualiza fInterpretarLinhaAtualiza(const QStringList& args) {
    LinhaAtualiza lc;
    QStringList resto;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Returns at once, so any later argument, even a bad --dir, is ignored; "--dir x
        // --version" gives Versao.
        if (a == QLatin1String("--version")) {
            lc.modo = LinhaAtualiza::Modo::Versao;
            return lc;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            lc.modo = LinhaAtualiza::Modo::Ajuda;
            return lc;
        }
        if (a == QLatin1String("--dir")) {
            // --dir as the last word, or followed by "", is an error. The value is consumed with
            // ++i and never read as a mode word, so "--dir Online" gives pasta "Online".
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                lc.modo = LinhaAtualiza::Modo::Erro;
                lc.erro = QStringLiteral("a opção --dir precisa de uma pasta");
                return lc;
            }
            lc.pasta = args[++i];
        } else if (a == QLatin1String("--headless")) {
            lc.semJanela = true;
        } else {
            resto << a;
        }
    }
    // "Online" decides over "XLog"; the tag is read from the argument that carries "Online".
    for (const QString& a : resto) {
        // A substring match: "xOnline1" matches too, and the first matching word wins.
        if (a.contains(QLatin1String("Online"))) {
            lc.modo = LinhaAtualiza::Modo::Atualizar;
            lc.argumento = a.trimmed();
            return lc;
        }
    }
    // The loop does not stop early; any matching word sets the same mode.
    for (const QString& a : resto)
        if (a.contains(QLatin1String("XLog"))) lc.modo = LinhaAtualiza::Modo::RemoverEspelho;
    return lc;
}

QString fTextoAjudaAtualiza() {
    return QStringLiteral(
        "atualiza - instala a nova versão do TarvoOn oferecida no servidor FTP\n"
        "\n"
        "Uso:\n"
        "  atualiza [--dir PASTA] [--headless] Online<T>  baixa, confere a assinatura e instala os arquivos\n"
        "                                                 da versão T e reinicia o TarvoOn\n"
        "  atualiza [--dir PASTA] XLog                    apaga o espelho do histórico (LOGTEMP.TXT)\n"
        "  atualiza --version                             a versão do programa\n"
        "\n"
        "--headless escreve o histórico na saída padrão em vez da janela.\n"
        "Saída: 0 quando a atualização foi concluída, 2 quando falhou (o TarvoOn anterior é mantido).\n");
}

}  // namespace tarvo
