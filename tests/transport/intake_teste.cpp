// The classifiers of the exchange-folder listing, on listings built by hand.

#include <gtest/gtest.h>

#include "transport/intake.h"

namespace tarvo {
namespace {

// Own unit 5, head unit 1, units 1, 2 and 3 switched on, unit 4 switched off.
ContextoPacotes contexto(int atual = 5, int matriz = 1) {
    ContextoPacotes c;
    c.unidadeAtual = atual;
    c.unidadeMatriz = matriz;
    c.unidades = {{1, true}, {2, true}, {3, true}, {4, false}, {5, true}};
    return c;
}

// Cuts a back-to-back list by the family width; a name of another width would show up as drift.
QStringList cortar(const QString& lista, int largura) {
    QStringList r;
    for (int i = 0; i < lista.size(); i += largura) r << lista.mid(i, largura);
    return r;
}

TEST(ArquivosReceber, TableOfCases) {
    const QStringList listagem = {
        "02-LOTE00010101.ZIP",    // taken
        "05-LOTE00020202.ZIP",    // own package
        "03-LOTE00030303.ZIP",    // answered by unit 5 already (even if its import failed later)
        "0503-LOTE00030303.TXT",  //
        "04-LOTE00040404.ZIP",    // unit switched off
        "07-LOTE00070707.ZIP",    // unit not in the list
        "05-ESTQ_MANUAL.ZIP",     // stray names of other widths never shift the list
        "01-LOTE0001010.ZIP",     //
        "01-LOTE00050505.TRV",    // older archive format still taken
        "01-LOTE00060606.MDB",    // not an archive
        "02-NOTA00010101.ZIP",    // other family
    };
    const QString r = fArquivosReceber(listagem, contexto(), "LOTE", "");
    EXPECT_EQ(cortar(r, 19), (QStringList{"02-LOTE00010101.ZIP", "01-LOTE00050505.TRV"}));

    // ",2," skips the package of origin "02": the origin is compared as the number 2.
    EXPECT_EQ(fArquivosReceber(listagem, contexto(), "LOTE", ",2,"), "01-LOTE00050505.TRV");
    EXPECT_EQ(fArquivosReceber(listagem, contexto(), "LOTE", ",12,"), r);
}

TEST(ArquivosReceber, AddressedGoOnlyToTheirDestination) {
    const QStringList listagem = {"0103-TRAN000000777.ZIP", "0103-TNFE000000888.ZIP",
                                  "0203-PEDD000000001.ZIP", "0203-SOLI000000002.ZIP",
                                  "0103-TRAN000000777.DEL"};
    struct Caso {
        int atual;
        const char* tipo;
        const char* esperado;
    };
    const Caso casos[] = {
        {3, "TRAN", "0103-TRAN000000777.ZIP"},  // the DEL marker is not an intake package
        {2, "TRAN", ""},
        {3, "TNFE", "0103-TNFE000000888.ZIP"},
        {2, "TNFE", ""},
        {3, "PEDD", "0203-PEDD000000001.ZIP"},
        {3, "SOLI", "0203-SOLI000000002.ZIP"},
        {5, "SOLI", ""},
        {3, "ESTA", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.tipo) + " at unit " + std::to_string(c.atual));
        EXPECT_EQ(fArquivosReceber(listagem, contexto(c.atual, 9), c.tipo, ""),
                  QString::fromUtf8(c.esperado));
    }
    // The head unit receives every electronic-invoice transfer, and only those.
    ContextoPacotes matriz = contexto(2, 2);
    EXPECT_EQ(fArquivosReceber(listagem, matriz, "TNFE", ""), "0103-TNFE000000888.ZIP");
    EXPECT_EQ(fArquivosReceber(listagem, matriz, "TRAN", ""), "");
    // Once answered, the package is not taken again.
    QStringList respondida = listagem;
    respondida << "030103-TRAN000000777.TXT";
    EXPECT_EQ(fArquivosReceber(respondida, contexto(3, 9), "TRAN", ""), "");
}

TEST(ArquivosReceber, StockIsTakenEveryCycle) {
    const QStringList listagem = {"01-ESTQ00000012.ZIP", "0501-ESTQ00000012.TXT", "05-ESTQ00000003.ZIP"};
    EXPECT_EQ(fArquivosReceber(listagem, contexto(), "ESTQ", ""), "01-ESTQ00000012.ZIP");
}

TEST(ArquivosDeletar, TableOfCases) {
    struct Caso {
        const char* descricao;
        int atual;
        const char* tipo;
        QStringList listagem;
        QStringList esperado;
    };
    const Caso casos[] = {
        {"batch: every switched-on unit answered (unit 4 is off, the own unit never answers)",
         5,
         "LOTE",
         {"05-LOTE00010101.ZIP", "0105-LOTE00010101.TXT", "0205-LOTE00010101.TXT", "0305-LOTE00010101.TXT"},
         {"05-LOTE00010101.ZIP"}},
        {"batch: unit 3 has not answered",
         5,
         "LOTE",
         {"05-LOTE00010101.ZIP", "0105-LOTE00010101.TXT", "0205-LOTE00010101.TXT"},
         {}},
        {"notes: the scan stops at the first package the head unit did not answer",
         5,
         "NOTA",
         {"05-NOTA00010101.ZIP", "0105-NOTA00010101.TXT", "05-NOTA00020202.ZIP", "05-NOTA00030303.ZIP",
          "0105-NOTA00030303.TXT"},
         {"05-NOTA00010101.ZIP"}},
        {"transfer between two branches needs the head unit's answer too",
         5,
         "TRAN",
         {"0503-TRAN000000001.ZIP", "030503-TRAN000000001.TXT", "0503-TRAN000000002.ZIP",
          "030503-TRAN000000002.TXT", "010503-TRAN000000002.TXT"},
         {"0503-TRAN000000002.ZIP"}},
        {"transfer to the head unit needs only its answer; DEL marker answered by its whole name",
         5,
         "TRAN",
         {"0501-TRAN000000003.ZIP", "010501-TRAN000000003.TXT", "0503-TRAN000000004.DEL",
          "030503-TRAN000000004.DEL", "010503-TRAN000000004.DEL"},
         {"0501-TRAN000000003.ZIP", "0503-TRAN000000004.DEL"}},
        {"orders and requests: the destination's answer",
         1,
         "PEDD",
         {"0103-PEDD000000010.ZIP", "030103-PEDD000000010.TXT", "0102-PEDD000000011.ZIP"},
         {"0103-PEDD000000010.ZIP"}},
        {"stock: own packages are always deletable; others never",
         5,
         "ESTQ",
         {"05-ESTQ00000003.ZIP", "01-ESTQ00000004.ZIP"},
         {"05-ESTQ00000003.ZIP"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.descricao);
        const QString r = fArquivosDeletar(c.listagem, contexto(c.atual), c.tipo);
        EXPECT_EQ(cortar(r, c.esperado.isEmpty() ? 19 : c.esperado.first().size()), c.esperado);
    }
}

TEST(ArquivosDeletar, CancelledElectronicInvoiceNoteFreesItsPackage) {
    const QStringList listagem = {"0503-TNFE000000777.ZIP", "0503-TNFE000000778.ZIP"};
    std::vector<std::int64_t> consultados;
    auto cancelada = [&](std::int64_t link) {
        consultados.push_back(link);
        return link == 777;
    };
    EXPECT_EQ(fArquivosDeletar(listagem, contexto(), "TNFE", cancelada), "0503-TNFE000000777.ZIP");
    EXPECT_EQ(consultados, (std::vector<std::int64_t>{777, 778}));
}

TEST(RespostasObsoletas, AResponseSurvivesWhileItsPackageIsListed) {
    const QStringList listagem = {
        "01-LOTE00010101.ZIP",          "0501-LOTE00010101.TXT",  // package still there: keep
        "0502-LOTE00020202.TXT",                                  // package gone: delete
        "0501-LOTE00030303DEFEITO.TXT",                           // a defect report is not a response
        "0301-LOTE00040404.TXT",                                  // another unit's response
        "01-LOTE00050505.TRV",          "0501-LOTE00050505.TXT",  // older format still listed: keep
    };
    EXPECT_EQ(fRespostasObsoletas(listagem, contexto(), "LOTE"), QStringList{"0502-LOTE00020202.TXT"});

    const QStringList transferencias = {
        "0105-TRAN000000007.ZIP",   "050105-TRAN000000007.TXT",  // keep
        "050105-TRAN000000008.TXT",                              // delete
        "0105-TRAN000000009.DEL",   "050105-TRAN000000009.DEL",  // keep
        "050105-TRAN000000010.DEL",                              // delete
    };
    EXPECT_EQ(fRespostasObsoletas(transferencias, contexto(), "TRAN"),
              (QStringList{"050105-TRAN000000008.TXT", "050105-TRAN000000010.DEL"}));

    // Requests keep their responses (their sender removes them); stock drops the own packages.
    EXPECT_TRUE(fRespostasObsoletas({"050105-SOLI000000008.TXT"}, contexto(), "SOLI").isEmpty());
    EXPECT_EQ(fRespostasObsoletas({"05-ESTQ00000003.ZIP", "01-ESTQ00000004.ZIP"}, contexto(), "ESTQ"),
              QStringList{"05-ESTQ00000003.ZIP"});
}

TEST(PacotesPropriosObsoletos, KeepsOnlyWhatIsListedOrWaitsForItsResend) {
    const QStringList listagem = {"05-LOTE00010000.ZIP", "05-LOTE00020000.TRV",
                                  "0205-LOTE00030000DEFEITO.TXT", "0105-LOTE00040000.TXT"};
    const QStringList locais = {
        "05-LOTE00010000.MDB",  // listed as ZIP: kept for a re-send
        "05-LOTE00010000.ZIP",  // a local archive is never needed again
        "05-LOTE00020000.MDB",  // listed in the older format: kept
        "05-LOTE00030000.MDB",  // a defect report names it: kept
        "05-LOTE00040000.MDB",  // only a response left, the package is gone
        "05-LOTE00050000.MDB",  // upload failed
        "03-LOTE00060000.MDB",  // another unit's name: not ours to judge
        "05-NOTA00070000.MDB",  // another family
        "05-LOTE0008000.MDB",   // not a package name
        "OnLine.mdb",
    };
    EXPECT_EQ(fPacotesPropriosObsoletos(locais, listagem, contexto(), "LOTE"),
              (QStringList{"05-LOTE00010000.ZIP", "05-LOTE00040000.MDB", "05-LOTE00050000.MDB"}));
    EXPECT_EQ(fPacotesPropriosObsoletos(locais, {}, contexto(), "NOTA"), QStringList{"05-NOTA00070000.MDB"});
    // Stock files go at every clean start; other families keep their files.
    EXPECT_TRUE(fPacotesPropriosObsoletos({"05-ESTQ00000001.MDB"}, {}, contexto(), "ESTQ").isEmpty());
    EXPECT_TRUE(fPacotesPropriosObsoletos({"0503-TRAN000000777.MDB"}, {}, contexto(), "TRAN").isEmpty());
}

TEST(ProximoNumero, CounterFromOwnPackagesAndTheirResponses) {
    const QTime hora(10, 47, 9);
    const QStringList lotes = {
        "05-LOTE00110101.ZIP",           // counter 11
        "0105-LOTE00124455.TXT",         // counter 12, package already gone
        "0105-LOTE00990000DEFEITO.TXT",  // a report does not count
        "02-LOTE00500000.ZIP",           // another unit's counter
        "0502-LOTE00600000.TXT",         // own response to another unit
    };
    EXPECT_EQ(fProximoNumero(lotes, contexto(), "LOTE", hora), 134709);
    EXPECT_EQ(fProximoNumero({}, contexto(), "NOTA", hora), 14709);
    EXPECT_EQ(fProximoNumero({}, contexto(), "ESTQ", hora), 1);
    EXPECT_EQ(fProximoNumero({"05-ESTQ00000041.ZIP"}, contexto(), "ESTQ", hora), 42);
    // Counter 9999 is the last that fits the name; then nothing is numbered.
    EXPECT_EQ(fProximoNumero({"05-LOTE99980000.ZIP"}, contexto(), "LOTE", hora), 99994709);
    EXPECT_EQ(fProximoNumero({"05-LOTE99990000.ZIP"}, contexto(), "LOTE", hora), std::nullopt);
    EXPECT_EQ(fProximoNumero({"05-ESTQ99999999.ZIP"}, contexto(), "ESTQ", hora), std::nullopt);
}

}  // namespace
}  // namespace tarvo
