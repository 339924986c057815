// Saves a picture of the main window with some history, for the README. Run by hand under Xvfb:
//   xvfb-run -a -s "-screen 0 1024x600x24" tarvoon_galeria docs/principal.png
// A second argument "mensagem" or "sobre" pictures that window instead; "configuracoes", "senha",
// "logs", "logs-pedidos", "carga-inicial", "enviar-manual", "receber-manual", "transferencias" and
// "conferencia" picture those windows over a unit made in a temporary folder (a real OnLine.mdb and ERP
// database); any other second argument is a text file whose history (the output of "tarvoon --once",
// say) the main window shows.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "app/instalacao.h"
#include "common/ajustes.h"
#include "common/cifra.h"
#include "common/cp1252.h"
#include "common/datas.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/principal.h"
#include "common/relogio.h"
#include "exchange/documents/janela_conferencia.h"
#include "exchange/documents/janela_transferencias.h"
#include "fixtures/erp.h"
#include "store/atualizacoes.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "store/transmissoes.h"
#include "support/pasta_temporaria.h"
#include "ui/carga_inicial.h"
#include "ui/configuracoes.h"
#include "ui/janela_principal.h"
#include "ui/logs.h"
#include "ui/mensagem.h"
#include "ui/senha.h"
#include "ui/sobre.h"
#include "ui/troca_manual.h"

