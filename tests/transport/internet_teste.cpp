// The web readers against a real HTTP server on loopback: the two reference clocks, the
// daylight-saving rule, the connection directory with its cipher, and dead services that fall
// back within their own time-outs.
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "common/ajustes.h"
#include "common/datas.h"
#include "common/prompt.h"
#include "db/dberro.h"
#include "servers/servidor_http.h"
#include "support/prompt_gravado.h"
#include "transport/diretorio_conexoes.h"
#include "transport/internet.h"

namespace tarvo::teste {
namespace {

// Builds a date serial by formatting the parts as dd/mm/yyyy hh:mm:ss and dereferencing what
// CVDate returns without a check, so callers pass only real calendar dates. The tests treat one
// unit of the serial as one day, which is why two seconds appear as 2.0 / 86400.
double serial(int dia, int mes, int ano, int h, int m, int s) {
    return *CVDate(QString::asprintf("%02d/%02d/%04d %02d:%02d:%02d", dia, mes, ano, h, m, s));
}

// Each test gets its own loopback HTTP server. The global settings point both clock addresses, the
// manufacturer host and the web-service address at that server. TearDown puts the defaults back,
// so no later test sees this server's addresses.
class Web : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(http.iniciar());
        Ajustes a = Ajustes::padrao();
        // The time-service page comes first and the Brasília page second, in the same order as the
        // two readers below.
        a.relogioEnderecos = {http.base() + "/RelogioServidor.php", http.base() + "/brasilia.html"};
        a.siteFabricante = http.host();
        a.wsEndereco = http.base() + "/ws";
        definirAjustes(a);
    }
    void TearDown() override { definirAjustes(Ajustes::padrao()); }
    ServidorHTTP http;
};

// Worked cases: RS gives 1 in November 2016 and 0 in July 2017, MT gives -1 on both dates, and
// both BA and the unknown code XX give 0.
TEST(HorarioVerao, PorEstadoENaTemporada) {
    const double novembro2016 = serial(15, 11, 2016, 12, 0, 0);
    const double julho2017 = serial(15, 7, 2017, 12, 0, 0);
    EXPECT_EQ(fAjusteHorarioVerao("RS", novembro2016), 1);
    EXPECT_EQ(fAjusteHorarioVerao("RS", julho2017), 0);
    EXPECT_EQ(fAjusteHorarioVerao("BA", novembro2016), 0);  // never in the season
    EXPECT_EQ(fAjusteHorarioVerao("MT", julho2017), -1);
    EXPECT_EQ(fAjusteHorarioVerao("MT", novembro2016), -1);
    EXPECT_EQ(fAjusteHorarioVerao("XX", novembro2016), 0);
}

TEST_F(Web, ServicoDeTempoDaUtcMenosDuasOuTresHoras) {
    struct Caso {
        qint64 segundos;  // since 1970, UTC
        double esperado;
    };
    const Caso casos[] = {
        {1479211200, serial(15, 11, 2016, 10, 0, 0)},  // 15/11/2016 12:00 UTC, summer time
        {1500120000, serial(15, 7, 2017, 9, 0, 0)},    // 15/07/2017 12:00 UTC
    };
    // Each case rewrites the page before reading it, so one address serves a new count of seconds.
    // The reading must fall between the expected instant and two seconds after it.
    for (const Caso& c : casos) {
        http.criarPagina("RelogioServidor.php", QByteArray::number(c.segundos));
        const double d = fHoraServicoTempo(5);
        EXPECT_GE(d, c.esperado);
        EXPECT_LE(d, c.esperado + 2.0 / 86400);
    }
    // The server's request log proves the reading went to the configured address rather than
    // coming from some other source.
    EXPECT_TRUE(http.registro().contains("RelogioServidor.php"));
}

// A page is outside input: a count of seconds past year 9999 is no date (it used to overflow the
// date arithmetic and come back as some date).
TEST(ServicoDeTempo, TextoQueNaoEHoraDaZero) {
    // Every malformed or out-of-range text gives 0: the largest 64-bit value, a value past year
    // 9999, a negative, zero, trailing letters and empty. Callers can therefore treat 0 as the
    // only failure value.
    for (const char* texto : {"9223372036854775807", "253402300800", "-5", "0", "12abc", ""})
        EXPECT_EQ(fDataDoServicoTempo(QString::fromLatin1(texto)), 0) << texto;
    EXPECT_GT(fDataDoServicoTempo(QStringLiteral("253402200000")), 0);  // 31/12/9999, before its end
    // A serial far beyond any representable date formats as an empty string, not as some
    // wrapped-around date.
    EXPECT_EQ(FormatData(1.0e14, "dd/mm/yyyy"), QString());
}

// The date is read from the h3 with id dia-topo and the time from the p with id relogio. When the
// relogio element is missing, the whole reading is 0 even though the date is still there.
TEST_F(Web, PaginaDeBrasilia) {
    http.criarPagina("brasilia.html",
                     "<html><h3 id=\"dia-topo\">Sexta-feira, 11 de Dezembro de 2026</h3>\n"
                     "<p id=\"relogio\">10:47:09</p></html>");
    const double d = fHoraPaginaBrasilia(5);
    EXPECT_GE(d, serial(11, 12, 2026, 10, 47, 9));
    EXPECT_LE(d, serial(11, 12, 2026, 10, 47, 11));
    http.criarPagina("brasilia.html",
                     "<html><h3 id=\"dia-topo\">Sexta-feira, 11 de Dezembro de 2026</h3></html>");
    EXPECT_EQ(fHoraPaginaBrasilia(5), 0);
}

