// The maintenance requests of the exchange folder (database upload, compaction, update offer),
// answered by a unit whose cycles run through the scheduler's tick, so the timer's work between
// cycles (copying and compacting OnLine.mdb) happens as in the program.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "app/agendador.h"
#include "common/versao.h"
#include "rede_em_processo.h"
#include "transport/compactacao.h"

namespace tarvo::teste {
namespace {

class ManutencaoTeste : public RedeTeste {
  protected:
    void SetUp() override {
        RedeTeste::SetUp();
        criarUnidade(2, {"01020000", "02020000"},
                     rede_.conexaoPasta() + QStringList{"vUserName1=loja", "vPassWord1=segredo",
                                                        "vUserName2=loja2", "vPassWord2=segredo2"});
        usar(2);
        definirRelogio([] { return QDateTime(QDate(2024, 3, 5), QTime(12, 0)); });
        agendador_.habilitar(true);
        agendador_.Timer1().stop();  // ticks come from the test only
    }

    // One tick with the interval reached: the timer's work, then a cycle.
    QString tick() {
        usar(2);
        motor().vContadorIntervalo = 1000;
        agendador_.pTick();
        return historico().texto();
    }
    void pedir(const QString& nome) {
        QFile f(rede_.arquivoTroca(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    bool naTroca(const QString& nome) const { return QFileInfo::exists(rede_.arquivoTroca(nome)); }

    Agendador agendador_;
};

TEST_F(ManutencaoTeste, PedidoDoBancoEhAtendidoComACopiaSemCredenciais) {
    pedir("02-BANCOREQ.TXT");
    // The first pass only asks the timer for the copy.
    tick();
    EXPECT_FALSE(naTroca("02-BANCORES.ZIP"));
    EXPECT_TRUE(motor().vCopiarBancoOnLine);

    const QString segundo = tick();
    ASSERT_TRUE(naTroca("02-BANCORES.ZIP")) << qPrintable(segundo);
    EXPECT_TRUE(segundo.contains("Enviando Banco de dados para o host... Ok"));
    EXPECT_FALSE(QFileInfo::exists(pastas().vPastaEnviados + "OnLine.mdb"));

    PastaTemporaria fora;
    ASSERT_TRUE(fDeszipar(rede_.arquivoTroca("02-BANCORES.ZIP"), fora.arquivo("OnLine.mdb")));
    auto copia = deskdb::Database::OpenDatabase(fora.arquivo("OnLine.mdb"), false, false,
                                                ";pwd=" + ajustes().senhaModulo);
    for (const char* campo : {"CON_USERNAME1", "CON_PASSWORD1", "CON_USERNAME2", "CON_PASSWORD2"}) {
        EXPECT_EQ(primeiroValor(*copia, QString("SELECT %1 FROM TABELA_CONFIG").arg(campo)).toString(), "")
            << campo;
        // The unit's own file keeps them.
        EXPECT_NE(valorOnLine(QString("SELECT %1 FROM TABELA_CONFIG").arg(campo)).toString(), "") << campo;
    }
    copia->Close();

    // While the answer is listed, nothing more travels.
    QFile::remove(pastas().vPastaEnviados + "OnLine.mdb");
    const QString terceiro = tick();
    EXPECT_FALSE(terceiro.contains("Enviando Banco de dados")) << qPrintable(terceiro);
    EXPECT_FALSE(motor().vCopiarBancoOnLine);
}

TEST_F(ManutencaoTeste, CompactacaoEntreCiclosEhRelatadaEOPedidoApagado) {
    pedir("02-COMPACTAR.REP");
    tick();
    ASSERT_TRUE(motor().vCompactacao.solicitada);
    EXPECT_FALSE(motor().vCompactacao.feita);
    const double antes = motor().vCompactacao.tamanhoAntes;
    EXPECT_GT(antes, 0);

    const QString relatorio = tick();
    EXPECT_TRUE(relatorio.contains("Banco de dados Compactado e Reparado.")) << qPrintable(relatorio);
    EXPECT_TRUE(relatorio.contains(
        "Tamanho do banco antes da compactação e reparação: " + QString::number(antes) + " KB"));
    EXPECT_TRUE(relatorio.contains("Tamanho do banco após a compactação e reparação: "));
    EXPECT_FALSE(naTroca("02-COMPACTAR.REP"));
    EXPECT_FALSE(motor().vCompactacao.solicitada);
    EXPECT_TRUE(QFileInfo::exists(pastas().vPastaSistema + "OnLine.BAK"));
}

TEST_F(ManutencaoTeste, MesmaVersaoConfirmaUmaVezEOutraDeixaAAtualizacaoPendente) {
    pedir("ATUALIZA-" + fVersaoPrograma() + ".TXT");
    tick();
    EXPECT_TRUE(naTroca("02-ATUALIZADO.TXT"));
    EXPECT_FALSE(motor().vAtualizacaoPendente);

    // While the confirmation is listed, a new offer changes nothing.
    QFile::remove(rede_.arquivoTroca("ATUALIZA-" + fVersaoPrograma() + ".TXT"));
    pedir("ATUALIZA-9.99.99.TXT");
    tick();
    EXPECT_FALSE(motor().vAtualizacaoPendente);

    QFile::remove(rede_.arquivoTroca("02-ATUALIZADO.TXT"));
    tick();
    EXPECT_TRUE(motor().vAtualizacaoPendente);
    EXPECT_EQ(motor().vVersaoServidor, "9.99.99");
}

TEST_F(ManutencaoTeste, ServicoComAtualizacaoPendenteIniciaOAtualizadorSemJanelaETermina) {
    // A stand-in updater that only records how it was called.
    const QString chamada = pastas().vPastaSistema + "chamada.txt";
    QFile atualiza(pastas().vPastaSistema + "atualiza");
    ASSERT_TRUE(atualiza.open(QIODevice::WriteOnly));
    atualiza.write(
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/chamada.tmp\"\n"
        "mv \"$(dirname \"$0\")/chamada.tmp\" \"$(dirname \"$0\")/chamada.txt\"\n");
    atualiza.close();
    atualiza.setPermissions(atualiza.permissions() | QFileDevice::ExeOwner);

    pedir("ATUALIZA-9.99.99.TXT");
    tick();
    ASSERT_TRUE(motor().vAtualizacaoPendente);
    EXPECT_EQ(encerrado_, -1);
    tick();
    EXPECT_EQ(encerrado_, 0);
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(chamada) && t.elapsed() < 10000) QThread::msleep(50);
    QFile f(chamada);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString pasta = pastas().vPastaSistema;
    pasta.chop(1);
    EXPECT_EQ(QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"--dir", pasta, "--headless", "Online9"}));
}

}  // namespace
}  // namespace tarvo::teste
