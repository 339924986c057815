// Remote commands between real units: queries are answered contained at the matrix, signed
// commands run once at their unit, unsigned or badly signed ones never, and a copy stays inside
// the program folder. Also the configuration exchange and the access report of a pass.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "common/ajustes.h"
#include "common/assinatura.h"
#include "common/cifra.h"
#include "common/pastas.h"
#include "db/deskdb.h"
#include "exchange/batch/comandos_remotos.h"
#include "rede_tarvoon.h"
#include "store/config_online.h"
#include "support/pasta_temporaria.h"
#include "transport/compactacao.h"

namespace tarvo::teste {
namespace {

class ComandosRede : public TesteRede {
  protected:
    void SetUp() override {
        rede = std::make_unique<Rede>(raiz.caminho());
        rede->configurar();
        chaves = assinatura::gerarChaves();
        for (int u = 1; u <= 3; ++u) {
            Ajustes a = carregarAjustes(rede->pasta(u));
            a.chavePublicaComandos = QString::fromLatin1(chaves.publica);
            ASSERT_TRUE(gravarAjustes(rede->pasta(u), a));
        }
    }

    void deixar(const QString& nome, const QByteArray& conteudo) {
        QFile f(rede->arquivoTroca(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
    }
    // The publisher's signature of the content under the name (signed for `conteudo`, left beside
    // the file that is in the folder).
    void assinar(const QString& nome, const QByteArray& conteudo) {
        deixar(assinatura::caminhoAssinatura(nome), assinatura::assinar(nome, conteudo, chaves.secreta));
    }
    void deixarAssinado(const QString& nome, const QByteArray& conteudo) {
        deixar(nome, conteudo);
        assinar(nome, conteudo);
    }
    bool naTroca(const QString& nome) const { return QFile::exists(rede->arquivoTroca(nome)); }

    // A value of the unit's module database.
    QVariant online(int unidade, const QString& sql) {
        entrarUnidade(rede->pasta(unidade));
        auto base = deskdb::Database::OpenDatabase(rede->pasta(unidade) + "/OnLine.mdb", false, false,
                                                   ";pwd=" + ajustes().senhaModulo);
        const QVariant v = primeiroValor(*base, sql);
        base->Close();
        return v;
    }
    // The rows of a table of an answer package in the exchange folder.
    int linhasResposta(const QString& zip, const QString& tabela) {
        const QString mdb = raiz.arquivo(QString(zip).replace(".ZIP", ".MDB"));
        if (!fDeszipar(rede->arquivoTroca(zip), mdb)) return -1;
        auto base = deskdb::Database::OpenDatabase(mdb, false, false, ";pwd=" + ajustes().senhaModulo);
        const int n = primeiroValor(*base, "SELECT COUNT(*) FROM " + tabela).toInt();
        base->Close();
        return n;
    }

    assinatura::ParDeChaves chaves;
};

TEST_F(ComandosRede, AMatrizRespondeAConsultaEUmaConsultaQueEscreveNaoMudaNada) {
    const int ativos = rede->valor(1, "SELECT COUNT(*) FROM TABELA_PRO WHERE SITUACAO = FALSE").toInt();
    const int produtos = rede->valor(1, "SELECT COUNT(*) FROM TABELA_PRO").toInt();
    ASSERT_GT(ativos, 0);
    deixar("LOJA7-SQL012.TXT", "select codigo\r\nfrom tabela_pro where situacao = false\r\n");
    deixar("LOJA7-SQL013.TXT", "DELETE FROM TABELA_PRO");
    deixar("LOJA7-SQL014.TXT", "SELECT 1 FROM TABELA_PRO; DELETE FROM TABELA_PRO");
    // Initial-load requests: a signed one is taken (and deleted); an unsigned one is a unit's
    // confirmation of its load, which the matrix neither takes nor deletes nor reports.
    deixarAssinado("03-CARREGAMENTOINICIAL.TXT", "");
    cicloOk(2);  // a store never answers queries
    EXPECT_FALSE(naTroca("LOJA7-SQL012.ZIP"));
    // Left after 02's pass: 02 itself removes its confirmation once no load of it is listed.
    deixar("02-CARREGAMENTOINICIAL.TXT", "");
    cicloOk(1);

    ASSERT_TRUE(naTroca("LOJA7-SQL012.ZIP")) << saidas.toStdString();
    EXPECT_EQ(linhasResposta("LOJA7-SQL012.ZIP", "TABELA_SQL"), ativos);
    EXPECT_TRUE(saidas.contains("Recebendo a consulta 12 do Mobile LOJA7..."));
    EXPECT_TRUE(naTroca("LOJA7-SQL012.TXT"));  // the command stays; its answer marks it done
    EXPECT_FALSE(naTroca("LOJA7-SQL013.ZIP"));
    EXPECT_FALSE(naTroca("LOJA7-SQL014.ZIP"));
    EXPECT_EQ(rede->valor(1, "SELECT COUNT(*) FROM TABELA_PRO").toInt(), produtos);
    EXPECT_TRUE(saidas.contains("(SQL). ###"));
    EXPECT_FALSE(naTroca("03-CARREGAMENTOINICIAL.TXT"));
    EXPECT_TRUE(saidas.contains("Deletando o comando de carregamento inicial... Ok"));
    EXPECT_TRUE(naTroca("02-CARREGAMENTOINICIAL.TXT"));
    EXPECT_FALSE(saidas.contains("02-CARREGAMENTOINICIAL.TXT")) << saidas.toStdString();
    // The signed request was served in the same pass: the load of 03 is on its way, none for 02.
    EXPECT_TRUE(naTroca("03-CARREGAMENTOINICIAL.ZIP"));
    EXPECT_FALSE(naTroca("02-CARREGAMENTOINICIAL.ZIP"));

    saidas.clear();
    cicloOk(1);
    EXPECT_FALSE(saidas.contains("Recebendo a consulta 12")) << saidas.toStdString();
}

TEST_F(ComandosRede, ComandosAssinadosRodamUmaVezNaSuaUnidadeESoInteiros) {
    const int antes = online(3, "SELECT CON_INTERVALO FROM TABELA_CONFIG").toInt();
    const QByteArray comandos =
        "UPDATE TABELA_CONFIG SET CON_INTERVALO = CON_INTERVALO + 5;\r\nSELECT * FROM "
        "TABELA_TRANSMISSOES;\r\n";
    const QString nome = "03-EXECUTAR015.TXT";

    // Unsigned, then signed for other content: nothing runs, the file stays, one line each.
    deixar(nome, comandos);
    cicloOk(3);
    EXPECT_TRUE(saidas.contains("Comando remoto recusado (03-EXECUTAR015.TXT): sem assinatura"))
        << saidas.toStdString();
    assinar(nome, comandos + "DELETE FROM TABELA_UNIDADES_ONLINE;");
    cicloOk(3);
    EXPECT_TRUE(saidas.contains("Comando remoto recusado (03-EXECUTAR015.TXT): assinatura inválida"));
    EXPECT_EQ(online(3, "SELECT CON_INTERVALO FROM TABELA_CONFIG").toInt(), antes);
    ASSERT_TRUE(naTroca(nome));

    // Signed: unit 2 leaves it alone, unit 3 runs it, answers the SELECT and deletes the command.
    assinar(nome, comandos);
    cicloOk(2);
    ASSERT_TRUE(naTroca(nome));
    cicloOk(3);
    EXPECT_EQ(online(3, "SELECT CON_INTERVALO FROM TABELA_CONFIG").toInt(), antes + 5)
        << saidas.toStdString();
    EXPECT_FALSE(naTroca(nome));
    ASSERT_TRUE(naTroca("03-EXECUTAR015_1.ZIP"));
    EXPECT_EQ(linhasResposta("03-EXECUTAR015_1.ZIP", "TABELA_TRANSMISSOES"),
              online(3, "SELECT COUNT(*) FROM TABELA_TRANSMISSOES").toInt());

    // Uploaded again with its signature: refused, not run twice.
    QFile::remove(rede->arquivoTroca("03-EXECUTAR015_1.ZIP"));
    deixar(nome, comandos);
    saidas.clear();
    cicloOk(3);
    EXPECT_TRUE(saidas.contains("Comando remoto recusado (03-EXECUTAR015.TXT): já executado"));
    EXPECT_EQ(online(3, "SELECT CON_INTERVALO FROM TABELA_CONFIG").toInt(), antes + 5);

    // A file whose second statement fails changes nothing and stays for the next cycle.
    deixarAssinado("03-EXECUTAR016.TXT",
                   "UPDATE TABELA_CONFIG SET CON_INTERVALO = CON_INTERVALO + 5;\r\nUPDATE TABELA_INEXISTENTE "
                   "SET X = 1;");
    cicloOk(3);
    EXPECT_EQ(online(3, "SELECT CON_INTERVALO FROM TABELA_CONFIG").toInt(), antes + 5);
    EXPECT_TRUE(naTroca("03-EXECUTAR016.TXT"));
    EXPECT_TRUE(saidas.contains("(EXECUTAR). ###"));
}

TEST_F(ComandosRede, AlteracaoDeUnidadesECopiaAssinadas) {
    deixarAssinado("ALTERAUN004.TXT", "99;TODAS;0\r\n");
    deixar("DADOS.TXT", "conteúdo");
    deixarAssinado("02-COPIAR001.TXT", "DADOS.TXT;\r\n");
    deixarAssinado("02-COPIAR002.TXT", "DADOS.TXT;/etc\r\n");
    deixarAssinado("02-COPIAR003.TXT", "DADOS.TXT;Recebidos/../../\r\n");
    deixar("ONLINE.MDB", "não é um banco");
    deixarAssinado("02-COPIAR004.TXT", "OnLine.mdb;\r\n");
    cicloOk(2);

    EXPECT_EQ(online(2, "SELECT COUNT(*) FROM TABELA_UNIDADES_ONLINE WHERE UNI_ONLINE = TRUE").toInt(), 0)
        << saidas.toStdString();
    EXPECT_TRUE(naTroca("02-ALTERAUN004.RSP"));
    EXPECT_TRUE(naTroca("ALTERAUN004.TXT"));  // stays for the other units

    EXPECT_TRUE(QFile::exists(rede->pasta(2) + "/DADOS.TXT"));
    EXPECT_FALSE(naTroca("02-COPIAR001.TXT"));
    for (const char* fora : {"02-COPIAR002.TXT", "02-COPIAR003.TXT"}) {
        SCOPED_TRACE(fora);
        EXPECT_TRUE(naTroca(fora));
        EXPECT_TRUE(saidas.contains(
            QString("Comando remoto recusado (%1): destino fora da pasta do programa").arg(fora)));
    }
    EXPECT_TRUE(
        saidas.contains("Comando remoto recusado (02-COPIAR004.TXT): o banco de dados do On-Line não pode"));
    EXPECT_FALSE(QFile::exists("/etc/DADOS.TXT"));
    EXPECT_FALSE(QFile::exists(raiz.arquivo("DADOS.TXT")));
}

TEST_F(ComandosRede, NovaConexaoDeixadaParaAUnidadeEAplicadaEORelatorioDeAcessoChega) {
    entrarUnidade(rede->pasta(2));
    QByteArray cfg;
    for (const char* linha : {"ftp2.exemplo", "2121", "loja2@ftp2.exemplo", "loja2", "s3nh@"})
        cfg += fCifrarTexto(QString::fromLatin1(linha)).toUtf8() + "\r\n";
    const QString hostAntes = configOnline().vRemoteHost1;
    pLiberarConfiguracoes();
    deixar("02-PORTA2.CFG", cfg);
    const Execucao e = rede->ciclo(2);
    saidas += e.saida;

    EXPECT_FALSE(naTroca("02-PORTA2.CFG"));
    entrarUnidade(rede->pasta(2));
    EXPECT_EQ(configOnline().vRemoteHost2, "ftp2.exemplo");
    EXPECT_EQ(configOnline().vRemotePort2, 2121);
    EXPECT_EQ(configOnline().vUserName2, "loja2");
    EXPECT_EQ(configOnline().vPassWord2, "s3nh@");
    EXPECT_EQ(configOnline().vRemoteHost1, hostAntes);  // connection 1 keeps its data
    pLiberarConfiguracoes();

    // The exchange ended that pass; the next cycle reports.
    rede->ciclo(2);

    QFile acesso(rede->arquivoTroca("02-ACESSO.TXT"));
    ASSERT_TRUE(acesso.open(QIODevice::ReadOnly)) << saidas.toStdString();
    EXPECT_TRUE(acesso.readAll().contains("VERSÃO ON-LINE"));

    // A file named like the report in the program folder stops the reports.
    acesso.close();
    QFile::remove(rede->arquivoTroca("02-ACESSO.TXT"));
    QFile(rede->pasta(2) + "/02-ACESSO.TXT").open(QIODevice::WriteOnly);
    rede->ciclo(2);
    EXPECT_FALSE(naTroca("02-ACESSO.TXT"));
}

TEST(ComandosRemotos, NomesDeComandoPorTipoEUnidade) {
    struct Caso {
        const char* nome;
        const char* tipo;
        int unidade;
        bool comando;
    };
    const Caso casos[] = {
        {"LOJA7-SQL012.TXT", "SQL", 1, true},
        {"LOJA7-SQL012.ZIP", "SQL", 1, false},
        {"03-EXECUTAR015.TXT", "EXECUTAR", 3, true},
        {"03-EXECUTARO015.TXT", "EXECUTAR", 3, true},
        {"03-EXECUTAR001.TXT", "EXECUTAR", 12, false},
        {"03-EXECUTAR015.SIG", "EXECUTAR", 3, false},
        {"ALTERAUN004.TXT", "ALTERAUN", 7, true},
        {"02-COPIAR001.TXT", "COPIAR", 2, true},
        {"02-COPIAR001.TXT", "COPIAR", 3, false},
        {"05-CARREGAMENTOINICIAL.TXT", "INICIAL", 1, true},
        {"../03-EXECUTAR015.TXT", "EXECUTAR", 3, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(fEhComandoRemoto(c.nome, c.tipo, c.unidade), c.comando);
    }
    EXPECT_EQ(fNomeRespostaComando("ALTERAUN004.TXT", "ALTERAUN", 3), "03-ALTERAUN004.RSP");
    EXPECT_EQ(fNomeRespostaComando("03-EXECUTAR015.TXT", "EXECUTAR", 3), "03-EXECUTAR015.ZIP");
}

TEST(ComandosRemotos, TabelaDaConsulta) {
    EXPECT_EQ(fTabelaDaConsulta("SELECT * FROM TABELA_PRO WHERE SITUACAO=TRUE;"), "TABELA_PRO");
    EXPECT_EQ(fTabelaDaConsulta("SELECT * FROM TABELA_PRO;"), "TABELA_PRO");
    EXPECT_EQ(fTabelaDaConsulta("SELECT A.X FROM TABELA_PRO A INNER JOIN TABELA_CLI B ON A.X=B.X"),
              "TABELA_SQL");
    EXPECT_EQ(fTabelaDaConsulta("SELECT * FROM TABELA_PRO P ORDER BY 1"), "TABELA_SQL");
    EXPECT_EQ(fTabelaDaConsulta("SELECT * FROM (SELECT 1)"), "TABELA_SQL");
}

TEST(ComandosRemotos, DestinoDaCopiaSoDentroDaPastaDoPrograma) {
    PastaTemporaria fora;
    PastaTemporaria programa;
    definirPastaSistema(programa.caminho());
    const QString base = QDir(programa.caminho()).canonicalPath();
    QDir(base).mkpath("Dados/Sub");
    QFile::link(fora.caminho(), base + "/Atalho");
    EXPECT_EQ(fPastaDestinoCopia(""), base + "/");
    EXPECT_EQ(fPastaDestinoCopia("Dados\\Sub"), base + "/Dados/Sub/");
    EXPECT_EQ(fPastaDestinoCopia(base + "/Dados"), base + "/Dados/");
    for (const QString& recusado : {QString("/etc"), QString("Dados/../.."), QString("Atalho"),
                                    QString("Inexistente"), fora.caminho(), QString("C:\\Tarvo")}) {
        SCOPED_TRACE(recusado.toStdString());
        EXPECT_EQ(fPastaDestinoCopia(recusado), QString());
    }
}

}  // namespace
}  // namespace tarvo::teste
