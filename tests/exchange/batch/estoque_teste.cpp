// The stock snapshot between three units, with the matrix's ERP on a file or on a PostgreSQL
// server: what store 02 holds replaces the others' copy of 02's stock (rows gone, changed, new),
// while every unit's own rows and the rows of third units stay as they were; a failed import
// leaves the old copy whole; a snapshot that is not its sender's own is refused.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

#include "common/ajustes.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "db/deskdb.h"
#include "db/servidor_pg.h"
#include "exchange/batch/estoque.h"
#include "fixtures/rede.h"
#include "rede_tarvoon.h"
#include "servers/servidor_pg.h"
#include "store/config_online.h"
#include "support/pasta_temporaria.h"

namespace tarvo::teste {
namespace {

const QString kUn = QStringLiteral(
    "SELECT CODIGO, UNIDADE_NEGOCIO, UN_ESTOQUE, UN_CONSIGNADA, UN_ENCOMENDADA FROM TABELA_ESTOQUE_UN WHERE "
    "UNIDADE_NEGOCIO %1 ORDER BY UNIDADE_NEGOCIO, CODIGO");
const QString kGrade = QStringLiteral(
    "SELECT CODIGO, UNIDADE_NEGOCIO, COR, TAMANHO, EXTENSAO, NUMERO_SERIE, QT_ESTOQUE, QT_ENCOMENDADA FROM "
    "TABELA_ESTOQUE WHERE UNIDADE_NEGOCIO %1 ORDER BY UNIDADE_NEGOCIO, CODIGO, QT_ESTOQUE");

// Parameter: the matrix's ERP is on the database server.
class EstoqueRede : public TesteRede, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        proibido = QStringLiteral("PENDÊNCIA DO SISTEMA");
        rede = std::make_unique<Rede>(raiz.caminho());
        if (GetParam()) {
            QString erro;
            base_ = criarBaseErpServidor(QStringLiteral("estoque"), &erro);
            ASSERT_FALSE(base_.isEmpty()) << erro.toStdString();
            rede->usarServidor(ServidorPostgres::compartilhado().connect(base_));
        }
        rede->configurar();
        // Only 02 sends: what the others hold of third units must stay exactly as it is.
        rede->codigos(2, {"01010000=1"});
        for (int u : {1, 3}) rede->codigos(u, {"02010000=1"});

        // Store 02's own stock: by product, and by grid position under each of the three keys.
        rede->executar(2,
                       "INSERT INTO TABELA_ESTOQUE_UN (CODIGO, UNIDADE_NEGOCIO, UN_ESTOQUE, UN_CONSIGNADA, "
                       "UN_ENCOMENDADA) VALUES ('000001', 2, 7, 0, 1.5), ('000002', 2, 3.25, 1, 0), "
                       "('000004', 2, 40, 0, 0)");
        rede->executar(2,
                       "INSERT INTO TABELA_ESTOQUE (CODIGO, UNIDADE_NEGOCIO, COR, TAMANHO, EXTENSAO, "
                       "NUMERO_SERIE, QT_ESTOQUE, QT_CONSIGNADA, QT_ENCOMENDADA) VALUES "
                       "('000001', 2, 'PT', '40', NULL, NULL, 4, 0, 0), "
                       "('000001', 2, NULL, NULL, NULL, 'SN-1', 1, 0, 0), "
                       "('000001', 2, 'BR', '40', 'X2', NULL, 2, 0, 0)");
        // The old copy of 02's stock at 01 and 03: one quantity changed since, one product gone,
        // one grid row gone, one missing; and each unit's own rows.
        for (int u : {1, 3}) {
            rede->executar(
                u,
                "INSERT INTO TABELA_ESTOQUE_UN (CODIGO, UNIDADE_NEGOCIO, UN_ESTOQUE, UN_CONSIGNADA, "
                "UN_ENCOMENDADA) VALUES ('000001', 2, 99, 0, 1.5), ('000003', 2, 5, 0, 0), "
                "('000004', 2, 40, 0, 0)");
            rede->executar(u,
                           "INSERT INTO TABELA_ESTOQUE (CODIGO, UNIDADE_NEGOCIO, COR, TAMANHO, QT_ESTOQUE, "
                           "QT_CONSIGNADA, QT_ENCOMENDADA) VALUES ('000001', 2, 'PT', '40', 9, 0, 0), "
                           "('000003', 2, 'BR', '41', 1, 0, 0), ('000001', ?, 'PT', '40', 6, 0, 0)",
                           {u});
        }
        rede->executar(3,
                       "INSERT INTO TABELA_ESTOQUE_UN (CODIGO, UNIDADE_NEGOCIO, UN_ESTOQUE, UN_CONSIGNADA, "
                       "UN_ENCOMENDADA) VALUES ('000001', 3, 11, 0, 0)");
    }

