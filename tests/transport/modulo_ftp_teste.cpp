// ModuloFTP against a real FTP server on loopback, and the same operations in folder mode.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <ostream>

#include "common/ajustes.h"
#include "common/historico.h"
#include "servers/servidor_ftp.h"
#include "support/pasta_temporaria.h"
#include "transport/modulo_ftp.h"

namespace tarvo {
namespace {

using teste::PastaTemporaria;
using teste::ServidorFTP;

// The history of the test without time stamps, one entry per line.
std::string transcricao() {
    // Removes the date-and-time prefix, followed by three blanks, that each history entry carries.
    // The result is trimmed, so expected texts have no trailing line break.
    static const QRegularExpression hora(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d   )");
    QString t = historico().texto();
    t.remove(hora);
    t.replace("\r\n", "\n");
    return t.trimmed().toStdString();
}

// Bytes depend only on their index, so the same size always gives the same content, and any lost,
// truncated or reordered byte shows when compared.
QByteArray amostra(int tamanho) {
    QByteArray b(tamanho, Qt::Uninitialized);
    for (int i = 0; i < tamanho; ++i) {
        const unsigned n = static_cast<unsigned>(i);
        b[i] = static_cast<char>((n * 7919u + (n >> 9)) & 0xffu);
    }
    return b;
}

std::vector<std::string> nomes(const std::vector<ArquivoFTP>& v) {
    std::vector<std::string> r;
    for (const auto& a : v) r.push_back(a.Nome.toStdString());
    return r;
}

std::vector<std::string> texto(const QStringList& l) {
    std::vector<std::string> r;
    for (const QString& s : l) r.push_back(s.toStdString());
    return r;
}

class ModuloFTPTeste : public ::testing::Test {
  protected:
    // Turning off the mirror file and clearing the history leaves only this test's entries for
    // transcricao. Settings go back to defaults except ftpTls, which is set to "off" for the
    // loopback server.
    void SetUp() override {
        historico().definirArquivoEspelho(QString());
        historico().limpar();
        Ajustes a = Ajustes::padrao();
        a.ftpTls = "off";
        definirAjustes(a);
    }

    ParametrosTransporte parametros(const ServidorFTP& s) const {
        ParametrosTransporte p;
        // Both connections name the same server and account, so a test that gets through only on
        // the second attempt still reaches a working folder.
        p.vRemoteHost1 = p.vRemoteHost2 = s.host();
        p.vUserName1 = p.vUserName2 = "loja";
        p.vPassWord1 = p.vPassWord2 = "segredo";
        p.vPasta = "TESTE";
        p.vTempoEspera = 3;  // short waits keep a failing test short
        return p;
    }

