// Transfers between the units of an in-process network: matrix 01, stores 02 and 03.
#include <QDir>
#include <QFile>

#include "app/rede_em_processo.h"
#include "app/registro_transferencias.h"
#include "common/arquivos.h"
#include "common/datas.h"
#include "exchange/documents/pendentes_codigos.h"
#include "exchange/documents/transferencias_estado.h"
#include "exchange/documents/transferencias_estoque.h"
#include "exchange/documents/transferencias_recebimento.h"
#include "store/atualizacoes.h"
#include "store/base_online.h"
#include "store/permissoes.h"
#include "transport/compactacao.h"
#include "transport/nomes_pacote.h"

namespace tarvo::teste {
namespace {

// Every unit registers the same three codes, so the three can exchange transfers with one another.
const QStringList kCodigosTransferencia = {"01030000", "02030000", "02030102"};

class TransferenciasTeste : public RedeTeste {
  protected:
    // Structures are updated for each unit in turn, switching with usar(u) first, because
    // pAtualizarEstruturas acts on the current unit.
    void SetUp() override {
        RedeTeste::SetUp();
        pRegistrarTransferencias();
        for (int u : {1, 2, 3}) {
            criarUnidade(u, kCodigosTransferencia);
            // The start-up gives the pending store every column of the ERP's note tables.
            usar(u);
            pAtualizarEstruturas();
        }
    }

    // The fixture opens and closes every database per call, so the cycles never meet a handle left
    // open by a check.
    std::shared_ptr<deskdb::Database> erp(int u) {
        return deskdb::Database::OpenDatabase(unidades_.at(u)->erp);
    }
    std::shared_ptr<deskdb::Database> modulo(int u) {
        return deskdb::Database::OpenDatabase(QDir(unidades_.at(u)->pasta).filePath("OnLine.mdb"), false,
                                              false, ";pwd=" + Ajustes::padrao().senhaModulo);
    }
    QVariant valorErp(int u, const QString& sql, const deskdb::Parametros& p = {}) {
        auto b = erp(u);
        const QVariant v = primeiroValor(*b, sql, p);
        b->Close();
        return v;
    }
    void executarErp(int u, const QString& sql, const deskdb::Parametros& p = {}) {
        auto b = erp(u);
        b->Execute(sql, p);
        b->Close();
    }
    QVariant valorModulo(int u, const QString& sql, const deskdb::Parametros& p = {}) {
        auto b = modulo(u);
        const QVariant v = primeiroValor(*b, sql, p);
        b->Close();
        return v;
    }
    void executarModulo(int u, const QString& sql, const deskdb::Parametros& p = {}) {
        auto b = modulo(u);
        b->Execute(sql, p);
        b->Close();
    }
    // Names of the files in the exchange folder shared by all units.
    QStringList troca() const { return rede_.arquivosTroca(); }

    // A transfer note changed now at unit `de` for unit `para`: a known product, a product and a
    // colour the destination does not know, and a detail row numbered below 1000.
    void criarTransferencia(int de, int para, qlonglong link, qlonglong numero) {
        // The product and the colour are inserted only when missing, so the same unit can issue
        // several transfers within one test.
        auto b = erp(de);
        b->Execute(
            "INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, CUSTO_MEDIO, QT_ESTOQUE, DATA_ATUALIZADO) "
            "SELECT 'P9', 'BOLSA NOVA', 12.5, 7, 45356 WHERE NOT EXISTS "
            "(SELECT 1 FROM TABELA_PRO WHERE CODIGO = 'P9')");
        b->Execute(
            "INSERT INTO TABELA_COR (CODIGO, NOME, DATA_ATUALIZADO) SELECT 'AZ', 'AZUL', 45356 WHERE NOT "
            "EXISTS (SELECT 1 FROM TABELA_COR WHERE CODIGO = 'AZ')");
        b->Execute(
            "INSERT INTO TABELA_NOTA1 (LINK, NUMERO, TIPO, SITUACAO, DIA, UNIDADE_NEGOCIO, CLIENTE, VALOR, "
            "CHAVENFE, DATA_INCLUSAO) VALUES (?, ?, 20, 0, ?, ?, ?, 100, NULL, ?)",
            {link, numero, Date(), de, para, Now()});
        // The three items total 100, the note's VALOR; the TIPO 35 row is item 5.
        b->Execute(
            "INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, TIPO, ITEM, CODIGO, COR, QUANTIDADE, VALOR, "
            "UNIDADENANOTA) VALUES (?, ?, 20, 1, '000001', NULL, 2, 60, 1), (?, ?, 20, 2, 'P9', 'AZ', 1, "
            "40, 1), (?, ?, 35, 5, 'P9', 'AZ', 1, 0, 1)",
            {link, de, link, de, link, de});
        b->Close();
    }

