// The manual exchange through the command line between real units: what a store sends into a
// folder and the matrix receives from it ends as the cycle would leave it; the folder is emptied
// as it is imported; a damaged or foreign package is refused and nothing is imported.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "common/ajustes.h"
#include "common/datas.h"
#include "db/deskdb.h"
#include "rede_tarvoon.h"
#include "transport/compactacao.h"

namespace tarvo::teste {
namespace {

// Every query is ordered by CODIGO, so linhas from two units compare equal row for row.
const QString kProdutos =
    QStringLiteral("SELECT CODIGO, DESCRICAO, PRECO_VENDA FROM TABELA_PRO ORDER BY CODIGO");
const QString kClientes = QStringLiteral("SELECT CODIGO, NOME FROM TABELA_CLI ORDER BY CODIGO");
const QString kEstoque02 = QStringLiteral(
    "SELECT CODIGO, UN_ESTOQUE FROM TABELA_ESTOQUE_UN WHERE UNIDADE_NEGOCIO = 2 ORDER BY CODIGO");

class TrocaManualRede : public TesteRede {
  protected:
    // configurar must run first, because codigos writes into unit folders that --init has
    // prepared. disco is the operator's folder and lies outside every unit's folder.
    void SetUp() override {
        rede = std::make_unique<Rede>(raiz.caminho());
        rede->configurar();
        // These extra pairs are added after configurar's common six: 01010000 at store 02, and
        // 02010000 at the matrix and store 03.
        rede->codigos(2, {"01010000=1"});
        rede->codigos(1, {"02010000=1"});
        rede->codigos(3, {"02010000=1"});
        disco = raiz.caminho() + "/disco";
        QDir().mkpath(disco);
    }
    Execucao enviar(int unidade) {
        // No casa is passed, so the manual commands run with this process's HOME, unlike Rede's
        // configuration steps.
        return executarTarvoon({"--dir", rede->pasta(unidade), "--enviar-manual", disco});
    }
    Execucao receber(int unidade, const QString& origem) {
        return executarTarvoon({"--dir", rede->pasta(unidade), "--receber-manual", origem});
    }
    // Only files are listed, sorted by name, so tests can compare exact lists.
    QStringList noDisco() const { return QDir(disco).entryList(QDir::Files, QDir::Name); }

    // At store 02: a product renamed and repriced, a customer renamed, its own stock of a product.
    void alterarEm02() {
        // One timestamp serves both updates.
        const double agora = Now();
        rede->executar(2,
                       "UPDATE TABELA_PRO SET DESCRICAO = 'TÊNIS CORRIDA 40 AZUL', PRECO_VENDA = 349.9, "
                       "DATA_ATUALIZADO = ? WHERE CODIGO = '000001'",
                       {agora});
        rede->executar(2, "UPDATE TABELA_CLI SET NOME = 'MARIA SOUZA', DATA_ATUALIZADO = ? WHERE CODIGO = 2",
                       {agora});
        rede->executar(2,
                       "INSERT INTO TABELA_ESTOQUE_UN (CODIGO, UNIDADE_NEGOCIO, UN_ESTOQUE, UN_CONSIGNADA, "
                       "UN_ENCOMENDADA, UN_MINIMO, UN_MAXIMO) VALUES ('000001', 2, 7, 0, 0, 1, 9)");
    }

