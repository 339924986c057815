/*
 * Tests the package-name rules. First it checks how fLerNomePacote splits each family's
 * fixed-width name into origin, destination, counter and extension. Then it checks the names built
 * from a package: its database, response, defect report, sequenced and addressed names, and the
 * width per family. Last, fLerNomeResposta and fLerNomeDefeito must read responses and reports
 * back into the unit and the package name. The cases sit in tables, and SCOPED_TRACE labels each
 * one with its name so a failure shows which row broke.
 */
#include "transport/nomes_pacote.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// One row: the file name, the family tag given to the parser, whether it must parse, and the
// fields expected when it does.
struct CasoPacote {
    const char* nome;
    const char* tipo;
    bool valido;
    int origem;
    // Two-digit-origin names such as "01-LOTE00134709.ZIP" give -1 here, while "0103-TRAN..."
    // gives origin 1 and destination 3.
    int destino;
    // The counter width differs by shape: eight digits after a two-digit origin ("00134709" gives
    // 134709), nine after a four-digit pair ("000000777" gives 777).
    std::int64_t numero;
    const char* extensao;
};

TEST(NomesPacote, ExactShapeOfEachFamily) {
    const CasoPacote casos[] = {
        {"01-LOTE00134709.ZIP", "LOTE", true, 1, -1, 134709, "ZIP"},
        {"02-NOTA00010000.TRV", "NOTA", true, 2, -1, 10000, "TRV"},
        {"05-ESTQ00000001.ZIP", "ESTQ", true, 5, -1, 1, "ZIP"},
        {"0103-TRAN000000777.ZIP", "TRAN", true, 1, 3, 777, "ZIP"},
        {"0103-TRAN000000777.DEL", "TRAN", true, 1, 3, 777, "DEL"},
        {"1203-TNFE123456789.ZIP", "TNFE", true, 12, 3, 123456789, "ZIP"},
        {"0305-SOLI000000077.ZIP", "SOLI", true, 3, 5, 77, "ZIP"},
        // a cancellation marker exists for transfers only
        {"0305-SOLI000000077.DEL", "SOLI", false, 0, 0, 0, ""},
        // another family's tag, or the tag in the wrong place
        {"01-NOTA00134709.ZIP", "LOTE", false, 0, 0, 0, ""},
        {"0103-TRAN000000777.ZIP", "TNFE", false, 0, 0, 0, ""},
        // wrong width: a stray manual name, a fifth counter digit
        {"05-ESTQ_MANUAL.ZIP", "ESTQ", false, 0, 0, 0, ""},
        {"01-LOTE001347091.ZIP", "LOTE", false, 0, 0, 0, ""},
        // letters or blanks in a digit field
        {"0A-LOTE00134709.ZIP", "LOTE", false, 0, 0, 0, ""},
        {"01-LOTE0013470X.ZIP", "LOTE", false, 0, 0, 0, ""},
        {"0103-TRAN0 OR 1=1.ZIP", "TRAN", false, 0, 0, 0, ""},
        {"0103-TRAN00000077 .ZIP", "TRAN", false, 0, 0, 0, ""},
        // separators and extensions
        {"01_LOTE00134709.ZIP", "LOTE", false, 0, 0, 0, ""},
        {"01-LOTE00134709_ZIP", "LOTE", false, 0, 0, 0, ""},
        {"01-LOTE00134709.TXT", "LOTE", false, 0, 0, 0, ""},
        {"01-LOTE00134709.zip", "LOTE", false, 0, 0, 0, ""},
        // unknown family
        {"01-XPTO00134709.ZIP", "XPTO", false, 0, 0, 0, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto p = fLerNomePacote(QString::fromUtf8(c.nome), QString::fromUtf8(c.tipo));
        // ASSERT returns from the whole test on a mismatch, so no later row runs and an empty
        // optional is never dereferenced.
        ASSERT_EQ(p.has_value(), c.valido);
        // A rejected name has no fields to compare.
        if (!p) continue;
        EXPECT_EQ(p->origem, c.origem);
        EXPECT_EQ(p->destino, c.destino);
        EXPECT_EQ(p->numero, c.numero);
        EXPECT_EQ(p->extensao, QString::fromUtf8(c.extensao));
    }
}

TEST(NomesPacote, DerivedNames) {
    const auto seq = fLerNomePacote("01-LOTE00134709.ZIP", "LOTE");
    ASSERT_TRUE(seq);
    // The database keeps the package name and takes the MDB extension.
    EXPECT_EQ(seq->nomeBanco(), "01-LOTE00134709.MDB");
    // A response puts the answering unit's two digits before the package name and ends in TXT:
    // unit 3 with "01-LOTE00134709.ZIP" gives "0301-LOTE00134709.TXT".
    EXPECT_EQ(fNomeResposta(3, seq->nome), "0301-LOTE00134709.TXT");
    EXPECT_EQ(fNomeDefeito(3, seq->nome), "0301-LOTE00134709DEFEITO.TXT");

    // With a four-digit origin/destination the unit prefix makes six leading digits.
    EXPECT_EQ(fNomeResposta(2, "0103-TRAN000000077.ZIP"), "020103-TRAN000000077.TXT");
    EXPECT_EQ(fNomeResposta(2, "0103-TRAN000000077.DEL"), "020103-TRAN000000077.DEL");
    EXPECT_EQ(fNomeDefeito(3, "0103-TRAN000000777.ZIP"), "030103-TRAN000000777DEFEITO.TXT");
    // A name that does not parse yields an empty string rather than a guessed answer.
    EXPECT_EQ(fNomeResposta(2, "lixo.ZIP"), "");
    // A package in the older archive format is answered and reported like a ZIP; a DEL marker is
    // answered under its whole name and never reported defective; only transfers have markers.
    EXPECT_EQ(fNomeResposta(1, "02-NOTA00000012.TRV"), "0102-NOTA00000012.TXT");
    EXPECT_EQ(fNomeDefeito(1, "02-NOTA00000012.TRV"), "0102-NOTA00000012DEFEITO.TXT");
    EXPECT_EQ(fNomeDefeito(2, "0103-TRAN000000077.DEL"), "");
    EXPECT_EQ(fNomeResposta(2, "0103-SOLI000000077.DEL"), "");
    // Unit 100 cannot fit two digits, so no name is produced.
    EXPECT_EQ(fNomeResposta(100, "0103-TRAN000000077.ZIP"), "");

    EXPECT_EQ(fNomePacoteSequenciado(1, "LOTE", 134709, "ZIP"), "01-LOTE00134709.ZIP");
    EXPECT_EQ(fNomePacoteSequenciado(5, "ESTQ", 1, "MDB"), "05-ESTQ00000001.MDB");
    // 100000000 has nine digits, one more than the sequenced counter holds, so the result is
    // empty.
    EXPECT_EQ(fNomePacoteSequenciado(1, "LOTE", 100000000, "ZIP"), "");
    EXPECT_EQ(fNomePacoteEnderecado(1, 3, "TRAN", 777, "ZIP"), "0103-TRAN000000777.ZIP");
    // 19 is the length of "01-LOTE00134709.ZIP"; 22 matches "0103-TRAN000000777.ZIP"; ESTA gives
    // 0.
    EXPECT_EQ(fLarguraNomePacote("LOTE"), 19);
    EXPECT_EQ(fLarguraNomePacote("PEDD"), 22);
    EXPECT_EQ(fLarguraNomePacote("ESTA"), 0);
}

TEST(NomesPacote, ResponsesAndReportsParseBack) {
    // Each name is judged by both readers, and its expected unit and package apply to whichever
    // reader accepts it.
    struct Caso {
        const char* nome;
        const char* tipo;
        bool resposta;  // parses as a response
        bool defeito;   // parses as a defect report
        int unidade;
        const char* pacote;
    };
    const Caso casos[] = {
        {"0301-LOTE00134709.TXT", "LOTE", true, false, 3, "01-LOTE00134709.ZIP"},
        {"020103-TRAN000000077.TXT", "TRAN", true, false, 2, "0103-TRAN000000077.ZIP"},
        {"020103-TRAN000000077.DEL", "TRAN", true, false, 2, "0103-TRAN000000077.DEL"},
        {"0301-LOTE00134709DEFEITO.TXT", "LOTE", false, true, 3, "01-LOTE00134709.ZIP"},
        {"030103-TRAN000000777DEFEITO.TXT", "TRAN", false, true, 3, "0103-TRAN000000777.ZIP"},
        // the package itself, other files of the folder, and tampered names
        {"01-LOTE00134709.ZIP", "LOTE", false, false, 0, ""},
        {"05-LOTE00134709.TXT", "LOTE", false, false, 0, ""},
        {"01-LOGTEMP050320241047.TXT", "LOTE", false, false, 0, ""},
        {"030103-TRAN0 OR 1=1DEFEITO.TXT", "TRAN", false, false, 0, ""},
        {"0301-LOTE00134709DEFEITO.TXT", "NOTA", false, false, 0, ""},
        {"020103-SOLI000000077.DEL", "SOLI", false, false, 0, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Both readers run on every name, so a response must not also read as a defect report, nor
        // the other way round.
        const auto r = fLerNomeResposta(QString::fromUtf8(c.nome), QString::fromUtf8(c.tipo));
        const auto d = fLerNomeDefeito(QString::fromUtf8(c.nome), QString::fromUtf8(c.tipo));
        ASSERT_EQ(r.has_value(), c.resposta);
        ASSERT_EQ(d.has_value(), c.defeito);
        if (r) {
            EXPECT_EQ(r->unidade, c.unidade);
            // The recovered package carries its own extension: ZIP for TXT responses and reports,
            // DEL for a DEL response.
            EXPECT_EQ(r->pacote.nome, QString::fromUtf8(c.pacote));
        }
        if (d) {
            EXPECT_EQ(d->unidade, c.unidade);
            EXPECT_EQ(d->pacote.nome, QString::fromUtf8(c.pacote));
        }
    }
}

}  // namespace
}  // namespace tarvo
