// The notes family with the matrix's ERP on a PostgreSQL server, and over the FTP test server.
#include <gtest/gtest.h>

#include "common/datas.h"
#include "notas_rede.h"
#include "servers/servidor_ftp.h"
#include "servers/servidor_pg.h"

namespace tarvo::teste {
namespace {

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
    cicloOk(2);
    cicloOk(3);
    cicloOk(1);
    for (int u : {2, 3}) verificarDiaNaMatriz(*rede, u, saidas);
    // The same day sent again (the store re-marks it) changes nothing at the matrix.
    const QString antes =
        rede->linhas(1, "SELECT LINK, UNIDADE_NEGOCIO, ITEM FROM TABELA_NOTA2 ORDER BY 1, 3").join('\n');
    rede->executar(2, "UPDATE TABELA_NOTA1 SET DATA_INCLUSAO = ? WHERE TIPO <> 20", {Now()});
    rede->executar(2, "UPDATE TABELA_FLUXO SET DATA_INCLUSAO = ?", {Now()});
    cicloOk(2);
    cicloOk(1);
    EXPECT_EQ(
        rede->linhas(1, "SELECT LINK, UNIDADE_NEGOCIO, ITEM FROM TABELA_NOTA2 ORDER BY 1, 3").join('\n'),
        antes);
    verificarDiaNaMatriz(*rede, 2, saidas);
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
    for (int u : {3, 1, 3}) {
        const Execucao e = rede.ciclo(u);
        saidas += e.saida;
        ASSERT_TRUE(e.codigo == 0 || e.codigo == 1) << e.saida.toStdString();
    }
    verificarDiaNaMatriz(rede, 3, saidas);
    EXPECT_TRUE(rede.arquivosTroca("03-NOTA").isEmpty()) << saidas.toStdString();
}

}  // namespace
}  // namespace tarvo::teste
