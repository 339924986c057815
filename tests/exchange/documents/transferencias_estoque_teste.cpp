// The receipt into stock at store 03 of transfers from store 02 waiting in its pending store, with
// the store's ERP on a file and on a PostgreSQL server; and the whole path between the stores.
#include "app/instalacao.h"
#include "app/rede_em_processo.h"
#include "app/registro_transferencias.h"
#include "common/datas.h"
#include "db/camada_basedados.h"
#include "db/servidor_pg.h"
#include "exchange/documents/transferencias_estado.h"
#include "exchange/documents/transferencias_estoque.h"
#include "fixtures/erp.h"
#include "servers/servidor_pg.h"
#include "store/atualizacoes.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/permissoes.h"

namespace tarvo::teste {
namespace {

// Which ERP store 03 works on: Arquivo keeps the unit's own ERP file, Servidor points the unit at
// a file linked to a fresh PostgreSQL database.
enum class Motor { Arquivo, Servidor };

// Every TEST_P below runs once per Motor value, so each expectation must hold for both ERP kinds.
class EstoqueTransferencias : public RedeTeste, public ::testing::WithParamInterface<Motor> {
  protected:
    // The order matters: the unit must exist before the server branch can change its ERP path, and
    // usar(3) and pAtualizarEstruturas must come after that path is set so they act on the ERP
    // actually in use.
    void SetUp() override {
        RedeTeste::SetUp();
        pRegistrarTransferencias();
        UnidadeRede& u = criarUnidade(3, {"02030000", "02030102"});
        if (GetParam() == Motor::Servidor) {
            ServidorPostgres& s = ServidorPostgres::compartilhado();
            ASSERT_TRUE(s.ativo()) << s.erro().toStdString();
            // bases_ is static, so each test gets its own database name within the process and no
            // test sees another's rows.
            const QString base = s.nomeUnico(QStringLiteral("estoque%1").arg(++bases_));
            ASSERT_TRUE(s.criarBase(base) &&
                        s.executar(base, lerArquivoFontes("data/erp/schema-postgres.sql")) &&
                        s.executar(base, lerArquivoFontes("data/erp/sample-postgres.sql")) &&
                        s.executar(base, QStringLiteral("UPDATE TABELA_CONFIG SET MINHA_UN = 3")))
                << s.erro().toStdString();
            // A file of its own: the unit's desktop ERP file may still be held open by this process.
            u.erp = u.pasta + "/TarvoServidor.mdb";
            servidor::pCriarBaseVinculada(u.erp, s.connect(base));
            QString erro;
            // A non-zero result fails the setup with the text fInstalarDefinir left in erro.
            ASSERT_EQ(fInstalarDefinir({"vLocalBaseTarvo=" + u.erp}, {}, erro), 0) << qPrintable(erro);
        }
        usar(3);
        pAtualizarEstruturas();
        // TAPETES = -1 marks TP1 as a rug whose quantity is measured from its colour and size; SR1
        // starts with one unit at an average cost of 200.
        erp("INSERT INTO TABELA_PRO (CODIGO, DESCRICAO, TAPETES, QT_ESTOQUE, QT_CONSIGNADA, CUSTO_MEDIO) "
            "VALUES "
            "('TP1', 'TAPETE SALA', -1, 0, 0, 0), ('SR1', 'FURADEIRA', 0, 1, 0, 200)");
        // SR1 is marked as tracked by serial number, which the consigned test relies on.
        erp("UPDATE TABELA_PRO SET SERIE = -1 WHERE CODIGO = 'SR1'");
        // Employee 1 gets both the receive and the delete rights; any other employee number has
        // none.
        erp("INSERT INTO TABELA_HABILITA (FUNCIONARIO, CODIGO, HABILITADO) VALUES (1, ?, -1), (1, ?, -1)",
            {kPermissaoReceber, kPermissaoExcluir});
        vFuncionario() = 1;
    }

