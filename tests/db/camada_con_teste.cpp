// Dialect expressions: the exact texts on both engines, the refusal of values that are not of the
// literal's kind, and a round trip through a real ERP file.

#include "db/camada_basedados.h"

#include "common/datas.h"
#include "fixtures/erp.h"
#include "support/pasta_temporaria.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarvo {
namespace {

// One fixed moment, shared by the expression texts and the real-database checks.
const QDateTime kMomento(QDate(2024, 3, 5), QTime(14, 7, 9));

// A fresh layer with only the engine kind set (0 desktop, 1 server), so the resulting text depends
// on nothing else.
QString comTipo(int tipo, const std::function<QString(const Camada_BaseDados&)>& f) {
    Camada_BaseDados base;
    base.TipoBancoDados = tipo;
    return f(base);
}

struct CasoCon {
    const char* nome;
    std::function<QString(const Camada_BaseDados&)> chamada;
    const char* desktop;
    const char* servidor;
};

TEST(ConExpressoes, TextosExatosNosDoisMotores) {
    // Desktop dates become CDBL(CVDATE('dd/mm/yyyy')), while server dates become 'yyyy/mm/dd'.
    // Without formatting, the desktop keeps the text as given but the server still reorders it.
    // Booleans are TRUE/FALSE or 1/0. Numbers are rewritten with a dot decimal; the server adds
    // parentheses and also quotes the value when the division flag is set. The open IIf form
    // leaves out the closing parenthesis or END.
    const std::vector<CasoCon> casos = {
        {"data e hora", [](auto& b) { return b.Con_DataHora(kMomento, true, true, true, false); },
         " CDBL(CVDATE('05/03/2024 14:07:09')) ", " '2024/03/05 14:07:09' "},
        {"so data de um momento", [](auto& b) { return b.Con_DataHora(kMomento, false, true, true, false); },
         " CDBL(CVDATE('05/03/2024')) ", " '2024/03/05' "},
        {"texto dia primeiro", [](auto& b) { return b.Con_DataHora(QStringLiteral("5/3/2024"), false); },
         " CDBL(CVDATE('05/03/2024')) ", " '2024/03/05' "},
        {"serial", [](auto& b) { return b.Con_DataHora(45356.0); }, " CDBL(CVDATE('05/03/2024')) ",
         " '2024/03/05' "},
        {"sem apostrofo", [](auto& b) { return b.Con_DataHora(kMomento, false, true, false, false); },
         " CDBL(CVDATE(05/03/2024)) ", " 2024/03/05 "},
        {"so hora", [](auto& b) { return b.Con_DataHora(kMomento, true, true, true, true); },
         " CDBL(CVDATE('14:07:09')) ", " '14:07:09' "},
        // Time only without vComHora: the empty pattern, i.e. the general date form.
        {"so hora sem hora", [](auto& b) { return b.Con_DataHora(kMomento, false, true, true, true); },
         " CDBL(CVDATE('05/03/2024 14:07:09')) ", " '05/03/2024 14:07:09' "},
        {"sem formatacao", [](auto& b) { return b.Con_DataHora(QStringLiteral("5/3/2024"), false, false); },
         " CDBL(CVDATE('5/3/2024')) ", " '2024/03/05' "},
        {"texto com apostrofo", [](auto& b) { return b.Con_Texto(QStringLiteral("O'BRIEN")); },
         " 'O''BRIEN' ", " 'O''BRIEN' "},
        {"texto vazio", [](auto& b) { return b.Con_Texto(QString()); }, " '' ", " '' "},
        {"verdadeiro", [](auto& b) { return b.Con_Boolean(true); }, " TRUE ", " 1 "},
        {"falso", [](auto& b) { return b.Con_Boolean(false); }, " FALSE ", " 0 "},
        {"milhar e decimal", [](auto& b) { return b.Con_Valor(QStringLiteral("1.234,56")); }, "1234.56",
         "(1234.56)"},
        {"so ponto", [](auto& b) { return b.Con_Valor(QStringLiteral("1234.56")); }, "1234.56", "(1234.56)"},
        {"virgula", [](auto& b) { return b.Con_Valor(QStringLiteral("12,5")); }, "12.5", "(12.5)"},
        {"divisao", [](auto& b) { return b.Con_Valor(QStringLiteral("12,5"), true); }, "12.5", "('12.5')"},
        {"numero", [](auto& b) { return b.Con_Valor(-0.25); }, "-0.25", "(-0.25)"},
        {"inteiro", [](auto& b) { return b.Con_Valor(42); }, "42", "(42)"},
        {"is null", [](auto& b) { return b.Con_IsNull(QStringLiteral("CODIGO")); }, " ISNULL(CODIGO) ",
         " CODIGO IS  NULL "},
        {"is not null", [](auto& b) { return b.Con_IsNull(QStringLiteral("CODIGO"), true); },
         " NOT  ISNULL(CODIGO) ", " CODIGO IS  NOT  NULL "},
        {"iif", [](auto& b) { return b.Con_IIf("A > 1", "B", "C"); }, " IIF(A > 1,B,C) ",
         " (CASE WHEN A > 1 THEN B ELSE C END) "},
        {"iif aberto", [](auto& b) { return b.Con_IIf("A > 1", "B", "C", true); }, " IIF(A > 1,B,C",
         " (CASE WHEN A > 1 THEN B ELSE C"},
        {"idioma", [](auto& b) { return b.Con_Idioma(); }, "", " SET LANGUAGE 'English' "},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case is checked on both engines with the same call.
        EXPECT_EQ(comTipo(0, c.chamada).toStdString(), c.desktop);
        EXPECT_EQ(comTipo(1, c.chamada).toStdString(), c.servidor);
        // An engine kind other than 0 or 1 gives "" for every expression.
        EXPECT_EQ(comTipo(2, c.chamada).toStdString(), "");
    }
}

// A value spliced into statement text must be of the literal's kind: a received "date" or
// "number" carrying SQL would otherwise change the statement.
TEST(ConExpressoes, ValorQueNaoEhDoTipoEhRecusadoComErro13) {
    // Each case either carries SQL text or is null, empty or not a value of the literal's kind.
    const std::vector<std::pair<const char*, std::function<QString(const Camada_BaseDados&)>>> casos = {
        {"data injetada", [](auto& b) { return b.Con_DataHora(QStringLiteral("01/01/2024')) OR (1=1")); }},
        {"data sem formatacao",
         [](auto& b) { return b.Con_DataHora(QStringLiteral("x') OR ('1'='1"), false, false); }},
        {"data nula", [](auto& b) { return b.Con_DataHora(QVariant()); }},
        {"data vazia", [](auto& b) { return b.Con_DataHora(QStringLiteral("")); }},
        {"numero injetado",
         [](auto& b) { return b.Con_Valor(QStringLiteral("1); DROP TABLE TABELA_PRO; --")); }},
        {"numero texto", [](auto& b) { return b.Con_Valor(QStringLiteral("abc")); }},
        {"numero vazio", [](auto& b) { return b.Con_Valor(QStringLiteral("")); }},
    };
    for (const auto& [nome, chamada] : casos) {
        for (int tipo : {0, 1}) {
            SCOPED_TRACE(std::string(nome) + " tipo " + std::to_string(tipo));
            try {
                // The call must throw, so reaching ADD_FAILURE means the value was let through.
                comTipo(tipo, chamada);
                ADD_FAILURE() << "no error";
            } catch (const DbError& e) {
                // Error 13, with its standard description.
                EXPECT_EQ(e.numero, 13);
                EXPECT_EQ(e.descricao, descricaoErro(13));
                EXPECT_FALSE(e.descricao.isEmpty());
            }
        }
        // The unknown engine kind gives "" without checking the value, so it throws nothing.
        EXPECT_EQ(comTipo(2, chamada), QString());
    }
}

// The fragments work in real statements: dates compare as numbers to the second, text with
// apostrophes round-trips and TRUE is stored as -1.
TEST(ConExpressoes, FragmentosFuncionamNoBancoReal) {
    teste::PastaTemporaria pasta;
    // true asks for a desktop ERP file, and the opened layer must report engine 0.
    const QString caminho = teste::criarBaseErp(pasta.caminho(), true);
    Camada_BaseDados base;
    base.BASE_Definir(caminho, QString(), true);
    ASSERT_EQ(base.TipoBancoDados, 0);

    // Three products get 14:07:08, 14:07:09 and 14:07:10 (the last on two rows). Counting those
    // after 14:07:09 must give 2, so a one-second difference survives the numeric comparison.
    base.COMANDO_Executar("UPDATE TABELA_PRO SET DATA_ATUALIZADO = " +
                              base.Con_DataHora(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 8)), true) +
                              " WHERE CODIGO = '000001'",
                          true);
    base.COMANDO_Executar("UPDATE TABELA_PRO SET DATA_ATUALIZADO = " + base.Con_DataHora(kMomento, true) +
                              " WHERE CODIGO = '000002'",
                          true);
    base.COMANDO_Executar("UPDATE TABELA_PRO SET DATA_ATUALIZADO = " +
                              base.Con_DataHora(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 10)), true) +
                              " WHERE CODIGO IN ('000003', '000004')",
                          true);
    auto rs = base.CONSULTA_Carregar(
        "SELECT COUNT(*) AS N FROM TABELA_PRO WHERE DATA_ATUALIZADO > " + base.Con_DataHora(kMomento, true),
        false, true);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->valor("N").toInt(), 2);

    // The apostrophe is doubled inside the literal, and "1.234,56" is stored as 1234.56.
    base.COMANDO_Executar(
        "UPDATE TABELA_CLI SET NOME = " + base.Con_Texto(QStringLiteral("MARIA D'ÁVILA SOUZA")) +
            ", SALDO = " + base.Con_Valor(QStringLiteral("1.234,56")) + " WHERE CODIGO = 2",
        true);
    base.COMANDO_Executar(
        "UPDATE TABELA_PRO SET SITUACAO = " + base.Con_Boolean(true) + " WHERE CODIGO = '000001'", true);
    rs = base.CONSULTA_Carregar("SELECT NOME, SALDO FROM TABELA_CLI WHERE CODIGO = 2", false, true);
    EXPECT_EQ(rs->valor("NOME").toString(), QStringLiteral("MARIA D'ÁVILA SOUZA"));
    EXPECT_DOUBLE_EQ(rs->valor("SALDO").toDouble(), 1234.56);
    // CDBL turns the stored boolean into a number, so TRUE reads as -1.
    rs = base.CONSULTA_Carregar("SELECT CDBL(SITUACAO) AS S FROM TABELA_PRO WHERE CODIGO = '000001'", false,
                                true);
    EXPECT_EQ(rs->valor("S").toInt(), -1);
}

}  // namespace
}  // namespace tarvo
