// ConfigBASEONLINE on a real OnLine.mdb: defaults, the enciphered connections, the unit list and
// the repair of a damaged file.
#include <QFile>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "common/datas.h"
#include "store/config_tarvo.h"
#include "unidade_teste.h"

namespace tarvo::teste {
namespace {

using ConfigOnLine = UnidadeTeste;

TEST_F(ConfigOnLine, TabelaVaziaDaPadroesEConexoesReservaEPrimeiraGravacaoInsere) {
    ConfigBASEONLINE& c = configOnline();
    EXPECT_EQ(c.vPasta, "");
    EXPECT_EQ(c.vIntervalo, 0);
    EXPECT_FALSE(c.vTipoHora);
    EXPECT_EQ(c.vPeriodo, 0);
    EXPECT_EQ(c.vHoraLimite, "");
    EXPECT_EQ(c.vUltimoCaderno, 0);
    EXPECT_TRUE(c.OnLineUNMR.empty());
    // The connection directory is not reachable: the fallback accounts of the settings file.
    const Ajustes& a = ajustes();
    EXPECT_EQ(c.vRemoteHost1, a.reservaHost1);
    EXPECT_EQ(c.vPassWord1, a.reservaSenha1);
    EXPECT_EQ(c.vRemoteHost2, a.reservaHost2);
    EXPECT_EQ(c.vRemotePort1, 21);
    EXPECT_EQ(c.vTempoEspera, 60);

    c.vPasta = "LOJA5";
    c.vIntervalo = 15;
    c.vPassWord1 = "s3nh@ Ç";
    c.pGravaConfiguracoes();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_CONFIG").toInt(), 1);
    EXPECT_EQ(valor("SELECT CON_REMOTEHOST1 FROM TABELA_CONFIG").toString(), fCifrarTexto(a.reservaHost1));
    EXPECT_NE(valor("SELECT CON_PASSWORD1 FROM TABELA_CONFIG").toString(), "s3nh@ Ç");

    // A second write updates the one row.
    c.vIntervalo = 20;
    c.pGravaConfiguracoes();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_CONFIG").toInt(), 1);

    pLiberarConfiguracoes();
    ConfigBASEONLINE& outra = configOnline();
    EXPECT_EQ(outra.vPasta, "LOJA5");
    EXPECT_EQ(outra.vIntervalo, 20);
    EXPECT_EQ(outra.vRemoteHost1, a.reservaHost1);
    EXPECT_EQ(outra.vPassWord1, "s3nh@ Ç");
}

TEST_F(ConfigOnLine, UltimoCadernoNoFuturoLidoComoHojeSemMudarOGravado) {
    const double amanha = serialDeData(QDate(2024, 4, 1));
    executar("INSERT INTO TABELA_CONFIG (CON_PASTA, CON_ULTIMOCADERNO, CON_HORALIMITE) VALUES (?, ?, ?)",
             {"LOJA", amanha, 0.75});
    ConfigBASEONLINE& c = configOnline();
    EXPECT_EQ(c.vUltimoCaderno, serialDeData(QDate(2024, 3, 31)));
    EXPECT_EQ(c.vHoraLimite, "18:00:00");
    EXPECT_DOUBLE_EQ(valor("SELECT CON_ULTIMOCADERNO FROM TABELA_CONFIG").toDouble(), amanha);

    // A day in the past is kept; writing it stores the day.
    c.vUltimoCaderno = serialDeData(QDate(2024, 3, 20)) + 0.6;
    c.pGravaUltimoCaderno();
    EXPECT_DOUBLE_EQ(valor("SELECT CON_ULTIMOCADERNO FROM TABELA_CONFIG").toDouble(),
                     serialDeData(QDate(2024, 3, 20)));
}

TEST_F(ConfigOnLine, ApostrofosEmTextosEPastasVoltamIguais) {
    ConfigBASEONLINE& c = configOnline();
    c.vPasta = "LOJA D'ÁVILA";
    c.vLocalBaseTarvo = pasta.caminho() + "/d'avila/Tarvo.mdb";
    c.vUserName1 = "usuário.loja";
    c.pGravaConfiguracoes();

    ConfigBASETarvo_Unidades u;
    u.AddUNEX("7", "LOJA D'ÁVILA");
    c.pGravaUnidades({u});
    pLiberarConfiguracoes();

    ConfigBASEONLINE& lida = configOnline();
    EXPECT_EQ(lida.vPasta, "LOJA D'ÁVILA");
    EXPECT_EQ(lida.vLocalBaseTarvo, pasta.caminho() + "/d'avila/Tarvo.mdb");
    EXPECT_EQ(lida.vUserName1, "usuário.loja");
    ASSERT_EQ(lida.OnLineUNMR.size(), 1u);
    EXPECT_EQ(lida.OnLineUNMR[0].UNMRDescricao, "LOJA D'ÁVILA");
    EXPECT_EQ(fDescricaoUnidade(7), "LOJA D'ÁVILA");
}

TEST_F(ConfigOnLine, GravaUnidadesInsereAtualizaEMantemChaves) {
    executar("INSERT INTO TABELA_UNIDADES_ONLINE (UNI_COD, UNI_DESC, UNI_ONLINE) VALUES (2, 'LOJA 2', ?)",
             {true});
    executar("INSERT INTO TABELA_UNIDADES_ONLINE (UNI_COD, UNI_DESC, UNI_ONLINE) VALUES (9, 'FECHADA', ?)",
             {true});
    ConfigBASEONLINE& c = configOnline();
    std::vector<ConfigBASETarvo_Unidades> erp(2);
    erp[0].AddUNEX("2", "LOJA D'OURO");
    erp[1].AddUNEX("5", "LOJA 5");
    c.pGravaUnidades(erp);

    EXPECT_EQ(valor("SELECT UNI_DESC FROM TABELA_UNIDADES_ONLINE WHERE UNI_COD=2").toString(), "LOJA D'OURO");
    EXPECT_TRUE(valor("SELECT UNI_ONLINE FROM TABELA_UNIDADES_ONLINE WHERE UNI_COD=2").toBool());
    // A new unit exchanges nothing until switched on; a unit gone from the ERP stays.
    EXPECT_FALSE(valor("SELECT UNI_ONLINE FROM TABELA_UNIDADES_ONLINE WHERE UNI_COD=5").toBool());
    EXPECT_EQ(valor("SELECT UNI_DESC FROM TABELA_UNIDADES_ONLINE WHERE UNI_COD=9").toString(), "FECHADA");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_UNIDADES_ONLINE").toInt(), 3);
    EXPECT_EQ(c.OnLineUNMR.size(), 3u);

    // Exactly the units switched on in memory end up switched on.
    for (ConfigBASETarvo_Unidades& u : c.OnLineUNMR) u.UNMROnLine = u.UNMRCodigo == 5;
    ASSERT_TRUE(c.pGravaUnidadesOnLine());
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_UNIDADES_ONLINE WHERE UNI_ONLINE<>0").toInt(), 1);
    EXPECT_TRUE(valor("SELECT UNI_ONLINE FROM TABELA_UNIDADES_ONLINE WHERE UNI_COD=5").toBool());
}

TEST_F(ConfigOnLine, UltimoEnvioZeroSemLinhaENuloEValorQuandoGravado) {
    EXPECT_EQ(configOnline().CONSULTA_DATA_ULTIMO_ENVIO(), 0);
    executar("INSERT INTO TABELA_CONFIG (CON_PASTA) VALUES ('X')");
    EXPECT_EQ(configOnline().CONSULTA_DATA_ULTIMO_ENVIO(), 0);
    executar("UPDATE TABELA_CONFIG SET CON_ULTIMO_ENVIO=?", {45356.25});
    EXPECT_DOUBLE_EQ(configOnline().CONSULTA_DATA_ULTIMO_ENVIO(), 45356.25);
    EXPECT_TRUE(configOnline().fExecutaSQL("UPDATE TABELA_CONFIG SET CON_PASTA=?", {"Y"}));
    EXPECT_FALSE(configOnline().fExecutaSQL("UPDATE TABELA_QUE_NAO_EXISTE SET X=1"));
}

TEST_F(ConfigOnLine, BaseDanificadaMostraAMensagemUmaVezGuardaBakESegue) {
    QFile f(fCaminhoBaseOnLine());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(4096, 'x'));
    f.close();

