// The complete batch package with the matrix's ERP on a PostgreSQL server, and the same road over
// the FTP test server: deletions, a code change, a refused deletion, the notebook and a credit.
#include <gtest/gtest.h>

#include "common/datas.h"
#include "lote_completo.h"
#include "servers/servidor_ftp.h"
#include "servers/servidor_pg.h"
#include "support/pasta_temporaria.h"

namespace tarvo::teste {
namespace {

class LoteCompletoServidor : public TesteRede {
  protected:
    void SetUp() override {
        QString erro;
        const QString base = baseServidor(&erro);
        ASSERT_FALSE(base.isEmpty()) << erro.toStdString();
        rede = std::make_unique<Rede>(raiz.caminho());
        rede->usarServidor(ServidorPostgres::compartilhado().connect(base));
        rede->configurar();
        for (int u = 1; u <= 3; ++u) rede->codigos(u, kCodigosLoteCompleto);
    }
};

TEST_F(LoteCompletoServidor, ExclusoesCadernoECreditosNoServidor) {
    for (int u : {1, 3}) iniciarCaderno(*rede, u);
    prepararMovimentos(*rede, 1);
    registrarExclusoesEm02(*rede);
    registrarCadernoECreditoEm02(*rede);
    cicloOk(2);
    cicloOk(1);
    cicloOk(3);
    verificarExclusoes(*rede, 1, true, saidas);
    EXPECT_DOUBLE_EQ(saldo(*rede, 1, 2), -150) << saidas.toStdString();
    EXPECT_DOUBLE_EQ(credito(*rede, 1, 3), 45);
    EXPECT_EQ(rede->valor(1, "SELECT COUNT(*) FROM TABELA_USO_CUPONS WHERE CODIGO = 'CUPOM10'").toInt(), 1);

    pagarERemoverEm02(*rede);
    cicloOk(2);
    cicloOk(1);
    cicloOk(3);
    EXPECT_DOUBLE_EQ(saldo(*rede, 1, 2), 0) << saidas.toStdString();
    EXPECT_DOUBLE_EQ(credito(*rede, 1, 3), 45);
    EXPECT_FALSE(rede->valor(1, "SELECT DUPLICATA FROM TABELA_CADERNO WHERE DUPLICATA = '10-2'").isValid());

    // What the matrix records on the server travels too: a customer merged into another.
    rede->executar(
        1,
        "INSERT INTO TABELA_EXCLUSOES (TIPO, TABELA, ONDE, DATA_INCLUSAO) VALUES (2, 'TABELA_CLI', '2,3', ?)",
        {Now()});
    cicloOk(1);
    cicloOk(3);
    EXPECT_FALSE(rede->valor(3, "SELECT NOME FROM TABELA_CLI WHERE CODIGO = 2").isValid())
        << saidas.toStdString();
    EXPECT_EQ(rede->valor(3, "SELECT COUNT(*) FROM TABELA_CADERNO WHERE CLIENTE = 3").toInt(), 1);
    // 3 had 150.50 and credit 45; 2 had nothing left (-150 for the sales, +150 paid and removed).
    EXPECT_DOUBLE_EQ(saldo(*rede, 3, 3), 150.5);
    EXPECT_DOUBLE_EQ(credito(*rede, 3, 3), 45);
}

TEST(LoteCompletoFTP, ExclusaoECreditoPeloServidorFTP) {
    ServidorFTP::Opcoes opcoes;
    opcoes.pastasLojas = {"LOJAS"};
    ServidorFTP servidor(opcoes);
    ASSERT_TRUE(servidor.iniciar());
    PastaTemporaria raiz;
    Rede rede(raiz.caminho());
    rede.usarFTP(servidor.host(), "loja", "segredo", "LOJAS", servidor.pastaLoja("LOJAS"));
    rede.configurar();
    for (int u = 1; u <= 3; ++u) rede.codigos(u, kCodigosLoteCompleto);
    for (int u : {1, 3}) iniciarCaderno(rede, u);
    registrarExclusoesEm02(rede);
    registrarCadernoECreditoEm02(rede);
    QString saidas;
    for (int u : {2, 1, 3}) {
        const Execucao e = rede.ciclo(u);
        saidas += e.saida;
        ASSERT_TRUE(e.codigo == 0 || e.codigo == 1) << e.saida.toStdString();
    }
    for (int u : {1, 3}) {
        verificarExclusoes(rede, u, false, saidas);
        EXPECT_DOUBLE_EQ(credito(rede, u, 3), 45) << u;
        EXPECT_DOUBLE_EQ(saldo(rede, u, 2), -150) << u;
    }
}

}  // namespace
}  // namespace tarvo::teste
