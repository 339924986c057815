#include "app/ciclo.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/estado_processo.h"
#include "app/familias.h"
#include "app/inicializacao.h"
#include "app/log_pendente.h"
#include "app/motor.h"
#include "app/servicos.h"
#include "common/arquivos.h"
#include "common/datas.h"
#include "common/eventos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/principal.h"
#include "common/prompt.h"
#include "common/vb.h"
#include "common/versao.h"
#include "db/deskdb.h"

namespace tarvo {

namespace {

int& situacaoUltimoCiclo() {
    return estadoAplicacao().situacaoUltimoCiclo;
}

// A family of the pass, in the order of execution.
struct LinhaFamilia {
    QString cabecalho;
    QStringList codigos;  // the family runs when any of them is marked
    int retransmitir;     // vRetransmitir that also lets it run (besides 0)
    std::vector<bool (*)(long, bool)> funcoes;
    bool falhaDeixaPendente;
};

const std::vector<LinhaFamilia>& tabelaFamilias() {
    static const std::vector<LinhaFamilia> t = {
        {QStringLiteral(">>> ESTOQUE <<<"), {"01010000", "02010000"}, 1, {&fTransmitirDadosESTOQUE}, false},
        {QStringLiteral(">>> TRANSFERÊNCIAS <<<"),
         {"01030000", "02030000"},
         3,
         {&fTransmitirDadosTRANSFERENCIAS, &fTransmitirDadosTRANSFERENCIAS_NFE},
         true},
        {QStringLiteral(">>> SOLICITAÇÕES DE TRANSFERÊNCIA <<<"),
         {"01030000", "02030000"},
         3,
         {&fTransmitirDadosTRANSFERENCIAS_PEDIDOS},
         true},
        {QStringLiteral(">>> LOTES <<<"),
         {"01020000", "01040000", "01070000", "02020000", "02040000", "02070000"},
         2,
         {&fTransmitirDadosLOTE},
         true},
        {QStringLiteral(">>> PEDIDOS <<<"), {"01060000", "02060000"}, 5, {&fTransmitirDadosPEDIDOS}, true},
        {QStringLiteral(">>> NOTAS E MOVIMENTAÇÕES <<<"),
         {"01050000", "02050000"},
         4,
         {&fTransmitirDadosNOTAS},
         true},
    };
    return t;
}

// Remote names carrying one of these make a pass run its families and commands.
const QStringList& etiquetasTransmissao() {
    static const QStringList t = {"ESTQ", "LOTE",     "TRAN",     "TNFE",   "NOTA",    "PEDD",
                                  "SQL",  "ALTERAUN", "EXECUTAR", "COPIAR", "INICIAL", "SOL"};
    return t;
}

bool marcado(const QString& codigo) {
    return servicos().fTransmissaoMarcada(codigo);
}

void gravarEstatistica(int conexao, int situacao) {
    servicos().pGravarEstatistica(conexao, situacao);
}

QString fVersaoOnLine() {
    return QStringLiteral("VERSÃO ON-LINE: ") + fVersaoPrograma();
}

void separadorPassos() {
    pGravarHistorico(2, 1, 0, false, QStringLiteral("====================####===================="));
}

// The families and remote commands of one pass; returns the pass's situation (0 or 1).
int executarFamilias(long vCodigoLog, int vRetransmitir, bool vEnviar, bool concentrador) {
    int situacao = 0;
    for (const LinhaFamilia& f : tabelaFamilias()) {
        if (vRetransmitir != 0 && vRetransmitir != f.retransmitir) continue;
        if (std::none_of(f.codigos.begin(), f.codigos.end(), marcado)) continue;
        pGravarHistorico(2, 0, 1, false, f.cabecalho);
        for (auto funcao : f.funcoes) {
            if (!funcao(vCodigoLog, vEnviar) && f.falhaDeixaPendente) situacao = 1;
        }
    }
    if (concentrador) servicos().pComandoRemoto(QStringLiteral("SQL"));
    servicos().pComandoRemoto(QStringLiteral("EXECUTAR"));
    servicos().pComandoRemoto(QStringLiteral("ALTERAUN"));
    servicos().pComandoRemoto(QStringLiteral("COPIAR"));
    if (concentrador) servicos().pComandoRemoto(QStringLiteral("INICIAL"));
    return situacao;
}

// What the passes found, for the final status: the worst of them.
struct ResultadoPassos {
    bool conectou = false;
    bool pendente = false;
};

// The pass loop: passes until the secondary has run or a connection failed. Returns true when it
// ended at the configuration-exchange exit (still on the primary).
bool executarPassos(long vCodigoLog, int vRetransmitir, bool& vEnviar, const ConfigMotor& cfg,
                    ResultadoPassos& r) {
    EstadoMotor& m = motor();
    const bool concentrador = cfg.vUnidadeAtual == cfg.vUnidadeMatriz;
    int situacao = 0;
    bool saiuPelaTroca = false;
    for (;;) {
        situacao = 0;
        m.vEstConexao = servicos().fConectarFTP(m.vEstConexao, cfg.vPasta);
        if (m.vEstConexao == 0) {
            if (!m.vJaTransmitiu) {
                situacao = 3;
                gravarEstatistica(1, 3);
            }
            gravarEstatistica(2, 3);
            break;
        }
        r.conectou = true;
        servicos().fListarArquivosFTP();
        if (!m.vAtualizacaoPendente) servicos().pVerificarAtualizacao();

        const int troca = servicos().fTransmitirTrocarConfiguracao();
        if (troca == 1) {
            pGravarHistorico(0, 0, 0, false, QStringLiteral(" Ok"));
            situacao = 1;
            saiuPelaTroca = true;
            break;
        }
        if (troca == 0) {
            pGravarHistorico(0, 0, 0, false, QStringLiteral(" Falhou"));
            pGravarHistorico(
                1, 0, 0, true,
                QStringLiteral("### PENDÊNCIA DO SISTEMA. Não foi possível continuar a troca das "
                               "configurações. ###"));
        }

        if (!concentrador && servicos().fReceberCargaInicial()) {
            servicos().pReiniciarBaseTarvo();
            servicos().pMostrarConfiguracao(true);
        }

        bool temEtiqueta = false;
        for (const QString& e : etiquetasTransmissao())
            if (servicos().fExisteParteArquivoFTP(e)) {
                temEtiqueta = true;
                break;
            }
        if (temEtiqueta || vEnviar)
            situacao = std::max(situacao, executarFamilias(vCodigoLog, vRetransmitir, vEnviar, concentrador));

        if (concentrador) servicos().pEnviarCargaInicial();

        // The pass's statistic, once per pass.
        gravarEstatistica(m.vEstConexao, situacao);
        servicos().pResponderEstatistica();
        servicos().pPedidoBanco();
        servicos().pPedidoCompactacao();
        servicos().pTransmitirAcesso();
        if (situacao == 1) r.pendente = true;

        if (m.vEstConexao != 1) break;
        m.vEstConexao = 2;
        m.vJaTransmitiu = true;
        vEnviar = false;
        separadorPassos();
    }
    if (situacao == 1) r.pendente = true;
    // Only the configuration-exchange exit skipped the pass's statistic.
    if (saiuPelaTroca && situacao > 0 && m.vEstConexao > 0) gravarEstatistica(m.vEstConexao, situacao);
    return saiuPelaTroca;
}

// OnLine.mdb held open for a whole cycle. Its steps open the file dozens of times, each for a read
// or a single write; while this handle lives they all share its one connection (the engine keeps
// one per file), with its compiled statements and its checked password, instead of opening,
// reading the schema and closing each time. Every step still commits on its own as before, so a kill
// leaves the file as it always did. It is let go when the cycle ends, so whatever copies,
// compacts or replaces the file between cycles meets it closed.
class BaseOnLineDoCiclo {
  public:
    BaseOnLineDoCiclo() {
        try {
            banco_ = servicos().abrirBaseOnLine();
        } catch (const DbError&) {
            // The steps meet the error themselves and report it as they always did.
        }
    }
    ~BaseOnLineDoCiclo() { liberar(); }
    BaseOnLineDoCiclo(const BaseOnLineDoCiclo&) = delete;
    BaseOnLineDoCiclo& operator=(const BaseOnLineDoCiclo&) = delete;