namespace {

// A store (unit 2 of the sample network) with its ERP database, the definition file, a configured
// module and some history in its logs.
void montarUnidade(const QString& pasta) {
    // Builds the unit in a fixed order. The system folder and default settings come first, so the
    // OnLine base is created where later steps look for it; the ERP database and its unit number
    // follow, then the definition file, the installed configuration, and finally logs and received
    // orders.
    tarvo::definirPastaSistema(pasta);
    tarvo::definirAjustes(tarvo::Ajustes::padrao());
    tarvo::pCriarBaseOnLine(tarvo::fCaminhoBaseOnLine());
    const QString erp = tarvo::teste::criarBaseErp(pasta, true);
    {
        // Opened and closed inside its own block, so the ERP database is closed before the
        // configuration below refers to it.
        auto b = tarvo::deskdb::Database::OpenDatabase(erp);
        b->Execute("UPDATE TABELA_CONFIG SET MINHA_UN=2");
        b->Close();
    }
    const char* const definicoes[] = {"01000000 ENVIAR",         "01010000 ESTOQUE",
                                      "01020000 CADASTROS",      "01020100 PRODUTOS",
                                      "01020200 CLIENTES",       "01020300 FORNECEDORES",
                                      "01030000 TRANSFERÊNCIAS", "01050000 NOTAS E MOVIMENTOS",
                                      "02000000 RECEBER",        "02010000 ESTOQUE",
                                      "02020000 CADASTROS",      "02020100 PRODUTOS",
                                      "02020101 PREÇO DE VENDA", "02020102 CUSTO MÉDIO",
                                      "02020200 CLIENTES",       "02030000 TRANSFERÊNCIAS",
                                      "02030100 CONFERÊNCIA"};
    // Each definition is encrypted with fCifrarTexto, converted to CP1252 and ended with CRLF. If
    // the file cannot be opened for writing, nothing is written and setup goes on.
    QByteArray bytes;
    for (const char* d : definicoes)
        bytes += tarvo::paraCp1252(tarvo::fCifrarTexto(QString::fromUtf8(d))) + "\r\n";
    QFile kelvar(pasta + "/KELVAR.DLL");
    if (kelvar.open(QIODevice::WriteOnly)) kelvar.write(bytes);
    kelvar.close();
    // Runs only after the definition file is on disk.
    tarvo::pIncluirTransmissoesNovas();
    QString erro;
    tarvo::fInstalarDefinir({"vPasta=LOJA02", "vIntervalo=5", "vPeriodo=10", "vTempoEspera=30",
                             "vPassivoFTP=1", "vLocalBaseTarvo=" + erp},
                            {}, erro);
    tarvo::fInstalarUnidades({"1=1"}, erro);
    // Marks one list of transmission codes. With unit 1 switched on above, the configuration
    // screen has something checked in both its lists.
    tarvo::fInstalarCodigos({"01000000=1", "01010000=1", "01020000=1", "01020100=1", "01020200=1",
                             "02000000=1", "02020000=1", "02020100=1", "02020101=1", "02030000=1"},
                            erro);
    auto online = tarvo::fAbrirBaseOnLineDireto();
    const struct {
        const char* quando;
        const char* historico;
        bool pendente;
        int pendencias;
    } logs[] = {
        {"12/03/2024 08:00:12",
         ">>> INÍCIO DA TRANSMISSÃO <<<\r\nConectando ao servidor principal... Ok\r\n"
         "Enviando LOTE 02-LOTE00000041.ZIP... Ok\r\n>>> FIM DA TRANSMISSÃO <<<",
         false, 0},
        {"12/03/2024 09:30:40", ">>> INÍCIO DA TRANSMISSÃO <<<\r\nConectando ao servidor principal... Falhou",
         false, 2},
        {"12/03/2024 10:00:05", ">>> INÍCIO DA TRANSMISSÃO <<<\r\nRecebendo ESTOQUE... Falhou", true, 1},
        {"12/03/2024 10:30:15", ">>> INÍCIO DA TRANSMISSÃO <<<\r\nRecebendo LOTES... Ok", false, 4},
    };
    // Values are passed as bound parameters. CVDate's result is dereferenced to the date value
    // stored in LOG_DATAHORA.
    for (const auto& l : logs)
        online->Execute(
            "INSERT INTO TABELA_LOG (LOG_DATAHORA, LOG_HISTORICO, LOG_ESTAPENDENTE, LOG_PENDENCIAS) "
            "VALUES (?, ?, ?, ?)",
            {*tarvo::CVDate(l.quando), QString::fromUtf8(l.historico), l.pendente, l.pendencias});
    online->Execute(
        "INSERT INTO TABELA_PEDIDOS_RECEBIDOS (PED_NUMEROANTIGO, PED_NUMERONOVO, PED_DATARECEBIDO, "
        "PED_UNIDADEENVIO, PED_ATUALIZADO) VALUES (1520, 87, ?, 1, ?)",
        {*tarvo::CVDate("11/03/2024"), *tarvo::CVDate("11/03/2024")});
    online->Execute(
        "INSERT INTO TABELA_PEDIDOS_RECEBIDOS (PED_NUMEROANTIGO, PED_NUMERONOVO, PED_DATARECEBIDO, "
        "PED_UNIDADEENVIO, PED_ATUALIZADO) VALUES (1534, 88, ?, 1, ?)",
        {*tarvo::CVDate("12/03/2024"), *tarvo::CVDate("12/03/2024")});
    online->Close();
    tarvo::pLiberarConfiguracoes();
}

// Transfers as the store sees them: two notes of the matrix waiting, received and sent ones.
void montarTransferencias() {
    // Runs before any insert into the note and transfer tables.
    tarvo::pAtualizarEstruturas();
    auto online = tarvo::fAbrirBaseOnLineDireto();
    // Dates are day numbers, so subtracting `dias` moves back whole days. For dias 1, DIA is
    // hoje−1 and DATA_INCLUSAO is hoje−0.6, that is 0.4 of a day into the same date.
    const double hoje = *tarvo::CVDate("12/03/2024");
    const struct {
        int link, numero, unidade;
        double dias;
    } pendentes[] = {{1201, 4518, 1, 0}, {1188, 4502, 1, 1}, {1175, 331, 3, 2}};
    for (const auto& p : pendentes) {
        online->Execute(
            "INSERT INTO TABELA_NOTA1 (LINK, NUMERO, TIPO, SITUACAO, DIA, UNIDADE_NEGOCIO, CLIENTE, VALOR, "
            "DATA_INCLUSAO) VALUES (?, ?, 20, 0, ?, ?, 2, 899.7, ?)",
            {p.link, p.numero, hoje - p.dias, p.unidade, hoje - p.dias + 0.4});
        // Restarts at zero for each note, so every note's items are numbered 1 to 3.
        int item = 0;
        for (const auto& [codigo, quantidade] :
             std::vector<std::pair<QString, double>>{{"000001", 2}, {"000003", 5}, {"000004", 1}})
            online->Execute(
                "INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, TIPO, ITEM, CODIGO, QUANTIDADE, VALOR) "
                "VALUES "
                "(?, ?, 20, ?, ?, ?, 299.9)",
                {p.link, p.unidade, ++item, codigo, quantidade});
    }
    // The NOT EXISTS guard adds unit 3 only when it is absent, so running this on a base that
    // already has it adds no duplicate.
    online->Execute(
        "INSERT INTO TABELA_UNIDADES_ONLINE (UNI_COD, UNI_DESC, UNI_ONLINE) SELECT 3, 'LOJA SHOPPING', -1 "
        "WHERE NOT "
        "EXISTS (SELECT 1 FROM TABELA_UNIDADES_ONLINE WHERE UNI_COD = 3)");
    // One received transfer has a blank error and the other carries a message, so both kinds
    // appear in the grid.
    online->Execute(
        "INSERT INTO TABELA_TRANSF_RECEBIDAS (TRA_LINK, TRA_NOTA, TRA_DATAENVIO, TRA_UNIDADE, TRA_ARQUIVO, "
        "TRA_DATARECEBIDO, TRA_ERRO) VALUES (1150, 4470, ?, 1, '0102-TRAN000001150.MDB', ?, ' '), (1142, "
        "4461, ?, 1, "
        "'0102-TRAN000001142.MDB', ?, 'FUNCIONÁRIO: ANA GERENTE')",
        {hoje - 5, hoje - 4, hoje - 7, hoje - 6});
    // The first sent transfer has a received date and no TRA_DEL. The second has TRA_DEL set and
    // no received date.
    online->Execute(
        "INSERT INTO TABELA_TRANSF_ENVIADAS (TRA_LINK, TRA_NOTA, TRA_UNIDADE, TRA_DATAENVIO, TRA_ARQUIVO, "
        "TRA_DATARECEBIDO, TRA_DEL) VALUES (2210, 118, 1, ?, '0201-TRAN000002210.ZIP', ?, NULL), (2204, 117, "
        "3, ?, "
        "'0203-TRAN000002204.ZIP', NULL, ?)",
        {hoje - 1, hoje, hoje - 3, hoje - 2});
    online->Close();
    tarvo::pLiberarConfiguracoes();
}

}  // namespace

