// The statistics request's condition comes from the exchange folder: only comparisons of the
// statistics fields with numbers and dates are accepted, and they are rebuilt with bound values.
#include <gtest/gtest.h>

#include "app/estatistica.h"
#include "common/datas.h"

namespace tarvo {
namespace {

TEST(CondicaoEstatistica, SoComparacoesDosCamposDaTabela) {
    const auto c =
        fLerCondicaoEstatistica("EST_DATA BETWEEN #01/12/2026# AND '31/12/2026' AND est_conexao = 1");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->sql, "(EST_DATA BETWEEN ? AND ?) AND (EST_CONEXAO = ?)");
    ASSERT_EQ(c->parametros.size(), 3);
    EXPECT_DOUBLE_EQ(c->parametros[0].toDouble(), serialDeData(QDate(2026, 12, 1)));
    EXPECT_DOUBLE_EQ(c->parametros[1].toDouble(), serialDeData(QDate(2026, 12, 31)));
    EXPECT_EQ(c->parametros[2].toLongLong(), 1);
    EXPECT_TRUE(fLerCondicaoEstatistica("EST_DATA >= #2026/12/01# OR EST_CAIXAERRADO > 0"));

    for (const char* ruim : {"", "1=1", "EST_DATA >= #01/12/2026#; DELETE FROM TABELA_ESTATISTICA",
                             "EST_DATA >= (SELECT MIN(EST_DATA) FROM TABELA_ESTATISTICA)", "CON_SENHA1 = 'x'",
                             "EST_DATA >= #31/02/2026#", "EST_CONEXAO = 1 OR 1=1"}) {
        SCOPED_TRACE(ruim);
        EXPECT_FALSE(fLerCondicaoEstatistica(QString::fromUtf8(ruim)));
    }
}

}  // namespace
}  // namespace tarvo
