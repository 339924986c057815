// Transmission codes: the switch test, the start-up maintenance from the definition file, the
// tree marking rules and the tree's ERP filter.
#include "db/camada_basedados.h"
#include "store/config_tarvo.h"
#include "store/relatorio_configuracao.h"
#include "store/transmissoes.h"
#include "unidade_teste.h"

namespace tarvo::teste {
namespace {

using Transmissoes = UnidadeTeste;

TEST_F(Transmissoes, CodigoComOuSemZeroEsquerdaEValoresSemCodigo) {
    // Only codes 1010000 (marked) and 2010000 (unmarked) have rows. Every other code in the cases
    // falls back to the default or is rejected.
    executar("INSERT INTO TABELA_TRANSMISSOES (TRA_COD, TRA_MARCADO) VALUES (1010000, ?)", {true});
    executar("INSERT INTO TABELA_TRANSMISSOES (TRA_COD, TRA_MARCADO) VALUES (2010000, ?)", {false});
    struct Caso {
        const char* codigo;
        bool padrao;
        bool esperado;
    } casos[] = {
        {"01010000", false, true}, {"1010000", false, true},   {"02010000", true, false},
        {"01050000", true, true},  {"01050000", false, false}, {"", true, false},
        {"0", true, false},        {"abc", true, false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(fTransmissaoMarcada(c.codigo, c.padrao), c.esperado) << c.codigo << " padrão " << c.padrao;
}

TEST_F(Transmissoes, ManutencaoIncluiCodigosNovosComChaveHerdadaEJuntaDuplicados) {
    executar("INSERT INTO TABELA_TRANSMISSOES (TRA_COD, TRA_MARCADO) VALUES (2020100, ?)", {true});
    executar("INSERT INTO TABELA_TRANSMISSOES (TRA_COD, TRA_MARCADO) VALUES (2020900, ?)", {true});
    executar("INSERT INTO TABELA_TRANSMISSOES (TRA_COD, TRA_MARCADO) VALUES (1020900, ?)", {false});
    // Code 123 is below 1000000, and the check at 148 expects rows like it to be gone after
    // maintenance.
    executar("INSERT INTO TABELA_TRANSMISSOES (TRA_COD, TRA_MARCADO) VALUES (123, ?)", {true});
    // Two rows for 1010000, one off and one on, which pRemoverTransmissoesDuplicadas must merge
    // into a single marked row.
    executar("INSERT INTO TABELA_TRANSMISSOES (TRA_COD, TRA_MARCADO) VALUES (1010000, ?)", {false});
    executar("INSERT INTO TABELA_TRANSMISSOES (TRA_COD, TRA_MARCADO) VALUES (1010000, ?)", {true});
    escreverDefinicoes({"01010000 ESTOQUE", "02020100 PRODUTOS", "02020109 PIS", "02020112 UNIDADE",
                        "02030000 TRANSFERÊNCIAS", "02020901 ITEM PAGAMENTO", "01022600 ADM CARTÕES",
                        "01022300 UNIDADES DE NEGÓCIO"});

    pIncluirTransmissoesNovas();
    pRemoverTransmissoesDuplicadas();

    struct Caso {
        const char* codigo;
        bool marcado;
    } casos[] = {
        {"02020109", true},   // inherits products (02020100)
        {"02020112", true},   // starts switched on
        {"01022300", true},   // starts switched on
        {"02030000", false},  // any other code starts off
        {"02020901", true},   // inherits payment forms on receive (02020900)
        {"01022600", false},  // inherits payment forms on send (01020900)
        {"01010000", true},   // duplicates merged, marked because one was
    };
    // The default passed is the opposite of the expected mark. If the maintenance had left no row,
    // the call would return that default and the check would fail.
    for (const Caso& c : casos) EXPECT_EQ(fTransmissaoMarcada(c.codigo, !c.marcado), c.marcado) << c.codigo;
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_TRANSMISSOES WHERE TRA_COD=1010000").toInt(), 1);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_TRANSMISSOES WHERE TRA_COD<1000000").toInt(), 0);
    // Row count after the first maintenance pass, kept so the second pass can be shown to add
    // nothing.
    const int linhas = valor("SELECT COUNT(*) FROM TABELA_TRANSMISSOES").toInt();

    // A second start adds nothing and changes no switch.
    pIncluirTransmissoesNovas();
    pRemoverTransmissoesDuplicadas();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_TRANSMISSOES").toInt(), linhas);
    // Still marked after the second pass, so the repeated inclusion did not reset the inherited
    // mark.
    EXPECT_TRUE(fTransmissaoMarcada("02020109"));
}

TEST_F(Transmissoes, DefinicoesLidasSemArquivoDaoListaVazia) {
    // Run before escreverDefinicoes, so no definition file exists yet.
    EXPECT_TRUE(fLerDefinicoesTransmissao().empty());
    escreverDefinicoes({"02020101 PREÇO DE VENDA", "linha sem código"});
    const auto d = fLerDefinicoesTransmissao();
    // Only the first line yields an entry, because the line that does not start with a code is
    // dropped.
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].codigo, "02020101");
    EXPECT_EQ(d[0].rotulo, "PREÇO DE VENDA");
}