    ConfigBASEONLINE& c = configOnline();
    EXPECT_EQ(c.vPasta, "");
    ASSERT_EQ(promptGravado->textos.size(), 1);
    EXPECT_TRUE(promptGravado->textos[0].contains("está corrompida"));
    EXPECT_TRUE(QFile::exists(pasta.arquivo("OnLine.BAK")));
    // The fresh file works: the configuration can be stored again.
    c.vPasta = "LOJA";
    c.pGravaConfiguracoes();
    pLiberarConfiguracoes();
    EXPECT_EQ(configOnline().vPasta, "LOJA");
}

// A write interrupted by a kill leaves a hot journal; if the disk is full at the next start, SQLite
// cannot roll it back yet. That is a disk error: the file must be kept as it is (not moved aside and
// rebuilt empty), and once there is room the journal restores it with its configuration.
TEST_F(ConfigOnLine, EscritaInterrompidaComDiscoCheioNaoRecriaABase) {
    ConfigBASEONLINE& antes = configOnline();
    antes.vPasta = "ANTES";
    antes.pGravaConfiguracoes();
    pLiberarConfiguracoes();
    const QString arquivo = fCaminhoBaseOnLine();

    const pid_t escritor = fork();
    ASSERT_GE(escritor, 0);
    if (escritor == 0) {
        // Changes the configuration and writes past its page cache, then dies without committing.
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(arquivo).constData(), &db);
        sqlite3_exec(db,
                     "PRAGMA cache_size=2; BEGIN; UPDATE TABELA_CONFIG SET CON_PASTA = 'DEPOIS'; "
                     "CREATE TABLE LIXO (X)",
                     nullptr, nullptr, nullptr);
        for (int i = 0; i < 500; ++i)
            sqlite3_exec(db, "INSERT INTO LIXO VALUES (hex(randomblob(200)))", nullptr, nullptr, nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(escritor, &status, 0);
    ASSERT_TRUE(QFile::exists(arquivo + "-journal"));

    const pid_t cheio = fork();
    ASSERT_GE(cheio, 0);
    if (cheio == 0) {
        // No write may go past the first page: the journal cannot be played back.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit l{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &l);
        try {
            configOnline();
            _exit(0);
        } catch (const DbError& e) {
            // Said as a disk error, and no repair was started.
            const bool reparo = promptGravado->textos.join("\n").contains("corrompida");
            _exit(e.numero == erro::ErroDisco && !reparo ? 3 : 4);
        }
    }
    waitpid(cheio, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_FALSE(QFile::exists(pasta.arquivo("OnLine.BAK")));

    EXPECT_EQ(configOnline().vPasta, "ANTES");
    EXPECT_FALSE(QFile::exists(arquivo + "-journal"));
}

// A damaged file rebuilt while the disk is full: the fresh file cannot be finished, so the damaged
// one stays where it was and the rebuild is tried again at the next start, with room.
TEST_F(ConfigOnLine, BaseDanificadaComDiscoCheioFicaParaOProximoInicio) {
    const QString arquivo = fCaminhoBaseOnLine();
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(4096, 'x'));
    f.close();

    const pid_t cheio = fork();
    ASSERT_GE(cheio, 0);
    if (cheio == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit l{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &l);
        try {
            configOnline();
            _exit(0);
        } catch (const DbError& e) {
            _exit(e.numero == erro::ErroDisco ? 3 : 4);
        }
    }
    int status = 0;
    waitpid(cheio, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(pasta.ler("OnLine.mdb"), QByteArray(4096, 'x'));
    EXPECT_FALSE(QFile::exists(pasta.arquivo("OnLine.BAK")));

    ConfigBASEONLINE& c = configOnline();
    c.vPasta = "LOJA";
    c.pGravaConfiguracoes();
    pLiberarConfiguracoes();
    EXPECT_EQ(configOnline().vPasta, "LOJA");
    EXPECT_EQ(pasta.ler("OnLine.BAK"), QByteArray(4096, 'x'));
}

TEST_F(ConfigOnLine, SenhaErradaNaoEhReparadaEVaiAoChamador) {
    Ajustes a = Ajustes::padrao();
    a.senhaModulo = "outrasenha";
    definirAjustes(a);
    EXPECT_THROW(configOnline(), DbError);
    ASSERT_EQ(promptGravado->textos.size(), 1);
    EXPECT_TRUE(promptGravado->textos[0].contains("não pode ser aberta"));
    EXPECT_FALSE(QFile::exists(pasta.arquivo("OnLine.BAK")));
}

}  // namespace
}  // namespace tarvo::teste
