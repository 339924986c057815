// Defect reports, re-sends and the intake forms that read the running unit, on two unit folders
// (matrix 01 and store 03, each with its own OnLine.mdb and ERP database) sharing one exchange
// folder in folder mode.

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "app/estado_processo.h"
#include "app/servicos.h"
#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/datas.h"
#include "common/eventos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/prompt.h"
#include "db/deskdb.h"
#include "fixtures/rede.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "support/pasta_temporaria.h"
#include "support/prompt_gravado.h"
#include "transport/intake.h"
#include "transport/modulo_ftp.h"
#include "transport/nomes_pacote.h"
#include "transport/pacote_banco.h"
#include "transport/respostas.h"

namespace tarvo {
namespace {

using deskdb::Database;

class ReenvioRede : public ::testing::Test {
  protected:
    void SetUp() override {
        troca = rede.troca();
        reiniciarEstadoProcesso();
        pDefinirFontesTransporte();
        definirPrompt(prompt);
        historico().definirArquivoEspelho(QString());
        for (int u : {1, 3}) prepararUnidade(u);
    }
    void TearDown() override { reiniciarEstadoProcesso(); }

    QString pasta(int u) const { return rede.pasta(u) + "/"; }
    QString erp(int u) const { return rede.erp(u); }

    // A unit as installed: its ERP database (the sample network, MINHA_UN = u), OnLine.mdb in folder
    // mode on the shared folder, and every other unit switched on.
    void prepararUnidade(int u) {
        QDir().mkpath(pasta(u) + "Enviados");
        QDir().mkpath(pasta(u) + "Recebidos");
        rede.criarErp(u);
        pLiberarConfiguracoes();
        definirPastaSistema(pasta(u));
        pCriarBaseOnLine(fCaminhoBaseOnLine());
        {
            ConfigBASEONLINE& c = configOnline();
            c.vPasta = troca;
            c.vOffLine = true;
            c.vLocalBaseTarvo = erp(u);
            c.pGravaConfiguracoes();
        }
        pLiberarConfiguracoes();
        configTarvo();  // brings the ERP's units into the module list
        for (auto& unidade : configOnline().OnLineUNMR) unidade.UNMROnLine = true;
        ASSERT_TRUE(configOnline().pGravaUnidadesOnLine());
        pLiberarConfiguracoes();
    }

    // Runs the following steps as unit u: its folders, its configuration, a fresh connection to
    // the exchange folder and its listing.
    void entrar(int u) {
        pLiberarConfiguracoes();
        definirPastaSistema(pasta(u));
        reiniciarModuloFTP();
        ParametrosTransporte p;
        p.vPasta = troca;
        p.vOffLine = true;
        moduloFTP().definirParametros(p);
        ASSERT_EQ(moduloFTP().fConectarFTP(1, troca), 2);
        moduloFTP().fListarArquivosFTP(true);
        historico().limpar();
    }

    void executarErp(int u, const QString& sql, const deskdb::Parametros& p = {}) {
        auto db = Database::OpenDatabase(erp(u));
        db->Execute(sql, p);
        db->Close();
    }
    QVariant valorErp(int u, const QString& sql, const deskdb::Parametros& p = {}) {
        auto db = Database::OpenDatabase(erp(u));
        const QVariant v = teste::primeiroValor(*db, sql, p);
        db->Close();
        return v;
    }