// The receive side of a small tree, all unmarked unless listed.
ArvoreTransmissoes arvore(const QStringList& marcados) {
    // Nodes are added in this order and each is labelled "N" plus its code. The order of
    // marcados() below therefore follows this list.
    const char* codigos[] = {"01000000", "01020000", "01020100", "01020101", "02000000", "02020000",
                             "02020100", "02020101", "02020102", "02030000", "02030100", "02030101",
                             "02030102", "02050000", "02050100", "02050200"};
    ArvoreTransmissoes a;
    for (const char* c : codigos) a.adicionar(c, QString("N") + c, marcados.contains(c));
    return a;
}

QStringList marcados(const ArvoreTransmissoes& a) {
    QStringList m;
    for (const NoTransmissao& n : a.nos())
        if (n.marcado) m << n.codigo;
    return m;
}

TEST(ArvoreTransmissoes, NiveisEPais) {
    const ArvoreTransmissoes a = arvore({});
    const auto& nos = a.nos();
    // On this side a node's key is "B" followed by its code.
    EXPECT_EQ(nos[a.localizar("02030101")].chave, "B02030101");
    EXPECT_EQ(nos[a.localizar("02030101")].pai, a.localizar("02030100"));
    // 02050200 has no 020502xx-level parent of its own in the tree, so its parent is the family
    // node 02050000.
    EXPECT_EQ(nos[a.localizar("02050200")].pai, a.localizar("02050000"));
    EXPECT_EQ(nos[a.localizar("02000000")].nivel, 'P');
    // Only the two top-level codes are roots, in the order they were added.
    EXPECT_EQ(a.raizes(), (std::vector<int>{a.localizar("01000000"), a.localizar("02000000")}));
}

TEST(ArvoreTransmissoes, RegrasDeMarcacao) {
    struct Caso {
        const char* nome;
        QStringList antes;
        const char* clicado;
        QStringList depois;
    } casos[] = {
        {"marcar item de preço marca os pais",
         {},
         "02020101",
         {"02000000", "02020000", "02020100", "02020101"}},
        {"desmarcar item de preço deixa os pais",
         {"02000000", "02020000", "02020100", "02020101"},
         "02020101",
         {"02000000", "02020000", "02020100"}},
        {"desmarcar o último grupo desmarca família e raiz",
         {"02000000", "02050000", "02050100"},
         "02050100",
         {}},
        {"outra família marcada segura a raiz",
         {"02000000", "02020000", "02050000", "02050100"},
         "02050100",
         {"02000000", "02020000"}},
        {"irmão marcado segura a família",
         {"02000000", "02050000", "02050100", "02050200"},
         "02050100",
         {"02000000", "02050000", "02050200"}},
        {"marcar transferências não marca a conferência", {}, "02030000", {"02000000", "02030000"}},
        {"marcar a conferência não marca suas opções", {}, "02030100", {"02000000", "02030000", "02030100"}},
        {"desmarcar opção da conferência deixa os pais",
         {"02000000", "02030000", "02030100", "02030101"},
         "02030101",
         {"02000000", "02030000", "02030100"}},
        {"marcar a raiz marca tudo abaixo", {}, "01000000", {"01000000", "01020000", "01020100", "01020101"}},
        {"desmarcar família desmarca filhos e a raiz",
         {"02000000", "02020000", "02020100", "02020101", "02020102"},
         "02020000",
         {}},
    };
    for (const Caso& c : casos) {
        ArvoreTransmissoes a = arvore(c.antes);
        // A click toggles the clicked node, and the rule being checked decides what happens to its
        // parents and children.
        a.pMarcarNo(a.localizar(c.clicado));
        QStringList esperado = c.depois;
        // The case name is printed so a failing rule can be told apart from the others.
        EXPECT_EQ(marcados(a), esperado) << c.nome;
    }
}

