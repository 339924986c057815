/*
 * Turns the program's argument list into one LinhaComando: a mode, its arguments and an optional
 * program folder given by --dir. Options are looked up in kOpcoes, and each gives the mode it
 * selects and how many following arguments it takes, either a fixed count or a run of NAME=VALUE
 * pairs. Only one command may be chosen. The exceptions are -h, --help and --version, which end
 * the parse at once and win. fTextoAjuda supplies the usage text.
 */
#include "app/linha_comando.h"

namespace tarvo {

namespace {

using Modo = LinhaComando::Modo;

struct Opcao {
    const char* nome;
    Modo modo;
    int minimoArgumentos;  // arguments taken after the option (-1 = one or more NAME=VALUE)
};

// Every entry is checked for each argument, and the names are unique, so at most one entry
// matches. --dir and -h are handled before this table is searched.
constexpr Opcao kOpcoes[] = {
    {"--headless", Modo::SemJanelas, 0},
    {"--once", Modo::UmCiclo, 0},
    {"--init", Modo::Iniciar, 0},
    {"--set", Modo::Definir, -1},
    {"--unit", Modo::Unidade, -1},
    {"--code", Modo::Codigo, -1},
    {"--show", Modo::Mostrar, 0},
    {"--link-erp", Modo::LigarErp, 2},
    {"--help", Modo::Ajuda, 0},
    {"--version", Modo::Versao, 0},
    {"--carga-inicial", Modo::CargaInicial, 1},
    {"--enviar-manual", Modo::EnviarManual, 1},
    {"--receber-manual", Modo::ReceberManual, 1},
};

// A NAME=VALUE run stops at the first argument that starts with '--' or has no '=' after a
// non-empty name. For example, '--set a=1 b=2 --dir x' collects a=1 and b=2.
bool pareNomeValor(const QString& a) {
    return !a.startsWith("--") && a.indexOf('=') > 0;
}

}  // namespace

std::optional<LinhaComando> fInterpretarLinhaComando(const QStringList& args, QString& erro) {
    LinhaComando lc;
    bool modoDefinido = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // --dir may appear anywhere and more than once, and the last one wins; an empty folder is
        // refused.
        if (a == "--dir") {
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                erro = "a opção --dir precisa de uma pasta";
                return std::nullopt;
            }
            lc.pasta = args[++i];
            continue;
        }
        // -h returns at once and ignores whatever follows, even unknown options.
        if (a == "-h") {
            lc.modo = Modo::Ajuda;
            return lc;
        }
        const Opcao* opcao = nullptr;
        for (const Opcao& o : kOpcoes)
            if (a == QLatin1String(o.nome)) opcao = &o;
        if (!opcao) {
            erro = QString("opção desconhecida: %1 (veja tarvoon --help)").arg(a);
            return std::nullopt;
        }
        // --help and --version override a command already read, so '--init --version' gives
        // Versao.
        if (opcao->modo == Modo::Ajuda || opcao->modo == Modo::Versao) {
            lc.modo = opcao->modo;
            return lc;
        }
        // A second command is refused, so '--init --show' fails; --dir does not count as a
        // command.
        if (modoDefinido) {
            erro = QString("a opção %1 não pode ser combinada com outro comando").arg(a);
            return std::nullopt;
        }
        modoDefinido = true;
        lc.modo = opcao->modo;
        if (opcao->minimoArgumentos < 0) {
            while (i + 1 < args.size() && pareNomeValor(args[i + 1])) lc.argumentos << args[++i];
            // At least one pair is required, so '--set' followed directly by '--dir' fails here.
            if (lc.argumentos.isEmpty()) {
                erro = QString("a opção %1 precisa de NOME=VALOR").arg(a);
                return std::nullopt;
            }
        } else {
            // A fixed count: --link-erp takes exactly two arguments and --carga-inicial one. An
            // argument starting with '--' is never taken as a value.
            for (int k = 0; k < opcao->minimoArgumentos; ++k) {
                if (i + 1 >= args.size() || args[i + 1].startsWith("--")) {
                    erro = QString("a opção %1 precisa de %2 argumentos").arg(a).arg(opcao->minimoArgumentos);
                    return std::nullopt;
                }
                lc.argumentos << args[++i];
            }
        }
    }
    // Checked after the whole list, so --dir is refused whether it comes before or after
    // --link-erp.
    if (lc.modo == Modo::LigarErp && !lc.pasta.isEmpty()) {
        erro = "a opção --link-erp não usa --dir";
        return std::nullopt;
    }
    // With no command at all, lc keeps the default mode of LinhaComando.
    return lc;
}