    QString disco;
};

// Store 02 sends by hand and the matrix receives by hand. Cycles at 02 and 03 must then leave 03
// equal to the matrix. The help text must list the manual options, and a second receive must find
// nothing.
TEST_F(TrocaManualRede, EnvioERecebimentoManuaisDaoOMesmoQueOCiclo) {
    alterarEm02();
    const Execucao envio = enviar(2);
    ASSERT_EQ(envio.codigo, 0) << envio.saida.toStdString();
    EXPECT_TRUE(envio.saida.contains("Enviando Estoque...")) << envio.saida.toStdString();
    EXPECT_TRUE(envio.saida.contains("Enviando Cadastros..."));
    EXPECT_TRUE(envio.saida.contains("\n100%\n"));
    EXPECT_TRUE(envio.saida.contains("Envio efetuado com sucesso!"));
    // The manual send produces exactly one stock package, named with the store's number, and one
    // batch package.
    EXPECT_EQ(noDisco(), (QStringList{"02-ESTQ_MANUAL.ZIP", "LOTE_MANUAL.ZIP"}));

    const Execucao recebimento = receber(1, disco);
    ASSERT_EQ(recebimento.codigo, 0) << recebimento.saida.toStdString();
    EXPECT_TRUE(recebimento.saida.contains("Recebendo Estoque..."));
    EXPECT_TRUE(recebimento.saida.contains("Recebendo Cadastros..."));
    EXPECT_TRUE(recebimento.saida.contains("Recebimento efetuado com sucesso!"));
    // Receiving removes what it imported from the operator's folder.
    EXPECT_TRUE(noDisco().isEmpty()) << noDisco().join(' ').toStdString();

    // The same changes reach 03 through the cycle.
    cicloOk(2);
    cicloOk(3);
    EXPECT_EQ(rede->valor(1, "SELECT DESCRICAO FROM TABELA_PRO WHERE CODIGO = '000001'").toString(),
              "TÊNIS CORRIDA 40 AZUL");
    EXPECT_EQ(rede->linhas(1, kProdutos), rede->linhas(3, kProdutos));
    EXPECT_EQ(rede->linhas(1, kClientes), rede->linhas(3, kClientes));
    // "000001|7" is the row inserted at 02 by alterarEm02, with its columns joined by '|'.
    EXPECT_EQ(rede->linhas(1, kEstoque02), (QStringList{"000001|7"}));
    EXPECT_EQ(rede->linhas(1, kEstoque02), rede->linhas(3, kEstoque02));

    const Execucao ajuda = executarTarvoon({"--help"});
    for (const char* opcao :
         {"--carga-inicial UNIDADE", "--enviar-manual DESTINO", "--receber-manual ORIGEM"})
        EXPECT_TRUE(ajuda.saida.contains(opcao)) << opcao;

    // Nothing is left to import twice.
    const Execucao denovo = receber(1, disco);
    // Status 2 marks a receive that found no exchange file.
    EXPECT_EQ(denovo.codigo, 2);
    EXPECT_TRUE(denovo.saida.contains("nenhum arquivo de troca manual")) << denovo.saida.toStdString();
}

TEST_F(TrocaManualRede, EstoquesDeDuasUnidadesNaPastaSoOPrimeiroDaListaPorVez) {
    // These codes change at 02 and 03 so that both sends leave only stock packages on the disk, as
    // checked below.
    rede->codigos(2, {"01020000=0"});
    rede->codigos(3, {"01010000=1", "01020000=0"});
    for (int u : {2, 3})
        rede->executar(u,
                       "INSERT INTO TABELA_ESTOQUE_UN (CODIGO, UNIDADE_NEGOCIO, UN_ESTOQUE, UN_CONSIGNADA, "
                       "UN_ENCOMENDADA, UN_MINIMO, UN_MAXIMO) VALUES ('000004', ?, ?, 0, 0, 1, 9)",
                       {u, 10 * u});
    ASSERT_EQ(enviar(2).codigo, 0);
    ASSERT_EQ(enviar(3).codigo, 0);
    ASSERT_EQ(noDisco(), (QStringList{"02-ESTQ_MANUAL.ZIP", "03-ESTQ_MANUAL.ZIP"}));
    const QString estoque =
        "SELECT UN_ESTOQUE FROM TABELA_ESTOQUE_UN WHERE CODIGO = '000004' AND UNIDADE_NEGOCIO = ?";

    // A receive takes only the first package by name. The first pass imports 02's 20 and leaves
    // 03's file; the second imports 30.
    ASSERT_EQ(receber(1, disco).codigo, 0);
    EXPECT_EQ(rede->valor(1, estoque, {2}).toInt(), 20);
    EXPECT_FALSE(rede->valor(1, estoque, {3}).isValid());
    EXPECT_EQ(noDisco(), QStringList{"03-ESTQ_MANUAL.ZIP"});
    ASSERT_EQ(receber(1, disco).codigo, 0);
    EXPECT_EQ(rede->valor(1, estoque, {3}).toInt(), 30);
    EXPECT_TRUE(noDisco().isEmpty());
}

// A package from the cycle's own exchange folder is copied into disco and given by file path
// instead of by folder. Receiving it at 03 imports 02's customer rename and deletes the copy.
TEST_F(TrocaManualRede, UmPacoteDoLoteEscolhidoEImportadoComoCadastros) {
    alterarEm02();
    cicloOk(2);
    const QStringList lotes = rede->arquivosTroca("02-LOTE");
    ASSERT_EQ(lotes.size(), 1) << saidas.toStdString();
    const QString escolhido = disco + "/" + lotes.first();
    ASSERT_TRUE(QFile::copy(rede->arquivoTroca(lotes.first()), escolhido));

    const Execucao r = receber(3, escolhido);
    ASSERT_EQ(r.codigo, 0) << r.saida.toStdString();
    EXPECT_EQ(rede->valor(3, "SELECT NOME FROM TABELA_CLI WHERE CODIGO = 2").toString(), "MARIA SOUZA");
    EXPECT_TRUE(noDisco().isEmpty()) << noDisco().join(' ').toStdString();
}

TEST_F(TrocaManualRede, PacoteDanificadoOuDeOutraRedeERecusadoSemImportarNada) {
    alterarEm02();
    ASSERT_EQ(enviar(2).codigo, 0);
    // The stock package is dropped so that only the batch package is under test. The good one is
    // moved out of disco to serve as the source for both bad cases.
    QFile::remove(disco + "/02-ESTQ_MANUAL.ZIP");
    const QString bom = raiz.caminho() + "/LOTE_MANUAL.ZIP";
    ASSERT_TRUE(QFile::rename(disco + "/LOTE_MANUAL.ZIP", bom));

    // The same package under another network's password.
    const QString mdb = raiz.caminho() + "/LOTE_MANUAL.MDB";
    ASSERT_TRUE(fDeszipar(bom, mdb));
    {
        auto base = deskdb::Database::OpenDatabase(mdb, true, false, ";pwd=" + Ajustes::padrao().senhaModulo);
        // Re-keys the unzipped database from the module password to another one and then zips it
        // again, producing a well-formed package for another network.
        base->NewPassword(Ajustes::padrao().senhaModulo, "outrarede");
        base->Close();
    }
    const QString alheio = raiz.caminho() + "/alheio.zip";
    ASSERT_TRUE(fZiparArquivo(mdb, alheio));
    QFile f(bom);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Keeping only the first 200 bytes makes a truncated archive.
    const QByteArray danificado = f.readAll().left(200);

    const QStringList antes = rede->linhas(1, kProdutos);
    const QStringList clientesAntes = rede->linhas(1, kClientes);
    struct Caso {
        const char* nome;
        QByteArray conteudo;
    };
    QFile a(alheio);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    // Each case overwrites the same file name in disco. The refused file is kept, so opening it
    // WriteOnly truncates the previous case's file.
    for (const Caso& c : {Caso{"danificado", danificado}, Caso{"de outra rede", a.readAll()}}) {
        SCOPED_TRACE(c.nome);
        QFile destino(disco + "/LOTE_MANUAL.ZIP");
        ASSERT_TRUE(destino.open(QIODevice::WriteOnly));
        destino.write(c.conteudo);
        destino.close();
        const Execucao r = receber(1, disco);
        // A refused package exits with 2 and leaves both tables exactly as they were before.
        EXPECT_EQ(r.codigo, 2);
        EXPECT_TRUE(r.saida.contains("tarvoon: O recebimento não foi concluído!")) << r.saida.toStdString();
        EXPECT_EQ(rede->linhas(1, kProdutos), antes);
        EXPECT_EQ(rede->linhas(1, kClientes), clientesAntes);
        // The operator's file is kept.
        EXPECT_EQ(noDisco(), QStringList{"LOTE_MANUAL.ZIP"});
    }
}

}  // namespace
}  // namespace tarvo::teste