    // Each helper opens and closes the ERP on its own, so no handle stays open between the code
    // under test and the checks.
    void erp(const QString& sql, const deskdb::Parametros& p = {}) {
        auto b = fAbrirBaseTarvo();
        b->COMANDO_Executar(sql, p, true);
        b->BASE_Fechar();
    }
    QVariant valorErp(const QString& sql, const deskdb::Parametros& p = {}) {
        auto b = fAbrirBaseTarvo();
        auto rs = b->CONSULTA_Carregar(sql, p, false, true);
        // An empty result gives a null QVariant, which contarErp turns into 0.
        const QVariant v = rs->Eof() ? QVariant() : rs->Fields(0).Value();
        rs->Close();
        b->BASE_Fechar();
        return v;
    }
    QStringList linhasErp(const QString& sql) {
        auto b = fAbrirBaseTarvo();
        auto rs = b->CONSULTA_Carregar(sql, false, true);
        const QStringList l = linhasTexto(*rs);
        rs->Close();
        b->BASE_Fechar();
        return l;
    }
    QStringList linhasOnLine(const QString& sql) {
        auto b = online();
        auto rs = b->OpenRecordset(sql, deskdb::TipoRecordset::Snapshot);
        const QStringList l = linhasTexto(*rs);
        rs->Close();
        b->Close();
        return l;
    }
    static inline int bases_ = 0;
    int contarErp(const QString& sql) { return valorErp(sql).toInt(); }