// The exit codes in this text describe the outcome of --once and the 0 or 2 of every other
// command.
QString fTextoAjuda() {
    return QStringLiteral(
        "TarvoOn - integração de lojas: mantém as bases do ERP das unidades em dia\n"
        "por meio de uma pasta de troca (FTP ou pasta compartilhada).\n"
        "\n"
        "Uso:\n"
        "  tarvoon [--dir PASTA]                        programa de bandeja com janelas\n"
        "  tarvoon [--dir PASTA] --headless             o mesmo motor sem janelas, até SIGTERM/SIGINT\n"
        "  tarvoon [--dir PASTA] --once                 um ciclo agora (como o botão Executar) e sai\n"
        "  tarvoon [--dir PASTA] --init                 instalação: cria OnLine.mdb, as pastas de trabalho\n"
        "                                               e TarvoOn.ini; recusa quando OnLine.mdb existe\n"
        "  tarvoon [--dir PASTA] --set NOME=VALOR ...   define propriedades da configuração (vPasta,\n"
        "                                               vIntervalo, vTipoHora, vLocalBaseTarvo, "
        "vTempoEspera,\n"
        "                                               vPeriodo, vPassivoFTP, vIniciarAberto, vOffLine,\n"
        "                                               vHoraLimite, vRemoteHost1, vUserName1, vPassWord1,\n"
        "                                               vRemoteHost2, ...); VALOR '-' é lido da entrada "
        "padrão\n"
        "  tarvoon [--dir PASTA] --unit CODIGO=0|1      liga ou desliga a troca com uma unidade\n"
        "  tarvoon [--dir PASTA] --code CODIGO=0|1      liga ou desliga um código de transmissão\n"
        "  tarvoon [--dir PASTA] --show                 mostra o relatório da configuração (senhas ocultas)\n"
        "  tarvoon --link-erp ARQUIVO CONEXAO           cria um arquivo do ERP ligado a um servidor de "
        "banco\n"
        "  tarvoon [--dir PASTA] --carga-inicial UNIDADE\n"
        "                                               na concentradora: pede o Carregamento Inicial da\n"
        "                                               unidade; o programa que executa os ciclos (bandeja\n"
        "                                               ou --headless) o envia no próximo ciclo, e o pedido\n"
        "                                               fica em PASTA/NN-CARREGAMENTOINICIAL.PED até lá\n"
        "  tarvoon [--dir PASTA] --enviar-manual DESTINO\n"
        "                                               envio manual: NN-ESTQ_MANUAL.ZIP (01010000) e\n"
        "                                               LOTE_MANUAL.ZIP (01020000) na pasta DESTINO\n"
        "  tarvoon [--dir PASTA] --receber-manual ORIGEM\n"
        "                                               recebimento manual: importa e remove os arquivos da\n"
        "                                               pasta ORIGEM (ou o pacote -LOTE indicado)\n"
        "  tarvoon --version                            a versão do programa (MAJOR.MINOR.BUILD)\n"
        "  tarvoon --help                               esta ajuda\n"
        "\n"
        "PASTA é a pasta do programa (padrão: a pasta do executável).\n"
        "Saída de --once: 0 Conexão Ativa, 1 Conexão Ativa (Pendente), 3 Sem Conexão,\n"
        "2 quando o módulo não está configurado ou não pôde iniciar. Demais comandos: 0 ou 2.\n");
}

}  // namespace tarvo