    // A module connected to the exchange folder of the server.
    void conectar(ModuloFTP& m, const ServidorFTP& s) {
        m.definirParametros(parametros(s));
        // fConectarFTP returns which connection succeeded, 1 or 2, or 0 when none did. On failure
        // the transcript is printed to show which step broke.
        ASSERT_EQ(m.fConectarFTP(0, "TESTE"), 1) << transcricao();
        // The connection state is set as the cycle would set it, and later checks such as the
        // reconnection test read it back as 1.
        m.vEstConexao = 1;
    }
};

TEST_F(ModuloFTPTeste, PrimeiraConexaoEntraNaPasta) {
    ServidorFTP s;
    ASSERT_TRUE(s.iniciar());
    ModuloFTP m;
    conectar(m, s);
    // The working folder is the base folder followed by vPasta. The password must never reach the
    // history, on success or on failure.
    EXPECT_EQ(transcricao(), "PRIMEIRA CONEXÃO... Ok\nPasta TESTE acessada com sucesso.");
    EXPECT_TRUE(m.conexaoAberta());
    EXPECT_EQ(m.fPastaAtualFTP().toStdString(), "/Html/Lojas/TESTE");
    EXPECT_FALSE(historico().texto().contains("segredo"));

    // the cycle may ask for the second connection directly: the first is not tried
    historico().limpar();
    // Asking for connection 2 goes straight to it: the transcript has no PRIMEIRA line.
    EXPECT_EQ(m.fConectarFTP(2, "TESTE"), 2);
    EXPECT_EQ(transcricao(), "SEGUNDA CONEXÃO... Ok\nPasta TESTE acessada com sucesso.");
    m.pDesconectarFTP();
    EXPECT_FALSE(m.conexaoAberta());
}

// Three different first-attempt failures each write their own error code, and every time the
// second connection still succeeds. portaLivre supplies a port with nothing listening.
TEST_F(ModuloFTPTeste, PrimeiraFalhaESegundaAtende) {
    ServidorFTP s;
    ASSERT_TRUE(s.iniciar());
    struct Caso {
        const char* descricao;
        QString host, senha;
        QString linha;  // what the first attempt writes
    } casos[] = {
        {"nada escuta", QString("127.0.0.1:%1").arg(ServidorFTP::portaLivre()), "segredo",
         "PRIMEIRA CONEXÃO... Falhou - Erro: 12029"},
        {"senha errada", s.host(), "errada", "PRIMEIRA CONEXÃO... Falhou - Erro: 12014"},
        {"host com caminho", "127.0.0.1/x@y", "segredo", "PRIMEIRA CONEXÃO... Falhou - Erro: 12005"},
    };
    for (const auto& c : casos) {
        // History and module are new in each case, so one case's connection or entries cannot leak
        // into the next.
        historico().limpar();
        ModuloFTP m;
        ParametrosTransporte p = parametros(s);
        p.vRemoteHost1 = c.host;
        p.vPassWord1 = c.senha;
        m.definirParametros(p);
        EXPECT_EQ(m.fConectarFTP(0, "TESTE"), 2) << c.descricao;
        EXPECT_EQ(transcricao(),
                  c.linha.toStdString() + "\nSEGUNDA CONEXÃO... Ok\nPasta TESTE acessada com sucesso.")
            << c.descricao;
        EXPECT_FALSE(historico().texto().contains("segredo"));
    }
}

TEST_F(ModuloFTPTeste, LoginSemAPastaTentaASegundaConta) {
    ServidorFTP::Opcoes o;
    // The first account logs in but has no store folder, since pastasLojas is empty and only
    // loja2's folder is created. Its line therefore reads Falhou with no error code, and the
    // second account is used.
    o.usuarios = {{"loja", "segredo", "loja"}, {"loja2", "outra", "loja2"}};
    o.pastasLojas = {};
    ServidorFTP s(o);
    QDir().mkpath(s.pastaLoja("TESTE", "loja2"));
    ASSERT_TRUE(s.iniciar());
    ModuloFTP m;
    ParametrosTransporte p = parametros(s);
    p.vUserName2 = "loja2";
    p.vPassWord2 = "outra";
    m.definirParametros(p);
    EXPECT_EQ(m.fConectarFTP(0, "TESTE"), 2);
    EXPECT_EQ(transcricao(),
              "PRIMEIRA CONEXÃO... Falhou\nSEGUNDA CONEXÃO... Ok\nPasta TESTE acessada com sucesso.");

    historico().limpar();
    // With the second password also wrong, both attempts fail, the result is 0, and the history
    // ends with the folder message and the abort line.
    p.vPassWord2 = "errada";
    m.definirParametros(p);
    EXPECT_EQ(m.fConectarFTP(0, "TESTE"), 0);
    EXPECT_EQ(transcricao(),
              "PRIMEIRA CONEXÃO... Falhou\nSEGUNDA CONEXÃO... Falhou - Erro: 12014\n"
              "A pasta TESTE não pode ser acessada.\nOperação abortada.");
}

TEST_F(ModuloFTPTeste, PastaAtualQueNaoTerminaComAPasta) {
    ServidorFTP::Opcoes o;
    // The server reports its working folder in lower case. The module then refuses the folder,
    // returns 0 without trying the second connection, and leaves the session open, as
    // conexaoAberta shows.
    o.pwdMinusculo = true;
    ServidorFTP s(o);
    ASSERT_TRUE(s.iniciar());
    ModuloFTP m;
    m.definirParametros(parametros(s));
    EXPECT_EQ(m.fConectarFTP(0, "TESTE"), 0);
    EXPECT_EQ(transcricao(),
              "PRIMEIRA CONEXÃO... Falhou\nHouve conexão, porém a pasta TESTE não pode ser acessada.\n"
              "Operação abortada.");
    EXPECT_TRUE(m.conexaoAberta());
}

TEST(PastaBase, UsuarioEspecialDoProvedor) {
    Ajustes a = Ajustes::padrao();
    a.usuarioEspecial = "Especial";
    a.provedorDominio = "provedor.com.br";
    definirAjustes(a);
    // The www/ prefix appears only when the user matches usuarioEspecial and the host contains
    // provedorDominio, both ignoring case. Any other combination gives Html/Lojas/.
    EXPECT_EQ(ModuloFTP::fPastaBase("ftp.PROVEDOR.com.br", "especial"), "www/Html/Lojas/");
    EXPECT_EQ(ModuloFTP::fPastaBase("ftp.outro.com.br", "especial"), "Html/Lojas/");
    EXPECT_EQ(ModuloFTP::fPastaBase("ftp.provedor.com.br", "loja"), "Html/Lojas/");
    // There is no fixture here, so the defaults are put back by hand. EXPECT does not abort, so
    // this line still runs when a check fails.
    definirAjustes(Ajustes::padrao());
}

TEST_F(ModuloFTPTeste, ReconectaDepoisQueOServidorReinicia) {
    ServidorFTP s;
    ASSERT_TRUE(s.iniciar());
    s.criarArquivo("01-LOTE00010000.ZIP", "abc");
    ModuloFTP m;
    conectar(m, s);
    ASSERT_TRUE(m.fListarArquivosFTP(true));
    // The restart drops the session. The next listing has to log RECONEXÃO, reconnect through the
    // first connection and enter the folder again before listing.
    ASSERT_TRUE(s.reiniciar());
    historico().limpar();
    ASSERT_TRUE(m.fListarArquivosFTP(false));
    EXPECT_EQ(
        transcricao(),
        "RECONEXÃO\nPRIMEIRA CONEXÃO... Ok\nPasta TESTE acessada com sucesso.\nCarregando arquivos... Ok");
    EXPECT_EQ(nomes(m.vArquivosFTP), texto({"01-LOTE00010000.ZIP"}));
    EXPECT_EQ(m.vEstConexao, 1);
}

// Every operation asks the server again, even right after another check: a server that went away
// in between is met by the reconnection, not by the operation.
TEST_F(ModuloFTPTeste, ConferenciaLogoAposOutraPerguntaDeNovo) {
    ServidorFTP s;
    ASSERT_TRUE(s.iniciar());
    ModuloFTP m;
    conectar(m, s);
    // This first check runs against a live server. History is cleared after it, so only the second
    // call, made after the restart, is judged.
    m.pReconectarFTP();
    ASSERT_TRUE(s.reiniciar());
    historico().limpar();
    m.pReconectarFTP();
    EXPECT_EQ(transcricao(), "RECONEXÃO\nPRIMEIRA CONEXÃO... Ok\nPasta TESTE acessada com sucesso.");
}

TEST_F(ModuloFTPTeste, ServidorQueNaoVoltaFazAsOperacoesFalharemSemQuebrar) {
    ServidorFTP s;
    ASSERT_TRUE(s.iniciar());
    ModuloFTP m;
    conectar(m, s);
    // The failed reconnection leaves no session. The second listing shows that no half-open state
    // is kept, and the upload shows that transfers also fail without crashing.
    s.parar();
    // The reconnection fails and leaves no session: every later operation must fail cleanly.
    EXPECT_FALSE(m.fListarArquivosFTP(false));
    EXPECT_FALSE(m.fListarArquivosFTP(false));
    PastaTemporaria p;
    EXPECT_FALSE(m.fEnviarArquivoFTP("01-LOTE00010000.ZIP", p.escrever("01-LOTE00010000.ZIP", "abc")));
}

TEST_F(ModuloFTPTeste, EnviarSobreNomeExistenteReceberRenomearExcluir) {
    ServidorFTP s;
    ASSERT_TRUE(s.iniciar());
    PastaTemporaria local;
    s.criarArquivo("01-lote00010000.zip", "antigo");  // a server that keeps names in lower case
    s.criarArquivo("02-LOTE00010000.ZIP", "de outra loja");
    ModuloFTP m;
    conectar(m, s);
    ASSERT_TRUE(m.fListarArquivosFTP(true));
    ASSERT_TRUE(m.fExisteArquivoFTP("01-LOTE00010000.ZIP"));
    // The record holds the upper-cased name, so a lookup by the server's lower-case spelling finds
    // nothing.
    EXPECT_FALSE(m.fExisteArquivoFTP("01-lote00010000.zip"));  // listed names are upper case
    EXPECT_TRUE(m.fExisteParteArquivoFTP("-LOTE"));
    // The size is the 6 bytes of "antigo". An unlisted name gives 0.
    EXPECT_EQ(m.fTamanhoArquivoFTP("01-LOTE00010000.ZIP"), 6);
    EXPECT_EQ(m.fTamanhoArquivoFTP("NADA.ZIP"), 0);

    // download under the listed (upper-case) name, CRLF untouched
    EXPECT_TRUE(m.fReceberArquivoFTP("01-LOTE00010000.ZIP", local.arquivo("r.zip")));
    EXPECT_EQ(local.ler("r.zip"), "antigo");

    // upload over the existing name: the old file is deleted first, then the new content stored
    const QByteArray dados = amostra(3 * 1024 * 1024) + "\r\n";
    local.escrever("novo.zip", dados);
    ASSERT_TRUE(m.fEnviarArquivoFTP("01-LOTE00010000.ZIP", local.arquivo("novo.zip")));
    QFile enviado(s.pastaLoja() + "/01-LOTE00010000.ZIP");
    ASSERT_TRUE(enviado.open(QIODevice::ReadOnly));
    EXPECT_EQ(enviado.readAll(), dados);
    EXPECT_FALSE(QFile::exists(s.pastaLoja() + "/01-lote00010000.zip"));

    // a listed name that another unit removed meanwhile still uploads
    ASSERT_TRUE(m.fListarArquivosFTP(true));
    // The file is removed behind the module's back, so the listing still shows it when the upload
    // runs.
    QFile::remove(s.pastaLoja() + "/02-LOTE00010000.ZIP");
    EXPECT_TRUE(m.fEnviarArquivoFTP("02-LOTE00010000.ZIP", local.arquivo("novo.zip")));

    EXPECT_TRUE(m.fRenomearArquivoFTP("02-LOTE00010000.ZIP", "02-LOTE00020000.ZIP"));
    EXPECT_FALSE(m.fRenomearArquivoFTP("NAO-EXISTE.ZIP", "X.ZIP"));
    ASSERT_TRUE(m.fListarArquivosFTP(true));
    // Deleting updates vArquivosFTP itself, since the check reads the records without listing
    // again.
    EXPECT_TRUE(m.fExcluirArquivoFTP("02-LOTE00020000.ZIP", false));
    EXPECT_EQ(nomes(m.vArquivosFTP), texto({"01-LOTE00010000.ZIP"}));

    // names that would leave the folder or break the command line never reach the server
    EXPECT_FALSE(m.fEnviarArquivoFTP("../fora.zip", local.arquivo("novo.zip")));
    EXPECT_FALSE(m.fRenomearArquivoFTP("01-LOTE00010000.ZIP", "X\r\nDELE 01-LOTE00010000.ZIP"));
    // Nothing was written above the store folder, so the ../ name was refused before any command
    // was sent.
    EXPECT_FALSE(QFile::exists(s.home() + "/Html/Lojas/fora.zip"));
}

TEST_F(ModuloFTPTeste, TransferenciaCortadaNaoDeixaArquivoCompleto) {
    ServidorFTP s;
    ASSERT_TRUE(s.iniciar());
    PastaTemporaria local;
    const QByteArray dados = amostra(2 * 1024 * 1024);
    s.criarArquivo("01-LOTE00010000.ZIP", dados);
    ModuloFTP m;
    conectar(m, s);
    ASSERT_TRUE(m.fListarArquivosFTP(true));

    // From here the server cuts every transfer short, until the -1 call below turns this off.
    s.cortarTransferencias(300000);
    EXPECT_FALSE(m.fReceberArquivoFTP("01-LOTE00010000.ZIP", local.arquivo("01-LOTE00010000.ZIP")));
    EXPECT_FALSE(QFile::exists(local.arquivo("01-LOTE00010000.ZIP")));
    // A cut download leaves no file at all in the local folder, neither under the target name nor
    // under any other.
    EXPECT_TRUE(QDir(local.caminho()).entryList(QDir::Files).isEmpty());

    local.escrever("envio.zip", dados);
    EXPECT_FALSE(m.fEnviarArquivoFTP("01-NOTA00010000.ZIP", local.arquivo("envio.zip")));
    // A cut upload leaves nothing under the target name on the server, so no other unit can take a
    // truncated package.
    EXPECT_FALSE(QFile::exists(s.pastaLoja() + "/01-NOTA00010000.ZIP"));

    // the next transfers work again, over a new connection
    s.cortarTransferencias(-1);
    EXPECT_TRUE(m.fReceberArquivoFTP("01-LOTE00010000.ZIP", local.arquivo("01-LOTE00010000.ZIP")));
    EXPECT_EQ(local.ler("01-LOTE00010000.ZIP"), dados);
}

// A large exchange folder is ordered too: read in the server's order, a unit's later package
// would be imported before an earlier one.
TEST_F(ModuloFTPTeste, ListagemOrdenadaQualquerQueSejaOTamanho) {
    ServidorFTP s;
    ASSERT_TRUE(s.iniciar());
    // Every file time is in the past, a day back and then one minute earlier per file, with higher
    // sequences getting earlier times.
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    ModuloFTP m;
    conectar(m, s);
    for (const int n : {100, 101, 300}) {
        // The folder is emptied for each count, so each listing holds exactly the n files of that
        // round.
        QDir(s.pastaLoja()).removeRecursively();
        QStringList ordenados;
        for (int i = 0; i < n; ++i) {
            // higher sequences carry earlier times: only the sequence pass puts them in order
            const QString nome = QString("01-LOTE%1.ZIP").arg((i + 1) * 10000, 8, 10, QChar('0'));
            s.criarArquivo(nome, "x", base.addSecs(-60 * i));
            ordenados << nome;
        }
        QStringList servidor;  // the order the server reads its folder in
        for (QDirIterator it(s.pastaLoja(), QDir::Files); it.hasNext();)
            servidor << it.next().section('/', -1);
        // This guard makes sure the server's own read order is not already the expected one, so a
        // pass really proves the ordering was applied.
        ASSERT_NE(servidor, ordenados) << "the server already lists in sequence order: nothing to show";
        ASSERT_TRUE(m.fListarArquivosFTP(true));
        EXPECT_EQ(nomes(m.vArquivosFTP), texto(ordenados)) << n << " files";
    }
}

TEST_F(ModuloFTPTeste, PastaVaziaEUmaListagemComRegistroVazio) {
    ServidorFTP s;
    ASSERT_TRUE(s.iniciar());
    ModuloFTP m;
    conectar(m, s);
    EXPECT_TRUE(m.fListarArquivosFTP(false));
    // An empty folder still lists successfully, giving one default record rather than no records.
    // The lookups below must not mistake that record for a file.
    ASSERT_EQ(m.vArquivosFTP.size(), 1u);
    EXPECT_EQ(m.vArquivosFTP[0], ArquivoFTP{});
    EXPECT_FALSE(m.fExisteArquivoFTP(""));
    EXPECT_FALSE(m.fExisteParteArquivoFTP("LOTE"));
    EXPECT_EQ(transcricao(),
              "PRIMEIRA CONEXÃO... Ok\nPasta TESTE acessada com sucesso.\nCarregando arquivos... Ok");
}

// MLSD, LIST and folder mode give the same records for the same folder; names no disk could hold
// are dropped wherever they come from.
TEST_F(ModuloFTPTeste, MLSDListEPastaDaoOsMesmosRegistros) {
    const QDateTime ontem = QDateTime::currentDateTime().addDays(-1);
    const QDateTime t(ontem.date(), QTime(9, 15));
    auto preparar = [&](ServidorFTP& s) {
        s.criarArquivo("01-LOTE00134709.ZIP", "aaaa", t);
        s.criarArquivo("02-LOTE00010000.ZIP", "bb", t.addSecs(1800));
        s.criarArquivo("01-LOTE00120000.ZIP", "c", t.addSecs(3600));
        s.criarArquivo("0102-TRAN000000007.ZIP", amostra(5000), t.addSecs(-7200));
        QDir().mkpath(s.pastaLoja() + "/subpasta");
    };
    ServidorFTP::Opcoes comMLSD;
    // The extra names appear only in the server listings. Folder mode reads the same store folder
    // from disk, so it never sees them, and all three modes must drop them.
    comMLSD.listarExtra = {"../x-LOTE00010000.ZIP", "a\\b.ZIP"};
    ServidorFTP::Opcoes soLIST = comMLSD;
    soLIST.semMLSD = true;
    ServidorFTP s1(comMLSD), s2(soLIST);
    preparar(s1);
    preparar(s2);
    ASSERT_TRUE(s1.iniciar());
    ASSERT_TRUE(s2.iniciar());

    auto listar = [&](ModuloFTP& m) {
        EXPECT_TRUE(m.fListarArquivosFTP(true));
        auto v = m.vArquivosFTP;
        // the order of the non-package name depends on how the folder is read; compare by name
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.Nome < b.Nome; });
        return v;
    };
    ModuloFTP ftp1, ftp2, pasta;
    conectar(ftp1, s1);
    conectar(ftp2, s2);
    ParametrosTransporte p;
    p.vOffLine = true;
    // Folder mode points straight at the first server's store folder, so it sees the same files
    // without going through FTP.
    p.vPasta = s1.pastaLoja();
    pasta.definirParametros(p);
    ASSERT_EQ(pasta.fConectarPasta(p.vPasta), 2);