    // Everything a unit holds of the stock of the units other than 02.
    QStringList outras(int u) {
        return rede->linhas(u, kUn.arg("<> 2")) + rede->linhas(u, kGrade.arg("<> 2"));
    }

    QString base_;
};

TEST_P(EstoqueRede, InstantaneoDaLojaSubstituiACopiaDasOutras) {
    const QStringList de02 = rede->linhas(2, kUn.arg("= 2")) + rede->linhas(2, kGrade.arg("= 2"));
    ASSERT_EQ(de02.size(), 6);
    const QStringList proprias1 = outras(1), proprias3 = outras(3);

    cicloOk(2);
    ASSERT_EQ(rede->arquivosTroca("02-ESTQ").size(), 1) << saidas.toStdString();
    cicloOk(1);
    cicloOk(3);
    for (int u : {1, 3}) {
        SCOPED_TRACE(u);
        EXPECT_EQ(rede->linhas(u, kUn.arg("= 2")) + rede->linhas(u, kGrade.arg("= 2")), de02)
            << saidas.toStdString();
        EXPECT_TRUE(rede->valor(u, "SELECT DATA_ULTIMO_ESTOQUE FROM TABELA_UNIDADE_NEGOCIO WHERE CODIGO = 2")
                        .isValid());
    }
    EXPECT_EQ(outras(1), proprias1);
    EXPECT_EQ(outras(3), proprias3);
    // Stock packages are not answered: the snapshot stays for the next receivers.
    EXPECT_EQ(rede->arquivosTroca("02-ESTQ").size(), 1);

    // The next snapshot replaces the previous one: a product sold out of the list, a quantity
    // changed; the receiver follows.
    rede->executar(2, "DELETE FROM TABELA_ESTOQUE_UN WHERE CODIGO = '000004' AND UNIDADE_NEGOCIO = 2");
    rede->executar(2, "UPDATE TABELA_ESTOQUE SET QT_ESTOQUE = 3 WHERE NUMERO_SERIE = 'SN-1'");
    cicloOk(2);
    EXPECT_EQ(rede->arquivosTroca("02-ESTQ").size(), 1) << saidas.toStdString();
    cicloOk(1);
    EXPECT_EQ(rede->linhas(1, kUn.arg("= 2")) + rede->linhas(1, kGrade.arg("= 2")),
              rede->linhas(2, kUn.arg("= 2")) + rede->linhas(2, kGrade.arg("= 2")))
        << saidas.toStdString();
    EXPECT_EQ(outras(1), proprias1);
}

// One transaction: an error after the rows were merged (the stamp of the last import cannot be
// written) leaves the old copy exactly as it was.
TEST_P(EstoqueRede, FalhaDeixaACopiaAntigaInteira) {
    entrarUnidade(rede->pasta(2));
    QDir().mkpath(pastas().vPastaEnviados);
    const QString mdb = pastas().vPastaEnviados + "02-ESTQ00000007.MDB";
    ASSERT_TRUE(fEnviarESTOQUE(pastas().vPastaEnviados + "02-ESTQ00000007.ZIP", mdb));
    // Imported at its own unit, a snapshot changes nothing.
    EXPECT_FALSE(fImportarEstoque(2, mdb));
    EXPECT_TRUE(historico().texto().contains("traz o código desta unidade"));
    pLiberarConfiguracoes();

    if (GetParam()) {
        ASSERT_TRUE(ServidorPostgres::compartilhado().executar(
            base_, "ALTER TABLE TABELA_UNIDADE_NEGOCIO DROP COLUMN DATA_ULTIMO_ESTOQUE"));
    } else {
        auto erp = deskdb::Database::OpenDatabase(rede->erp(1));
        erp->DeleteField("TABELA_UNIDADE_NEGOCIO", "DATA_ULTIMO_ESTOQUE");
        erp->Close();
    }
    const QStringList antes =
        rede->linhas(1, kUn.arg("IS NOT NULL")) + rede->linhas(1, kGrade.arg("IS NOT NULL"));
    entrarUnidade(rede->pasta(1));
    historico().limpar();
    EXPECT_FALSE(fImportarEstoque(2, mdb));
    EXPECT_TRUE(historico().texto().contains("(ESTOQUE). ###")) << historico().texto().toStdString();
    // Claimed by another sender, 02's rows are not taken for unit 3's.
    EXPECT_FALSE(fImportarEstoque(3, mdb));
    EXPECT_TRUE(historico().texto().contains("traz linhas de outra unidade"));
    pLiberarConfiguracoes();
    EXPECT_EQ(rede->linhas(1, kUn.arg("IS NOT NULL")) + rede->linhas(1, kGrade.arg("IS NOT NULL")), antes);
}