    // What the receipt into stock leaves behind at the destination: the register with the
    // conference's text, the pending note gone (with `lancar` posted into the ERP) and the answer
    // queued.
    void simularRecebimento(int u, int de, qlonglong link, const QString& texto, bool lancar = false) {
        // Without lancar the note never reaches the destination's ERP; with it, the pending note
        // is posted there before the register is written.
        if (lancar) {
            // The receipt posts the pending note into the ERP with the transfer import's ERP mode.
            usar(u);
            ASSERT_TRUE(fReceberTRANSFERENCIAS(fCaminhoBaseOnLine(), true, "LINK=" + QString::number(link)));
        }
        auto m = modulo(u);
        // The register row is copied from the pending note, so it must be inserted before the note
        // is deleted.
        m->Execute(
            "INSERT INTO TABELA_TRANSF_RECEBIDAS (TRA_LINK, TRA_NOTA, TRA_UNIDADE, TRA_ARQUIVO, "
            "TRA_DATARECEBIDO, TRA_ERRO) SELECT LINK, NUMERO, UNIDADE_NEGOCIO, 'x', ?, ? FROM TABELA_NOTA1 "
            "WHERE LINK = ?",
            {Now(), texto, link});
        m->Execute("DELETE FROM TABELA_NOTA1 WHERE LINK = ?", {link});
        m->Execute("DELETE FROM TABELA_NOTA2 WHERE LINK = ?", {link});
        // The answer's name is the receiving unit plus the package name addressed from de to u: u
        // 3, de 2 and LINK 77 give "030203-TRAN000000077.TXT".
        m->Execute("INSERT INTO TABELA_TRANSF_RESPOSTAS (TRA_ARQUIVO) VALUES (?)",
                   {fFormatarUnidade(u) + fNomePacoteEnderecado(de, u, "TRAN", link, "TXT")});
        m->Close();
    }
};

TEST_F(TransferenciasTeste, TransferenciaEsperaNoPendenteERespostaSoSaiAposORecebimento) {
    criarTransferencia(2, 3, 77, 501);
    EXPECT_EQ(ciclo(2), 0) << qPrintable(texto_);
    EXPECT_EQ(troca(), QStringList{"0203-TRAN000000077.ZIP"});
    // Each cycle's log is checked for how many times a message appears, so a repeated send would
    // fail.
    EXPECT_EQ(vezes("Enviando o arquivo 77... Ok"), 1) << qPrintable(texto_);
    EXPECT_EQ(
        valorModulo(2, "SELECT TRA_NOTA FROM TABELA_TRANSF_ENVIADAS WHERE TRA_LINK = 77 AND TRA_UNIDADE = 3")
            .toInt(),
        501);
    // Sending clears the note's change mark at the issuer.
    EXPECT_TRUE(valorErp(2, "SELECT DATA_INCLUSAO FROM TABELA_NOTA1 WHERE LINK = 77").isNull());

    // The destination keeps the note pending, not in its ERP, and does not answer yet.
    EXPECT_EQ(ciclo(3), 0) << qPrintable(texto_);
    EXPECT_EQ(vezes("Recebendo o arquivo 77 da unidade LOJA CENTRO... Ok"), 1) << qPrintable(texto_);
    EXPECT_EQ(valorModulo(3, "SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = 77").toInt(), 3);
    // A null CHAVENFE arrives in the pending store as a single space.
    EXPECT_EQ(valorModulo(3, "SELECT CHAVENFE FROM TABELA_NOTA1 WHERE LINK = 77").toString(), " ");
    // The detail row 5 is stored as 1005, above every item number.
    EXPECT_EQ(valorModulo(3, "SELECT ITEM FROM TABELA_NOTA2 WHERE LINK = 77 AND TIPO = 35").toInt(), 1005);
    // The note only waits in the pending store; nothing of it enters the destination's ERP yet.
    EXPECT_FALSE(valorErp(3, "SELECT LINK FROM TABELA_NOTA1 WHERE LINK = 77").isValid());
    // Only what the ERP lacked went there, and without the stock and the switched-off cost.
    EXPECT_EQ(valorErp(3, "SELECT CUSTO_MEDIO FROM TABELA_PRO WHERE CODIGO = 'P9'").toDouble(), 0);
    EXPECT_EQ(valorErp(3, "SELECT QT_ESTOQUE FROM TABELA_PRO WHERE CODIGO = 'P9'").toDouble(), 0);
    EXPECT_EQ(valorErp(3, "SELECT NOME FROM TABELA_COR WHERE CODIGO = 'AZ'").toString(), "AZUL");
    EXPECT_EQ(troca(), QStringList{"0203-TRAN000000077.ZIP"});

    // A pending transfer is not taken again: nothing doubles.
    EXPECT_EQ(ciclo(3), 0);
    // The package is still in the folder, but its LINK is already pending, so it is not read
    // again.
    EXPECT_EQ(vezes("Recebendo o arquivo 77"), 0) << qPrintable(texto_);
    EXPECT_EQ(valorModulo(3, "SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = 77").toInt(), 3);

    // The matrix copies nothing before the destination has answered.
    EXPECT_EQ(ciclo(1), 0);
    // Without an answer from the destination the matrix logs that there is nothing to copy.
    EXPECT_EQ(vezes("Não há arquivos de transferências."), 1) << qPrintable(texto_);

    // An accent, an apostrophe and a line break check that the text survives the whole path
    // unchanged.
    simularRecebimento(3, 2, 77, "FUNCIONÁRIO: D'ÁVILA\r\n");
    EXPECT_EQ(ciclo(3), 0);
    EXPECT_EQ(vezes("Enviando o arquivo resposta 77 para a unidade LOJA CENTRO... Ok"), 1)
        << qPrintable(texto_);
    EXPECT_TRUE(fExisteArquivo(rede_.arquivoTroca("030203-TRAN000000077.TXT")));
    // The queued answer is removed once it has been sent.
    EXPECT_EQ(valorModulo(3, "SELECT COUNT(*) FROM TABELA_TRANSF_RESPOSTAS").toInt(), 0);

    // The matrix keeps its copy once the destination answered, and answers too.
    EXPECT_EQ(ciclo(1), 0) << qPrintable(texto_);
    EXPECT_EQ(vezes("Gravando informações de transferências da unidade LOJA CENTRO para LOJA SHOPPING... Ok"),
              1)
        << qPrintable(texto_);
    EXPECT_EQ(valorErp(1, "SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = 77").toInt(), 3);
    // The stored text gains a trailing space; an empty text ends up as a single space (see the
    // last test).
    EXPECT_EQ(valorModulo(1, "SELECT TRA_ERRO FROM TABELA_TRANSF_FILIAIS WHERE TRA_LINK = 77").toString(),
              "FUNCIONÁRIO: D'ÁVILA\r\n ");
    EXPECT_TRUE(fExisteArquivo(rede_.arquivoTroca("010203-TRAN000000077.TXT")));

    // Both answered: the issuer registers the answer and cleans up.
    EXPECT_EQ(ciclo(2), 0) << qPrintable(texto_);
    // With both answers in, the issuer removes its package and the answer files; nothing is left
    // in the folder.
    EXPECT_TRUE(troca().isEmpty()) << qPrintable(troca().join(' '));
    EXPECT_EQ(valorModulo(2, "SELECT TRA_ERRO FROM TABELA_TRANSF_ENVIADAS WHERE TRA_LINK = 77").toString(),
              "FUNCIONÁRIO: D'ÁVILA\r\n ");
    EXPECT_GT(
        valorModulo(2, "SELECT TRA_DATARECEBIDO FROM TABELA_TRANSF_ENVIADAS WHERE TRA_LINK = 77").toDouble(),
        0);
    EXPECT_EQ(vezes("Deletando o arquivo de resposta da unidade MATRIZ... Ok"), 1) << qPrintable(texto_);
}

TEST_F(TransferenciasTeste, CancelamentoViajaComoAvisoERetiraACopiaPendente) {
    criarTransferencia(2, 3, 78, 502);
    ASSERT_EQ(ciclo(2), 0);
    ASSERT_EQ(ciclo(3), 0);
    // SITUACAO -1 with a fresh change mark is what makes the issuer send a cancellation notice.
    executarErp(2, "UPDATE TABELA_NOTA1 SET SITUACAO = -1, DATA_INCLUSAO = ? WHERE LINK = 78", {Now()});

    EXPECT_EQ(ciclo(2), 0) << qPrintable(texto_);
    EXPECT_EQ(vezes("Enviando o arquivo de exclusão 78... Ok"), 1) << qPrintable(texto_);
    EXPECT_TRUE(fExisteArquivo(rede_.arquivoTroca("0203-TRAN000000078.DEL")));
    // TRA_DEL records when the notice was sent.
    EXPECT_GT(valorModulo(2, "SELECT TRA_DEL FROM TABELA_TRANSF_ENVIADAS WHERE TRA_LINK = 78").toDouble(), 0);

    // The pending copy goes away; the package and the notice are both answered.
    EXPECT_EQ(ciclo(3), 0) << qPrintable(texto_);
    // The destination had only a pending copy, so the notice deletes both its header and its
    // items.
    EXPECT_FALSE(valorModulo(3, "SELECT LINK FROM TABELA_NOTA1 WHERE LINK = 78").isValid());
    EXPECT_EQ(valorModulo(3, "SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = 78").toInt(), 0);
    EXPECT_GT(valorModulo(3, "SELECT TRA_DEL FROM TABELA_TRANSF_RECEBIDAS WHERE TRA_LINK = 78").toDouble(),
              0);
    EXPECT_EQ(vezes("Enviando o arquivo resposta de exclusão 78 para a unidade LOJA CENTRO... Ok"), 1)
        << qPrintable(texto_);
    for (const char* nome : {"030203-TRAN000000078.TXT", "030203-TRAN000000078.DEL"})
        EXPECT_TRUE(fExisteArquivo(rede_.arquivoTroca(nome))) << nome;

    // The matrix copies the transfer, then marks its copy cancelled on the notice.
    EXPECT_EQ(ciclo(1), 0);
    EXPECT_EQ(ciclo(1), 0) << qPrintable(texto_);
    EXPECT_GT(valorModulo(1, "SELECT TRA_DEL FROM TABELA_TRANSF_FILIAIS WHERE TRA_LINK = 78").toDouble(), 0);
    EXPECT_TRUE(valorErp(1, "SELECT SITUACAO FROM TABELA_NOTA1 WHERE LINK = 78").toBool());
    EXPECT_EQ(valorModulo(1, "SELECT COUNT(*) FROM TABELA_TRANSF_FILIAIS").toInt(), 1);

    EXPECT_EQ(ciclo(2), 0) << qPrintable(texto_);
    EXPECT_EQ(vezes("Deletando o arquivo de exclusão 78... Ok"), 1) << qPrintable(texto_);
    // The issuer deletes its own notice and the destination's answer to it, leaving the folder
    // empty.
    EXPECT_EQ(vezes("Deletando o arquivo de resposta de exclusão da unidade LOJA SHOPPING... Ok"), 1);
    EXPECT_TRUE(troca().isEmpty()) << qPrintable(troca().join(' '));
}

TEST_F(TransferenciasTeste, AvisoDeTransferenciaJaRecebidaEsperaOEstorno) {
    criarTransferencia(2, 3, 79, 503);
    ASSERT_EQ(ciclo(2), 0);
    ASSERT_EQ(ciclo(3), 0);
    // The note is treated as received, so the notice now needs a stock reversal.
    simularRecebimento(3, 2, 79, QString());
    executarErp(2, "UPDATE TABELA_NOTA1 SET SITUACAO = -1, DATA_INCLUSAO = ? WHERE LINK = 79", {Now()});
    ASSERT_EQ(ciclo(2), 0);

    // The stock entry cannot be reversed now (the ERP busy): the notice stays unanswered for a
    // later cycle.
    estadoTransferencias().fEstornarTransferencia = [](std::int64_t) { return false; };
    EXPECT_EQ(ciclo(3), 0);
    EXPECT_EQ(vezes("Erro ao remover exclusão de transferência"), 1) << qPrintable(texto_);
    EXPECT_FALSE(fExisteArquivo(rede_.arquivoTroca("030203-TRAN000000079.DEL")));

    std::vector<std::int64_t> estornadas;
    // This hook succeeds and records each LINK it is called with, to count the reversals.
    estadoTransferencias().fEstornarTransferencia = [&](std::int64_t link) {
        estornadas.push_back(link);
        return true;
    };
    EXPECT_EQ(ciclo(3), 0) << qPrintable(texto_);
    EXPECT_EQ(estornadas, std::vector<std::int64_t>{79});
    EXPECT_GT(valorModulo(3, "SELECT TRA_DEL FROM TABELA_TRANSF_RECEBIDAS WHERE TRA_LINK = 79").toDouble(),
              0);
    EXPECT_TRUE(fExisteArquivo(rede_.arquivoTroca("030203-TRAN000000079.DEL")));
    // Once reversed it is not reversed again.
    EXPECT_EQ(ciclo(3), 0);
    EXPECT_EQ(estornadas.size(), 1u);
}

TEST_F(TransferenciasTeste, TrocaDeCodigoRenomeiaOsItensPendentes) {
    criarTransferencia(2, 3, 80, 504);
    ASSERT_EQ(ciclo(2), 0);
    ASSERT_EQ(ciclo(3), 0);
    // Recorded in this order: 000001 → X1, then X1 → X2; a change older than the cut-off is not
    // applied again.
    executarErp(3,
                "INSERT INTO TABELA_EXCLUSOES (TIPO, TABELA, ONDE, DATA_INCLUSAO) VALUES (1, 'TABELA_PRO', "
                "'000001,X1', ?), (1, 'TABELA_PRO', 'X1,X2', ?), (1, 'TABELA_PRO', 'P9,VELHO', ?)",
                {Now(), Now() + 1.0 / 86400, Date() - 10});
    EXPECT_EQ(ciclo(3), 0);
    EXPECT_EQ(valorModulo(3, "SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = 80 AND CODIGO = 'X2'").toInt(),
              1);
    // Both P9 rows, the item and its detail, keep the old code.
    EXPECT_EQ(valorModulo(3, "SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = 80 AND CODIGO = 'P9'").toInt(),
              2);
}

TEST_F(TransferenciasTeste, PacoteQueNaoTrazOQueONomeDizNaoEImportado) {
    criarTransferencia(2, 3, 81, 505);
    ASSERT_EQ(ciclo(2), 0);
    // The same package under another LINK's name.
    QFile::rename(rede_.arquivoTroca("0203-TRAN000000081.ZIP"), rede_.arquivoTroca("0203-TRAN000000082.ZIP"));
    EXPECT_EQ(ciclo(3), 0) << qPrintable(texto_);
    EXPECT_EQ(vezes("O arquivo 0203-TRAN000000082.ZIP não traz a transferência que o seu nome indica"), 1)
        << qPrintable(texto_);
    // The package is neither imported nor deleted; it stays in the folder.
    EXPECT_EQ(valorModulo(3, "SELECT COUNT(*) FROM TABELA_NOTA1").toInt(), 0);
    EXPECT_EQ(troca(), QStringList{"0203-TRAN000000082.ZIP"});
}

TEST_F(TransferenciasTeste, StatusDeNotaFiscalPosteriorReescreveOCabecalhoDasDuasCopias) {
    criarTransferencia(2, 3, 83, 506);
    // The volume brand is M2 at the issuer, and M3 is set at the destination after the receipt.
    executarErp(2, "UPDATE TABELA_NOTA1 SET MARCAVOLUMES = 'M2' WHERE LINK = 83");
    ASSERT_EQ(ciclo(2), 0);
    ASSERT_EQ(ciclo(3), 0);
    simularRecebimento(3, 2, 83, QString(), true);
    executarErp(3, "UPDATE TABELA_NOTA1 SET MARCAVOLUMES = 'M3' WHERE LINK = 83");
    ASSERT_EQ(ciclo(3), 0);
    // A full round trip empties the folder before the invoice status changes.
    ASSERT_EQ(ciclo(1), 0);
    ASSERT_EQ(ciclo(2), 0);
    ASSERT_TRUE(troca().isEmpty()) << qPrintable(troca().join(' '));

    executarErp(2,
                "UPDATE TABELA_NOTA1 SET STATUSNFE = 100, CHAVENFE = 'CHAVE83', PROTOCOLONFE = 'P83', "
                "DATA_INCLUSAO = ? WHERE LINK = 83",
                {Now()});
    EXPECT_EQ(ciclo(2), 0) << qPrintable(texto_);
    // A later invoice status sends a TNFE package alongside a new TRAN package for the same LINK.
    EXPECT_EQ(troca(), (QStringList{"0203-TNFE000000083.ZIP", "0203-TRAN000000083.ZIP"}));
    // The transfer itself is registered, so the invoice package clears the mark.
    EXPECT_TRUE(valorErp(2, "SELECT DATA_INCLUSAO FROM TABELA_NOTA1 WHERE LINK = 83").isNull());

    EXPECT_EQ(ciclo(3), 0) << qPrintable(texto_);
    // Only the invoice fields are rewritten at the destination, and the header is written without
    // a change mark.
    EXPECT_EQ(valorErp(3, "SELECT CHAVENFE FROM TABELA_NOTA1 WHERE LINK = 83").toString(), "CHAVE83");
    // The ERP copy keeps its own volume brand and change mark.
    EXPECT_EQ(valorErp(3, "SELECT MARCAVOLUMES FROM TABELA_NOTA1 WHERE LINK = 83").toString(), "M3");
    EXPECT_TRUE(valorErp(3, "SELECT DATA_INCLUSAO FROM TABELA_NOTA1 WHERE LINK = 83").isNull());
    EXPECT_TRUE(fExisteArquivo(rede_.arquivoTroca("030203-TNFE000000083.TXT")));

    // The matrix also takes the invoice data, and both the destination and the matrix answer with
    // their own TNFE .TXT.
    EXPECT_EQ(ciclo(1), 0) << qPrintable(texto_);
    EXPECT_EQ(valorErp(1, "SELECT PROTOCOLONFE FROM TABELA_NOTA1 WHERE LINK = 83").toString(), "P83");
    EXPECT_TRUE(fExisteArquivo(rede_.arquivoTroca("010203-TNFE000000083.TXT")));

    EXPECT_EQ(ciclo(2), 0) << qPrintable(texto_);
    EXPECT_TRUE(troca().isEmpty()) << qPrintable(troca().join(' '));
}

TEST_F(TransferenciasTeste, CabecalhoQueChegaAntesDaNotaEsperaNoServidor) {
    criarTransferencia(2, 3, 84, 507);
    // STATUSNFE is set before the first send, so the issuer sends an invoice package along with
    // the transfer.
    executarErp(2, "UPDATE TABELA_NOTA1 SET STATUSNFE = 100 WHERE LINK = 84");
    ASSERT_EQ(ciclo(2), 0);
    // The transfer package is not there yet.
    QFile::remove(rede_.arquivoTroca("0203-TRAN000000084.ZIP"));
    EXPECT_EQ(ciclo(3), 0);
    EXPECT_EQ(vezes("Recebendo o arquivo 84"), 0) << qPrintable(texto_);
    // The invoice package waits in the folder until its transfer has been received.
    EXPECT_EQ(troca(), QStringList{"0203-TNFE000000084.ZIP"});
}

TEST_F(TransferenciasTeste, SolicitacaoEntraNoErpDoDestinoERespondidaNaHora) {
    // TIPO 60 is a request from unit 3 (UNIDADE_NEGOCIO) to unit 2 (CLIENTE).
    executarErp(
        3,
        "INSERT INTO TABELA_NOTA1 (LINK, NUMERO, TIPO, SITUACAO, UNIDADE_NEGOCIO, UNIDADE_DESTINO, CLIENTE, "
        "DATA_INCLUSAO) VALUES (90, 601, 60, 0, 3, 3, 2, ?)",
        {Now()});
    executarErp(3,
                "INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, TIPO, ITEM, CODIGO, QUANTIDADE) VALUES "
                "(90, 3, 60, 1, '000001', 4), (90, 3, 60, 2, '000002', 1)");
    EXPECT_EQ(ciclo(3), 0) << qPrintable(texto_);
    // The request goes straight from 03 to 02 as a SOLI package, and its change mark is cleared.
    EXPECT_EQ(troca(), QStringList{"0302-SOLI000000090.ZIP"});
    EXPECT_TRUE(valorErp(3, "SELECT DATA_INCLUSAO FROM TABELA_NOTA1 WHERE LINK = 90").isNull());

    // Unit 2 writes the request into its ERP in the same cycle and answers at once, with no
    // pending step.
    EXPECT_EQ(ciclo(2), 0) << qPrintable(texto_);
    EXPECT_EQ(vezes("Enviando o arquivo resposta 90 para a unidade LOJA SHOPPING... Ok"), 1)
        << qPrintable(texto_);
    EXPECT_EQ(valorErp(2, "SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = 90").toInt(), 2);
    // Written without a change mark, so it does not bounce back by itself.
    EXPECT_TRUE(valorErp(2, "SELECT DATA_INCLUSAO FROM TABELA_NOTA1 WHERE LINK = 90").isNull());

    // Unit 3's cycle takes the answer and the package, and the folder empties.
    EXPECT_EQ(ciclo(3), 0);
    EXPECT_TRUE(troca().isEmpty()) << qPrintable(troca().join(' '));

    // Changed at the unit it asks: it goes back to its issuer and replaces the note there.
    executarErp(2, "UPDATE TABELA_NOTA1 SET VALOR = 55, DATA_INCLUSAO = ? WHERE LINK = 90", {Now()});
    EXPECT_EQ(ciclo(2), 0);
    EXPECT_EQ(troca(), QStringList{"0203-SOLI000000090.ZIP"});
    EXPECT_EQ(ciclo(3), 0) << qPrintable(texto_);
    EXPECT_EQ(valorErp(3, "SELECT VALOR FROM TABELA_NOTA1 WHERE LINK = 90").toDouble(), 55);
    EXPECT_EQ(valorErp(3, "SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = 90").toInt(), 2);
}

TEST_F(TransferenciasTeste, MesmoPacoteDuasVezesNaoDuplicaNada) {
    criarTransferencia(2, 3, 85, 508);
    ASSERT_EQ(ciclo(2), 0);
    usar(3);
    // The package is unzipped into a database named like it and received directly, without a
    // cycle.
    const QString banco = QDir(raiz_.caminho()).filePath("0203-TRAN000000085.MDB");
    ASSERT_TRUE(fDeszipar(rede_.arquivoTroca("0203-TRAN000000085.ZIP"), banco));
    ASSERT_TRUE(fReceberTRANSFERENCIAS(banco, false, QString()));
    const QVariant produtos = valorErp(3, "SELECT COUNT(*) FROM TABELA_PRO");
    // Received again (the issuer re-sent it): the pending note is replaced, not added to.
    ASSERT_TRUE(fReceberTRANSFERENCIAS(banco, false, QString()));
    EXPECT_EQ(valorModulo(3, "SELECT COUNT(*) FROM TABELA_NOTA1").toInt(), 1);
    EXPECT_EQ(valorModulo(3, "SELECT COUNT(*) FROM TABELA_NOTA2").toInt(), 3);
    EXPECT_EQ(valorModulo(3, "SELECT ITEM FROM TABELA_NOTA2 WHERE TIPO = 35").toInt(), 1005);
    EXPECT_EQ(valorErp(3, "SELECT COUNT(*) FROM TABELA_PRO"), produtos);
}

TEST_F(TransferenciasTeste, RecebimentoNoEstoqueRespondeEFechaOPacoteDaOrigem) {
    criarTransferencia(2, 3, 86, 510);
    ASSERT_EQ(ciclo(2), 0) << qPrintable(texto_);
    ASSERT_EQ(ciclo(3), 0) << qPrintable(texto_);
    ASSERT_EQ(valorModulo(3, "SELECT COUNT(*) FROM TABELA_NOTA1 WHERE LINK = 86").toInt(), 1);
    const double antes = valorErp(3, "SELECT QT_ESTOQUE FROM TABELA_PRO WHERE CODIGO = '000001'").toDouble();

    usar(3);
    // This employee holds every right, so the permission check passes.
    vFuncionario() = kFuncionarioTodosDireitos;
    ASSERT_TRUE(fReceberTransferenciasEstoque({86}, false)) << qPrintable(historico().texto());
    // Only 000001's two units change its stock; the two movements are 000001 and P9, with the TIPO
    // 35 row adding none.
    EXPECT_DOUBLE_EQ(valorErp(3, "SELECT QT_ESTOQUE FROM TABELA_PRO WHERE CODIGO = '000001'").toDouble(),
                     antes + 2);
    EXPECT_EQ(valorErp(3, "SELECT COUNT(*) FROM TABELA_MOV WHERE TIPO = 19").toInt(), 2);

    // The answer travels at 03's next cycle; the matrix keeps its copy and answers too; then 02
    // deletes its package and registers the answer.
    EXPECT_EQ(ciclo(3), 0) << qPrintable(texto_);
    EXPECT_TRUE(fExisteArquivo(rede_.arquivoTroca("030203-TRAN000000086.TXT")));
    EXPECT_EQ(ciclo(1), 0) << qPrintable(texto_);
    EXPECT_EQ(ciclo(2), 0) << qPrintable(texto_);
    // The issuer's TRAN files for 86 are all deleted, and the receipt time is recorded.
    EXPECT_TRUE(troca().filter("TRAN000000086").isEmpty()) << qPrintable(troca().join(' '));
    EXPECT_GT(
        valorModulo(2, "SELECT TRA_DATARECEBIDO FROM TABELA_TRANSF_ENVIADAS WHERE TRA_LINK = 86").toDouble(),
        0);
    // The stock receipt leaves no text, stored as a single space.
    EXPECT_EQ(valorModulo(2, "SELECT TRA_ERRO FROM TABELA_TRANSF_ENVIADAS WHERE TRA_LINK = 86").toString(),
              " ");
}

}  // namespace
}  // namespace tarvo::teste