// Needs at least the destination PNG. It fills a history with a sample transmission, picks the
// window named by the second argument (the main window by default), and saves a grab of it 800 ms
// after the event loop starts.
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
    // The history is replaced only when the second argument opens as a file. A screen name such as
    // "logs" normally opens nothing, so the sample history stays.
    if (QFile historicoReal(qual); !qual.isEmpty() && historicoReal.open(QIODevice::ReadOnly)) {
        QString texto = QString::fromUtf8(historicoReal.readAll());
        // Both steps together bring every line ending to CRLF without doubling any, e.g.
        // "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
        texto.replace("\r\n", "\n");
        h.definirTexto(texto.replace("\n", "\r\n"));
    }

    // Left default-constructed: none of its callbacks are set.
    tarvo::AcoesPrincipal acoes;
    tarvo::Principal janela(acoes, h);
    janela.pAlterarStatus(tarvo::kConexaoAtiva);
    janela.resize(640, 300);
    janela.pMostrarJanela();
    // Built before the choice of window so the "sobre" branch can show it; it lives until main
    // returns.
    tarvo::Sobre sobre(janela.textoSobre());
    QWidget* alvo = &janela;
    // Declared in main's scope so the unit's folder outlives the window built from it.
    tarvo::teste::PastaTemporaria unidade;
    std::unique_ptr<QWidget> tela;
    const QStringList telas = {"configuracoes",  "senha",          "logs",
                               "logs-pedidos",   "carga-inicial",  "enviar-manual",
                               "receber-manual", "transferencias", "conferencia"};
    if (telas.contains(qual)) {
        montarUnidade(unidade.caminho());
        // Only these two screens read transfer data, so only they get it.
        if (qual == "transferencias" || qual == "conferencia") montarTransferencias();
        if (qual == "transferencias") {
            auto t = std::make_unique<tarvo::Transferencias>();
            t->ativar();
            // Selects the first row of notes waiting to be received before the picture.
            t->grdParaReceber()->selectRow(0);
            tela = std::move(t);
        } else if (qual == "conferencia") {
            // 1201 is the LINK of the first pending note. Reading 000001 twice and 000003 three
            // times gives counts of 2 and 3 against the note's 2 and 5.
            auto c = std::make_unique<tarvo::Conferencia>(1201);
            for (const char* codigo : {"000001", "000001", "000003", "000003", "000003"}) {
                c->txtProduto()->setText(codigo);
                c->lerProduto();
            }
            tela = std::move(c);
        } else if (qual == "configuracoes") {
            tela = std::make_unique<tarvo::Configuracoes>(tarvo::Configuracoes::Opcoes{});
        } else if (qual == "senha") {
            auto s = std::make_unique<tarvo::Senha>(tarvo::Senha::Destino::Configuracao);
            s->txtSenha()->setText("4055");
            tela = std::move(s);
        } else if (qual == "carga-inicial") {
            auto c = std::make_unique<tarvo::CarregamentoInicial>();
            // Checks the list's second entry.
            c->lstUnidades()->item(1)->setCheckState(Qt::Checked);
            tela = std::move(c);
        } else if (qual == "enviar-manual") {
            auto e = std::make_unique<tarvo::ManualEnviar>();
            e->lblInformacao()->setText("Enviando Cadastros...");
            e->progressBar1()->setRange(0, 22);
            e->progressBar1()->setValue(9);
            tela = std::move(e);
        } else if (qual == "receber-manual") {
            auto r = std::make_unique<tarvo::ManualReceber>();
            // The picture shows the window at work, without its dialogs.
            r->escolherArquivo = [](const QString&) { return QString(); };
            tela = std::move(r);
        } else if (qual == "logs") {
            tela = std::make_unique<tarvo::Logs>();
        } else {
            tela = std::make_unique<tarvo::LogsPedidos>();
        }
        tela->show();
        alvo = tela.get();
    }
    if (qual == "mensagem") {
        janela.pMostrarMensagem(
            tarvo::kTituloPrograma,
            "O Tarvo On-Line está parado!\r\n\r\nPor favor feche todas as janelas deste "
            "programa, caso você não as esteja usando, para que o On-Line volte a transmitir.",
            "CRITICO", false, true, false, 0);
        // The target becomes the message window that pMostrarMensagem just showed.
        alvo = janela.mensagem();
    } else if (qual == "sobre") {
        sobre.show();
        alvo = &sobre;
    }
    // Captures by reference, which is sound because app.exec below keeps every local alive until
    // app.exit.
    QTimer::singleShot(800, [&] {
        // The receiving screen's label and progress are set here, just before the grab, so these
        // are the values the picture shows.
        if (auto* r = qobject_cast<tarvo::ManualReceber*>(alvo)) {
            r->lblInformacao()->setText("Recebendo Cadastros...");
            r->progressBar1()->setRange(0, 32);
            r->progressBar1()->setValue(14);
        }
        // Grabs only the chosen widget, not the whole screen. save infers the format from the
        // destination's extension.
        const bool ok = alvo->grab().save(destino);
        std::fprintf(stderr, ok ? "gravado %s\n" : "falhou %s\n", qPrintable(destino));
        janela.pPermitirFechar();
        // Exit code 0 means the picture was saved and 1 means saving failed; a missing argument
        // returned 2 earlier.
        app.exit(ok ? 0 : 1);
    });
    return app.exec();
}
