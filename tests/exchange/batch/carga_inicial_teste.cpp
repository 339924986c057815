// The initial load between real units: the matrix builds the load of a unit asked for on its
// command line, the unit imports it over what it had and consumes it once; leftovers of a load
// already confirmed are removed without an import, and a failed upload keeps the later units and
// the requests waiting.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "common/datas.h"
#include "rede_tarvoon.h"

namespace tarvo::teste {
namespace {

class CargaInicialRede : public TesteRede {
  protected:
    void SetUp() override {
        rede = std::make_unique<Rede>(raiz.caminho());
        rede->configurar();
    }
    Execucao pedir(int unidade, const QString& alvo) {
        return executarTarvoon({"--dir", rede->pasta(unidade), "--carga-inicial", alvo});
    }
    bool naTroca(const QString& nome) const { return QFile::exists(rede->arquivoTroca(nome)); }
    void deixar(const QString& nome, const QByteArray& conteudo) {
        QFile f(rede->arquivoTroca(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
    }
};

const QString kProdutos =
    QStringLiteral("SELECT CODIGO, DESCRICAO, PRECO_VENDA FROM TABELA_PRO ORDER BY CODIGO");
const QString kClientes = QStringLiteral("SELECT CODIGO, NOME, CPF_CNPJ FROM TABELA_CLI ORDER BY CODIGO");

TEST_F(CargaInicialRede, AUnidadePedidaRecebeTudoDaMatrizPorCimaDoQueTinhaUmaVez) {
    // Every product of the matrix is enabled for 03, so the load carries all of them.
    rede->executar(1, "UPDATE TABELA_CONTROLE_PRO_UN SET UN3 = -1");
    // 03's database was rebuilt: one product and one customer left, with other (newer) data.
    rede->executar(3, "DELETE FROM TABELA_PRO WHERE CODIGO <> '000001'");
    rede->executar(3, "DELETE FROM TABELA_CLI WHERE CODIGO NOT IN (1, 3)");
    rede->executar(3,
                   "UPDATE TABELA_PRO SET DESCRICAO = 'PRODUTO LOCAL', UNIDADE = 'CX', DATA_ATUALIZADO = ? "
                   "WHERE CODIGO = '000001'",
                   {Now() + 1});
    rede->executar(3, "UPDATE TABELA_CLI SET NOME = 'OUTRO NOME', DATA_ATUALIZADO = ? WHERE CODIGO = 3",
                   {Now() + 1});
    ASSERT_NE(rede->linhas(3, kProdutos), rede->linhas(1, kProdutos));

    // Only the concentrator asks, and only for a unit it knows.
    for (const auto& [unidade, alvo] : {std::pair{2, "3"}, {1, "7"}, {1, "1"}, {1, "x"}}) {
        const Execucao recusa = pedir(unidade, alvo);
        EXPECT_EQ(recusa.codigo, 2) << unidade << " " << alvo << recusa.saida.toStdString();
        EXPECT_TRUE(recusa.saida.startsWith("tarvoon: ")) << recusa.saida.toStdString();
    }
    const Execucao pedido = pedir(1, "3");
    ASSERT_EQ(pedido.codigo, 0) << pedido.saida.toStdString();

    cicloOk(1);
    ASSERT_TRUE(naTroca("03-CARREGAMENTOINICIAL.ZIP")) << saidas.toStdString();
    EXPECT_TRUE(saidas.contains(">>> CARREGAMENTO INICIAL <<<"));
    EXPECT_TRUE(saidas.contains("Criando arquivo para a unidade LOJA SHOPPING"));
    EXPECT_TRUE(saidas.contains("Inserindo CADASTROS no arquivo de envio... Ok"));
    EXPECT_TRUE(saidas.contains("Enviando o arquivo... Ok"));
    // The request was served: the next pass builds nothing.
    saidas.clear();
    cicloOk(1);
    EXPECT_FALSE(saidas.contains("Criando arquivo para a unidade")) << saidas.toStdString();

    saidas.clear();
    cicloOk(3);
    EXPECT_TRUE(saidas.contains("Recebendo Carregamento Inicial da Matriz... Ok")) << saidas.toStdString();
    EXPECT_TRUE(saidas.contains("CADASTROS... Ok"));
    EXPECT_TRUE(saidas.contains("revise a configuração desta unidade"));
    EXPECT_EQ(rede->linhas(3, kProdutos).join(" / ").toStdString(),
              rede->linhas(1, kProdutos).join(" / ").toStdString());
    EXPECT_EQ(rede->linhas(3, kClientes).join(" / ").toStdString(),
              rede->linhas(1, kClientes).join(" / ").toStdString());
    EXPECT_TRUE(rede->arquivosTroca("03-CARREGAMENTOINICIAL").isEmpty())
        << rede->arquivosTroca().join(' ').toStdString();

    // Consumed once: a change made at 03 afterwards stays.
    rede->executar(3, "UPDATE TABELA_PRO SET DESCRICAO = 'DEPOIS DA CARGA' WHERE CODIGO = '000003'");
    saidas.clear();
    cicloOk(3);
    EXPECT_FALSE(saidas.contains("Recebendo Carregamento Inicial")) << saidas.toStdString();
    EXPECT_EQ(rede->valor(3, "SELECT DESCRICAO FROM TABELA_PRO WHERE CODIGO = '000003'").toString(),
              "DEPOIS DA CARGA");
}

TEST_F(CargaInicialRede, CargaJaConfirmadaEApagadaSemImportarEAMatrizNaoTomaAConfirmacaoPorPedido) {
    const QStringList antes = rede->linhas(3, kProdutos);
    rede->executar(1, "UPDATE TABELA_PRO SET DESCRICAO = 'NÃO DEVE CHEGAR' WHERE CODIGO = '000001'");
    // A load that 03 imported before but could not delete, with its confirmation beside it.
    deixar("03-CARREGAMENTOINICIAL.ZIP", "nao e um zip");
    deixar("03-CARREGAMENTOINICIAL.TXT", "");

    // The unsigned confirmation is no request: the matrix leaves it and says nothing about it.
    cicloOk(1);
    EXPECT_TRUE(naTroca("03-CARREGAMENTOINICIAL.TXT"));
    EXPECT_FALSE(saidas.contains("CARREGAMENTOINICIAL")) << saidas.toStdString();
    EXPECT_FALSE(saidas.contains(">>> CARREGAMENTO INICIAL"));

    saidas.clear();
    cicloOk(3);
    EXPECT_FALSE(saidas.contains("Recebendo Carregamento Inicial")) << saidas.toStdString();
    EXPECT_FALSE(naTroca("03-CARREGAMENTOINICIAL.ZIP"));
    EXPECT_FALSE(naTroca("03-CARREGAMENTOINICIAL.TXT"));
    EXPECT_EQ(rede->linhas(3, kProdutos), antes);
}

TEST_F(CargaInicialRede, UmEnvioQueFalhaDeixaAsUnidadesSeguintesEOsPedidosParaODepois) {
    ASSERT_EQ(pedir(1, "2").codigo, 0);
    ASSERT_EQ(pedir(1, "3").codigo, 0);
    // Something in the exchange folder holds the name of 02's load: its upload fails.
    const QString bloqueio = rede->arquivoTroca("02-CARREGAMENTOINICIAL.ZIP");
    ASSERT_TRUE(QDir().mkpath(bloqueio + "/ocupado"));

    cicloOk(1);
    EXPECT_TRUE(saidas.contains("Criando arquivo para a unidade LOJA CENTRO")) << saidas.toStdString();
    EXPECT_TRUE(saidas.contains("Enviando o arquivo... Falhou"));
    EXPECT_TRUE(
        saidas.contains("### PENDÊNCIA DO SISTEMA. Erro ao enviar arquivo de Carregamento Inicial. ###"));
    EXPECT_FALSE(saidas.contains("Criando arquivo para a unidade LOJA SHOPPING"));
    EXPECT_FALSE(naTroca("03-CARREGAMENTOINICIAL.ZIP"));

    // The requests outlived the failed cycle: once the name is free both loads go.
    ASSERT_TRUE(QDir(bloqueio).removeRecursively());
    saidas.clear();
    cicloOk(1);
    EXPECT_TRUE(naTroca("02-CARREGAMENTOINICIAL.ZIP")) << saidas.toStdString();
    EXPECT_TRUE(naTroca("03-CARREGAMENTOINICIAL.ZIP"));
}

}  // namespace
}  // namespace tarvo::teste
