// Transmission cycles of units sharing one exchange folder (folder mode) or one FTP account.
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include "app/agendador.h"
#include "app/log_pendente.h"
#include "common/arquivos.h"
#include "common/datas.h"
#include "rede_em_processo.h"
#include "servers/servidor_ftp.h"
#include "store/base_online.h"

namespace tarvo::teste {
namespace {

const QStringList kCodigosLote = {"01020000", "02020000"};

int contar(const QStringList& nomes, const QString& padrao) {
    const QRegularExpression re("^" + padrao + "$");
    return static_cast<int>(
        std::count_if(nomes.begin(), nomes.end(), [&](const QString& n) { return re.match(n).hasMatch(); }));
}

// A batch builder that puts one row into the package, and an importer that counts its packages.
struct LoteDeTeste {
    int importados = 0;
    bool falharImportacao = false;
    std::function<void()> aoImportar;

    void instalar() {
        GanchosFamilia& g = ganchosFamilia(Familia::Lote);
        g.construcao = {{"Inserindo CADASTROS no arquivo de envio do Lote...",
                         "01020000",
                         {},
                         [](const ContextoPacote& ctx) {
                             auto b = deskdb::Database::OpenDatabase(ctx.arquivoMdb);
                             b->Execute("CREATE TABLE TABELA_PRODUTO (CODIGO TEXT(20), DESCRICAO TEXT(50))");
                             b->Execute("INSERT INTO TABELA_PRODUTO VALUES ('1', 'CAFE')");
                             b->Close();
                             return true;
                         }}};
        g.importacoes = {{"CADASTROS...", "02020000", {}, [this](const ContextoPacote&) {
                              if (aoImportar) aoImportar();
                              if (falharImportacao) return false;
                              ++importados;
                              return true;
                          }}};
        g.limparMarcas = [](const ContextoPacote&) { return true; };
    }
};

class CicloPastaTeste : public RedeTeste {};

TEST_F(CicloPastaTeste, CicloSemNadaAFazerTerminaConexaoAtiva) {
    criarUnidade(1, kCodigosLote);
    criarUnidade(2, kCodigosLote);
    EXPECT_EQ(ciclo(2), 0);
    for (const char* linha : {"Não há arquivos a apagar.", "Não há arquivos a receber.",
                              "Não há arquivos a enviar.", ">>> LOTES <<<", "Fechando Conexão... Ok",
                              ">>> FIM DA TRANSMISSÃO <<<", "VERSÃO ON-LINE: 1.00.00", "VERSÃO TARVO: "})
        EXPECT_EQ(vezes(linha), 1) << linha;
    // Folder mode is one pass; no other family is switched on.
    EXPECT_EQ(vezes("====================####===================="), 0);
    EXPECT_EQ(vezes(">>> ESTOQUE <<<"), 0);
    EXPECT_EQ(principal_->textoStatus(), "Conexão Ativa");
    EXPECT_FALSE(valorOnLine("SELECT CON_LOG FROM TABELA_CONFIG").toBool());
    EXPECT_EQ(valorOnLine("SELECT CON_ULTIMO_ENVIO FROM TABELA_CONFIG").toDouble(), Date());
    EXPECT_FALSE(fExisteArquivo(pastas().vPastaSistema + "LOGTEMP.TXT"));
    EXPECT_FALSE(motor().vTransmitindo);
}

// What another process sees of the module database: a connection of its own, no waiting for locks.
QVariant lerDeFora(const QString& arquivo, const char* sql) {
    sqlite3* db = nullptr;
    QVariant v;
    if (sqlite3_open_v2(arquivo.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        const int passo = rc == SQLITE_OK ? sqlite3_step(st) : rc;
        if (passo == SQLITE_ROW)
            v = sqlite3_column_int(st, 0);
        else if (passo == SQLITE_DONE)
            v = sqlite3_changes(db);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return v;
}

// The cycle keeps the module database open from start to end: every step's write is still
// committed when it returns (another process reads it and may write between steps), and the file
// is let go at the end, so a compaction between cycles is what the next cycle writes to.
TEST_F(CicloPastaTeste, BaseDoModuloCompartilhadaNoCicloESoltaAoFim) {
    criarUnidade(1, kCodigosLote);
    criarUnidade(2, kCodigosLote);
    usar(2);
    const QString arquivo = fCaminhoBaseOnLine();
    QVariant logNoMeio, escritaDeFora;
    servicos().pTransmitirAcesso = [&] {
        logNoMeio = lerDeFora(arquivo, "SELECT CON_LOG FROM TABELA_CONFIG");
        escritaDeFora = lerDeFora(arquivo, "UPDATE TABELA_CONFIG SET CON_PERIODO = CON_PERIODO");
    };
    pTransmitir(0, 0);
    EXPECT_EQ(fSituacaoUltimoCiclo(), 0);
    EXPECT_EQ(logNoMeio, QVariant(-1));
    EXPECT_EQ(escritaDeFora, QVariant(1));
    EXPECT_EQ(lerDeFora(arquivo, "SELECT CON_LOG FROM TABELA_CONFIG"), QVariant(0));

    // Compacted in place between cycles (the old file kept as .BAK): the next write lands in the
    // new file, not in the one the cycle had open.
    deskdb::Database::CompactarNoLugar(arquivo);
    EXPECT_TRUE(fExecutarAteConseguir("UPDATE TABELA_CONFIG SET CON_LOG = TRUE"));
    EXPECT_EQ(lerDeFora(arquivo, "SELECT CON_LOG FROM TABELA_CONFIG"), QVariant(-1));
    EXPECT_EQ(ciclo(2), 0);
    EXPECT_EQ(lerDeFora(arquivo, "SELECT CON_LOG FROM TABELA_CONFIG"), QVariant(0));
}

TEST_F(CicloPastaTeste, LoteViajaEERespondidoEDepoisApagado) {
    for (int u : {1, 2, 3}) criarUnidade(u, kCodigosLote);
    LoteDeTeste lote;
    lote.instalar();

    EXPECT_EQ(ciclo(2), 0);
    EXPECT_EQ(contar(rede_.arquivosTroca(), "02-LOTE\\d{8}\\.ZIP"), 1) << qPrintable(texto_);
    EXPECT_EQ(vezes("Enviando o arquivo "), 1);

    ganchosFamilia(Familia::Lote).construcao.clear();  // the others have nothing to send
    EXPECT_EQ(ciclo(1), 0);
    EXPECT_EQ(lote.importados, 1);
    EXPECT_EQ(vezes("Enviando o arquivo resposta para a unidade "), 1) << qPrintable(texto_);
    EXPECT_EQ(ciclo(3), 0);
    EXPECT_EQ(lote.importados, 2);
    EXPECT_EQ(contar(rede_.arquivosTroca(), "0[13]02-LOTE\\d{8}\\.TXT"), 2);

    // Every addressee answered: the sender deletes its package and both responses.
    EXPECT_EQ(ciclo(2), 0);
    EXPECT_EQ(vezes("de resposta da unidade"), 2) << qPrintable(texto_);
    EXPECT_EQ(contar(rede_.arquivosTroca(), "02-LOTE\\d{8}\\.ZIP"), 0);
    EXPECT_EQ(contar(rede_.arquivosTroca(), "0[13]02-LOTE\\d{8}\\.TXT"), 0);
    // Nothing is received twice.
    EXPECT_EQ(ciclo(1), 0);
    EXPECT_EQ(lote.importados, 2);
}

// A package takes its final name only when complete, so a kill during the build never leaves a
// half-made package that the re-send would trust; what interrupted writes and finished packages
// leave in Enviados goes at the next cycle, except a package still on the server.
TEST_F(CicloPastaTeste, PacoteSoTemONomeFinalQuandoCompletoESobrasSaoApagadas) {
    for (int u : {1, 2}) criarUnidade(u, kCodigosLote);
    LoteDeTeste lote;
    lote.instalar();
    GanchosFamilia& g = ganchosFamilia(Familia::Lote);
    const auto construir = g.construcao.front().executar;
    QStringList vistos;
    g.construcao.front().executar = [&](const ContextoPacote& ctx) {
        const QString final = pastas().vPastaEnviados + ctx.nome.left(16) + "MDB";
        vistos << QString("%1 %2").arg(ctx.arquivoMdb == final).arg(QFile::exists(final));
        return construir(ctx);
    };

    usar(2);
    const QString enviados = pastas().vPastaEnviados;
    // A build killed midway (with its journal), a package whose upload failed (database and
    // archive), the archive library's temporary file, a journal left beside a database.
    for (const char* n : {"02-LOTE00070000.MDB.parcial", "02-LOTE00070000.MDB.parcial-journal",
                          "02-LOTE00080000.MDB", "02-LOTE00080000.ZIP", "02-LOTE00090000.ZIP.k3Xb9Q",
                          "02-LOTE00060000.MDB", "02-LOTE00060000.MDB-journal", "OUTRO.TXT"})
        pGravarArquivoTexto(enviados + n, "x");
    EXPECT_EQ(ciclo(2), 0) << qPrintable(texto_);
    EXPECT_EQ(vistos, QStringList{"0 0"});
    const QStringList enviado = rede_.arquivosTroca().filter(QRegularExpression("^02-LOTE\\d{8}\\.ZIP$"));
    ASSERT_EQ(enviado.size(), 1);
    const QString kept = enviado.front().left(16) + "MDB";
    EXPECT_EQ(QDir(enviados).entryList(QDir::Files), (QStringList{kept, "OUTRO.TXT"}));

    // Still on the server, unanswered: kept for a re-send.
    g.construcao.clear();
    EXPECT_EQ(ciclo(2), 0) << qPrintable(texto_);
    EXPECT_EQ(QDir(enviados).entryList(QDir::Files), (QStringList{kept, "OUTRO.TXT"}));
}

// A unit that cannot import a family yet must not answer its packages: the answer lets the
// sender delete them, and the data would never arrive.
TEST_F(CicloPastaTeste, PacoteDeFamiliaSemImportadorFicaNoServidorSemResposta) {
    for (int u : {1, 2}) criarUnidade(u, kCodigosLote);
    LoteDeTeste lote;
    lote.instalar();
    EXPECT_EQ(ciclo(2), 0);
    ganchosFamilia(Familia::Lote).construcao.clear();
    ganchosFamilia(Familia::Lote).importacoes.clear();

    for (int vez = 0; vez < 2; ++vez) {
        EXPECT_EQ(ciclo(1), 0);
        EXPECT_EQ(vezes("Há 1 arquivo(s) aguardando no servidor"), 1) << qPrintable(texto_);
        EXPECT_EQ(vezes("Recebendo o arquivo "), 0);
        EXPECT_EQ(contar(rede_.arquivosTroca(), "02-LOTE\\d{8}\\.ZIP"), 1);
        EXPECT_EQ(contar(rede_.arquivosTroca(), "0102-LOTE\\d{8}\\.TXT"), 0);
        EXPECT_TRUE(QDir(pastas().vPastaRecebidos).entryList(QDir::Files).isEmpty());
    }

    lote.instalar();
    ganchosFamilia(Familia::Lote).construcao.clear();
    EXPECT_EQ(ciclo(1), 0);
    EXPECT_EQ(lote.importados, 1);
    EXPECT_EQ(vezes("aguardando"), 0);
    EXPECT_EQ(contar(rede_.arquivosTroca(), "0102-LOTE\\d{8}\\.TXT"), 1);
}

TEST_F(CicloPastaTeste, EstoqueSemImportadorNaoContaComoRecebido) {
    criarUnidade(1, {"02010000"});
    pGravarArquivoTexto(rede_.arquivoTroca("02-ESTQ00000007.ZIP"), "estoque");

    EXPECT_EQ(ciclo(1), 0);
    EXPECT_EQ(vezes("Há 1 arquivo(s) aguardando no servidor"), 1) << qPrintable(texto_);
    EXPECT_EQ(vezes("Recebendo o arquivo "), 0);
    EXPECT_TRUE(fEstoqueNovo(2, 7));

    std::vector<QString> importados;
    ganchosFamilia(Familia::Estoque).receberEstoque = [&](const ContextoPacote& ctx) {
        importados.push_back(ctx.nome);
        return true;
    };
    EXPECT_EQ(ciclo(1), 0);
    EXPECT_EQ(importados, std::vector<QString>{"02-ESTQ00000007.ZIP"}) << qPrintable(texto_);
    EXPECT_FALSE(fEstoqueNovo(2, 7));
    // Stock is never answered; the sender replaces it.
    EXPECT_EQ(rede_.arquivosTroca(), QStringList{"02-ESTQ00000007.ZIP"});
}

TEST_F(CicloPastaTeste, MarcaDeExclusaoRespondidaSaiComSuaResposta) {
    criarUnidade(1, {"01030000", "02030000"});
    // A cancelled transfer: the addressee answered the marker under the marker's own name.
    for (const char* nome : {"0102-TRAN000000777.DEL", "020102-TRAN000000777.DEL"})
        pGravarArquivoTexto(rede_.arquivoTroca(nome), QString());

    EXPECT_EQ(ciclo(1), 0);
    EXPECT_EQ(vezes("Deletando o arquivo 777..."), 1) << qPrintable(texto_);
    EXPECT_EQ(vezes("Deletando o arquivo de resposta da unidade "), 1);
    EXPECT_TRUE(rede_.arquivosTroca().isEmpty()) << qPrintable(rede_.arquivosTroca().join(' '));
}

TEST_F(CicloPastaTeste, PastaDeTrocaInacessivelESemConexaoEGuardaOCorte) {
    criarUnidade(2, kCodigosLote, {"vOffLine=1", "vPasta=" + rede_.arquivoTroca("nao-existe")});
    usar(2);
    executarOnLine("UPDATE TABELA_CONFIG SET CON_ULTIMO_ENVIO = ?", {Date() - 10});
    EXPECT_EQ(ciclo(2), 3);
    EXPECT_EQ(principal_->textoStatus(), "Sem Conexão");
    EXPECT_EQ(vezes(">>> LOTES <<<"), 0);
    // Nothing was sent: the cut-off date must not move, or the changes of the outage stay behind.
    EXPECT_EQ(valorOnLine("SELECT CON_ULTIMO_ENVIO FROM TABELA_CONFIG").toDouble(), Date() - 10);
    EXPECT_FALSE(valorOnLine("SELECT CON_LOG FROM TABELA_CONFIG").toBool());
}

TEST_F(CicloPastaTeste, DataDeReferenciaDoEnvio) {
    criarUnidade(2, kCodigosLote);
    usar(2);
    const double hoje = Date();
    struct Caso {
        QVariant ultimo;
        double esperado;
    };
    // vPeriodo is 1 day.
    const Caso casos[] = {
        {QVariant(), hoje - 1}, {hoje, hoje - 1}, {hoje - 3, hoje - 3}, {hoje - 1, hoje - 1}};
    for (const Caso& c : casos) {
        executarOnLine("UPDATE TABELA_CONFIG SET CON_ULTIMO_ENVIO = ?", {c.ultimo});
        EXPECT_EQ(fDataReferenciaEnvio(), c.esperado);
    }
    // The clock is behind the last cycle: the reference clock decides, or today when it is silent.
    executarOnLine("UPDATE TABELA_CONFIG SET CON_ULTIMO_ENVIO = ?", {hoje + 2});
    std::vector<std::pair<int, int>> perguntas;
    servicos().fDataHoraInternet = [&](int fonte, int tempo) {
        perguntas.push_back({fonte, tempo});
        return fonte == 2 && tempo == 5 ? hoje + 5.25 : 0.0;
    };
    EXPECT_EQ(fDataReferenciaEnvio(), hoje + 4);
    EXPECT_EQ(perguntas, (std::vector<std::pair<int, int>>{{1, 1}, {1, 5}, {1, 10}, {2, 1}, {2, 5}}));
    servicos().fDataHoraInternet = [](int, int) { return 0.0; };
    EXPECT_EQ(fDataReferenciaEnvio(), hoje - 1);
}

TEST_F(CicloPastaTeste, HistoricoDeCicloInterrompidoVaiUmaVezSo) {
    criarUnidade(2, kCodigosLote);
    usar(2);
    // What a process killed in the middle of a cycle leaves behind.
    const QString logTemp = pastas().vPastaSistema + "LOGTEMP.TXT";
    pGravarArquivoTexto(logTemp,
                        "05/03/2024 10:00:00   VERSÃO ON-LINE: 1.00.00\r\n\r\n   \r\nRECEBER LOTES\r\n");
    executarOnLine("UPDATE TABELA_CONFIG SET CON_LOG = TRUE");

    EXPECT_EQ(ciclo(2), 0);
    const QStringList enviados =
        rede_.arquivosTroca().filter(QRegularExpression("^02-LOGTEMP\\d{12}\\.TXT$"));
    ASSERT_EQ(enviados.size(), 1) << qPrintable(rede_.arquivosTroca().join(' '));
    EXPECT_TRUE(QString::fromUtf8(QFile(rede_.arquivoTroca(enviados[0])).exists() ? "ok" : "").size());
    EXPECT_FALSE(fExisteArquivo(pastas().vPastaEnviados + enviados[0]));
    EXPECT_TRUE(prompt_->textos.isEmpty());

    // A second interruption in the same run is not uploaded again.
    QFile::remove(rede_.arquivoTroca(enviados[0]));
    pGravarArquivoTexto(logTemp, "05/03/2024 10:05:00   VERSÃO ON-LINE: 1.00.00\r\nRECEBER LOTES\r\n");
    executarOnLine("UPDATE TABELA_CONFIG SET CON_LOG = TRUE");
    EXPECT_EQ(ciclo(2), 0);
    EXPECT_TRUE(rede_.arquivosTroca().filter("LOGTEMP").isEmpty());
}

// ---- FTP ---------------------------------------------------------------------------------------

class CicloFtpTeste : public RedeTeste {
  protected:
    void SetUp() override {
        RedeTeste::SetUp();
        ASSERT_TRUE(servidor_.iniciar());
    }
    QStringList ftp(const QString& primario, const QString& secundario) {
        return {"vOffLine=0",      "vPasta=TESTE",       "vRemoteHost1=" + primario,
                "vUserName1=loja", "vPassWord1=segredo", "vRemoteHost2=" + secundario,
                "vUserName2=loja", "vPassWord2=segredo"};
    }
    QString inativo() const { return QString("127.0.0.1:%1").arg(ServidorFTP::portaLivre()); }
    QStringList arquivosServidor() const {
        return QDir(servidor_.pastaLoja()).entryList(QDir::Files, QDir::Name);
    }
    ServidorFTP servidor_;
};

TEST_F(CicloFtpTeste, PrimarioEOSecundarioRodamDuasPassagens) {
    criarUnidade(2, kCodigosLote, ftp(servidor_.host(), servidor_.host()));
    EXPECT_EQ(ciclo(2), 0);
    EXPECT_EQ(vezes("====================####===================="), 1);
    // The second pass runs the families only when the server lists a tagged name: none here.
    EXPECT_EQ(vezes(">>> LOTES <<<"), 1);
    EXPECT_EQ(principal_->textoStatus(), "Conexão Ativa");
}

TEST_F(CicloFtpTeste, PrimarioForaSecundarioNoArRodaUmaPassagem) {
    criarUnidade(2, kCodigosLote, ftp(inativo(), servidor_.host()));
    EXPECT_EQ(ciclo(2), 0);
    EXPECT_EQ(vezes("====================####===================="), 0);
    EXPECT_EQ(vezes(">>> LOTES <<<"), 1) << qPrintable(texto_);
    EXPECT_EQ(vezes("Não há arquivos a enviar."), 1);
}

TEST_F(CicloFtpTeste, AmbosForaDaoSemConexao) {
    criarUnidade(2, kCodigosLote, ftp(inativo(), inativo()));
    EXPECT_EQ(ciclo(2), 3);
    EXPECT_EQ(principal_->textoStatus(), "Sem Conexão");
    EXPECT_EQ(vezes(">>> LOTES <<<"), 0);
}

TEST_F(CicloFtpTeste, QuedaNoMeioDaFamiliaDeixaUmaPendenciaQueOProximoTickResolve) {
    const QStringList codigos = {"01020000", "02020000", "01010000", "02010000"};
    criarUnidade(3, codigos, ftp(servidor_.host(), servidor_.host()));
    criarUnidade(2, codigos, ftp(servidor_.host(), servidor_.host()));
    LoteDeTeste lote;
    lote.instalar();
    EXPECT_EQ(ciclo(3), 0);  // unit 3 leaves a batch for unit 2
    ganchosFamilia(Familia::Lote).construcao.clear();

    // The server goes down while unit 2 imports that batch.
    lote.falharImportacao = true;
    lote.aoImportar = [this] { servidor_.parar(); };
    EXPECT_EQ(ciclo(2), 1);
    EXPECT_EQ(principal_->textoStatus(), "Conexão Ativa (Pendente)");
    EXPECT_EQ(vezes("CADASTROS... Falhou"), 1) << qPrintable(texto_);
    EXPECT_GE(vezes("Operação abortada."), 1);
    ASSERT_EQ(fQuantidadeEntradasLog(), 1);
    const auto entrada = fLogPendenteMaisNovo();
    ASSERT_TRUE(entrada);
    EXPECT_EQ(entrada->LOG_TRANSMISSAO, 2);
    EXPECT_EQ(entrada->LOG_PENDENCIAS, 1);

    // The server is back: the next tick re-runs only the batch family and closes the entry.
    ASSERT_TRUE(servidor_.reiniciar());
    lote.falharImportacao = false;
    lote.aoImportar = {};
    usar(2);
    definirRelogio([] { return QDateTime(QDate::currentDate(), QTime(10, 0)); });
    Agendador agendador;
    agendador.habilitar(true);
    agendador.Timer1().stop();
    agendador.pTick();
    texto_ = historico().texto();
    EXPECT_EQ(fSituacaoUltimoCiclo(), 0);
    // Only the batch family runs (in both passes: the second lists the batch's response).
    EXPECT_GE(vezes(">>> LOTES <<<"), 1) << qPrintable(texto_);
    EXPECT_EQ(vezes(">>> ESTOQUE <<<"), 0);
    EXPECT_EQ(lote.importados, 1);
    const auto fechada = fLerEntradaLog(entrada->LOG_COD);
    ASSERT_TRUE(fechada);
    EXPECT_FALSE(fechada->LOG_ESTAPENDENTE);
    EXPECT_TRUE(fechada->LOG_HISTORICO.contains(fSeparadorLog()));
    EXPECT_FALSE(fLogPendenteMaisNovo());
}

TEST_F(CicloFtpTeste, FalhaComAConexaoNoArSoRelataOErro) {
    criarUnidade(2, kCodigosLote, ftp(servidor_.host(), servidor_.host()));
    usar(2);
    ASSERT_EQ(servicos().fConectarFTP(1, "TESTE"), 1);
    historico().limpar();
    pTransmitirLog(0, true, "historia", 2, 3021);
    EXPECT_TRUE(historico().texto().contains("### PENDÊNCIA DO SISTEMA. Erro 3021. ###"));
    EXPECT_EQ(fQuantidadeEntradasLog(), 0);
    historico().limpar();
    pTransmitirLog(0, true, "historia", 2, 0);
    EXPECT_FALSE(historico().texto().contains("PENDÊNCIA"));
    EXPECT_EQ(fQuantidadeEntradasLog(), 0);
}

}  // namespace
}  // namespace tarvo::teste