TEST_F(Transmissoes, ArvoreOmiteCodigosSemTabelaNoErpEMostraAsChaves) {
    // The ERP is built without TABELA_FILHOS, so the FILHOS codes 01021900 and 02021900 must not
    // appear in the tree.
    const QString erp = configurarErp("DROP TABLE TABELA_FILHOS;");
    // Only 01070000 has a stored mark. Every other node loaded below starts from its default.
    executar("INSERT INTO TABELA_TRANSMISSOES (TRA_COD, TRA_MARCADO) VALUES (1070000, ?)", {true});
    escreverDefinicoes({"01000000 ENVIAR", "01020000 CADASTROS", "01021900 FILHOS",
                        "01022200 CONTAS BANCÁRIAS", "01070000 CRÉDITOS", "02000000 RECEBER",
                        "02021900 FILHOS"});
    auto banco = fAbrirBaseTarvo();
    ArvoreTransmissoes a;
    pCarregaTree(a, banco.get());
    QStringList codigos;
    for (const NoTransmissao& n : a.nos()) codigos << n.codigo;
    // The two FILHOS codes are left out, and all other definitions appear in file order.
    EXPECT_EQ(codigos, (QStringList{"01000000", "01020000", "01022200", "01070000", "02000000"}));
    EXPECT_TRUE(a.marcado("01070000"));
    EXPECT_FALSE(a.marcado("01022200"));

    // Saving the screen stores every node's mark.
    a.pMarcarNo(a.localizar("01022200"));
    pGravarTransmissoes(a);
    EXPECT_TRUE(fTransmissaoMarcada("01022200"));

    // The report lists the nodes indented by level.
    DadosRelatorio d;
    d.arvore = a;
    const QString texto = fTextoRelatorioConfiguracao(d);
    // CADASTROS is one level above CONTAS BANCÁRIAS and carries one tab less before its label.
    // Both show [x] after the click on the child.
    EXPECT_TRUE(texto.contains("\t\t[x]\t\tCADASTROS\r\n"));
    EXPECT_TRUE(texto.contains("\t\t[x]\t\t\tCONTAS BANCÁRIAS\r\n"));
    EXPECT_TRUE(texto.startsWith("### CONFIGURAÇÃO DO ON-LINE ###\r\n\r\n"));
}

TEST(RelatorioConfiguracao, NomeDoArquivo) {
    EXPECT_EQ(fNomeArquivoRelatorio("LOJA5", 7), "Configuração On-line (LOJA5 - 7).txt");
    // A location given as a folder path is named "Local" in the file name, and the unit number
    // follows it.
    EXPECT_EQ(fNomeArquivoRelatorio("/srv/troca/", 12), "Configuração On-line (Local - 12).txt");
    // The list entry has a fixed length of 152 characters even when the name has spaces around it,
    // and it ends with the unit number padded to two digits.
    EXPECT_EQ(fEntradaListaUnidade(" LOJA 5 ", 5).length(), 152);
    EXPECT_TRUE(fEntradaListaUnidade("LOJA 5", 5).endsWith(" 05"));
}

}  // namespace
}  // namespace tarvo::teste