    QStringList naTroca() const { return rede.arquivosTroca(); }
    void deixarNaTroca(const QString& nome) const {
        QFile f(rede.arquivoTroca(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\r\n");
    }
    int ocorrencias(const QString& texto) const { return historico().texto().count(texto); }

    // Unit 1 builds a batch package in Enviados (as the batch flow leaves it) and uploads a damaged
    // copy: one row went missing between the safety table and the archive.
    void enviarLoteDanificado(const QString& nome) {
        const NomePacote p = *fLerNomePacote(nome, "LOTE");
        const QString banco = pastas().vPastaEnviados + p.nomeBanco();
        pCriarBanco(banco);
        {
            auto db = Database::OpenDatabase(banco);
            db->Execute("CREATE TABLE TABELA_CATEG (CODIGO LONG, DESCRICAO TEXT(50))");
            db->Execute("INSERT INTO TABELA_CATEG (CODIGO, DESCRICAO) VALUES (1, 'CALCADOS')");
            db->Execute("INSERT INTO TABELA_CATEG (CODIGO, DESCRICAO) VALUES (2, 'BOLSAS')");
            db->Close();
        }
        ASSERT_TRUE(fGravarSeguranca(banco));
        pDefinirSenhaPacote(banco, ajustes().senhaModulo);

        const QString copia = pastas().vPastaSistema + "copia.mdb";
        ASSERT_TRUE(pCopiarArquivo(banco, copia));
        {
            auto db = Database::OpenDatabase(copia, false, false, ";pwd=" + ajustes().senhaModulo);
            db->Execute("DELETE FROM TABELA_CATEG WHERE CODIGO = 2");
            db->Close();
        }
        const QString zip = pastas().vPastaEnviados + p.nomeArquivo();
        ASSERT_TRUE(fCompactarArquivo(true, copia, zip, true));
        ASSERT_TRUE(moduloFTP().fEnviarArquivoFTP(p.nomeArquivo(), zip));
        pExcluirArquivo(zip);
        pExcluirArquivo(copia);
    }

    // Unit `u` takes the listed package, unpacks it and checks it; returns fPacoteComDefeito.
    bool receberEConferir(const QString& nome) {
        const NomePacote p = *fLerNomePacote(nome, "LOTE");
        const QString recebido = pastas().vPastaRecebidos + nome;
        const QString banco = pastas().vPastaRecebidos + p.nomeBanco();
        EXPECT_TRUE(moduloFTP().fReceberArquivoFTP(nome, recebido));
        EXPECT_TRUE(fCompactarArquivo(false, recebido, banco, true));
        const bool defeito = fPacoteComDefeito(banco, true);
        pExcluirArquivo(recebido);
        pExcluirArquivo(banco);
        return defeito;
    }

    teste::PastaTemporaria raiz;
    teste::RedeUnidades rede{raiz.caminho()};
    QString troca;
    std::shared_ptr<teste::PromptGravado> prompt = std::make_shared<teste::PromptGravado>();
};

TEST_F(ReenvioRede, DefectiveBatchIsReportedResentAndReceived) {
    const QString pacote = "01-LOTE00134709.ZIP";
    const QString relatorio = "0301-LOTE00134709DEFEITO.TXT";

    entrar(1);
    enviarLoteDanificado(pacote);

    // Unit 3 finds the package defective and reports it once, however often it asks.
    entrar(3);
    ASSERT_EQ(fArquivosReceber("LOTE", ""), pacote);
    EXPECT_TRUE(receberEConferir(pacote));
    ASSERT_EQ(fNomeDefeito(3, pacote), relatorio);
    pEnviarRespostaDefeito(relatorio, fDescricaoUnidade(1));
    moduloFTP().fListarArquivosFTP(true);
    pEnviarRespostaDefeito(relatorio, fDescricaoUnidade(1));
    EXPECT_EQ(ocorrencias("Enviando o arquivo resposta defeituoso para a unidade MATRIZ... Ok"), 1);
    EXPECT_FALSE(fExisteArquivo(pastas().vPastaEnviados + relatorio));
    // Unit 2 reported the same package too.
    deixarNaTroca("0201-LOTE00134709DEFEITO.TXT");
    EXPECT_EQ(naTroca(), (QStringList{pacote, "0201-LOTE00134709DEFEITO.TXT", relatorio}));

    // Unit 1 zips its kept database again, uploads it once per report, and removes both reports.
    entrar(1);
    pReenviarDefeituosos("LOTE");
    EXPECT_EQ(ocorrencias("Reenviando o arquivo 134709..."), 2);
    EXPECT_EQ(ocorrencias("Deletando o arquivo resposta defeituosa da unidade LOJA CENTRO... Ok"), 1);
    EXPECT_EQ(ocorrencias("Deletando o arquivo resposta defeituosa da unidade LOJA SHOPPING... Ok"), 1);
    EXPECT_FALSE(historico().texto().contains("PENDÊNCIA")) << historico().texto().toStdString();
    EXPECT_EQ(naTroca(), QStringList{pacote});
    EXPECT_FALSE(fExisteArquivo(pastas().vPastaEnviados + pacote));
    EXPECT_TRUE(fExisteArquivo(pastas().vPastaEnviados + "01-LOTE00134709.MDB"));

    // Nothing acknowledged it, so unit 3 takes the package again, and now it is whole.
    entrar(3);
    ASSERT_EQ(fArquivosReceber("LOTE", ""), pacote);
    EXPECT_FALSE(receberEConferir(pacote));
}

TEST_F(ReenvioRede, TransferReportMarksTheNoteAgainAndBadNamesAreLeftAlone) {
    executarErp(1, "INSERT INTO TABELA_NOTA1 (LINK, UNIDADE_NEGOCIO, DATA_INCLUSAO) VALUES (777, 1, NULL)");
    executarErp(1, "INSERT INTO TABELA_NOTA1 (LINK, UNIDADE_NEGOCIO, DATA_INCLUSAO) VALUES (778, 1, NULL)");
    const QString relatorio = "030103-TRAN000000777DEFEITO.TXT";
    const QString forjado = "030103-TRAN0 OR 1=1DEFEITO.TXT";
    const QString alheio = "030203-TRAN000000778DEFEITO.TXT";  // about unit 2's package
    for (const auto& n : {relatorio, forjado, alheio}) deixarNaTroca(n);

    entrar(1);
    pGravarArquivoTexto(pastas().vPastaEnviados + "0103-TRAN000000777.MDB", "x");
    pReenviarDefeituosos("TRAN");

    EXPECT_EQ(valorErp(1, "SELECT DATA_INCLUSAO FROM TABELA_NOTA1 WHERE LINK = 777").toDouble(), Date());
    EXPECT_FALSE(valorErp(1, "SELECT DATA_INCLUSAO FROM TABELA_NOTA1 WHERE LINK = 778").isValid());
    EXPECT_FALSE(fExisteArquivo(pastas().vPastaEnviados + "0103-TRAN000000777.MDB"));
    EXPECT_EQ(ocorrencias("Reenviando a transferência 777... Ok"), 1);
    EXPECT_EQ(ocorrencias("### PENDÊNCIA DO SISTEMA. O arquivo " + forjado), 1);
    EXPECT_EQ(naTroca(), (QStringList{forjado, alheio}));

    // A reported batch this unit has no database for was not built here (a damaged or foreign
    // file under its name): it leaves the server with the report, so it cannot hold back the
    // unit's later packages; a genuine one beside it is re-sent.
    for (const char* n : {"01-LOTE00000005.ZIP", "0301-LOTE00000005DEFEITO.TXT", "01-LOTE99990000.TRV",
                          "0201-LOTE99990000DEFEITO.TXT", "01-LOTE00000006.ZIP"})
        deixarNaTroca(n);
    pCriarBanco(pastas().vPastaEnviados + "01-LOTE00000006.MDB");
    deixarNaTroca("0301-LOTE00000006DEFEITO.TXT");
    moduloFTP().fListarArquivosFTP(true);
    historico().limpar();
    pReenviarDefeituosos("LOTE");
    EXPECT_EQ(ocorrencias("Reenviando o arquivo 6..."), 1);
    EXPECT_EQ(ocorrencias("Reenviando o arquivo"), 1);
    for (const char* n : {"01-LOTE00000005.ZIP", "01-LOTE99990000.TRV"})
        EXPECT_EQ(ocorrencias(QStringLiteral("### PENDÊNCIA DO SISTEMA. O arquivo ") + n +
                              " foi recusado por defeito e não há o banco de dados dele nesta unidade"),
                  1)
            << n;
    EXPECT_EQ(naTroca(), (QStringList{"01-LOTE00000006.ZIP", forjado, alheio}));
    moduloFTP().fListarArquivosFTP(true);
    EXPECT_GT(fProximoNumeroArquivo("LOTE"), 0);
}

TEST_F(ReenvioRede, IntakeFormsReadTheRunningUnit) {
    // TNFE notes at unit 1: 777 cancelled, 778 gone, 779 still valid.
    executarErp(1, "INSERT INTO TABELA_NOTA1 (LINK, UNIDADE_NEGOCIO, SITUACAO) VALUES (777, 1, -1)");
    executarErp(1, "INSERT INTO TABELA_NOTA1 (LINK, UNIDADE_NEGOCIO, SITUACAO) VALUES (779, 1, 0)");
    for (const char* n : {"0103-TNFE000000777.ZIP", "0103-TNFE000000778.ZIP", "0103-TNFE000000779.ZIP",
                          "0103-LOTE00010101.TXT", "0103-LOTE00020202.TXT", "03-LOTE00020202.ZIP"})
        deixarNaTroca(n);

    entrar(1);
    EXPECT_EQ(fArquivosDeletar("TNFE"), "0103-TNFE000000777.ZIP0103-TNFE000000778.ZIP");
    EXPECT_TRUE(fUnidadeOnLine(3));
    EXPECT_FALSE(fUnidadeOnLine(9));

    // The response to a package that is gone is removed; the other one stays.
    pExcluirRespostas("LOTE");
    EXPECT_FALSE(naTroca().contains("0103-LOTE00010101.TXT"));
    EXPECT_TRUE(naTroca().contains("0103-LOTE00020202.TXT"));
    EXPECT_FALSE(moduloFTP().fExisteArquivoFTP("0103-LOTE00010101.TXT"));

    // No counter left: nothing is numbered, and the operator is told.
    deixarNaTroca("01-LOTE99990000.ZIP");
    moduloFTP().fListarArquivosFTP(true);
    EXPECT_EQ(fProximoNumeroArquivo("LOTE"), 0);
    EXPECT_TRUE(historico().texto().contains("### PENDÊNCIA DO SISTEMA. Não há número livre"));
}

TEST_F(ReenvioRede, UnpackingWaitsForTheListedSize) {
    entrar(3);
    const QString banco = pastas().vPastaEnviados + "03-LOTE00000001.MDB";
    pCriarBanco(banco);
    const QString zip = pastas().vPastaEnviados + "03-LOTE00000001.ZIP";
    ASSERT_TRUE(fCompactarArquivo(true, banco, zip, true));
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    const QString recebido = pastas().vPastaRecebidos + "01-LOTE00000001.ZIP";
    const QString destino = pastas().vPastaRecebidos + "01-LOTE00000001.MDB";
    auto listar = [](std::int32_t tamanho) {
        moduloFTP().vArquivosFTP = {ArquivoFTP{"01-LOTE00000001.ZIP", tamanho, "05/03/2024", "10:47", {}}};
    };

    // Listed with size 0: never unpacked.
    pGravarArquivoBytes(recebido, bytes);
    listar(0);
    EXPECT_FALSE(fCompactarArquivo(false, recebido, destino, true));
    EXPECT_TRUE(historico().texto().contains("O arquivo a ser recebido esta com tamanho zero."));

    // Still growing: the rest arrives while it waits.
    pGravarArquivoBytes(recebido, bytes.left(bytes.size() / 2));
    listar(bytes.size());
    int chamadas = 0;
    definirBombaEventos([&] {
        if (++chamadas == 5) pGravarArquivoBytes(recebido, bytes);
    });
    EXPECT_TRUE(fCompactarArquivo(false, recebido, destino, true));
    definirBombaEventos({});
    EXPECT_TRUE(fExisteArquivo(destino));

    // A manual-exchange archive is not in the listing and skips the size checks.
    const QString manual = pastas().vPastaRecebidos + "LOTE_MANUAL.ZIP";
    pGravarArquivoBytes(manual, bytes);
    EXPECT_TRUE(fCompactarArquivo(false, manual, destino, true));

    // Never whole: refused after ten checks.
    pGravarArquivoBytes(recebido, bytes.left(bytes.size() / 2));
    EXPECT_FALSE(fCompactarArquivo(false, recebido, destino, true));
    EXPECT_TRUE(historico().texto().contains("Não foi possível receber o arquivo inteiro."));
    EXPECT_FALSE(fExisteArquivo(destino));
}

TEST_F(ReenvioRede, CleanStartRemovesOnlyLeftovers) {
    entrar(3);
    for (const char* n : {"01-LOTE00000001.ZIP", "01-PORTA.TXT", "0103-TRAN000000001.MDB", "NOTAS.TXT"})
        pGravarArquivoTexto(pastas().vPastaRecebidos + n, "x");
    for (const char* n : {"03-ESTQ00000002.MDB", "03-LOTE00000003.MDB"})
        pGravarArquivoTexto(pastas().vPastaEnviados + n, "x");
    pLimparPastasLocais();
    EXPECT_EQ(QDir(pastas().vPastaRecebidos).entryList(QDir::Files), QStringList{"NOTAS.TXT"});
    EXPECT_EQ(QDir(pastas().vPastaEnviados).entryList(QDir::Files), QStringList{"03-LOTE00000003.MDB"});
}

}  // namespace
}  // namespace tarvo
