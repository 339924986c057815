// The notes family with the matrix's ERP on a PostgreSQL server, and over the FTP test server.
#include <QFileInfo>

#include <gtest/gtest.h>

#include "common/datas.h"
#include "db/servidor_pg.h"
#include "exchange/batch/transacao_pacote.h"
#include "exchange/documents/notas_recebimento.h"
#include "notas_rede.h"
#include "servers/servidor_ftp.h"
#include "servers/servidor_pg.h"
#include "store/config_online.h"

namespace tarvo::teste {
namespace {

// Fixture that puts the matrix's ERP on a PostgreSQL database from baseServidor and turns on every
// notes switch for units 1 to 3; a failed assertion in SetUp stops the test before its body runs.
class NotasServidor : public TesteRede {
  protected:
    void SetUp() override {
        QString erro;
        const QString base = baseServidor(&erro);
        ASSERT_FALSE(base.isEmpty()) << erro.toStdString();
        rede = std::make_unique<Rede>(raiz.caminho());
        rede->usarServidor(ServidorPostgres::compartilhado().connect(base));
        rede->configurar();
        for (int u = 1; u <= 3; ++u) rede->codigos(u, kCodigosNotas);
        proibido = QStringLiteral("(NOTAS E MOVIMENTAÇÕES). ###");
    }
};

TEST_F(NotasServidor, DiasDasLojasChegamAMatrizNoServidor) {
    for (int u : {2, 3}) registrarDiaDeVenda(*rede, u, Date());
    // The stores cycle first so that their packages are waiting when the matrix (unit 1) cycles
    // and imports them.
    cicloOk(2);
    cicloOk(3);
    cicloOk(1);
    for (int u : {2, 3}) verificarDiaNaMatriz(*rede, u, saidas);
    // The same day sent again (the store re-marks it) changes nothing at the matrix.
    const QString antes =
        rede->linhas(1, "SELECT LINK, UNIDADE_NEGOCIO, ITEM FROM TABELA_NOTA2 ORDER BY 1, 3").join('\n');
    // Re-marks store 02's notes, except transfers (type 20, which never travel), and all of its
    // cash-flow rows, so its next cycle sends the same day again.
    rede->executar(2, "UPDATE TABELA_NOTA1 SET DATA_INCLUSAO = ? WHERE TIPO <> 20", {Now()});
    rede->executar(2, "UPDATE TABELA_FLUXO SET DATA_INCLUSAO = ?", {Now()});
    cicloOk(2);
    cicloOk(1);
    // The same items, in the same order, show that the second import neither added nor dropped
    // anything.
    EXPECT_EQ(
        rede->linhas(1, "SELECT LINK, UNIDADE_NEGOCIO, ITEM FROM TABELA_NOTA2 ORDER BY 1, 3").join('\n'),
        antes);
    verificarDiaNaMatriz(*rede, 2, saidas);
}

// On a server too the set-based merge decides every record as the record-by-record one does: a
// store's package imported into two equal server databases, one way each, leaves them equal.
TEST(NotasServidorConjunto, ImportacaoEmConjuntoIgualAPorRegistro) {
    PastaTemporaria raiz;
    Rede rede(raiz.caminho());
    rede.configurar();
    for (int u = 1; u <= 3; ++u) rede.codigos(u, kCodigosNotas);
    registrarDiaDeVenda(rede, 2, Date());
    const Execucao e = rede.ciclo(2);
    // An exit code of 0 or 1 is taken as a completed cycle.
    ASSERT_TRUE(e.codigo == 0 || e.codigo == 1) << e.saida.toStdString();
    const QString copia = copiaDoPacote(rede, raiz.caminho(), 2);
    ASSERT_FALSE(copia.isEmpty());
    // Only the copy gets the repeated movement, and both imports below read that same copy.
    repetirMovimentoNoPacote(copia);

    // Each call seeds a new server database with the older versions and links a front-end file
    // named after the mode, so the two runs share neither tables nor file; the returned rows are
    // read from the server itself.
    const auto importar = [&](const QString& modo, bool (*importador)(const QString&)) {
        QString erro;
        const QString base = baseServidor(&erro);
        EXPECT_FALSE(base.isEmpty()) << erro.toStdString();
        const QString connect = ServidorPostgres::compartilhado().connect(base);
        const auto pg = servidor::ServidorPg::abrir(connect);
        prepararMatrizComVersoes([&](const QString& sql, const deskdb::Parametros& p) {
            pg->executar(servidor::traduzirDesktop(sql), p, 60, servidor::Rota::Desktop);
        });
        const QString frente = raiz.arquivo(QFileInfo(raiz.caminho()).fileName() + "-" + modo + ".mdb");
        servidor::pCriarBaseVinculada(frente, connect);
        entrarUnidade(rede.pasta(1));
        configOnline().vLocalBaseTarvo = frente;
        pImportarEmTransacao(copia, [&] { EXPECT_TRUE(importador(copia)); });
        // Pairs with entrarUnidade, and comes before the rows are read.
        pLiberarConfiguracoes();
        return estadoNotas([&](const QString& sql) {
            auto rs = pg->consultar(servidor::traduzirDesktop(sql), {}, 60, servidor::Rota::Desktop, sql);
            return linhasTexto(*rs);
        });
    };
    const QStringList porRegistro = importar("registro", &fReceberNOTASPorRegistro);
    const QStringList emConjunto = importar("conjunto", &fReceberNOTAS);
    // Guards against the equality passing only because both sides came back empty.
    EXPECT_FALSE(porRegistro.isEmpty());
    EXPECT_EQ(emConjunto, porRegistro);
}

TEST(NotasFTP, DiaDaLojaChegaPeloServidorFTP) {
    ServidorFTP::Opcoes opcoes;
    opcoes.pastasLojas = {"LOJAS"};
    ServidorFTP servidor(opcoes);
    ASSERT_TRUE(servidor.iniciar());
    PastaTemporaria raiz;
    Rede rede(raiz.caminho());
    rede.usarFTP(servidor.host(), "loja", "segredo", "LOJAS", servidor.pastaLoja("LOJAS"));
    rede.configurar();
    for (int u = 1; u <= 3; ++u) rede.codigos(u, kCodigosNotas);
    registrarDiaDeVenda(rede, 3, Date());
    QString saidas;
    // Cycle order 3, 1, 3: the store uploads, the matrix imports and answers, and the store takes
    // the answer and removes its package, which leaves no 03-NOTA file.
    for (int u : {3, 1, 3}) {
        const Execucao e = rede.ciclo(u);
        // The output of all three cycles is collected, since verificarDiaNaMatriz checks it.
        saidas += e.saida;
        ASSERT_TRUE(e.codigo == 0 || e.codigo == 1) << e.saida.toStdString();
    }
    verificarDiaNaMatriz(rede, 3, saidas);
    EXPECT_TRUE(rede.arquivosTroca("03-NOTA").isEmpty()) << saidas.toStdString();
}

}  // namespace
}  // namespace tarvo::teste
