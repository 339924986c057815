// The batch family with the matrix's ERP on a PostgreSQL server and the stores on files: what a
// store sends is merged into the server's tables (products, customers, price tables and prices),
// and what the matrix changes on the server travels to the stores; marks are cleared on both
// kinds of database.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "common/datas.h"
#include "common/historico.h"
#include "db/servidor_pg.h"
#include "exchange/batch/cadastros_recebimento.h"
#include "rede_tarvoon.h"
#include "servers/servidor_ftp.h"
#include "servers/servidor_pg.h"
#include "store/config_online.h"
#include "support/pasta_temporaria.h"

namespace tarvo::teste {
namespace {

const QString kPro = QStringLiteral("SELECT %1 FROM TABELA_PRO WHERE CODIGO = ?");

class LoteServidor : public TesteRede {
  protected:
    void SetUp() override {
        QString erro;
        const QString base = criarBaseErpServidor(QStringLiteral("lote"), &erro);
        ASSERT_FALSE(base.isEmpty()) << erro.toStdString();
        proibido = QStringLiteral("PENDÊNCIA DO SISTEMA");
        rede = std::make_unique<Rede>(raiz.caminho());
        rede->usarServidor(ServidorPostgres::compartilhado().connect(base));
        rede->configurar();
        // 02 also sends its price tables and the matrix takes them, with sale prices.
        rede->codigos(2, {"01021300=1"});
        rede->codigos(1, {"02021300=1", "02020101=1"});
    }
};

TEST_F(LoteServidor, CadastrosViajamNosDoisSentidos) {
    // ---- store 02 → matrix on the server ----
    const double agora = Now();
    rede->executar(2,
                   "UPDATE TABELA_PRO SET DESCRICAO = 'TÊNIS CORRIDA 40 AZUL', PRECO_VENDA = 349.9, "
                   "DATA_ATUALIZADO = ? WHERE CODIGO = '000001'",
                   {agora});
    rede->executar(2,
                   "INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, UNIDADE, SITUACAO, QT_ESTOQUE, PRECO_VENDA, "
                   "DATA_ATUALIZADO) VALUES ('000099', 'BONÉ', 'UN', 0, 7, 39.9, ?)",
                   {agora});
    rede->executar(
        2, "INSERT INTO TABELA_CONTROLE_PRO_UN (CODIGO, UN1, UN2, UN3) VALUES ('000099', -1, -1, -1)");
    rede->executar(
        2, "UPDATE TABELA_CLI SET NOME = 'MARIA D''ÁVILA SOUZA', DATA_ATUALIZADO = ? WHERE CODIGO = 2",
        {agora});
    rede->executar(
        2, "INSERT INTO TABELA_CLI (CODIGO, NOME, UF, DATA_ATUALIZADO) VALUES (40, 'CLIENTE NOVO', 'SP', ?)",
        {agora});
    rede->executar(
        2, "UPDATE TABELA_TABPRECO SET DESCRICAO = 'VAREJO 2', DATA_ATUALIZADO = ? WHERE CODTABPRE = 1",
        {agora});
    rede->executar(2, "UPDATE TABELA_PRECOS SET PRECO = 349.9 WHERE CODTABPRE = 1 AND CODPRO = '000001'");
    rede->executar(2, "INSERT INTO TABELA_PRECOS (CODTABPRE, CODPRO, PRECO) VALUES (1, '000099', 39.9)");
    cicloOk(2);
    ASSERT_EQ(rede->arquivosTroca("02-LOTE").size(), 1) << saidas.toStdString();

    cicloOk(1);
    EXPECT_EQ(rede->arquivosTroca("0102-LOTE").size(), 1) << saidas.toStdString();
    // Path D: the product overwritten, the new one inserted with its price and this unit's stock row.
    EXPECT_EQ(rede->valor(1, kPro.arg("DESCRICAO"), {"000001"}).toString(), "TÊNIS CORRIDA 40 AZUL")
        << saidas.toStdString();
    EXPECT_DOUBLE_EQ(rede->valor(1, kPro.arg("PRECO_VENDA"), {"000001"}).toDouble(), 349.9);
    EXPECT_DOUBLE_EQ(rede->valor(1, kPro.arg("QT_ESTOQUE"), {"000001"}).toDouble(), 12);
    EXPECT_DOUBLE_EQ(rede->valor(1, kPro.arg("PRECO_VENDA"), {"000099"}).toDouble(), 39.9);
    EXPECT_DOUBLE_EQ(rede->valor(1, kPro.arg("QT_ESTOQUE"), {"000099"}).toDouble(), 0);
    EXPECT_EQ(rede->valor(1, kPro.arg("CALCULO_IPI_ENTRADA"), {"000099"}).toString(), "P");
    EXPECT_EQ(
        rede->valor(1,
                    "SELECT COUNT(*) FROM TABELA_ESTOQUE_UN WHERE CODIGO = '000099' AND UNIDADE_NEGOCIO = 1")
            .toInt(),
        1);
    // The sender's column of the control rows follows the received products' state.
    EXPECT_EQ(rede->valor(1, "SELECT UN2 FROM TABELA_CONTROLE_PRO_UN WHERE CODIGO = '000001'").toInt(), 0);
    EXPECT_EQ(rede->valor(1, "SELECT COUNT(*) FROM TABELA_CONTROLE_PRO_UN WHERE CODIGO = '000099'").toInt(),
              1);
    // Path S: customers overwritten and inserted with their own code (identity moved past it).
    EXPECT_EQ(rede->valor(1, "SELECT NOME FROM TABELA_CLI WHERE CODIGO = 2").toString(),
              "MARIA D'ÁVILA SOUZA");
    EXPECT_EQ(rede->valor(1, "SELECT NOME FROM TABELA_CLI WHERE CODIGO = 40").toString(), "CLIENTE NOVO");
    rede->executar(1, "INSERT INTO TABELA_CLI (NOME) VALUES ('AUTOMÁTICO')");
    EXPECT_GT(rede->valor(1, "SELECT CODIGO FROM TABELA_CLI WHERE NOME = 'AUTOMÁTICO'").toInt(), 40);
    // Path K (price table) and P (its prices replaced as a whole).
    EXPECT_EQ(rede->valor(1, "SELECT DESCRICAO FROM TABELA_TABPRECO WHERE CODTABPRE = 1").toString(),
              "VAREJO 2");
    EXPECT_EQ(rede->linhas(1, "SELECT CODPRO, PRECO FROM TABELA_PRECOS WHERE CODTABPRE = 1 ORDER BY CODPRO"),
              (QStringList{"000001|349.9", "000002|189.5", "000099|39.9"}));

    // ---- the matrix on the server → stores ----
    // A yes/no column that is True (1 on the server, -1 in the package) still reads as unchanged.
    rede->executar(
        1,
        "UPDATE TABELA_PRO SET DESCRICAO = 'SAPATO SOCIAL 41 PRETO', GRADE = 1, DATA_ATUALIZADO = ? "
        "WHERE CODIGO = '000002'",
        {Now() + 1.0 / 24});
    cicloOk(1);
    ASSERT_EQ(rede->arquivosTroca("01-LOTE").size(), 1) << saidas.toStdString();
    // Uploaded: the server's mark of the product it carried is cleared.
    EXPECT_FALSE(rede->valor(1, kPro.arg("DATA_ATUALIZADO"), {"000002"}).isValid()) << saidas.toStdString();
    cicloOk(2);
    EXPECT_EQ(rede->valor(2, kPro.arg("DESCRICAO"), {"000002"}).toString(), "SAPATO SOCIAL 41 PRETO")
        << saidas.toStdString();
    EXPECT_NE(rede->valor(2, kPro.arg("GRADE"), {"000002"}).toInt(), 0);
    // 000002 is not enabled for unit 3 in the matrix's control table.
    cicloOk(3);
    EXPECT_EQ(rede->valor(3, kPro.arg("DESCRICAO"), {"000002"}).toString(), "SAPATO SOCIAL 41");

    // Everyone answered 02's package: it goes away with its responses.
    cicloOk(2);
    EXPECT_TRUE(rede->arquivosTroca("02-LOTE").isEmpty()) << saidas.toStdString();
}

// The product rules of the server path: a sender that does not pass its prices on (DATA_ZEP
// 01/01/1900) leaves the sale price and its date alone, on insert too; a product changed at the
// matrix on the day of the received change or later stays; a product not enabled for the matrix
// in the sender's control rows is ignored.
TEST_F(LoteServidor, RegrasDosProdutosNoServidor) {
    rede->codigos(2, {"01020101=0"});
    const double agora = Now();
    rede->executar(
        1, "UPDATE TABELA_PRO SET DESCRICAO = 'CINTO DA MATRIZ', DATA_ATUALIZADO = ? WHERE CODIGO = '000003'",
        {agora});
    rede->executar(2,
                   "UPDATE TABELA_PRO SET DESCRICAO = 'TÊNIS 40 NOVO', PRECO_VENDA = 1, DATA_PRECO = ?, "
                   "DATA_ATUALIZADO = ? WHERE CODIGO = '000001'",
                   {agora, agora});
    rede->executar(
        2, "UPDATE TABELA_PRO SET DESCRICAO = 'CINTO DA LOJA', DATA_ATUALIZADO = ? WHERE CODIGO = '000003'",
        {agora - 1.0 / 24});
    rede->executar(
        2,
        "INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, UNIDADE, PRECO_VENDA, DATA_PRECO, DATA_ATUALIZADO) "
        "VALUES ('000098', 'LUVA', 'PR', 59.9, ?, ?)",
        {agora, agora});
    rede->executar(
        2, "INSERT INTO TABELA_CONTROLE_PRO_UN (CODIGO, UN1, UN2, UN3) VALUES ('000098', -1, -1, -1)");
    rede->executar(
        2,
        "INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, UNIDADE, DATA_ATUALIZADO) VALUES ('000097', 'SÓ "
        "DAS LOJAS', 'UN', ?)",
        {agora});
    rede->executar(2,
                   "INSERT INTO TABELA_CONTROLE_PRO_UN (CODIGO, UN1, UN2, UN3) VALUES ('000097', 0, -1, -1)");
    cicloOk(2);
    cicloOk(1);

    EXPECT_EQ(rede->valor(1, kPro.arg("DESCRICAO"), {"000001"}).toString(), "TÊNIS 40 NOVO")
        << saidas.toStdString();
    EXPECT_DOUBLE_EQ(rede->valor(1, kPro.arg("PRECO_VENDA"), {"000001"}).toDouble(), 299.9);
    EXPECT_FALSE(rede->valor(1, kPro.arg("DATA_PRECO"), {"000001"}).isValid());
    EXPECT_EQ(rede->valor(1, kPro.arg("DESCRICAO"), {"000098"}).toString(), "LUVA");
    EXPECT_FALSE(rede->valor(1, kPro.arg("PRECO_VENDA"), {"000098"}).isValid());
    EXPECT_EQ(rede->valor(1, kPro.arg("DESCRICAO"), {"000003"}).toString(), "CINTO DA MATRIZ");
    EXPECT_FALSE(rede->valor(1, kPro.arg("CODIGO"), {"000097"}).isValid());
}

// A store changes a product and a note twice, in two cycles, while the matrix is away: two
// packages of each family wait on a server that lists a large folder (more than a hundred files)
// newest name first. The matrix takes them in sequence, so the second change of the day stays.
TEST(LoteServidorFTP, PacotesDeUmaLojaEntramEmSequenciaNumaPastaGrande) {
    ServidorFTP::Opcoes opcoes;
    opcoes.pastasLojas = {"LOJAS"};
    opcoes.listarInvertido = true;
    ServidorFTP servidor(opcoes);
    ASSERT_TRUE(servidor.iniciar());
    for (int i = 0; i < 110; ++i)
        servidor.criarArquivo(QStringLiteral("AVISO%1.TXT").arg(i, 3, 10, QLatin1Char('0')), "x", {},
                              "LOJAS");
    QString erro;
    const QString base = criarBaseErpServidor(QStringLiteral("sequencia"), &erro);
    ASSERT_FALSE(base.isEmpty()) << erro.toStdString();
    PastaTemporaria raiz;
    Rede rede(raiz.caminho());
    rede.usarFTP(servidor.host(), "loja", "segredo", "LOJAS", servidor.pastaLoja("LOJAS"));
    rede.usarServidor(ServidorPostgres::compartilhado().connect(base));
    rede.configurar();
    for (int u = 1; u <= 3; ++u) rede.codigos(u, {"01050000=1", "01050100=1", "02050000=1", "02050100=1"});
    QString saidas;
    auto ciclo = [&](int u) {
        const Execucao e = rede.ciclo(u);
        saidas += e.saida;
        ASSERT_TRUE(e.codigo == 0 || e.codigo == 1) << e.saida.toStdString();
    };
    const qlonglong link = 7020001;
    rede.executar(2,
                  "INSERT INTO TABELA_NOTA1 (LINK, NUMERO, TIPO, SITUACAO, DIA, UNIDADE_NEGOCIO, VALOR, "
                  "DATA_INCLUSAO) VALUES (?, 1, 1, 0, ?, 2, 10, ?)",
                  {link, Date(), Now()});
    rede.executar(
        2,
        "INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, TIPO, ITEM, CODIGO, QUANTIDADE, VALOR, DIA) "
        "VALUES (?, 2, 1, 1, '000001', 1, 10, ?)",
        {link, Date()});
    for (const QString& descricao : {QStringLiteral("PRIMEIRA"), QStringLiteral("SEGUNDA")}) {
        rede.executar(2, "UPDATE TABELA_PRO SET DESCRICAO = ?, DATA_ATUALIZADO = ? WHERE CODIGO = '000001'",
                      {descricao, Now()});
        if (descricao == QLatin1String("SEGUNDA"))
            rede.executar(2, "UPDATE TABELA_NOTA1 SET VALOR = 20, DATA_INCLUSAO = ? WHERE LINK = ?",
                          {Now(), link});
        ciclo(2);
    }
    ASSERT_EQ(rede.arquivosTroca("02-LOTE").size(), 2) << saidas.toStdString();
    ASSERT_EQ(rede.arquivosTroca("02-NOTA").size(), 2) << saidas.toStdString();

    ciclo(1);
    EXPECT_EQ(rede.valor(1, kPro.arg("DESCRICAO"), {"000001"}).toString(), "SEGUNDA") << saidas.toStdString();
    EXPECT_DOUBLE_EQ(rede.valor(1, "SELECT VALOR FROM TABELA_NOTA1 WHERE LINK = ?", {link}).toDouble(), 20);
    EXPECT_EQ(rede.valor(1, "SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = ?", {link}).toInt(), 1);
}

// The products of a package decided a window at a time on the server end as they do record by
// record: the same package (three windows of products) imported into two equal server databases,
// one way each, leaves every table equal and reports the products that could not be overwritten
// alike. Per code: a tenth new here, a tenth changed here later (kept), two refused by the server
// (one in the first window, one in the middle of the second), the rest older here (overwritten);
// the control rows missing, equal or different from what the sender says. Then a control row the
// server refuses (a deferred statement whose failure ends the import): both ways the import fails
// with the same lines and leaves the server as it was.
TEST(LoteServidorJanelas, ImportacaoEmJanelasIgualAPorRegistro) {
    PastaTemporaria raiz;
    Rede rede(raiz.caminho());
    rede.configurar();
    rede.codigos(1, {"01020100=1"});
    constexpr int kProdutos = 1200;
    {
        auto loja = deskdb::Database::OpenDatabase(rede.erp(2));
        for (int i = 0; i < kProdutos; ++i) {
            const QString codigo = QStringLiteral("J%1").arg(i, 4, 10, QLatin1Char('0'));
            loja->Execute(
                "INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, UNIDADE, SITUACAO, PRECO_VENDA, DATA_ATUALIZADO) "
                "VALUES (?, ?, 'UN', ?, ?, ?)",
                {codigo, QStringLiteral("PRODUTO %1").arg(i), i % 2 ? -1 : 0, 10 + i, Now()});
            loja->Execute("INSERT INTO TABELA_CONTROLE_PRO_UN (CODIGO, UN1, UN2, UN3) VALUES (?, -1, -1, -1)",
                          {codigo});
        }
        loja->Close();
    }
    const Execucao e = rede.ciclo(2);
    ASSERT_TRUE(e.codigo == 0 || e.codigo == 1) << e.saida.toStdString();
    const QStringList guardados = QDir(rede.pasta(2) + "/Enviados").entryList({"02-LOTE*.MDB"}, QDir::Files);
    ASSERT_EQ(guardados.size(), 1) << e.saida.toStdString();
    const QString pacote = rede.pasta(2) + "/Enviados/" + guardados.front();

    const QString servidorAntes =
        QStringLiteral(
            "INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, UNIDADE, SITUACAO, PRECO_VENDA, DATA_ATUALIZADO) "
            "SELECT 'J' || lpad(i::text, 4, '0'), 'PRODUTO ' || i || ' ANTIGO', 'UN', 0, 1, "
            "CASE WHEN i % 10 = 1 THEN timestamp '2100-01-01' ELSE timestamp '2024-03-05' END "
            "FROM generate_series(0, %1) AS i WHERE i % 10 <> 0; "
            "INSERT INTO TABELA_CONTROLE_PRO_UN (CODIGO, UN1, UN2, UN3) "
            "SELECT 'J' || lpad(i::text, 4, '0'), 0, i % 2, 0 FROM generate_series(0, %1) AS i WHERE i % 3 "
            "<> 0; "
            "ALTER TABLE TABELA_PRO ADD CONSTRAINT recusa_teste "
            "CHECK (CODIGO NOT IN ('J0007', 'J0707') OR DESCRICAO LIKE '% ANTIGO');")
            .arg(kProdutos - 1);
    const auto importar = [&](const QString& modo, const std::function<bool(const QString&)>& importador,
                              const QString& recusa = QString()) {
        QStringList estado;
        QString erro;
        const QString base = baseServidor(&erro);
        EXPECT_FALSE(base.isEmpty()) << erro.toStdString();
        if (base.isEmpty()) return estado;
        ServidorPostgres& pg = ServidorPostgres::compartilhado();
        EXPECT_TRUE(pg.executar(base, servidorAntes + recusa)) << pg.erro().toStdString();
        const QString connect = pg.connect(base);
        const QString frente = raiz.arquivo("frente-" + modo + ".mdb");
        servidor::pCriarBaseVinculada(frente, connect);
        const QString copia = raiz.arquivo(modo + "-" + guardados.front());
        QFile::copy(pacote, copia);

        entrarUnidade(rede.pasta(1));
        configOnline().vLocalBaseTarvo = frente;
        const int id = historico().observar([&](const QString& acrescimo, bool) {
            const int i = acrescimo.indexOf(QStringLiteral("PENDÊNCIA"));
            if (i >= 0) estado << acrescimo.mid(i).trimmed();
        });
        estado << (importador(copia) ? QStringLiteral("importado") : QStringLiteral("recusado"));
        historico().deixarDeObservar(id);
        pLiberarConfiguracoes();

        const auto servidor = servidor::ServidorPg::abrir(connect);
        const auto consultar = [&](const QString& sql) {
            auto rs = servidor->consultar(sql, {}, 60, servidor::Rota::Passagem, sql);
            return linhasTexto(*rs);
        };
        for (const QString& tabela :
             consultar(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                      "'public' ORDER BY 1")))
            estado << tabela << consultar("SELECT x::text FROM " + tabela + " x ORDER BY 1");
        return estado;
    };
    const QStringList porRegistro =
        importar("registro", [](const QString& a) { return fReceberCADASTROSPorRegistro(a); });
    const QStringList emJanelas = importar("janelas", [](const QString& a) { return fReceberCADASTROS(a); });
    ASSERT_FALSE(porRegistro.isEmpty());
    // The reference itself did what the cases ask: refused, overwritten, kept, inserted.
    EXPECT_EQ(porRegistro.filter(QStringLiteral("não foi atualizado")).size(), 2)
        << porRegistro.join('\n').left(2000).toStdString();
    for (const char* linha : {"(J0005,\"PRODUTO 5\",", "(J0001,\"PRODUTO 1 ANTIGO\",",
                              "(J0707,\"PRODUTO 707 ANTIGO\",", "(J0010,\"PRODUTO 10\","})
        EXPECT_EQ(porRegistro.filter(QLatin1String(linha)).size(), 1) << linha;
    EXPECT_EQ(porRegistro.filter(QStringLiteral("importado")).size(), 1);
    // As text, so that a difference shows as the lines that differ.
    EXPECT_EQ(emJanelas.join('\n').toStdString(), porRegistro.join('\n').toStdString());

    // J0600 has no control row here: the new one breaks the server's rule.
    const QString recusa = QStringLiteral(
        " ALTER TABLE TABELA_CONTROLE_PRO_UN ADD CONSTRAINT recusa_controle CHECK (CODIGO <> 'J0600');");
    const QStringList falhaPorRegistro = importar(
        "falha-registro", [](const QString& a) { return fReceberCADASTROSPorRegistro(a); }, recusa);
    const QStringList falhaEmJanelas = importar(
        "falha-janelas", [](const QString& a) { return fReceberCADASTROS(a); }, recusa);
    EXPECT_EQ(falhaPorRegistro.filter(QStringLiteral("recusado")).size(), 1);
    EXPECT_EQ(falhaPorRegistro.filter(QLatin1String("(J0005,\"PRODUTO 5 ANTIGO\",")).size(), 1);
    EXPECT_EQ(falhaEmJanelas.join('\n').toStdString(), falhaPorRegistro.join('\n').toStdString());
}

}  // namespace
}  // namespace tarvo::teste
