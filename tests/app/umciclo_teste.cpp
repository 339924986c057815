// tarvoon --once: exit status and reason, on real unit folders.
#include <QFileInfo>
#include <QProcess>

#include "rede_em_processo.h"
#include "servers/servidor_ftp.h"

namespace tarvo::teste {
namespace {

class UmCicloTeste : public RedeTeste {
  protected:
    void SetUp() override {
        RedeTeste::SetUp();
        if (!QFileInfo::exists(TARVOON_EXE)) GTEST_SKIP() << "tarvoon was not built";
    }
    // Runs tarvoon --once on a unit folder; the exit status, stdout and stderr.
    int umCiclo(const QString& pasta, QString* saida = nullptr, QString* erros = nullptr) {
        pLiberarConfiguracoes();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", pasta + "/xdg");  // the logon entry stays in the test folder
        p.setProcessEnvironment(env);
        p.start(TARVOON_EXE, {"--dir", pasta, "--once"});
        EXPECT_TRUE(p.waitForFinished(120000));
        if (saida) *saida = QString::fromUtf8(p.readAllStandardOutput());
        if (erros) *erros = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    }
};

TEST_F(UmCicloTeste, SaidaEASituacaoFinalDoCiclo) {
    UnidadeRede& loja = criarUnidade(2, {"01020000", "02020000"});
    QString saida;
    EXPECT_EQ(umCiclo(loja.pasta, &saida), 0);
    EXPECT_TRUE(saida.contains("Não há arquivos a receber.")) << qPrintable(saida);
    EXPECT_TRUE(saida.contains(">>> FIM DA TRANSMISSÃO <<<"));
    // A single run has no desktop session: the logon entry is the windowed program's.
    EXPECT_FALSE(QFileInfo::exists(loja.pasta + "/xdg/autostart/OnLineXLog.desktop"));

    // Both connections down: "Sem Conexão".
    const QString fora = QString("127.0.0.1:%1").arg(ServidorFTP::portaLivre());
    UnidadeRede& semRede =
        criarUnidade(3, {"01020000"},
                     {"vOffLine=0", "vPasta=TESTE", "vRemoteHost1=" + fora, "vUserName1=loja", "vPassWord1=x",
                      "vRemoteHost2=" + fora, "vUserName2=loja", "vPassWord2=x"});
    EXPECT_EQ(umCiclo(semRede.pasta), 3);
}

TEST_F(UmCicloTeste, NaoConfiguradoSaiComDoisEOMotivo) {
    PastaTemporaria vazia;
    definirPastaSistema(vazia.caminho());
    QString erro;
    ASSERT_EQ(fInstalarIniciar(erro), 0) << qPrintable(erro);
    QString erros;
    EXPECT_EQ(umCiclo(vazia.caminho(), nullptr, &erros), 2);
    EXPECT_TRUE(erros.contains("não está configurado")) << qPrintable(erros);

    // Without OnLine.mdb the program cannot start.
    PastaTemporaria semBase;
    EXPECT_EQ(umCiclo(semBase.caminho(), nullptr, &erros), 2);
    EXPECT_TRUE(erros.contains("OnLine.mdb")) << qPrintable(erros);

    // A program folder that does not exist is reported the same way, not as another instance.
    EXPECT_EQ(umCiclo(semBase.arquivo("nao-existe"), nullptr, &erros), 2);
    EXPECT_TRUE(erros.contains("OnLine.mdb")) << qPrintable(erros);
}

}  // namespace
}  // namespace tarvo::teste