    // A transfer note of store 02 waiting here, with its items (TIPO, CODIGO, QUANTIDADE, VALOR,
    // COR, TAMANHO, NUMERO_SERIE).
    struct Item {
        int tipo;
        QString codigo;
        double quantidade;
        double valor;
        QVariant cor, tamanho, serie;
    };
    // Every note comes from unit 2 to client 3 as TIPO 20, SITUACAO 0, dated today, and the bool
    // consignada is stored as 1 or 0.
    void pendente(qlonglong link, qlonglong numero, double valor, const std::vector<Item>& itens,
                  bool consignada = false, const QVariant& frete = QVariant()) {
        executarOnLine(
            "INSERT INTO TABELA_NOTA1 (LINK, NUMERO, TIPO, SITUACAO, DIA, UNIDADE_NEGOCIO, CLIENTE, VALOR, "
            "FRETE, "
            "CONSIGNADA, DATA_INCLUSAO) VALUES (?, ?, 20, 0, ?, 2, 3, ?, ?, ?, ?)",
            {link, numero, Date(), valor, frete, consignada ? 1 : 0, Now()});
        // Items are numbered from 1 in order, and TIPO 35 rows add 1000, so the third item of a
        // note gets 1003.
        int n = 0;
        // Only TIPO 20 rows carry ICMS ST: a base of 50 and a value of 9 per unit, so 2 units give
        // 100 and 18; TIPO 35 rows get zero.
        for (const Item& i : itens)
            executarOnLine(
                "INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, TIPO, ITEM, CODIGO, QUANTIDADE, VALOR, "
                "COR, "
                "TAMANHO, NUMERO_SERIE, SITUACAO_TRIBUTARIA_ICM, BASE_ICM_ST, VALOR_ICM_ST, ALIQUOTA_ICM_ST, "
                "DIA) "
                "VALUES (?, 2, ?, ?, ?, ?, ?, ?, ?, ?, 10, ?, ?, 18, ?)",
                {link, i.tipo, ++n + (i.tipo == 35 ? 1000 : 0), i.codigo, i.quantidade, i.valor, i.cor,
                 i.tamanho, i.serie, i.tipo == 20 ? 50.0 * i.quantidade : 0.0,
                 i.tipo == 20 ? 9.0 * i.quantidade : 0.0, Date()});
    }
    // A substring match over every text the prompt recorded, so a message is found even if more
    // text surrounds it.
    bool mostrou(const QString& trecho) const {
        for (const QString& t : prompt_->textos)
            if (t.contains(trecho)) return true;
        return false;
    }
    // The count covers the whole pending store, not one link.
    int pendentes() { return valorOnLine("SELECT COUNT(*) FROM TABELA_NOTA1").toInt(); }
};

TEST_P(EstoqueTransferencias, RecebimentoLancaEstoqueMovimentosEValoresEOEstornoDesfaz) {
    // Items of 100.00 against a note of 100.05: within the ten cents.
    pendente(77, 501, 100.05,
             {{20, "000001", 2, 60, {}, {}, {}},
              {20, "TP1", 2, 40, {}, {}, {}},
              {35, "TP1", 2, 0, "200", "150", {}}});
    // The product stock before the receipt, for comparing after the reversal.
    const QStringList antes = linhasErp("SELECT CODIGO, QT_ESTOQUE FROM TABELA_PRO ORDER BY CODIGO");

    // Three pending rows produce three ERP items but only two movements: the TIPO 35 row carries
    // the rug's colour and size instead of a movement of its own.
    ASSERT_TRUE(fReceberTransferenciasEstoque({77}, false)) << qPrintable(historico().texto());
    EXPECT_EQ(pendentes(), 0);
    EXPECT_EQ(contarErp("SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = 77"), 3);
    // 000001 goes from 12 to 14 (the reversal below leaves a balance of 12).
    EXPECT_DOUBLE_EQ(valorErp("SELECT QT_ESTOQUE FROM TABELA_PRO WHERE CODIGO = '000001'").toDouble(), 14);
    EXPECT_DOUBLE_EQ(valorErp("SELECT UN_ESTOQUE FROM TABELA_ESTOQUE_UN WHERE CODIGO = '000001' AND "
                              "UNIDADE_NEGOCIO = 3")
                         .toDouble(),
                     14);
    // The rug of 2 pieces of 2.00 × 1.50 m enters as 6 square metres; its size row counts pieces.
    EXPECT_DOUBLE_EQ(valorErp("SELECT QT_ESTOQUE FROM TABELA_PRO WHERE CODIGO = 'TP1'").toDouble(), 6);
    EXPECT_DOUBLE_EQ(
        valorErp("SELECT QT_ESTOQUE FROM TABELA_ESTOQUE WHERE CODIGO = 'TP1' AND UNIDADE_NEGOCIO = 3 "
                 "AND COR = '200' AND TAMANHO = '150'")
            .toDouble(),
        2);
    EXPECT_EQ(linhasErp("SELECT CODIGO, TIPO, QUANTIDADE, SALDO_QUANTIDADE, VALOR, COMENTARIO, COR, TAMANHO, "
                        "UNIDADE_NEGOCIO, UNIDADE_NEGOCIO_ORIGEM, UNIDADE_NEGOCIO_DESTINO, MOVIMENTACAO, "
                        "FUNCIONARIO FROM TABELA_MOV ORDER BY CODIGO"),
              (QStringList{"000001|19|2|14|60|Transf. de LOJA CENTRO NF - 501|||3|2|3|1|1",
                           "TP1|19|6|6|0|Transf. de LOJA CENTRO NF - 501|200|150|3|2|3|1|1"}));
    // Cost of the line 60 + 18 of ICMS ST: purchase 78 / 2, average (14 × 150 + 78) / (2 + 14);
    // ICMS substitution per unit from the pending items.
    EXPECT_EQ(linhasErp("SELECT PRECO_COMPRA, PRECO_REPOSICAO, CUSTO_MEDIO, BASE_ST_RET, VALOR_ST_RET, "
                        "ALIQUOTA_ST_RET FROM TABELA_PRO WHERE CODIGO = '000001'"),
              QStringList{"39|30|136.13|50|9|18"});
    // The received register stores the issuer, the package name built from units 02 and 03 and the
    // LINK padded to nine digits, and a single space as the text.
    EXPECT_EQ(linhasOnLine("SELECT TRA_LINK, TRA_NOTA, TRA_UNIDADE, TRA_ARQUIVO, TRA_ERRO FROM "
                           "TABELA_TRANSF_RECEBIDAS"),
              QStringList{"77|501|2|0203-TRAN000000077.MDB| "});
    // The queued answer is the same package name prefixed with the receiving unit 03 and with a
    // .TXT extension.
    EXPECT_EQ(linhasOnLine("SELECT TRA_ARQUIVO FROM TABELA_TRANSF_RESPOSTAS"),
              QStringList{"030203-TRAN000000077.TXT"});

    // Its issuing unit cancels it: opposite movements bring the stock back exactly.
    ASSERT_TRUE(fEstornarTransferencia(77));
    EXPECT_EQ(linhasErp("SELECT CODIGO, QT_ESTOQUE FROM TABELA_PRO ORDER BY CODIGO"), antes);
    // TIPO 48 movements mirror the entries in the same quantities: 000001 falls back from 14 to 12
    // and TP1 from 6 to 0.
    EXPECT_EQ(
        linhasErp("SELECT CODIGO, QUANTIDADE, SALDO_QUANTIDADE, MOVIMENTACAO FROM TABELA_MOV WHERE TIPO = 48 "
                  "ORDER BY CODIGO"),
        (QStringList{"000001|2|12|0", "TP1|6|0|0"}));
    EXPECT_EQ(contarErp("SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = 77 AND SITUACAO = 0"), 0);
    EXPECT_NE(valorErp("SELECT SITUACAO FROM TABELA_NOTA1 WHERE LINK = 77").toInt(), 0);
    // Once cancelled it is not reversed twice.
    ASSERT_TRUE(fEstornarTransferencia(77));
    EXPECT_EQ(linhasErp("SELECT CODIGO, QT_ESTOQUE FROM TABELA_PRO ORDER BY CODIGO"), antes);
}

TEST_P(EstoqueTransferencias, NotaQueNaoFechaOuProdutoAusenteNaoMudaNada) {
    // Items of 100.00 against 100.20: refused with the message, the other note goes on.
    pendente(78, 502, 100.20, {{20, "000001", 1, 100, {}, {}, {}}});
    pendente(79, 503, 30, {{20, "000002", 1, 30, {}, {}, {}}});
    ASSERT_TRUE(fReceberTransferenciasEstoque({78, 79}, false));
    EXPECT_TRUE(
        mostrou("Não foi possível receber a nota 502 porque a soma do valor dos produtos está "
                "diferente do valor total da nota. Contate a unidade LOJA CENTRO e solicite o "
                "reenvio!"));
    // The refused note 502 is the only one left pending; 503 was posted in the same call.
    EXPECT_EQ(valorOnLine("SELECT LINK FROM TABELA_NOTA1").toInt(), 78);
    EXPECT_EQ(contarErp("SELECT COUNT(*) FROM TABELA_NOTA1 WHERE LINK = 78"), 0);
    EXPECT_EQ(contarErp("SELECT COUNT(*) FROM TABELA_NOTA1 WHERE LINK = 79"), 1);

    // A product this ERP does not know, after one it does: the receipt fails and nothing stays.
    pendente(80, 504, 50, {{20, "000001", 1, 20, {}, {}, {}}, {20, "ZZ9", 1, 30, {}, {}, {}}});
    const QStringList estoque = linhasErp("SELECT CODIGO, QT_ESTOQUE FROM TABELA_PRO ORDER BY CODIGO");
    const QStringList movimentos = linhasErp("SELECT CONTADOR FROM TABELA_MOV");
    // The known product comes first, so this checks that its stock change and movement are undone,
    // not merely never written.
    EXPECT_FALSE(fReceberTransferenciasEstoque({80}, false));
    EXPECT_TRUE(mostrou("O(s) produto(s) da nota não consta(m) no cadastro!"));
    EXPECT_EQ(linhasErp("SELECT CODIGO, QT_ESTOQUE FROM TABELA_PRO ORDER BY CODIGO"), estoque);
    EXPECT_EQ(linhasErp("SELECT CONTADOR FROM TABELA_MOV"), movimentos);
    EXPECT_EQ(contarErp("SELECT COUNT(*) FROM TABELA_NOTA1 WHERE LINK = 80"), 0);
    // The failed note stays whole in the pending store, with both items, for a later attempt.
    EXPECT_EQ(valorOnLine("SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = 80").toInt(), 2);
    EXPECT_EQ(linhasOnLine("SELECT TRA_LINK FROM TABELA_TRANSF_RECEBIDAS"), QStringList{"79"});
}

TEST_P(EstoqueTransferencias, ConsignadaESerieSemValoresDeProdutoNaPastaRapidex) {
    // The folder name carries surrounding spaces and is in lower case.
    configOnline().vPasta = QStringLiteral(" rapidex ");
    const QString serie = QStringLiteral("ABCDEFGHIJ0123456789");
    pendente(81, 505, 230,
             {{20, "000003", 3, 30, {}, {}, {}},
              {20, "SR1", 1, 200, {}, {}, {}},
              {35, "SR1", 1, 0, {}, {}, serie}},
             true);
    ASSERT_TRUE(fReceberTransferenciasEstoque({81}, false)) << qPrintable(historico().texto());
    // The consigned note's 3 units go to QT_CONSIGNADA while QT_ESTOQUE keeps its earlier 30.
    EXPECT_EQ(linhasErp("SELECT QT_ESTOQUE, QT_CONSIGNADA FROM TABELA_PRO WHERE CODIGO = '000003'"),
              QStringList{"30|3"});
    // The serial item is stored as its own stock row keyed by NUMERO_SERIE, also as consigned.
    EXPECT_EQ(valorErp("SELECT QT_CONSIGNADA FROM TABELA_ESTOQUE WHERE CODIGO = 'SR1' AND NUMERO_SERIE = ?",
                       {serie})
                  .toDouble(),
              1);
    // The comment keeps its first 25 characters before the serial.
    EXPECT_EQ(valorErp("SELECT COMENTARIO FROM TABELA_MOV WHERE CODIGO = 'SR1'").toString(),
              "Transf. de LOJA CENTRO NF NS: " + serie);
    // Prices stay; ICMS substitution values are still brought up to date.
    EXPECT_EQ(
        linhasErp("SELECT PRECO_COMPRA, CUSTO_MEDIO, BASE_ST_RET FROM TABELA_PRO WHERE CODIGO = '000003'"),
        QStringList{"32.1|32.1|50"});
}

TEST_P(EstoqueTransferencias, BaixaECancelamentoRegistramERespondemSemMovimento) {
    pendente(82, 506, 10, {{20, "000001", 1, 10, {}, {}, {}}});
    pendente(83, 507, 10, {{20, "000001", 1, 10, {}, {}, {}}});
    pendente(84, 508, 10, {{20, "000001", 1, 10, {}, {}, {}}});
    QString numeros;
    // The note numbers come back comma-separated in the order of the links given.
    ASSERT_TRUE(fBaixarTransferenciasRecebidas({82, 83}, numeros));
    EXPECT_EQ(numeros, "506, 507");
    // A cancelled receipt leaves an empty text instead of a single space and has TRA_DEL set; a
    // baixa leaves TRA_DEL empty.
    ASSERT_TRUE(fCancelarRecebimento({84}));
    EXPECT_EQ(pendentes(), 0);
    // Neither a baixa nor a cancellation writes any stock movement.
    EXPECT_EQ(contarErp("SELECT COUNT(*) FROM TABELA_MOV"), 0);
    EXPECT_EQ(
        linhasOnLine("SELECT TRA_LINK, TRA_ARQUIVO, TRA_ERRO, TRA_DEL IS NULL FROM TABELA_TRANSF_RECEBIDAS "
                     "ORDER BY TRA_LINK"),
        (QStringList{"82|0203-TRAN000000082.MDB| |1", "83|0203-TRAN000000083.MDB| |1",
                     "84|0203-TRAN000000084.MDB||0"}));
    // Each of the three notes gets a .TXT answer, and the cancelled one also gets a .DEL answer.
    EXPECT_EQ(linhasOnLine("SELECT TRA_ARQUIVO FROM TABELA_TRANSF_RESPOSTAS ORDER BY TRA_ARQUIVO"),
              (QStringList{"030203-TRAN000000082.TXT", "030203-TRAN000000083.TXT", "030203-TRAN000000084.DEL",
                           "030203-TRAN000000084.TXT"}));
}

TEST_P(EstoqueTransferencias, FuncionarioSemODireitoEhRecusado) {
    pendente(85, 509, 10, {{20, "000001", 1, 10, {}, {}, {}}});
    // Employee 2 has no rights, and 0 stands for no employee; both are refused for all three
    // operations.
    for (int funcionario : {2, 0}) {
        vFuncionario() = funcionario;
        QString numeros;
        EXPECT_FALSE(fReceberTransferenciasEstoque({85}, false));
        EXPECT_FALSE(fBaixarTransferenciasRecebidas({85}, numeros));
        EXPECT_FALSE(fCancelarRecebimento({85}));
    }
    EXPECT_TRUE(mostrou("Você não tem permissão para fazer esta operação!"));
    // Nothing moved: the note is still pending, absent from the ERP and missing from the received
    // register.
    EXPECT_EQ(pendentes(), 1);
    EXPECT_EQ(contarErp("SELECT COUNT(*) FROM TABELA_NOTA1 WHERE LINK = 85"), 0);
    EXPECT_TRUE(linhasOnLine("SELECT TRA_LINK FROM TABELA_TRANSF_RECEBIDAS").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(DoisMotores, EstoqueTransferencias,
                         ::testing::Values(Motor::Arquivo, Motor::Servidor), [](const auto& info) {
                             return info.param == Motor::Arquivo ? std::string("Arquivo")
                                                                 : std::string("Servidor");
                         });

}  // namespace
}  // namespace tarvo::teste