INSTANTIATE_TEST_SUITE_P(Motores, EstoqueRede, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? std::string("Servidor") : std::string("Arquivo");
                         });

// On either engine the set-based merge of TABELA_ESTOQUE_UN decides every row as the in-memory
// comparison does: store 02's snapshot imported into two equal receiver databases, one way each,
// leaves them equal. Receivers' old copies: a changed quantity, one equal once rounded to three
// decimals, an empty minimum against 0, a date within half a second, a count date the snapshot
// no longer has, a product gone, one with no code (and the same copy without it), one new with
// empty quantities; a copy that holds one product twice in different case (left to the
// comparison); and a product, plain ASCII or beyond it, that the copy holds with its letters in
// another case. Parameter: the receiver's ERP is on the database server.
class EstoqueConjunto : public ::testing::TestWithParam<bool> {};

TEST_P(EstoqueConjunto, ConjuntoIgualAoPorLinha) {
    const bool noServidor = GetParam();
    PastaTemporaria raiz;
    Rede rede(raiz.caminho());
    rede.configurar();
    rede.executar(2,
                  "INSERT INTO TABELA_ESTOQUE_UN (CODIGO, UNIDADE_NEGOCIO, UN_ESTOQUE, UN_CONSIGNADA, "
                  "UN_ENCOMENDADA, UN_MINIMO, UN_MAXIMO, DATA_VENDA, DATA_CONTAGEM) VALUES "
                  "('000001', 2, 7, 0, 1.5, NULL, 10, 45356, NULL), "
                  "('000002', 2, 3.2504, 1, 0, 1, 5, 45350.25, NULL), "
                  "('000004', 2, 40, 0, 0, 0, NULL, 45356.5, NULL), "
                  "('000005', 2, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
                  "('AB7', 2, 2, 0, 0, 0, 0, 45000, NULL)");
    entrarUnidade(rede.pasta(2));
    QDir().mkpath(pastas().vPastaEnviados);
    const QString mdb = pastas().vPastaEnviados + "02-ESTQ00000001.MDB";
    ASSERT_TRUE(fEnviarESTOQUE(pastas().vPastaEnviados + "02-ESTQ00000001.ZIP", mdb));
    pLiberarConfiguracoes();
    rede.executar(2,
                  "INSERT INTO TABELA_ESTOQUE_UN (CODIGO, UNIDADE_NEGOCIO, UN_ESTOQUE) VALUES ('ÇA1', 2, 7)");
    entrarUnidade(rede.pasta(2));
    const QString mdbAcento = pastas().vPastaEnviados + "02-ESTQ00000002.MDB";
    ASSERT_TRUE(fEnviarESTOQUE(pastas().vPastaEnviados + "02-ESTQ00000002.ZIP", mdbAcento));
    pLiberarConfiguracoes();

    // Dates as each engine takes them in a literal: a timestamp on the server, the day serial in a file.
    const auto data = [&](const char* texto, const char* serial) {
        return noServidor ? QStringLiteral("'%1'").arg(QLatin1String(texto)) : QString::fromLatin1(serial);
    };
    const QStringList copiaAntiga{
        "DELETE FROM TABELA_ESTOQUE_UN",
        "INSERT INTO TABELA_ESTOQUE_UN (CODIGO, UNIDADE_NEGOCIO, UN_ESTOQUE, UN_CONSIGNADA, UN_ENCOMENDADA, "
        "UN_MINIMO, UN_MAXIMO, DATA_VENDA, DATA_CONTAGEM) VALUES "
        "('000001', 2, 99, 0, 1.5, NULL, 10, " +
            data("2024-03-05 00:00:00", "45356") +
            ", NULL), "
            "('000002', 2, 3.2501, 1, 0, 1, 5, " +
            data("2024-02-28 06:00:00.4", "45350.2500046296") +
            ", NULL), "
            "('000003', 2, 5, 0, 0, NULL, NULL, NULL, NULL), "
            "('000004', 2, 40, 0, 0, NULL, NULL, " +
            data("2024-03-05 12:00:00", "45356.5") + ", " + data("2024-01-02 00:00:00", "45293") +
            "), "
            "(NULL, 2, 1, 0, 0, NULL, NULL, NULL, NULL), "
            "('000001', 1, 6, 0, 0, NULL, NULL, NULL, NULL), ('000001', 3, 11, 0, 0, NULL, NULL, NULL, "
            "NULL)"};
    const QString duasCaixas =
        "INSERT INTO TABELA_ESTOQUE_UN (CODIGO, UNIDADE_NEGOCIO, UN_ESTOQUE) VALUES ('ab7', 2, 1), ('AB7', "
        "2, "
        "9)";
    const QString minusculas =
        "INSERT INTO TABELA_ESTOQUE_UN (CODIGO, UNIDADE_NEGOCIO, UN_ESTOQUE) VALUES ('ab7', 2, 1)";
    const QString acento =
        "INSERT INTO TABELA_ESTOQUE_UN (CODIGO, UNIDADE_NEGOCIO, UN_ESTOQUE) VALUES ('çA1', 2, 99)";
    const QString todas =
        QStringLiteral("SELECT * FROM TABELA_ESTOQUE_UN ORDER BY UNIDADE_NEGOCIO, CODIGO, UN_ESTOQUE");
    const auto importar = [&](const QString& modo, const QStringList& antiga, const QString& origem,
                              bool (*importador)(int, const QString&)) {
        static int vez = 0;
        const QString nome = modo + QString::number(++vez);
        const QString frente = raiz.arquivo(nome + ".mdb");
        QString connect;
        if (noServidor) {
            QString erro;
            const QString base = criarBaseErpServidor(QStringLiteral("estoque_") + modo, &erro);
            EXPECT_FALSE(base.isEmpty()) << erro.toStdString();
            ServidorPostgres& s = ServidorPostgres::compartilhado();
            EXPECT_TRUE(s.executar(base, antiga.join("; "))) << s.erro().toStdString();
            connect = s.connect(base);
            servidor::pCriarBaseVinculada(frente, connect);
        } else {
            EXPECT_TRUE(QFile::copy(rede.erp(1), frente));
            auto erp = deskdb::Database::OpenDatabase(frente);
            for (const QString& sql : antiga) erp->Execute(sql);
            erp->Close();
        }
        // The import takes the package's password away: each way gets its own copy.
        const QString pacote = raiz.arquivo(nome + "-02-ESTQ00000001.MDB");
        EXPECT_TRUE(QFile::copy(origem, pacote));
        entrarUnidade(rede.pasta(1));
        configOnline().vLocalBaseTarvo = frente;
        EXPECT_TRUE(importador(2, pacote)) << historico().texto().toStdString();
        pLiberarConfiguracoes();
        if (noServidor) {
            const auto pg = servidor::ServidorPg::abrir(connect);
            auto rs = pg->consultar(todas, {}, 60, servidor::Rota::Desktop, QString());
            return linhasTexto(*rs);
        }
        auto erp = deskdb::Database::OpenDatabase(frente);
        auto rs = erp->OpenRecordset(todas, deskdb::TipoRecordset::Snapshot);
        const QStringList r = linhasTexto(*rs);
        rs.reset();
        erp->Close();
        return r;
    };
    // The receiver's old copy, the snapshot, the rows the receiver then holds and, for a product
    // the copy holds with its letters in another case, its row there after the import: the
    // snapshot's values under the receiver's own code.
    struct Caso {
        QStringList antiga;
        QString pacote;
        qsizetype linhas;
        QString chegou;
    };
    // Without the row of no code the unit's copy is one the file's merge takes in one pass.
    const QString semVazio = QStringLiteral("DELETE FROM TABELA_ESTOQUE_UN WHERE CODIGO IS NULL");
    QList<Caso> casos{{copiaAntiga, mdb, 7, {}},
                      {copiaAntiga + QStringList{semVazio}, mdb, 7, {}},
                      {copiaAntiga + QStringList{acento}, mdbAcento, 8, QStringLiteral("çA1|2|7|")},
                      {copiaAntiga + QStringList{minusculas}, mdb, 7, QStringLiteral("ab7|2|2|")}};
    // A file's unique index on the unit and product (without case) cannot hold the product twice.
    if (noServidor) casos << Caso{copiaAntiga + QStringList{duasCaixas}, mdb, 8, {}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.antiga.join("; ").toStdString());
        const QStringList porLinha = importar("linha", c.antiga, c.pacote, &fImportarEstoquePorLinha);
        const QStringList emConjunto = importar("conjunto", c.antiga, c.pacote, &fImportarEstoque);
        EXPECT_EQ(emConjunto.join('\n').toStdString(), porLinha.join('\n').toStdString());
        // Not equal by doing nothing: the snapshot arrived.
        EXPECT_EQ(emConjunto.filter("000003").size(), 0);
        EXPECT_EQ(emConjunto.filter("000005").size(), 1);
        EXPECT_EQ(emConjunto.size(), c.linhas) << emConjunto.join("\n").toStdString();
        if (!c.chegou.isEmpty()) {
            EXPECT_EQ(std::count_if(emConjunto.cbegin(), emConjunto.cend(),
                                    [&](const QString& l) { return l.startsWith(c.chegou); }),
                      1)
                << emConjunto.join("\n").toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Motores, EstoqueConjunto, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? std::string("Servidor") : std::string("Arquivo");
                         });

}  // namespace
}  // namespace tarvo::teste
