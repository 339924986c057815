// The condition of a received deletion row is read by a strict grammar and comes back with every
// value bound: plain conditions keep their meaning, anything that could change the statement is
// refused whole.
#include <gtest/gtest.h>

#include "exchange/batch/condicao_exclusao.h"

namespace tarvo::teste {
namespace {

// Column test handed to the parser: a name is kept only if it matches this list in any letter
// case, so SENHA in the refused cases fails as an unknown column.
bool colunaConhecida(const QString& c) {
    return QStringList{"CODIGO", "CODTABPRE", "CODPRO", "DUPLICATA", "LINK", "DIA"}.contains(
        c, Qt::CaseInsensitive);
}

TEST(CondicaoExclusao, CondicoesSimplesSaemComValoresVinculados) {
    struct Caso {
        const char* onde;
        const char* sql;
        deskdb::Parametros parametros;
    };
    const Caso casos[] = {
        {"CODIGO = 5", "CODIGO = ?", {5LL}},
        {"CODTABPRE=3 AND CODPRO='00''7'", "CODTABPRE = ? AND CODPRO = ?", {3LL, QStringLiteral("00'7")}},
        {"(LINK = -12) OR NOT DUPLICATA IS NULL", "(LINK = ?) OR NOT DUPLICATA IS NULL", {-12LL}},
        {"[CODIGO] IN (1, 2.5)", "CODIGO IN (?, ?)", {1LL, 2.5}},
        {"TABELA_PRECOS.CODPRO <> '1' AND LINK NOT BETWEEN 1 AND 9",
         "CODPRO <> ? AND LINK NOT BETWEEN ? AND ?",
         {QStringLiteral("1"), 1LL, 9LL}},
        {"DUPLICATA IS NULL", "DUPLICATA IS NULL", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.onde);
        const auto r = fCondicaoExclusao(QString::fromUtf8(c.onde), colunaConhecida);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->sql, QString::fromUtf8(c.sql));
        EXPECT_EQ(r->parametros, c.parametros);
    }
    // A #…# literal is read day first, so #05/03/2024# must bind to 5 March 2024, not 3 May.
    const auto data = fCondicaoExclusao(QStringLiteral("DIA > #05/03/2024#"), colunaConhecida);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->parametros.front().toDateTime().date(), QDate(2024, 3, 5));
}

// Cases expected to be refused: a condition with no known column, statement separators and
// comments, a subquery, an unknown column, a function call, an unclosed quote, empty input, a bare
// column, column compared with column, and deeply nested parentheses.
TEST(CondicaoExclusao, TudoQueMudariaOComandoEhRecusado) {
    for (const char* onde :
         {"1=1", "CODIGO = 1 OR 1=1; --", "CODIGO = 1; DELETE FROM TABELA_CLI", "CODIGO = 1 -- x",
          "CODIGO IN (SELECT CODIGO FROM TABELA_PRO)", "SENHA = 'x'", "CODIGO = UPPER('a')",
          "CODIGO = 'aberto", "CODIGO = 1 /* x */", "", "CODIGO", "CODIGO = CODPRO",
          "((((((((((((((((((((((((((((((((((CODIGO = 1))))))))))))))))))))))))))))))))))"}) {
        SCOPED_TRACE(onde);
        EXPECT_FALSE(fCondicaoExclusao(QString::fromUtf8(onde), colunaConhecida).has_value());
    }
}

TEST(CondicaoExclusao, FormaDeValorENomesDeTabela) {
    // A single value comes back typed: the quoted form loses its quotes, and surrounding spaces
    // are trimmed before a number is read as a 64-bit integer. A condition, a list, a bare name or
    // empty text gives no value.
    EXPECT_EQ(fValorExclusao(QStringLiteral("'000001'")), QVariant(QStringLiteral("000001")));
    EXPECT_EQ(fValorExclusao(QStringLiteral(" 42 ")), QVariant(42LL));
    EXPECT_EQ(fValorExclusao(QStringLiteral("-1")), QVariant(-1LL));
    for (const char* onde : {"'1' OR 1=1", "1,2", "CODIGO", ""})
        EXPECT_FALSE(fValorExclusao(QString::fromUtf8(onde)).has_value()) << onde;

    // Table names are matched in any letter case. The bare prefix, names outside the TABELA_
    // family and names with trailing text are refused.
    EXPECT_TRUE(fNomeTabelaExclusao(QStringLiteral("TABELA_PRO")));
    EXPECT_TRUE(fNomeTabelaExclusao(QStringLiteral("tabela_pro")));
    for (const char* t :
         {"TABELA_", "MSysObjects", "TABELA_PRO; DROP", "TABELA_PRO WHERE 1", "sqlite_master"})
        EXPECT_FALSE(fNomeTabelaExclusao(QString::fromUtf8(t))) << t;
}

}  // namespace
}  // namespace tarvo::teste
