/*
 * Tests Historico, a log text kept in memory that can be mirrored to a file and watched by
 * observers. Each gravar call adds, in order, `antes` line breaks (CRLF), then the timestamp and
 * three spaces if asked, then `tabs` tabs, the text and `depois` line breaks. Negative counts add
 * nothing. The fixture fixes the clock at 05/03/2024 14:07:09 and turns the mirror off. Password
 * values are masked before they are stored. Text past 19999 characters is cut when the next entry
 * comes. Observers receive each appended piece, or the whole new text flagged as a replacement.
 * The shared historico() instance can also print new pieces to standard output.
 */
#include "common/historico.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include "common/pastas.h"
#include "common/relogio.h"
#include "support/pasta_temporaria.h"

namespace tarvo {
namespace {

class HistoricoTeste : public ::testing::Test {
  protected:
    void SetUp() override {
        definirRelogio([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
        // An empty mirror path keeps the tests from writing a file.
        h.definirArquivoEspelho(QString());
    }
    void TearDown() override { definirRelogio({}); }
    Historico h;
};

TEST_F(HistoricoTeste, LayoutDasEntradas) {
    struct Caso {
        int antes, depois, tabs;
        bool hora;
        QString texto, esperado;
    };
    const Caso casos[] = {
        {2, 0, 1, false, ">>> LOTES <<<", "\r\n\r\n\t>>> LOTES <<<"},
        {0, 0, 0, true, "X", "05/03/2024 14:07:09   X"},
        {1, 0, 0, true, "Enviando o arquivo A.ZIP", "\r\n05/03/2024 14:07:09   Enviando o arquivo A.ZIP"},
        {0, 0, 0, false, " Ok", " Ok"},
        {0, 2, 2, true, "", "05/03/2024 14:07:09   \t\t\r\n\r\n"},
        {-1, -1, -1, false, "neg", "neg"},
    };
    for (const Caso& c : casos) {
        // A fresh log for each case, so entries do not pile up across cases.
        Historico local;
        local.definirArquivoEspelho(QString());
        local.gravar(c.antes, c.depois, c.tabs, c.hora, c.texto);
        EXPECT_EQ(local.texto(), c.esperado) << c.texto.toStdString();
    }
}

TEST_F(HistoricoTeste, PassoEResultadoNaMesmaLinha) {
    h.gravar(1, 0, 0, true, "Recebendo...");
    h.gravar(0, 0, 0, false, " Falhou");
    // An entry with no line breaks and no timestamp goes on the same line, so a step and its
    // result read as one line.
    EXPECT_EQ(h.texto(), "\r\n05/03/2024 14:07:09   Recebendo... Falhou");
}

TEST_F(HistoricoTeste, SenhasNuncaEntramNoHistorico) {
    struct Caso {
        const char* texto;
        const char* esperado;
    };
    // A value after PWD=, "pwd =" or password= is replaced up to the next ";" or blank, and key
    // names ignore case. An empty value stays as it is. A key inside a longer word (NOPWD, spwd)
    // is left untouched.
    const Caso casos[] = {
        {"ODBC;DRIVER=x;SERVER=s;UID=sa;PWD=x1y2;DATABASE=d",
         "ODBC;DRIVER=x;SERVER=s;UID=sa;PWD=***;DATABASE=d"},
        {"Erro 3146 - falha: pwd = segr)edo (GERAL). ###", "Erro 3146 - falha: pwd = *** (GERAL). ###"},
        {"password=abc", "password=***"},
        {"UID=sa;PWD=;DATABASE=d", "UID=sa;PWD=;DATABASE=d"},
        {"NOPWD=1 e spwd=2", "NOPWD=1 e spwd=2"},
        {"sem nada", "sem nada"},
    };
    for (const Caso& c : casos) EXPECT_EQ(fOcultarSenhas(c.texto), c.esperado) << c.texto;
    h.gravar(0, 0, 0, false, "PWD=abc");
    // gravar applies the same masking to what it stores.
    EXPECT_EQ(h.texto(), "PWD=***");
}

TEST_F(HistoricoTeste, CortaDepoisDe19999Caracteres) {
    const QString cauda = QString(1000, 'b');
    // Exactly 19999 characters: not yet past the limit, nothing is cut.
    h.definirTexto(QString(18999, 'a') + cauda);
    // 18999 + 1000 is 19999 characters, which is not past the limit, so "Y" is simply appended and
    // the text reaches 20000.
    h.gravar(0, 0, 0, false, "Y");
    EXPECT_EQ(h.texto().size(), 20000);
    EXPECT_TRUE(h.texto().startsWith("aaa"));

    // Now 20000: the next entry first cuts to the marker and the last 1000 characters.
    h.gravar(0, 0, 0, false, "Z");
    // The check runs before the new entry is added. At 20000 characters the text becomes the
    // marker plus its last 1000 characters (999 "b" and the "Y"), and then "Z" is appended.
    EXPECT_EQ(h.texto(), QString("CONTINUAÇÃO ...\r\n\r\n") + QString(999, 'b') + "Y" + "Z");
}

TEST_F(HistoricoTeste, ObservadoresRecebemPedacosETrocas) {
    std::vector<std::pair<QString, bool>> vistos;
    // observar returns an id for deixarDeObservar. The callback receives the added piece and a
    // flag that is true when the whole text was replaced.
    const int id = h.observar([&](const QString& a, bool t) { vistos.emplace_back(a, t); });
    h.gravar(1, 0, 0, false, "A");
    h.definirTexto(QString(20000, 'x'));
    h.gravar(0, 0, 0, false, "B");
    h.limpar();
    h.deixarDeObservar(id);
    h.gravar(0, 0, 0, false, "C");

    // Five notices arrive: "A" appended, the definirTexto replacement, the cut before "B", "B"
    // itself, and limpar as an empty replacement. "C" comes after the observer left, so it is not
    // seen.
    ASSERT_EQ(vistos.size(), 5u);
    EXPECT_EQ(vistos[0], std::make_pair(QString("\r\nA"), false));
    EXPECT_TRUE(vistos[1].second);
    EXPECT_TRUE(vistos[2].second);  // the cut hands over the whole new text
    EXPECT_TRUE(vistos[2].first.startsWith("CONTINUAÇÃO ..."));
    EXPECT_EQ(vistos[3], std::make_pair(QString("B"), false));
    EXPECT_EQ(vistos[4], std::make_pair(QString(), true));
}

TEST_F(HistoricoTeste, ObservadorPodeSairDuranteOAviso) {
    int chamadas = 0;
    int id = 0;
    // id is captured by reference and is assigned before any notice fires, so the observer removes
    // itself on the first notice.
    id = h.observar([&](const QString&, bool) {
        ++chamadas;
        h.deixarDeObservar(id);
    });
    h.gravar(0, 0, 0, false, "A");
    h.gravar(0, 0, 0, false, "B");
    EXPECT_EQ(chamadas, 1);
}

TEST_F(HistoricoTeste, EspelhoTemOTextoInteiroMaisCrLf) {
    teste::PastaTemporaria pasta;
    // Setting the system folder makes a new Historico mirror to LOGTEMP.TXT in that folder.
    definirPastaSistema(pasta.caminho());
    Historico padrao;
    EXPECT_EQ(padrao.arquivoEspelho(), pasta.caminho() + "/LOGTEMP.TXT");

    padrao.gravar(2, 0, 1, false, ">>> LOTES <<<");
    padrao.gravar(1, 0, 0, true, "Recebendo o arquivo Ç");
    padrao.gravar(0, 0, 0, false, " Ok");
    // The mirror holds the whole text in UTF-8 with one CRLF at the end, not just the last piece.
    const QByteArray esperado =
        QString("\r\n\r\n\t>>> LOTES <<<\r\n05/03/2024 14:07:09   Recebendo o arquivo Ç Ok\r\n").toUtf8();
    EXPECT_EQ(pasta.ler("LOGTEMP.TXT"), esperado);

    // Clearing the box leaves the last mirror for the crash upload; the next entry rewrites it.
    padrao.limpar();
    EXPECT_EQ(pasta.ler("LOGTEMP.TXT"), esperado);
    padrao.gravar(0, 0, 0, false, "novo");
    EXPECT_EQ(pasta.ler("LOGTEMP.TXT"), QByteArray("novo\r\n"));
    // Resets the folder so later tests see none.
    definirPastaSistema(QString());
}

TEST_F(HistoricoTeste, SemPastaDoSistemaNaoHaEspelho) {
    definirPastaSistema(QString());
    EXPECT_TRUE(pastas().vPastaSistema.isEmpty());
    Historico semPasta;
    EXPECT_TRUE(semPasta.arquivoEspelho().isEmpty());
    semPasta.gravar(0, 0, 0, false, "A");  // must not write anywhere
    EXPECT_EQ(semPasta.texto(), "A");
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

TEST(HistoricoSaidaPadrao, ImprimePedacosNovosUmaVezSo) {
    // Uses the shared log, since that is the one ligarHistoricoSaidaPadrao prints from.
    Historico& h = historico();
    h.definirArquivoEspelho(QString());
    ligarHistoricoSaidaPadrao();
    ligarHistoricoSaidaPadrao();  // a second call adds no second printer
    testing::internal::CaptureStdout();
    h.gravar(2, 0, 1, false, ">>> LOTES <<<");
    h.gravar(0, 1, 0, false, " Ok");
    h.limpar();
    const std::string saida = testing::internal::GetCapturedStdout();
    // The CRLFs are printed as "\n", the " Ok" result stays on the same line, and limpar prints
    // nothing.
    EXPECT_EQ(saida, "\n\n\t>>> LOTES <<< Ok\n");
}

}  // namespace
}  // namespace tarvo
