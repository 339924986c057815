// The cycle's cut-off date when the machine's clock is behind the last completed cycle: the
// reference clock of a real local page decides.
#include "app/ciclo.h"
#include "common/ajustes.h"
#include "common/datas.h"
#include "rede_em_processo.h"
#include "servers/servidor_http.h"

namespace tarvo::teste {
namespace {

class RelogioInternet : public RedeTeste {};

TEST_F(RelogioInternet, APaginaDeReferenciaMoveADataDeCorte) {
    ServidorHTTP http;
    ASSERT_TRUE(http.iniciar());
    criarUnidade(2, {});
    usar(2);
    Ajustes a = ajustes();
    a.relogioEnderecos = {http.base() + "/RelogioServidor.php", http.base() + "/brasilia.html"};
    definirAjustes(a);
    const double hoje = Date();
    executarOnLine("UPDATE TABELA_CONFIG SET CON_ULTIMO_ENVIO = ?", {hoje + 2});

    // The time service is silent (no page); the Brasília page says 20/01/2030. vPeriodo is 1 day.
    http.criarPagina("brasilia.html",
                     "<h3 id=\"dia-topo\">Domingo, 20 de Janeiro de 2030</h3><p id=\"relogio\">08:15:00</p>");
    EXPECT_EQ(fDataReferenciaEnvio(), *CVDate("20/01/2030") - 1);

    // With the time service answering (20/01/2031 12:00 UTC) it is asked first.
    http.criarPagina("RelogioServidor.php", "1926676800");
    EXPECT_EQ(fDataReferenciaEnvio(), *CVDate("20/01/2031") - 1);

    // Both silent: today, as without a reference.
    http.parar();
    EXPECT_EQ(fDataReferenciaEnvio(), hoje - 1);
}

}  // namespace
}  // namespace tarvo::teste