    const auto r1 = listar(ftp1);
    ASSERT_EQ(nomes(r1), texto({"01-LOTE00120000.ZIP", "01-LOTE00134709.ZIP", "0102-TRAN000000007.ZIP",
                                "02-LOTE00010000.ZIP"}));
    // Record 1 after sorting by name is 01-LOTE00134709: 4 bytes at 09:15 yesterday.
    EXPECT_EQ(r1[1].Data, t.toString("dd/MM/yyyy"));
    EXPECT_EQ(r1[1].Hora, "09:15");
    EXPECT_EQ(r1[1].Tamanho, 4);
    EXPECT_EQ(r1, listar(ftp2));
    EXPECT_EQ(r1, listar(pasta));

    // in received order, the packages follow the same sequence in every mode
    QStringList lotes1, lotesPasta;
    for (const auto& a : ftp1.vArquivosFTP)
        if (a.Nome.contains("LOTE")) lotes1 << a.Nome;
    for (const auto& a : pasta.vArquivosFTP)
        if (a.Nome.contains("LOTE")) lotesPasta << a.Nome;
    EXPECT_EQ(texto(lotes1), texto({"01-LOTE00120000.ZIP", "01-LOTE00134709.ZIP", "02-LOTE00010000.ZIP"}));
    EXPECT_EQ(texto(lotes1), texto(lotesPasta));
}