// The order matters: first the missing page on the fixture server, then addresses that never
// answer. With a one-second limit each, the two dead addresses together must give up in under five
// seconds.
TEST_F(Web, ServicosMortosDaoZeroDentroDoTempo) {
    // A page that is missing.
    EXPECT_EQ(fHoraServicoTempo(2), 0);
    // Listening on port 0 lets the system pick a free port, which is then read back with
    // serverPort.
    QTcpServer mudo;
    ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost, 0));
    Ajustes a = ajustes();
    // A server that accepts and never answers; a port where nothing listens.
    a.relogioEnderecos = {QString("http://127.0.0.1:%1/x").arg(mudo.serverPort()), "http://127.0.0.1:1/y"};
    definirAjustes(a);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(fHoraServicoTempo(1), 0);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(fHoraPaginaBrasilia(1), 0);
    // An empty address is not turned into 0 like the dead services; it raises DbError.
    EXPECT_THROW(fLerPaginaWeb("", 1), DbError);
}

// The cipher output is upper-case hex with two characters per QString character, including the
// accented ones. Deciphering with the same key returns the text exactly. The checksum comes back
// as decimal text.
TEST(CifraWS, IdaEVoltaEmHexadecimal) {
    const QString texto = QStringLiteral("CONFIGFTP;Ação");
    const QString c = fCifrarWS(texto, "K3Y9ABC");
    EXPECT_EQ(c.size(), texto.size() * 2);
    EXPECT_EQ(c, c.toUpper());
    EXPECT_EQ(fDecifrarWS(c, "K3Y9ABC"), texto);
    EXPECT_EQ(fSomaVerificacaoWS("AB"), "131");
}

// Adds a recorded prompt as the global prompt, so any message box lands in caixas->textos instead
// of being shown. TearDown undoes this in the reverse order of SetUp.
class Diretorio : public Web {
  protected:
    void SetUp() override {
        Web::SetUp();
        definirPrompt(caixas);
    }
    void TearDown() override {
        definirPrompt(nullptr);
        Web::TearDown();
    }
    // Serves the web-service page as an XML rowset whose single row holds the value in the
    // CAMPORESPOSTA attribute. The value is pasted in unescaped, so it must not contain a single
    // quote.
    void responder(const QString& valor) {
        http.criarPagina("ws/Tarvo9ws.asp",
                         "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                         "xmlns:rs='urn:schemas-microsoft-com:rowset' "
                         "xmlns:z='#RowsetSchema'><s:Schema id='RowsetSchema'><s:ElementType name='row'>"
                         "<s:AttributeType name='CAMPORESPOSTA'/></s:ElementType></s:Schema><rs:data>"
                         "<z:row CAMPORESPOSTA='" +
                             valor.toUtf8() + "'/></rs:data></xml>");
    }
    std::shared_ptr<PromptGravado> caixas = std::make_shared<PromptGravado>();
};

TEST_F(Diretorio, AsDuasConexoesVemDoServicoWeb) {
    // The ciphered reply is a semicolon list: the passive/active word, then host, user and
    // password of the first connection, then the same three for the second.
    responder(fCifrarWS("Passivo;ftp1.exemplo;loja;s1;ftp2.exemplo;reserva;s2", ajustes().wsChave));
    const auto c = fBuscarConexoesDiretorio();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->host1, "ftp1.exemplo");
    EXPECT_EQ(c->usuario1, "loja");
    EXPECT_EQ(c->senha1, "s1");
    EXPECT_EQ(c->host2, "ftp2.exemplo");
    EXPECT_EQ(c->usuario2, "reserva");
    EXPECT_EQ(c->senha2, "s2");
    EXPECT_TRUE(c->passivo);
    // The request must carry the ciphered CONFIGFTP command and its checksum as the COMANDO and CS
    // parameters.
    EXPECT_TRUE(
        http.registro().contains("/ws/Tarvo9ws.asp?COMANDO=" + fCifrarWS("CONFIGFTP", ajustes().wsChave) +
                                 "&CS=" + fSomaVerificacaoWS("CONFIGFTP")));
    EXPECT_TRUE(caixas->textos.isEmpty());
}

TEST_F(Diretorio, ServicoQueFalhaNaoDaConexoes) {
    struct Caso {
        const char* nome;
        std::function<void()> preparar;
        QString aviso;
    };
    // The cases run in order against one server. morto stops the server, so it has to stay last. A
    // reply with too few fields fails without any message, while an ERRO reply is shown with a
    // fixed line appended after CRLF.
    const Caso casos[] = {
        {"erro", [&] { responder("ERRO: sem cadastro"); },
         "ERRO: sem cadastro\r\nNão foi possível buscar as conexões no site!"},
        {"curta", [&] { responder(fCifrarWS("Ativo;ftp1;u", ajustes().wsChave)); }, QString()},
        {"morto", [&] { http.parar(); }, "Não foi possível acessar o servidor da Tarvo!"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Texts left over from the previous case are cleared, so each case is checked only against
        // the messages it produced itself.
        caixas->textos.clear();
        c.preparar();
        EXPECT_FALSE(fBuscarConexoesDiretorio());
        if (c.aviso.isEmpty())
            EXPECT_TRUE(caixas->textos.isEmpty());
        else
            EXPECT_EQ(caixas->textos, QStringList{c.aviso});
    }
}

}  // namespace
}  // namespace tarvo::teste
