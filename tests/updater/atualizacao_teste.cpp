// The updater and the update check over the FTP test server, through the real programs: a unit
// folder holds tarvoon and atualiza, the account's root the signed update files, and
// "tarvoon --once" installs what the exchange folder offers.
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "common/assinatura.h"
#include "common/versao.h"
#include "rede_em_processo.h"
#include "servers/servidor_ftp.h"
#include "transport/compactacao.h"
#include "updater/atualizacao.h"
#include "updater/nomes_atualizacao.h"

namespace tarvo::teste {
namespace {

// Result of one child run: codigo stays -1 when the run timed out or did not end with a normal
// exit, and saida holds stdout and stderr together.
struct Execucao {
    int codigo = -1;
    QString saida;
};

// Runs a program and waits up to 240000 ms, four minutes, for it to end; on time-out the child is
// killed, "(time-out)" is appended to what it printed, and codigo is left at -1.
Execucao executar(const QString& programa, const QStringList& argumentos, const QString& pasta,
                  const QString& cwd = QString()) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the child's per-user configuration at the unit's own xdg folder, so the autostart
    // check in the first test looks inside the test folder and not the user's home.
    env.insert("XDG_CONFIG_HOME", pasta + "/xdg");
    p.setProcessEnvironment(env);
    // Both streams go to one channel, so the message checks below match text whatever stream
    // printed it.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
    p.start(programa, argumentos);
    Execucao e;
    if (!p.waitForFinished(240000)) {
        p.kill();
        // Waits again after kill so the process is reaped before its output is read.
        p.waitForFinished();
        e.saida = QString::fromUtf8(p.readAll()) + "\n(time-out)";
        return e;
    }
    // A crash also maps to -1, so it can never pass for the expected exit codes 0 or 2.
    e.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    e.saida = QString::fromUtf8(p.readAll());
    return e;
}

// SHA-256 of the whole file, or an empty array when it cannot be opened, so a missing file never
// equals the stored hash of the old program.
QByteArray hash(const QString& arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Reads only stdout of "--version", trimmed, waiting 15000 ms; the result is empty when the
// program does not start or prints nothing.
QString versaoDe(const QString& programa) {
    QProcess p;
    p.start(programa, {"--version"});
    p.waitForFinished(15000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// What the server's root holds for one test.
enum class Assinado { Sim, Nao, Adulterado };

class AtualizacaoTeste : public RedeTeste {
  protected:
    // Built once for the suite: TARVOON.TRV from the new main binary, KELVAR.TRV from a one-line
    // text file, and one key pair, so every signature in every test comes from the same secret
    // key.
    static void SetUpTestSuite() {
        pacotes_ = std::make_unique<PastaTemporaria>();
        // The new main program as an update file, made once for the suite.
        ASSERT_TRUE(fCompactarTRV(TARVOON_NOVO_BIN, pacotes_->arquivo("TARVOON.TRV")));
        // The content that must later reappear, unchanged, as Kelvar.dll in the unit folder.
        pacotes_->escrever("kelvar", "linha cifrada\r\n");
        ASSERT_TRUE(fCompactarTRV(pacotes_->arquivo("kelvar"), pacotes_->arquivo("KELVAR.TRV")));
        chaves_ = assinatura::gerarChaves();
    }
    static void TearDownTestSuite() { pacotes_.reset(); }

    // Each test gets a fresh FTP server and unit; both connection hosts point at that one server
    // with the same account.
    void SetUp() override {
        RedeTeste::SetUp();
        ASSERT_TRUE(ftp_.iniciar());
        const QStringList conexao = {"vOffLine=0",      "vPasta=TESTE",       "vRemoteHost1=" + ftp_.host(),
                                     "vUserName1=loja", "vPassWord1=segredo", "vRemoteHost2=" + ftp_.host(),
                                     "vUserName2=loja", "vPassWord2=segredo"};
        loja_ = &criarUnidade(2, {"01020000", "02020000"}, conexao);
        pasta_ = loja_->pasta;
        // The unit's folder holds its own programs: the updater replaces them there.
        ASSERT_TRUE(QFile::copy(TARVOON_BIN, principal()));
        ASSERT_TRUE(QFile::copy(ATUALIZA_BIN, pasta_ + "/atualiza"));
        // Baseline hash; every failing case must find the main program byte for byte equal to
        // this.
        antigo_ = hash(principal());
        definirChave(QString::fromLatin1(chaves_.publica));
        versaoNova_ = versaoDe(TARVOON_NOVO_BIN);
        // The offered version must differ from the running one, or the check would find nothing to
        // install and the tests would prove nothing.
        ASSERT_NE(versaoNova_, fVersaoPrograma());
    }

    QString principal() const { return pasta_ + "/tarvoon"; }
    QString raiz() const { return ftp_.home("loja"); }

    // An empty chave is how the "sem chave" case leaves the unit with no public key.
    void definirChave(const QString& chave) {
        Ajustes a = carregarAjustes(pasta_);
        a.chavePublicaAtualizacao = chave;
        ASSERT_TRUE(gravarAjustes(pasta_, a));
    }

    // Places an update file on the server's root, signed as asked.
    void oferecerArquivo(const QString& nome, Assinado assinado = Assinado::Sim,
                         const QByteArray& conteudo = QByteArray()) {
        // A null default means the bytes come from the suite's package folder under the same name.
        QByteArray bytes = conteudo;
        if (bytes.isNull()) {
            QFile f(pacotes_->arquivo(nome));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            bytes = f.readAll();
        }
        QFile destino(raiz() + "/" + nome);
        ASSERT_TRUE(destino.open(QIODevice::WriteOnly));
        // The signature is taken over the intact bytes, with the file name passed too, before any
        // tampering.
        const QByteArray sig = assinatura::assinar(nome, bytes, chaves_.secreta);
        // Flips the lowest bit of the middle byte, e.g. byte 5 of a 10-byte file, so the file no
        // longer matches its signature.
        if (assinado == Assinado::Adulterado)
            bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
        destino.write(bytes);
        destino.close();
        // Nao writes no signature file at all, so a stale one from an earlier call must be removed
        // by the caller.
        if (assinado != Assinado::Nao) {
            QFile s(assinatura::caminhoAssinatura(raiz() + "/" + nome));
            ASSERT_TRUE(s.open(QIODevice::WriteOnly));
            s.write(sig);
        }
    }
    // The offer in the exchange folder.
    void oferecerVersao(const QString& versao) { ftp_.criarArquivo("ATUALIZA-" + versao + ".TXT", {}); }

    // One run of the copied main program on the unit folder, stopping after a single cycle.
    Execucao umCiclo() {
        pLiberarConfiguracoes();
        return executar(principal(), {"--dir", pasta_, "--once"}, pasta_);
    }

    // The old program stays, as it was, and nothing is left half-installed.
    void esperarProgramaAntigo(const Execucao& e) {
        // In these tests a refused or failed update ends the run with exit code 2.
        EXPECT_EQ(e.codigo, 2) << qPrintable(e.saida);
        EXPECT_TRUE(e.saida.contains("Não foi possível completar a atualização!")) << qPrintable(e.saida);
        EXPECT_EQ(hash(principal()), antigo_);
        EXPECT_FALSE(QFileInfo::exists(pasta_ + "/tarvoon_novo"));
        // Running the program for its version also shows that the kept file still starts.
        EXPECT_EQ(versaoDe(principal()), fVersaoPrograma());
    }

    // Shared by all tests of the suite and freed in TearDownTestSuite.
    static inline std::unique_ptr<PastaTemporaria> pacotes_;
    static inline assinatura::ParDeChaves chaves_;
    ServidorFTP ftp_;
    UnidadeRede* loja_ = nullptr;
    QString pasta_;
    QByteArray antigo_;
    QString versaoNova_;
};

// Both files signed and the new version offered: the install must succeed, keep the old program as
// tarvoon.bak and unpack KELVAR.TRV into Kelvar.dll.
TEST_F(AtualizacaoTeste, VersaoAssinadaEhInstaladaComBackupEConfirmadaNaVerificacaoSeguinte) {
    oferecerArquivo("TARVOON.TRV");
    oferecerArquivo("KELVAR.TRV");
    oferecerVersao(versaoNova_);

    const Execucao e = umCiclo();
    ASSERT_EQ(e.codigo, 0) << qPrintable(e.saida);
    EXPECT_TRUE(e.saida.contains("Recebendo o arquivo TARVOON.TRV... Ok")) << qPrintable(e.saida);
    EXPECT_TRUE(e.saida.contains("Atualização concluída com sucesso."));
    EXPECT_FALSE(e.saida.contains("### PENDÊNCIA DO SISTEMA."));
    EXPECT_EQ(versaoDe(principal()), versaoNova_);
    EXPECT_EQ(hash(pasta_ + "/tarvoon.bak"), antigo_);
    EXPECT_TRUE(QFileInfo(principal()).isExecutable());
    QFile kelvar(pasta_ + "/Kelvar.dll");
    ASSERT_TRUE(kelvar.open(QIODevice::ReadOnly));
    EXPECT_EQ(kelvar.readAll(), pacotes_->ler("kelvar"));
    EXPECT_FALSE(QFileInfo::exists(pasta_ + "/tarvoon_novo"));
    // A single run has no desktop session: no logon entry.
    EXPECT_FALSE(QFileInfo::exists(pasta_ + "/xdg/autostart/OnLineXLog.desktop"));

    // The next check finds the versions equal and confirms once.
    const Execucao seguinte = umCiclo();
    EXPECT_EQ(seguinte.codigo, 0) << qPrintable(seguinte.saida);
    // The second run, with versions now equal, leaves the confirmation file in the exchange folder
    // and downloads nothing.
    EXPECT_TRUE(QFileInfo::exists(ftp_.pastaLoja() + "/02-ATUALIZADO.TXT"));
    EXPECT_FALSE(seguinte.saida.contains("Recebendo o arquivo TARVOON.TRV"));
}

// Each case reuses the same fixture, so files and settings left by the case before must be reset.
TEST_F(AtualizacaoTeste, ArquivoRecusadoDeixaOProgramaAntigoComUmaLinhaDePendencia) {
    struct Caso {
        const char* nome;
        Assinado assinado;
        bool semChave;
        const char* motivo;
    };
    const Caso casos[] = {
        {"assinatura adulterada", Assinado::Adulterado, false, "assinatura inválida"},
        {"sem assinatura", Assinado::Nao, false, "sem assinatura"},
        {"sem chave", Assinado::Sim, true, "nenhuma chave pública configurada"},
    };
    oferecerVersao(versaoNova_);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Removed every round because the Nao case writes no signature and an earlier one would
        // still be valid.
        QFile::remove(raiz() + "/TARVOON.SIG");
        oferecerArquivo("TARVOON.TRV", c.assinado);
        // Restored each round; the key-less case is last, so the earlier ones always run with the
        // key set.
        definirChave(c.semChave ? QString() : QString::fromLatin1(chaves_.publica));
        const Execucao e = umCiclo();
        esperarProgramaAntigo(e);
        // Exactly one pending line per run, not one per failed step.
        EXPECT_EQ(e.saida.count("### PENDÊNCIA DO SISTEMA."), 1) << qPrintable(e.saida);
        EXPECT_TRUE(
            e.saida.contains(QString("O arquivo de atualização TARVOON.TRV foi recusado: %1.").arg(c.motivo)))
            << qPrintable(e.saida);
    }
}

TEST_F(AtualizacaoTeste, DownloadCortadoDeixaOProgramaAntigo) {
    oferecerArquivo("TARVOON.TRV");
    oferecerVersao(versaoNova_);
    // Listings and the cycle's own files are far below this; the update file is not.
    ftp_.cortarTransferencias(300000);
    // Guards the premise: the update file must exceed the cut, or the download would succeed.
    ASSERT_GT(QFileInfo(raiz() + "/TARVOON.TRV").size(), 300000);
    const Execucao e = umCiclo();
    esperarProgramaAntigo(e);
    EXPECT_TRUE(e.saida.contains("Recebendo o arquivo TARVOON.TRV... Falhou")) << qPrintable(e.saida);
}

// 4096 bytes of 'x', packed and validly signed under the main program's name: the signature passes
// but the new program cannot start, so the backup is put back.
TEST_F(AtualizacaoTeste, ProgramaNovoQueNaoIniciaEhTrocadoPeloBackup) {
    // Signed, but not a program this machine can run.
    const QString lixo = pacotes_->escrever("lixo", QByteArray(4096, 'x'));
    ASSERT_TRUE(fCompactarTRV(lixo, pacotes_->arquivo("LIXO.TRV")));
    QFile f(pacotes_->arquivo("LIXO.TRV"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    oferecerArquivo("TARVOON.TRV", Assinado::Sim, f.readAll());
    oferecerVersao(versaoNova_);

    const Execucao e = umCiclo();
    esperarProgramaAntigo(e);
    EXPECT_TRUE(
        e.saida.contains("A nova versão do TarvoOn não pôde ser iniciada; a anterior foi restaurada."))
        << qPrintable(e.saida);
}

// Runs the updater inside the test process, with process starts captured in a list instead of
// launched.
TEST_F(AtualizacaoTeste, AtualizadorEmProcessoReiniciaOPrincipalPorCaminhoAbsoluto) {
    oferecerArquivo("KELVAR.TRV");
    pLiberarConfiguracoes();
    definirPastaSistema(pasta_);
    carregarAjustes(pasta_);
    historico().definirArquivoEspelho(QString());
    QStringList chamadas;
    OpcoesAtualizacao o;
    // Per the naming table below, "Online1." selects the unsuffixed names, so the KELVAR.TRV
    // offered here is the file looked for.
    o.argumento = "Online1.";
    o.semJanela = true;
    o.esperaTroca = 0;
    o.iniciarProcesso = [&](const QString& programa, const QStringList& args, const QString&) {
        chamadas << programa + " " + args.join(' ');
        return true;
    };
    // Only the definition file is offered: the main program is left as it is.
    EXPECT_TRUE(fExecutarAtualizacao(o)) << qPrintable(historico().texto());
    // Exactly one restart, naming the main program by its absolute path with the unit folder and
    // headless mode.
    EXPECT_EQ(chamadas, QStringList{principal() + " --dir " + pasta_ + " --headless"});
    EXPECT_EQ(hash(principal()), antigo_);
    EXPECT_TRUE(QFileInfo::exists(pasta_ + "/Kelvar.dll"));
    EXPECT_TRUE(historico().texto().contains("Reiniciando On-Line..."));
}

// Only LOGTEMP.TXT may go; every other file and the main program stay as they were.
TEST_F(AtualizacaoTeste, XLogApagaSoOEspelhoDoHistorico) {
    QFile espelho(pasta_ + "/LOGTEMP.TXT");
    ASSERT_TRUE(espelho.open(QIODevice::WriteOnly));
    espelho.write("histórico interrompido");
    espelho.close();
    const QStringList antes = QDir(pasta_).entryList(QDir::Files);
    // The logon entry runs it from the home folder: the program folder is its own.
    PastaTemporaria outra;
    // Started from another working folder, so deleting the right file shows the program folder
    // comes from the program's location, not the cwd.
    const Execucao e = executar(pasta_ + "/atualiza", {"XLog"}, pasta_, outra.caminho());
    EXPECT_EQ(e.codigo, 0) << qPrintable(e.saida);
    EXPECT_FALSE(QFileInfo::exists(pasta_ + "/LOGTEMP.TXT"));
    QStringList esperado = antes;
    esperado.removeAll("LOGTEMP.TXT");
    EXPECT_EQ(QDir(pasta_).entryList(QDir::Files), esperado);
    EXPECT_EQ(hash(principal()), antigo_);
}

// Digits after "Online" pick the suffix: 10 and 62 keep all digits for the main program, while 62
// gives 6 for the other two; 1., 5, none and "/." give no suffix.
TEST(NomesAtualizacao, ArquivosPelaEtiqueta) {
    struct Caso {
        const char* argumento;
        const char* principal;
        const char* definicao;
        const char* atualizador;
    };
    const Caso casos[] = {
        {"Online10", "TARVOON10.TRV", "KELVAR10.TRV", "ATUALIZA10.TRV"},
        {"Online62", "TARVOON62.TRV", "KELVAR6.TRV", "ATUALIZA6.TRV"},
        {"Online6", "TARVOON6.TRV", "KELVAR6.TRV", "ATUALIZA6.TRV"},
        {"Online7.", "TARVOON7.TRV", "KELVAR7.TRV", "ATUALIZA7.TRV"},
        {"Online1.", "TARVOON.TRV", "KELVAR.TRV", "ATUALIZA.TRV"},
        {"Online5", "TARVOON.TRV", "KELVAR.TRV", "ATUALIZA.TRV"},
        {"Online", "TARVOON.TRV", "KELVAR.TRV", "ATUALIZA.TRV"},
        {"Online/.", "TARVOON.TRV", "KELVAR.TRV", "ATUALIZA.TRV"},
    };
    for (const Caso& c : casos) {
        const ArquivosAtualizacao a = fArquivosAtualizacao(c.argumento);
        EXPECT_EQ(a.principal, c.principal) << c.argumento;
        EXPECT_EQ(a.definicao, c.definicao) << c.argumento;
        EXPECT_EQ(a.atualizador, c.atualizador) << c.argumento;
    }
}

}  // namespace
}  // namespace tarvo::teste