// One script of file operations, run on the FTP server and on a folder: same answers, same records.
TEST_F(ModuloFTPTeste, RoteiroIgualNosDoisModos) {
    ServidorFTP s;
    ASSERT_TRUE(s.iniciar());
    PastaTemporaria troca, local;
    const QDateTime t(QDate::currentDate().addDays(-2), QTime(8, 0));
    for (const QString& pasta : {s.pastaLoja(), troca.caminho()}) {
        QFile f(pasta + "/01-LOTE00020000.ZIP");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("dois");
        // Flushing before setting the time keeps the pending write from changing the modification
        // time afterwards, so date and hour stay fixed for the final record.
        f.flush();
        f.setFileTime(t, QFileDevice::FileModificationTime);
        f.close();
    }
    local.escrever("pacote.zip", amostra(70000));

    auto roteiro = [&](ModuloFTP& m) {
        QStringList r;
        auto b = [&](bool v) { r << (v ? "1" : "0"); };
        b(m.fListarArquivosFTP(true));
        b(m.fEnviarArquivoFTP("01-LOTE00030000.ZIP", local.arquivo("pacote.zip")));
        b(m.fRenomearArquivoFTP("01-LOTE00030000.ZIP", "01-LOTE00040000.ZIP"));
        b(m.fListarArquivosFTP(true));
        b(m.fReceberArquivoFTP("01-LOTE00040000.ZIP", local.arquivo("volta.zip")));
        b(local.ler("volta.zip") == local.ler("pacote.zip"));
        b(m.fReceberArquivoFTP("NAO-EXISTE.ZIP", local.arquivo("nada.zip")));
        b(m.fExcluirArquivoFTP("01-LOTE00040000.ZIP", false));
        b(m.fListarArquivosFTP(true));
        for (const auto& a : m.vArquivosFTP)
            r << a.Nome + " " + QString::number(a.Tamanho) + " " + a.Data + " " + a.Hora;
        // Removing the downloaded copy lets the second run start from the same local files as the
        // first.
        QFile::remove(local.arquivo("volta.zip"));
        return r;
    };

    ModuloFTP ftp;
    conectar(ftp, s);
    ModuloFTP pasta;
    ParametrosTransporte p;
    p.vOffLine = true;
    p.vPasta = troca.caminho();
    pasta.definirParametros(p);
    historico().limpar();
    // In folder mode fConectarFTP connects to the folder, returns 2 and logs CONECTANDO SERVIDOR
    // instead of the two FTP attempts.
    EXPECT_EQ(pasta.fConectarFTP(0, troca.caminho()), 2);
    EXPECT_EQ(
        transcricao(),
        ("CONECTANDO SERVIDOR... Ok\nPasta " + troca.caminho() + " acessada com sucesso.").toStdString());

    const QStringList r = roteiro(ftp);
    // The 0 is the download of a missing name. All other steps succeed, and only the original file
    // is left, with its fixed date and 08:00.
    EXPECT_EQ(texto(r), texto({"1", "1", "1", "1", "1", "1", "0", "1", "1",
                               "01-LOTE00020000.ZIP 4 " + t.toString("dd/MM/yyyy") + " 08:00"}));
    EXPECT_EQ(texto(roteiro(pasta)), texto(r));

    historico().limpar();
    // A folder that does not exist gives 0 and the same abort lines the FTP path writes.
    EXPECT_EQ(pasta.fConectarPasta(troca.caminho() + "/falta"), 0);
    EXPECT_EQ(transcricao(), ("CONECTANDO SERVIDOR... Falhou\nA pasta " + troca.caminho() +
                              "/falta não pode ser acessada.\nOperação abortada.")
                                 .toStdString());
}

}  // namespace
}  // namespace tarvo
