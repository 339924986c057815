// The re-request file's parts that stand alone: the key lists and the strict reading of the day
// line (what a store accepts from the exchange folder).
#include <gtest/gtest.h>

#include "exchange/documents/ressolicitacao_notas.h"
#include "exchange/documents/totais_notas.h"

namespace tarvo {
namespace {

// Each case pairs the values with the expected list: a run of consecutive values becomes
// "first-last" and a lone value stays alone, in input order; in {1, 1, 2} the repeated 1 ends the
// first run, so the result is "1,1-2", and an empty vector gives an empty list.
TEST(ListaIntervalos, CorridasViramFaixas) {
    const struct {
        std::vector<qint64> valores;
        const char* lista;
    } casos[] = {
        {{1, 2, 3, 5, 7, 8}, "1-3,5,7-8"}, {{4}, "4"}, {{1, 1, 2}, "1,1-2"}, {{9, 10}, "9-10"}, {{}, ""},
    };
    for (const auto& c : casos) EXPECT_EQ(fListaIntervalos(c.valores), QLatin1String(c.lista));
}

TEST(LinhaDiasRessolicitacao, SoOFormatoDoModuloEhAceito) {
    // The dates keep the given order (11 before 5, not sorted); each becomes one whole day, from
    // midnight to 23:59:59 of the same date, written dd/MM/yyyy and joined by OR.
    const QString dois = fLinhaDiasRessolicitacao({QDate(2026, 12, 11), QDate(2026, 12, 5)});
    EXPECT_EQ(dois,
              "DIA BETWEEN CDBL(CVDATE('11/12/2026')) AND CDBL(CVDATE('11/12/2026 23:59:59')) OR DIA BETWEEN "
              "CDBL(CVDATE('05/12/2026')) AND CDBL(CVDATE('05/12/2026 23:59:59'))");
    const auto lidos = fLerDiasRessolicitacao(dois);
    ASSERT_TRUE(lidos);
    EXPECT_EQ(*lidos, (std::vector<QDate>{QDate(2026, 12, 11), QDate(2026, 12, 5)}));
    // Day and month as the regional settings may write them.
    EXPECT_TRUE(
        fLerDiasRessolicitacao("DIA BETWEEN CDBL(CVDATE('5/3/2024')) AND CDBL(CVDATE('5/3/2024 23:59:59'))"));

    // Refused: an empty line, bare SQL, 31/02 (not a real date), a range whose two ends fall on
    // different days, and a valid line followed by extra SQL or by a stray closing parenthesis.
    for (const char* ruim : {
             "",
             "1=1) OR (1=1",
             "DIA BETWEEN CDBL(CVDATE('31/02/2026')) AND CDBL(CVDATE('31/02/2026 23:59:59'))",
             "DIA BETWEEN CDBL(CVDATE('11/12/2026')) AND CDBL(CVDATE('12/12/2026 23:59:59'))",
             "DIA BETWEEN CDBL(CVDATE('11/12/2026')) AND CDBL(CVDATE('11/12/2026 23:59:59')) OR 1=1",
             "DIA BETWEEN CDBL(CVDATE('11/12/2026')) AND CDBL(CVDATE('11/12/2026 23:59:59'))) OR (1=1",
         }) {
        SCOPED_TRACE(ruim);
        EXPECT_FALSE(fLerDiasRessolicitacao(QString::fromUtf8(ruim)));
    }
}

TEST(NomeRessolicitacao, SoONomeExato) {
    EXPECT_TRUE(fNomeRessolicitacao("05-RESSMOV111220261630.TXT"));
    // Only a two-digit unit, RESSMOV, exactly twelve digits and .TXT pass; a missing digit, a
    // one-digit unit, a leading path, a trailing path part or another extension are all refused.
    for (const char* ruim :
         {"05-RESSMOV11122026163.TXT", "5-RESSMOV111220261630.TXT", "../RESSMOV111220261630.TXT",
          "05-RESSMOV111220261630.DEL", "05-RESSMOV111220261630.TXT/x"})
        EXPECT_FALSE(fNomeRessolicitacao(QString::fromUtf8(ruim))) << ruim;
}

}  // namespace
}  // namespace tarvo
