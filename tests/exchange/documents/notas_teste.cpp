// Notes and movements between three units in folder mode: the stores' days reach the matrix
// (transfers and unlisted cash-flow types excepted), the stores' change marks are cleared after
// the upload, the matrix never sends the family, and a package delivered twice doubles nothing.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "common/ajustes.h"
#include "common/datas.h"
#include "common/pastas.h"
#include "db/deskdb.h"
#include "exchange/batch/exclusoes_recebimento.h"
#include "exchange/batch/transacao_pacote.h"
#include "exchange/documents/notas_recebimento.h"
#include "notas_rede.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "transport/intake.h"

namespace tarvo::teste {
namespace {

class NotasRede : public TesteRede {
  protected:
    void SetUp() override {
        rede = std::make_unique<Rede>(raiz.caminho());
        rede->configurar();
        for (int u = 1; u <= 3; ++u) rede->codigos(u, kCodigosNotas);
        proibido = QStringLiteral("(NOTAS E MOVIMENTAÇÕES). ###");
    }

    QString copiaDoPacote(int unidade) { return teste::copiaDoPacote(*rede, raiz.caminho(), unidade); }

    QStringList estadoMatriz() {
        return estadoNotas([&](const QString& sql) { return rede->linhas(1, sql); });
    }
};

TEST_F(NotasRede, DiasDasLojasChegamAMatrizUmaVez) {
    for (int u : {2, 3}) registrarDiaDeVenda(*rede, u, Date());
    cicloOk(2);
    cicloOk(3);
    EXPECT_EQ(rede->arquivosTroca("02-NOTA").size(), 1) << saidas.toStdString();
    EXPECT_EQ(rede->arquivosTroca("03-NOTA").size(), 1);
    // After the upload the store's marks of what travelled are cleared; the transfer keeps its own.
    EXPECT_FALSE(
        rede->valor(2, "SELECT DATA_INCLUSAO FROM TABELA_NOTA1 WHERE LINK = ?", {linkNota(2, 1)}).isValid());
    EXPECT_TRUE(
        rede->valor(2, "SELECT DATA_INCLUSAO FROM TABELA_NOTA1 WHERE LINK = ?", {linkNota(2, 3)}).isValid());
    EXPECT_TRUE(
        rede->valor(2, "SELECT DATA_INCLUSAO FROM TABELA_FLUXO WHERE CODIGO_FLUXO = ?", {codigoFluxo(2, 2)})
            .isValid());

    cicloOk(1);
    for (int u : {2, 3}) verificarDiaNaMatriz(*rede, u, saidas);
    // The matrix answered both and sends no notes of its own.
    EXPECT_EQ(rede->arquivosTroca("0102-NOTA").size(), 1);
    EXPECT_EQ(rede->arquivosTroca("0103-NOTA").size(), 1);
    EXPECT_TRUE(rede->arquivosTroca("01-NOTA").isEmpty());
    // Every count of the closed day matches: nothing is asked again.
    EXPECT_TRUE(rede->arquivosTroca("02-RESSMOV").isEmpty()) << saidas.toStdString();
    EXPECT_TRUE(rede->arquivosTroca("03-RESSMOV").isEmpty());

    // The stores remove their answered packages; nothing is left to send.
    cicloOk(2);
    EXPECT_TRUE(rede->arquivosTroca("02-NOTA").isEmpty()) << saidas.toStdString();
    EXPECT_TRUE(rede->arquivosTroca("0102-NOTA").isEmpty());
}

TEST_F(NotasRede, PacoteEntregueDuasVezesNaoDuplicaNada) {
    registrarDiaDeVenda(*rede, 2, Date());
    cicloOk(2);
    const QString copia = copiaDoPacote(2);
    ASSERT_FALSE(copia.isEmpty());
    cicloOk(1);
    const QStringList depois = estadoMatriz();
    ASSERT_FALSE(depois.isEmpty());
    entrarUnidade(rede->pasta(1));
    pImportarEmTransacao(copia, [&] {
        EXPECT_TRUE(fReceberEXCLUSOES(copia, true));
        EXPECT_TRUE(fReceberNOTAS(copia));
    });
    pLiberarConfiguracoes();
    EXPECT_EQ(estadoMatriz(), depois);
}

// The set-based merge decides every record as the record-by-record one does: the same package into
// the same matrix gives the same tables. The matrix holds older, later, same-day, noon and unmarked
// versions of what the package carries, and the package repeats a movement (that table goes
// record by record).
TEST_F(NotasRede, ImportacaoEmConjuntoIgualAPorRegistro) {
    registrarDiaDeVenda(*rede, 2, Date());
    cicloOk(2);
    const QString copia = copiaDoPacote(2);
    ASSERT_FALSE(copia.isEmpty());
    prepararMatrizComVersoes(
        [&](const QString& sql, const deskdb::Parametros& p) { rede->executar(1, sql, p); });
    repetirMovimentoNoPacote(copia);
    const QString antes = raiz.arquivo("matriz-antes.mdb");
    ASSERT_TRUE(QFile::copy(rede->erp(1), antes));

    const auto importar = [&](bool (*importador)(const QString&)) {
        QFile::remove(rede->erp(1));
        EXPECT_TRUE(QFile::copy(antes, rede->erp(1)));
        entrarUnidade(rede->pasta(1));
        pImportarEmTransacao(copia, [&] { EXPECT_TRUE(importador(copia)); });
        pLiberarConfiguracoes();
        return estadoMatriz();
    };
    const QStringList porRegistro = importar(&fReceberNOTASPorRegistro);
    const QStringList emConjunto = importar(&fReceberNOTAS);
    EXPECT_EQ(emConjunto, porRegistro);
    // What the scenario is about did happen.
    EXPECT_EQ(rede->valor(1, "SELECT NUMERO FROM TABELA_NOTA1 WHERE LINK = ?", {linkNota(2, 1)}).toInt(), 1);
    EXPECT_EQ(rede->valor(1, "SELECT NUMERO FROM TABELA_NOTA1 WHERE LINK = ?", {linkNota(2, 2)}).toInt(), 92);
    EXPECT_EQ(rede->valor(1, "SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = ?", {linkNota(2, 1)}).toInt(),
              2);
    EXPECT_EQ(rede->valor(1, "SELECT COUNT(*) FROM TABELA_FLUXO WHERE LINK = ?", {linkNota(2, 2)}).toInt(),
              0);
    EXPECT_EQ(rede->valor(1, "SELECT COUNT(*) FROM TABELA_MOV WHERE UNIDADE_NEGOCIO = 2").toInt(), 1);
}

// A note lost at the matrix is noticed by the day's totals when the store's closing travels again,
// re-requested, and back within the store's next cycle; a forged re-request re-marks nothing.
TEST_F(NotasRede, NotaQueFaltaNaMatrizEhPedidaDeNovoEVolta) {
    registrarDiaDeVenda(*rede, 2, Date());
    cicloOk(2);
    cicloOk(1);
    verificarDiaNaMatriz(*rede, 2, saidas);
    rede->executar(1, "DELETE FROM TABELA_NOTA2 WHERE LINK = ?", {linkNota(2, 1)});
    rede->executar(1, "DELETE FROM TABELA_NOTA1 WHERE LINK = ?", {linkNota(2, 1)});
    // The closing changes at the store: the next package carries it, and with it the day's totals.
    rede->executar(2, "UPDATE TABELA_FLUXO SET DATA_INCLUSAO = ? WHERE CODIGO_FLUXO = ?",
                   {Now(), codigoFluxo(2, 5)});
    cicloOk(2);
    cicloOk(1);
    const QStringList pedidos = rede->arquivosTroca("02-RESSMOV");
    ASSERT_EQ(pedidos.size(), 1) << saidas.toStdString();
    QFile f(rede->arquivoTroca(pedidos.front()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList linhas = QString::fromUtf8(f.readAll()).split("\r\n");
    f.close();
    const QString dia = FormatData(Date(), "dd/mm/yyyy");
    ASSERT_EQ(linhas.size(), 5);
    EXPECT_EQ(linhas[0], "DIA BETWEEN CDBL(CVDATE('" + dia + "')) AND CDBL(CVDATE('" + dia + " 23:59:59'))");
    EXPECT_EQ(linhas[1], QStringLiteral("NOTA:%1").arg(linkNota(2, 2)));
    EXPECT_EQ(linhas[2], QStringLiteral("MOV:%1").arg(2 * 10000 + 1));
    EXPECT_EQ(linhas[3], QStringLiteral("FLUXO:%1,%2,%3")
                             .arg(codigoFluxo(2, 1))
                             .arg(codigoFluxo(2, 3))
                             .arg(codigoFluxo(2, 5)));
    EXPECT_EQ(linhas[4], "");
    // A forged re-request addressed to 02 beside it, and one to 03 that 02 leaves alone.
    for (const char* forjado : {"02-RESSMOV010120260000.TXT", "03-RESSMOV010120260000.TXT"}) {
        QFile x(rede->arquivoTroca(forjado));
        ASSERT_TRUE(x.open(QIODevice::WriteOnly));
        x.write("1=1) OR (1=1\r\n\r\n\r\n\r\n");
    }
    rede->executar(2, "UPDATE TABELA_MOV SET DIA = ? WHERE UNIDADE_NEGOCIO = 2", {Date() - 3});

    // The difference was counted on the day's statistics row of the matrix.
    entrarUnidade(rede->pasta(1));
    {
        auto online = fAbrirBaseOnLineDireto();
        EXPECT_EQ(
            primeiroValor(*online, "SELECT SUM(EST_CAIXAERRADO) FROM TABELA_ESTATISTICA WHERE EST_DATA = ?",
                          {Date()})
                .toInt(),
            1);
        online->Close();
    }
    pLiberarConfiguracoes();

    cicloOk(2);
    EXPECT_TRUE(saidas.contains("Gerando ressolicitações... Ok"));
    EXPECT_TRUE(saidas.contains("Arquivo de ressolicitação inválido: 02-RESSMOV010120260000.TXT"));
    EXPECT_EQ(rede->arquivosTroca("02-RESSMOV").size(), 1);  // the taken one, now ".DEL"
    EXPECT_TRUE(rede->arquivosTroca("02-RESSMOV").front().endsWith(".DEL"));
    EXPECT_EQ(rede->arquivosTroca("03-RESSMOV").size(), 1);
    // The movement of another day was not re-marked (the forged condition ran nowhere).
    EXPECT_FALSE(rede->valor(2, "SELECT DATA_INCLUSAO FROM TABELA_MOV WHERE UNIDADE_NEGOCIO = 2").isValid());
    cicloOk(1);
    verificarDiaNaMatriz(*rede, 2, saidas);
    // The matrix clears the taken re-request and asks nothing more.
    EXPECT_TRUE(rede->arquivosTroca("02-RESSMOV").isEmpty()) << saidas.toStdString();
}

// The operator's statistics request is answered once with the rows its condition selects; one
// whose condition is not a plain comparison gets no answer.
TEST_F(NotasRede, PedidoDeEstatisticaEhRespondidoComAsLinhasEscolhidas) {
    auto pedir = [&](const char* nome, const char* condicao) {
        QFile f(rede->arquivoTroca(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(condicao);
        f.write("\r\n");
    };
    pedir("01-ESTATISTICA.TXT", "EST_DATA >= #01/01/2020# AND EST_CONEXAO <= 2");
    pedir("01-ESTAX00000001.TXT", "1=1) OR (EST_DATA IN (SELECT CON_SENHA FROM TABELA_CONFIG)");
    pedir("02-ESTATISTICA.TXT", "EST_CONEXAO = 1");
    cicloOk(1);
    cicloOk(1);
    EXPECT_EQ(rede->arquivosTroca("01-ESTARES").size(), 1) << saidas.toStdString();
    EXPECT_TRUE(rede->arquivosTroca("02-ESTARES").isEmpty());

    entrarUnidade(rede->pasta(1));
    const QString banco = raiz.arquivo("resposta.mdb");
    // Unpacked as the operator would, outside the exchange (no listed size to check against).
    const QString zip = raiz.arquivo("RESPOSTA-MANUAL.ZIP");
    ASSERT_TRUE(QFile::copy(rede->arquivoTroca("01-ESTARESTICA.ZIP"), zip));
    ASSERT_TRUE(fCompactarArquivo(false, zip, banco, false));
    auto resposta = deskdb::Database::OpenDatabase(banco, false, false, ";pwd=" + ajustes().senhaModulo);
    // Today's row of the connection in use: the first cycle's pass was counted before it answered.
    EXPECT_EQ(primeiroValor(*resposta, "SELECT COUNT(*) FROM TABELA_ESTATISTICA").toInt(), 1);
    EXPECT_EQ(primeiroValor(*resposta, "SELECT EST_CERTOS FROM TABELA_ESTATISTICA").toInt(), 1);
    resposta->Close();
    pLiberarConfiguracoes();
}

}  // namespace
}  // namespace tarvo::teste
