// The installation commands through the built tarvoon program, as an installer script runs them.
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "common/ajustes.h"
#include "common/cifra.h"
#include "common/pastas.h"
#include "fixtures/erp.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "store/transmissoes.h"
#include "support/pasta_temporaria.h"

namespace tarvo::teste {
namespace {

struct Resultado {
    // Stays -1 only if the returned exit code is never set.
    int status = -1;
    QString saida;
    QString erro;
};

// Runs the built program against the test folder through --dir; the input is written and stdin
// closed, so a command that reads a line gets it, or end of input, instead of waiting.
Resultado tarvoon(const QString& pasta, const QStringList& args, const QByteArray& entrada = {}) {
    QProcess p;
    p.start(TARVOON_BIN, QStringList{"--dir", pasta} + args);
    EXPECT_TRUE(p.waitForStarted());
    p.write(entrada);
    p.closeWriteChannel();
    // A timeout after 60 s is recorded as a failure but the result is still returned.
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// SHA-256 of the whole file, or an empty array when it cannot be opened.
QByteArray resumo(const QString& arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Reads the pending store directly and returns the first column of the first row, or a null
// QVariant when there are no rows.
QVariant valor(const QString& sql) {
    auto b = fAbrirBaseOnLineDireto();
    auto rs = b->OpenRecordset(sql);
    const QVariant v = rs->Eof() ? QVariant() : rs->Fields(0).Value();
    rs->Close();
    b->Close();
    return v;
}

class Instalacao : public ::testing::Test {
  protected:
    // Each test gets its own temporary folder as the system folder and the default settings.
    void SetUp() override {
        definirPastaSistema(pasta.caminho());
        definirAjustes(Ajustes::padrao());
    }
    // Releases the configurations loaded by the test so the next one does not reuse them.
    void TearDown() override { pLiberarConfiguracoes(); }
    PastaTemporaria pasta;
};

TEST_F(Instalacao, IniciarUmaVezSoEDepoisDefinirUnidadeCodigoEMostrar) {
    Resultado r = tarvoon(pasta.caminho(), {"--init"});
    ASSERT_EQ(r.status, 0) << r.erro.toStdString();
    const QString base = pasta.arquivo("OnLine.mdb");
    ASSERT_TRUE(QFile::exists(base));
    EXPECT_TRUE(QFile::exists(pasta.arquivo("TarvoOn.ini")));
    EXPECT_TRUE(QFile::exists(pasta.arquivo("Enviados")));
    EXPECT_TRUE(QFile::exists(pasta.arquivo("Recebidos")));
    // Private to the owner: no bit for the group or others.
    for (const QString& f : {base, pasta.arquivo("TarvoOn.ini")}) {
        const auto p = QFile::permissions(f);
        EXPECT_TRUE(p.testFlag(QFileDevice::ReadOwner) && p.testFlag(QFileDevice::WriteOwner))
            << f.toStdString();
        // In Qt's permission flags 0x0077 covers read, write and execute for the group and for
        // others.
        EXPECT_EQ(int(p & 0x0077), 0) << f.toStdString();
    }
    // Every table is listed in the database's own safety table.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM SEGURANCA WHERE SEG_TABELA='TABELA_TRANSMISSOES'").toInt(), 1);

    // A second installation refuses and leaves the file alone.
    const QByteArray antes = resumo(base);
    r = tarvoon(pasta.caminho(), {"--init"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.erro.contains("já existe")) << r.erro.toStdString();
    EXPECT_EQ(resumo(base), antes);

    // Wrong names and values are refused before anything is written.
    struct Caso {
        QStringList args;
        const char* mensagem;
    } recusados[] = {
        {{"--set", "vNada=1"}, "desconhecida"},
        {{"--set", "vPasta=X", "vIntervalo=abc"}, "vIntervalo"},
        {{"--set", "vPassivoFTP=talvez"}, "vPassivoFTP"},
        {{"--set", "vIntervalo=75"}, "59"},
        {{"--set", "vHoraLimite=25:00"}, "vHoraLimite"},
        {{"--set", "vPassWord1=x'y"}, "vPassWord1"},
        {{"--unit", "2=sim"}, "CODIGO=0"},
        {{"--code", "123=1"}, "inválido"},
    };
    // Each refusal exits with status 2 and names the offending key, value or limit in its message.
    for (const Caso& c : recusados) {
        r = tarvoon(pasta.caminho(), c.args);
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.erro.contains(c.mensagem)) << r.erro.toStdString();
    }
    // After all the refused commands the database is still byte for byte the same.
    EXPECT_EQ(resumo(base), antes);

    const QString erp = criarBaseErp(pasta.caminho(), true);
    // vPassWord1=- makes the program read the password from stdin, here "s3gr3d0", which is then
    // stored enciphered.
    r = tarvoon(pasta.caminho(),
                {"--set", "vPasta=LOJA D'ÁVILA", "vIntervalo=15", "vTipoHora=0", "vLocalBaseTarvo=" + erp,
                 "vPassWord1=-", "vHoraLimite=18:30"},
                "s3gr3d0\n");
    ASSERT_EQ(r.status, 0) << r.erro.toStdString();
    EXPECT_EQ(valor("SELECT CON_PASTA FROM TABELA_CONFIG").toString(), "LOJA D'ÁVILA");
    EXPECT_EQ(valor("SELECT CON_INTERVALO FROM TABELA_CONFIG").toInt(), 15);
    EXPECT_EQ(valor("SELECT CON_PASSWORD1 FROM TABELA_CONFIG").toString(), fCifrarTexto("s3gr3d0"));
    // The limit given as 18:30 is read back with seconds.
    EXPECT_EQ(configOnline().vHoraLimite, "18:30:00");
    pLiberarConfiguracoes();

    r = tarvoon(pasta.caminho(), {"--unit", "2=1", "3=0"});
    ASSERT_EQ(r.status, 0) << r.erro.toStdString();
    EXPECT_TRUE(valor("SELECT UNI_ONLINE FROM TABELA_UNIDADES_ONLINE WHERE UNI_COD=2").toBool());
    EXPECT_FALSE(valor("SELECT UNI_ONLINE FROM TABELA_UNIDADES_ONLINE WHERE UNI_COD=3").toBool());
    // Unit 9 is not among the ERP units, so it is refused.
    r = tarvoon(pasta.caminho(), {"--unit", "9=1"});
    EXPECT_EQ(r.status, 2);

    // The seven-digit "2010000" is accepted and marks "02010000", the code padded with a leading
    // zero.
    r = tarvoon(pasta.caminho(), {"--code", "01010000=1", "2010000=1"});
    ASSERT_EQ(r.status, 0) << r.erro.toStdString();
    EXPECT_TRUE(fTransmissaoMarcada("01010000"));
    EXPECT_TRUE(fTransmissaoMarcada("02010000"));

    r = tarvoon(pasta.caminho(), {"--show"});
    ASSERT_EQ(r.status, 0) << r.erro.toStdString();
    EXPECT_TRUE(r.saida.startsWith("### CONFIGURAÇÃO DO ON-LINE ###\n"));
    EXPECT_TRUE(r.saida.contains("\t\tEnviar e Receber dados a cada: 15 Minuto(s)\n"));
    EXPECT_TRUE(r.saida.contains("\t\tLocal do Servidor de Internet: LOJA D'ÁVILA\n"));
    EXPECT_TRUE(r.saida.contains("\t\t[x]LOJA CENTRO"));
    EXPECT_TRUE(r.saida.contains("\t\t[ ]LOJA SHOPPING"));
    // The password is shown masked and never in clear, as the next check confirms.
    EXPECT_TRUE(r.saida.contains("Senha 1: ********\n"));
    EXPECT_FALSE(r.saida.contains("s3gr3d0"));
}

TEST_F(Instalacao, ComandosSemBaseDizemComoComecar) {
    // Every command other than --init refuses with status 2 and points to --init when there is no
    // database, and none of them creates it.
    for (const QStringList& args : {QStringList{"--set", "vPasta=X"}, QStringList{"--unit", "2=1"},
                                    QStringList{"--code", "01010000=1"}, QStringList{"--show"}}) {
        const Resultado r = tarvoon(pasta.caminho(), args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.erro.contains("--init")) << r.erro.toStdString();
    }
    EXPECT_FALSE(QFile::exists(pasta.arquivo("OnLine.mdb")));
}

}  // namespace
}  // namespace tarvo::teste
