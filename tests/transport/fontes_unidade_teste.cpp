// The transport reads its unit only through the sources the program supplies; this test program
// links the transport alone, without the store.
#include <gtest/gtest.h>

#include "db/dberro.h"
#include "transport/estado_transporte.h"
#include "transport/intake.h"

namespace tarvo {
namespace {

class FontesUnidadeTeste : public ::testing::Test {
  protected:
    void SetUp() override {
        reiniciarEstadoTransporte();
        ArquivoFTP a;
        a.Nome = a.NomeOriginal = "03-LOTE00010203.ZIP";
        moduloFTP().vArquivosFTP.push_back(a);
    }
    void TearDown() override { reiniciarEstadoTransporte(); }
};

TEST_F(FontesUnidadeTeste, SemFontesAUnidadeNaoTemConfiguracao) {
    EXPECT_THROW(fContextoPacotes(), DbError);
    EXPECT_THROW(fontesUnidade().abrirBaseErp(), DbError);
    EXPECT_FALSE(fUnidadeOnLine(3));
    EXPECT_TRUE(fArquivosReceber("LOTE", QString()).isEmpty());
}

TEST_F(FontesUnidadeTeste, FontesDoProgramaDecidemOQueSeRecebe) {
    FontesUnidade f;
    f.codigosUnidade = [] { return std::make_pair(1, 1); };
    f.unidades = [] { return std::vector<UnidadeModulo>{{3, "Loja 3", true}, {4, "Loja 4", false}}; };
    definirFontesUnidade(f);  // no ERP handle: that source keeps failing

    EXPECT_TRUE(fUnidadeOnLine(3));
    EXPECT_FALSE(fUnidadeOnLine(4));
    EXPECT_FALSE(fUnidadeOnLine(9));
    EXPECT_EQ(fArquivosReceber("LOTE", QString()), "03-LOTE00010203.ZIP");
    EXPECT_THROW(fontesUnidade().abrirBaseErp(), DbError);

    // The exchange with the sender switched off: nothing is taken from it.
    f.unidades = [] { return std::vector<UnidadeModulo>{{3, "Loja 3", false}}; };
    definirFontesUnidade(f);
    EXPECT_TRUE(fArquivosReceber("LOTE", QString()).isEmpty());

    reiniciarEstadoTransporte();
    EXPECT_FALSE(fUnidadeOnLine(3));
}

}  // namespace
}  // namespace tarvo
