// The engine's services bound to the real rooms.
#include <QCoreApplication>

#include <cstdlib>

#include "app/estatistica.h"
#include "app/manutencao.h"
#include "app/motor.h"
#include "app/registro_estoque.h"
#include "app/registro_lote.h"
#include "app/registro_notas.h"
#include "app/registro_pedidos.h"
#include "app/registro_transferencias.h"
#include "app/servicos.h"
#include "app/troca_configuracao.h"
#include "common/ajustes.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "exchange/batch/carga_inicial.h"
#include "exchange/batch/comandos_remotos.h"
#include "exchange/documents/pendentes_codigos.h"
#include "store/atualizacoes.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"
#include "transport/intake.h"
#include "transport/internet.h"
#include "transport/modulo_ftp.h"
#include "transport/nomes_pacote.h"
#include "transport/pacote_banco.h"
#include "transport/respostas.h"

namespace tarvo {

namespace {

// The back-to-back name list of the intake, cut into names of the family's width.
QStringList fCortarNomes(const QString& lista, const QString& vTipo) {
    QStringList nomes;
    const int largura = fLarguraNomePacote(vTipo);
    // A type whose width is not positive yields no names, which also keeps the loop below from
    // never advancing.
    if (largura <= 0) return nomes;
    // Only whole names are cut: with width 10 and a 25-character list, the names at 0 and 10 are
    // taken and the last 5 characters are dropped.
    for (int i = 0; i + largura <= lista.size(); i += largura) nomes << lista.mid(i, largura);
    return nomes;
}

// Copies values from the module configuration into the engine's plain struct, so the engine keeps
// no reference to the store objects.
ConfigMotor fLerConfigMotor() {
    ConfigMotor c;
    ConfigBASEONLINE& o = configOnline();
    c.vIntervalo = o.vIntervalo;
    c.vTipoHora = o.vTipoHora;
    c.vHoraLimite = o.vHoraLimite;
    c.vPeriodo = o.vPeriodo;
    c.vPasta = o.vPasta;
    c.vLocalBaseTarvo = o.vLocalBaseTarvo;
    c.vRemoteHost1 = o.vRemoteHost1;
    c.vOffLine = o.vOffLine;
    c.vIniciarAberto = o.vIniciarAberto;
    c.vPassivoFTP = o.vPassivoFTP;
    c.vTempoEspera = o.vTempoEspera;
    // Each module unit becomes an UnidadeOnLine with the same code, description and online flag.
    for (const ConfigBASETarvo_Unidades& u : o.OnLineUNMR)
        c.OnLineUNMR.push_back({u.UNMRCodigo, u.UNMRDescricao, u.UNMROnLine});
    // The ERP handle may not open (no ERP configured yet): the codes then stay 0.
    try {
        ConfigBASETarvo& t = configTarvo();
        c.vUnidadeAtual = t.vUnidadeAtual;
        c.vUnidadeMatriz = t.vUnidadeMatriz;
    } catch (const DbError&) {
    }
    return c;
}

// Binds the unit sources first, then hands the transport its own copy of the hosts, accounts,
// folder and mode from the module configuration.
void fCopiarParametrosTransporte() {
    pDefinirFontesTransporte();
    ConfigBASEONLINE& o = configOnline();
    ParametrosTransporte p;
    p.vRemoteHost1 = o.vRemoteHost1;
    p.vUserName1 = o.vUserName1;
    p.vPassWord1 = o.vPassWord1;
    p.vRemoteHost2 = o.vRemoteHost2;
    p.vUserName2 = o.vUserName2;
    p.vPassWord2 = o.vPassWord2;
    p.vPasta = o.vPasta;
    p.vPassivoFTP = o.vPassivoFTP;
    // A waiting time of zero or less is replaced by 30, so the transport never gets a non-positive
    // time-out.
    p.vTempoEspera = o.vTempoEspera > 0 ? o.vTempoEspera : 30;
    p.vOffLine = o.vOffLine;
    moduloFTP().definirParametros(p);
}

// Re-establishes a lost FTP connection before a remote operation and tells whether one is up.
// The transport's operations reconnect on their own too, but must not be reached without a
// session once the reconnection failed (the server is down).
bool fConexaoDisponivel() {
    ModuloFTP& m = moduloFTP();
    // In offline mode there is no session to restore, so the operation may proceed.
    if (m.fModoOffLine()) return true;
    m.pReconectarFTP();
    return m.conexaoAberta();
}

}  // namespace

void pDefinirFontesTransporte() {
    FontesUnidade f;
    // Read at each call, so the unit codes follow any later change to ConfigBASETarvo.
    f.codigosUnidade = [] {
        const ConfigBASETarvo& t = configTarvo();
        return std::make_pair(t.vUnidadeAtual, t.vUnidadeMatriz);
    };
    f.unidades = [] {
        std::vector<UnidadeModulo> unidades;
        for (const ConfigBASETarvo_Unidades& u : configOnline().OnLineUNMR)
            unidades.push_back({u.UNMRCodigo, u.UNMRDescricao, u.UNMROnLine});
        return unidades;
    };
    // Each call opens the ERP handle anew through fAbrirBaseTarvo.
    f.abrirBaseErp = [] { return fAbrirBaseTarvo(); };
    definirFontesUnidade(std::move(f));
}

// Members assigned neither here nor by pLigarManutencao keep the neutral defaults of
// ServicosMotor. The web lookup for missing connections is set before the set is built.
ServicosMotor fServicosReais() {
    // The running program fills missing connections from the maker's directory (the installation
    // commands keep the fallback accounts).
    definirBuscaConexoes(&pBuscarConexoesWeb);
    ServicosMotor s;
    s.lerConfiguracao = &fLerConfigMotor;
    s.pLiberarConfiguracoes = [] { pLiberarConfiguracoes(); };
    // Asked with a default of false, so a code with no stored mark counts as unmarked.
    s.fTransmissaoMarcada = [](const QString& c) { return fTransmissaoMarcada(c, false); };
    s.fBaseTarvoAcessivel = [] { return fBaseTarvoAcessivel(); };
    s.fVersaoTarvo = [] { return fVersaoTarvo(); };
    s.pGravaConfiguracoes = [] { configOnline().pGravaConfiguracoes(); };
    s.abrirBaseOnLine = [] { return fAbrirBaseOnLineDireto(); };
    s.pGravarEstatistica = [](int vConexao, int vSituacao) { pGravarEstatistica(vConexao, vSituacao); };
    s.pResponderEstatistica = [] { pResponderEstatistica(); };
    s.pCompactarRepararBanco = [] { pCompactarRepararBanco(fCaminhoBaseOnLine(), ajustes().senhaModulo); };
    // pGravaUltimoCaderno takes no argument, so the day is put on configOnline() before it is
    // saved.
    s.pGravaUltimoCaderno = [](double dia) {
        configOnline().vUltimoCaderno = dia;
        configOnline().pGravaUltimoCaderno();
    };
    s.pAtualizarEstruturas = [] { pAtualizarEstruturas(); };
    s.pDefinirParametrosTransporte = &fCopiarParametrosTransporte;

    s.fConectarFTP = [](int e, const QString& pasta) {
        // The transport reads its own copy of the connection values: refresh it before each
        // connection so a configuration changed meanwhile is honoured.
        fCopiarParametrosTransporte();
        // The result is also kept as vEstConexao on the transport, so the transport's state
        // matches what the engine was told.
        const int r = moduloFTP().fConectarFTP(e, pasta);
        moduloFTP().vEstConexao = r;
        return r;
    };
    s.pDesconectarFTP = [] { moduloFTP().pDesconectarFTP(); };
    // Operations that reach the server first pass fConexaoDisponivel. The && skips the transport
    // call when no session could be restored, and false then counts as a failed step. The
    // existence checks below call the transport directly.
    s.fListarArquivosFTP = [] { return fConexaoDisponivel() && moduloFTP().fListarArquivosFTP(false); };
    s.fExisteArquivoFTP = [](const QString& n) { return moduloFTP().fExisteArquivoFTP(n); };
    s.fExisteParteArquivoFTP = [](const QString& t) { return moduloFTP().fExisteParteArquivoFTP(t); };
    s.fReceberArquivoFTP = [](const QString& r, const QString& l) {
        return fConexaoDisponivel() && moduloFTP().fReceberArquivoFTP(r, l);
    };
    s.fEnviarArquivoFTP = [](const QString& r, const QString& l) {
        return fConexaoDisponivel() && moduloFTP().fEnviarArquivoFTP(r, l);
    };
    s.fExcluirArquivoFTP = [](const QString& r) {
        return fConexaoDisponivel() && moduloFTP().fExcluirArquivoFTP(r, false);
    };

    s.pLimparPastasLocais = [] { pLimparPastasLocais(); };
    s.pLimparPacotesProprios = [](const QString& t) { pLimparPacotesProprios(t); };
    s.pExcluirRespostas = [](const QString& t) { pExcluirRespostas(t); };
    s.pReenviarDefeituosos = [](const QString& t) { pReenviarDefeituosos(t); };
    s.pEnviarRespostaDefeito = [](const QString& a, const QString& d) { pEnviarRespostaDefeito(a, d); };
    // The intake returns names back to back; they are split by the family's width before the
    // engine sees them.
    s.fArquivosDeletar = [](const QString& t) { return fCortarNomes(fArquivosDeletar(t), t); };
    s.fArquivosReceber = [](const QString& t, const QString& ignoradas) {
        return fCortarNomes(fArquivosReceber(t, ignoradas), t);
    };
    // The sequence number is converted to long for the service signature; a value of 0 or less
    // still means no number is left.
    s.fProximoNumeroArquivo = [](const QString& t) { return static_cast<long>(fProximoNumeroArquivo(t)); };
    s.fCompactarArquivo = [](bool c, const QString& o, const QString& d) {
        return fCompactarArquivo(c, o, d, true);
    };
    // pCriarBanco reports failure only by throwing DbError, so returning from it means the
    // database was created and true is returned.
    s.fCriarBanco = [](const QString& a) {
        pCriarBanco(a);
        return true;
    };
    s.fPacoteComDados = [](const QString& a) { return fPacoteComDados(a); };
    s.fGravarSeguranca = [](const QString& a) { return fGravarSeguranca(a); };
    s.pDefinirSenhaPacote = [](const QString& a) { pDefinirSenhaPacote(a, ajustes().senhaModulo); };
    s.fPacoteComDefeito = [](const QString& a) { return fPacoteComDefeito(a, true); };
    s.pReiniciarBaseTarvo = [] { configTarvo().pInicializar(); };
    s.pComandoRemoto = [](const QString& t) { pProcessarComandosRemotos(t); };
    s.fReceberCargaInicial = &fReceberCarregamentoInicial;
    s.pEnviarCargaInicial = &pEnviarCarregamentoInicial;
    // Without windows there is no configuration screen to open after an initial load.
    s.pMostrarConfiguracao = [](bool vCargaInicialRecebida) {
        // Without a received load nothing happens; with one, a single history line points to the
        // windowed configuration.
        if (vCargaInicialRecebida)
            pGravarHistorico(
                1, 0, 0, true,
                QStringLiteral("Carregamento Inicial recebido: revise a configuração desta unidade "
                               "(tarvoon --show)."));
    };
    s.fTransmitirTrocarConfiguracao = &fTransmitirTrocarConfiguracao;
    s.pTransmitirAcesso = &pTransmitirAcesso;
    s.fDataHoraInternet = &fDataHoraInternet;
    s.pAlteracoesCodigo = [] { pTrocarCodigosProdutos(motor().vDataReferencia); };

    // Runs after the bindings above and before encerrarProcesso is set, so it sees those bindings
    // in s.
    pLigarManutencao(s);
    // Leaves the Qt event loop with the code when an application object exists; otherwise the
    // process exits at once.
    s.encerrarProcesso = [](int codigo) {
        if (QCoreApplication::instance())
            QCoreApplication::exit(codigo);
        else
            std::exit(codigo);
    };
    return s;
}

// Each registrar fills the hooks of its own families, in this order: batch, stock, orders,
// transfers, notes, then statistics. iniciarSemJanelas calls it once, right after the real
// services are bound.
void pRegistrarFamilias() {
    pRegistrarLote();
    pRegistrarEstoque();
    pRegistrarPedidos();
    pRegistrarTransferencias();
    pRegistrarNotas();
    pLigarEstatisticas();
}

}  // namespace tarvo