    void liberar() {
        if (banco_) banco_->Close();
        banco_.reset();
    }

  private:
    std::shared_ptr<deskdb::Database> banco_;
};

}  // namespace

int fSituacaoUltimoCiclo() {
    return situacaoUltimoCiclo();
}
void definirSituacaoUltimoCiclo(int vSituacao) {
    situacaoUltimoCiclo() = vSituacao;
}

QString fLinhaErroGeral(long vNumero, const QString& vDescricao, const QString& vOrigem) {
    return QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro %1 - %2(%3) (GERAL). ###")
        .arg(vNumero)
        .arg(vDescricao, vOrigem);
}

bool fExecutarAteConseguir(const QString& vSQL, const QVariantList& vParametros) {
    constexpr int kTentativas = 30;
    QString ultimoErro;
    for (int tentativa = 1; tentativa <= kTentativas; ++tentativa) {
        try {
            auto db = servicos().abrirBaseOnLine();
            if (!db) break;
            db->Execute(vSQL, vParametros);
            db->Close();
            return true;
        } catch (const DbError& e) {
            ultimoErro = QStringLiteral("Erro %1 - %2").arg(e.numero).arg(e.descricao);
        }
        if (tentativa < kTentativas) pAguardar(1);
    }
    pGravarHistorico(1, 0, 0, true,
                     QStringLiteral("### PENDÊNCIA DO SISTEMA. Não foi possível gravar no banco de dados do "
                                    "On-Line (%1). ###")
                         .arg(ultimoErro));
    return false;
}

double CONSULTA_DATA_ULTIMO_ENVIO() {
    try {
        auto db = servicos().abrirBaseOnLine();
        if (!db) return 0;
        auto rs =
            db->OpenRecordset("SELECT CON_ULTIMO_ENVIO FROM TABELA_CONFIG", deskdb::TipoRecordset::Snapshot);
        double d = 0;
        if (!rs->Eof()) {
            const QVariant v = rs->valor("CON_ULTIMO_ENVIO");
            if (v.isValid() && !v.isNull()) d = v.toDouble();
        }
        rs->Close();
        db->Close();
        return d;
    } catch (const DbError&) {
        return 0;
    }
}

double fDataReferenciaEnvio() {
    const double hoje = Date();
    const double d = std::floor(CONSULTA_DATA_ULTIMO_ENVIO());
    const int periodo = servicos().lerConfiguracao().vPeriodo;
    const double hojeMenosPeriodo = hoje - periodo;
    if (d == 0 || d == hoje) return hojeMenosPeriodo;
    if (d < hoje) return std::min(d, hojeMenosPeriodo);
    // The machine's clock is behind the last completed cycle: ask the reference clock.
    const double referencia = fDataReferenciaInternet();
    if (referencia > 0) return std::floor(referencia) - periodo;
    return hojeMenosPeriodo;
}

double fDataReferenciaInternet() {
    for (int fonte = 1; fonte <= 2; ++fonte) {
        for (int tempo : {1, 5, 10}) {
            const double referencia = servicos().fDataHoraInternet(fonte, tempo);
            if (referencia > 0) return referencia;
        }
    }
    return 0;
}

void pGravarUltimaTransmissao() {
    EstadoMotor& m = motor();
    if (m.vCadernoEnviado) {
        m.vCadernoEnviado = false;
        servicos().pGravaUltimoCaderno(Date());
    }
    fExecutarAteConseguir(QStringLiteral("UPDATE TABELA_CONFIG SET CON_ULTIMATRANSMISSAO = ?"), {Now()});
}

void pGravarUltimoEnvio() {
    fExecutarAteConseguir(QStringLiteral("UPDATE TABELA_CONFIG SET CON_ULTIMO_ENVIO = ?"), {Date()});
}

void pFecharTransmissao() {
    pGravarHistorico(2, 0, 0, true, QStringLiteral("Fechando Conexão..."));
    servicos().pDesconectarFTP();
    pGravarHistorico(0, 0, 0, false, QStringLiteral(" Ok"));
    pGravarHistorico(2, 0, 1, false, QStringLiteral(">>> FIM DA TRANSMISSÃO <<<"));
    principal().pHabilitarBotoes(true);
    servicos().pMontarMenuTransferencias();
    servicos().pLiberarConfiguracoes();
    pProcessarEventos();
    pGravarHistorico(0, 0, 0, false, QString());
}

void pTransmitir(long vCodigoLog, int vRetransmitir) {
    EstadoMotor& m = motor();
    if (m.vTransmitindo) return;

    BaseOnLineDoCiclo baseDoCiclo;
    situacaoUltimoCiclo() = -1;
    m.vLogPendenteGravado = false;
    prompt().cursorEspera(true);
    m.vDataReferencia = fDataReferenciaEnvio();
    const double ultimoEnvioInicial = CONSULTA_DATA_ULTIMO_ENVIO();
    pEnviarLogTemp();

    principal().pHabilitarBotoes(false);
    principal().pAlterarStatus(principal().fStatusAtual(), QStringLiteral(" - Em Processamento"));

    if (m.vAtualizacaoPendente) {
        // The updater may end this process or replace files beside the module database.
        baseDoCiclo.liberar();
        servicos().pAtualizarPrograma();
        // The updater did not take over (it is missing): the window must not stay "in processing".
        principal().pHabilitarBotoes(true);
        principal().pAlterarStatus(principal().fStatusAtual());
        prompt().cursorEspera(false);
        return;
    }

    fExecutarAteConseguir(QStringLiteral("UPDATE TABELA_CONFIG SET CON_LOG = TRUE"));
    historico().limpar();
    m.vTransmitindo = true;

    const ConfigMotor cfg = servicos().lerConfiguracao();
    pGravarHistorico(0, 0, 0, true, fVersaoOnLine());
    if (fIniciarMonitor()) pGravarHistorico(0, 0, 0, false, QStringLiteral(" - SENDO MONITORADO"));
    pGravarHistorico(1, 2, 0, true, QStringLiteral("VERSÃO TARVO: ") + m.vVersaoTarvoAtual);

    servicos().pLimparPastasLocais();
    bool vEnviar = true;
    m.vJaTransmitiu = false;
    m.vEstConexao = 1;

    ResultadoPassos resultado;
    bool forcarPendente = false;
    bool semPassos = false;
    if (!servicos().fBaseTarvoAcessivel()) {
        pGravarHistorico(0, 1, 0, true,
                         QStringLiteral("Não foi possível acessar o banco de dados do Tarvo."));
        pGravarHistorico(0, 1, 0, true, QStringLiteral("Podem estar fazendo um backup do banco de dados!"));
        m.vEstConexao = 2;
        semPassos = true;
    } else {
        if (Trim(cfg.vRemoteHost1).isEmpty() && !cfg.vOffLine) {
            servicos().pGravaConfiguracoes();
            pGravarHistorico(
                1, 2, 0, true,
                QStringLiteral("Banco de Dados vazio. Foram pegos os Dados Padrões para as Conexões."));
        }
        servicos().pAlteracoesCodigo();
        executarPassos(vCodigoLog, vRetransmitir, vEnviar, cfg, resultado);
        // Still on the primary: the pass ended after a configuration exchange. The secondary
        // runs with the new data and the cycle ends pending.
        if (m.vEstConexao == 1) {
            m.vEstConexao = 2;
            m.vJaTransmitiu = true;
            vEnviar = false;
            forcarPendente = true;
            separadorPassos();
            executarPassos(vCodigoLog, vRetransmitir, vEnviar, cfg, resultado);
        }
    }

    // Closing.
    pFecharTransmissao();

    // The worst of the passes: pending when any pass was, no connection only when none connected.
    int situacaoFinal = kConexaoAtiva;
    if (semPassos)
        situacaoFinal = kConexaoAtiva;
    else if (forcarPendente || resultado.pendente)
        situacaoFinal = kConexaoPendente;
    else if (!resultado.conectou)
        situacaoFinal = kSemConexao;
    principal().pAlterarStatus(situacaoFinal);
    situacaoUltimoCiclo() = situacaoFinal;

    pGravarUltimaTransmissao();
    fExecutarAteConseguir(QStringLiteral("UPDATE TABELA_CONFIG SET CON_LOG = FALSE"));

    pAguardar(1);
    const QString logTemp = fLocalizarArquivo(pastas().vPastaSistema, QLatin1String(kArquivoLogTemp));
    pExcluirArquivo(logTemp);
    if (fExisteArquivo(logTemp)) pGravarArquivoTexto(logTemp, QStringLiteral(" "));

    // The cut-off date moves on only after a cycle that really exchanged everything; after an
    // outage the changes made meanwhile must still be newer than the next cut-off.
    if (resultado.conectou && situacaoFinal == kConexaoAtiva && !semPassos &&
        CONSULTA_DATA_ULTIMO_ENVIO() == ultimoEnvioInicial)
        pGravarUltimoEnvio();

    prompt().cursorEspera(false);
    m.vTransmitindo = false;
}

}  // namespace tarvo
