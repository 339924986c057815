// Transfers with the matrix's ERP on a PostgreSQL server and the stores on files, each cycle run by
// the real program: the matrix builds a transfer from the server's tables, and copies a transfer
// between two stores into them.
#include <QDir>

#include <gtest/gtest.h>

#include "common/ajustes.h"
#include "common/datas.h"
#include "exchange/batch/rede_tarvoon.h"
#include "fixtures/erp.h"
#include "servers/servidor_pg.h"

namespace tarvo::teste {
namespace {

// Each test creates its own uniquely named database with the schema and the sample, and the
// network's ERP is pointed at it before configurar runs.
class TransferenciasServidor : public TesteRede {
  protected:
    void SetUp() override {
        ServidorPostgres& s = ServidorPostgres::compartilhado();
        ASSERT_TRUE(s.ativo()) << s.erro().toStdString();
        const QString base = s.nomeUnico(QStringLiteral("transferencias"));
        ASSERT_TRUE(s.criarBase(base) && s.executar(base, lerArquivoFontes("data/erp/schema-postgres.sql")) &&
                    s.executar(base, lerArquivoFontes("data/erp/sample-postgres.sql")))
            << s.erro().toStdString();
        proibido = QStringLiteral("PENDÊNCIA DO SISTEMA");
        rede = std::make_unique<Rede>(raiz.caminho());
        rede->usarServidor(s.connect(base));
        rede->configurar();
        // All three units get the same transfer codes, each set to 1.
        for (int u : {1, 2, 3}) rede->codigos(u, {"01030000=1", "02030000=1", "02030102=1"});
    }

    // The note's number is its LINK plus 1000, and the two items (60 and 40) add up to its VALOR
    // of 100; the second has no colour.
    void criarTransferencia(int de, int para, qlonglong link) {
        rede->executar(
            de,
            "INSERT INTO TABELA_NOTA1 (LINK, NUMERO, TIPO, SITUACAO, UNIDADE_NEGOCIO, CLIENTE, VALOR, "
            "DATA_INCLUSAO) VALUES (?, ?, 20, 0, ?, ?, 100, ?)",
            {link, link + 1000, de, para, Now()});
        rede->executar(
            de,
            "INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, TIPO, ITEM, CODIGO, COR, QUANTIDADE, VALOR) "
            "VALUES (?, ?, 20, 1, '000001', 'PT', 2, 60)",
            {link, de});
        rede->executar(
            de,
            "INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, TIPO, ITEM, CODIGO, COR, QUANTIDADE, VALOR) "
            "VALUES (?, ?, 20, 2, '000004', NULL, 1, 40)",
            {link, de});
    }

    // The unit's pending store, OnLine.mdb, opened with the module password from the default
    // settings.
    std::shared_ptr<deskdb::Database> modulo(int u) {
        return deskdb::Database::OpenDatabase(QDir(rede->pasta(u)).filePath("OnLine.mdb"), false, false,
                                              ";pwd=" + Ajustes::padrao().senhaModulo);
    }
    QVariant valorModulo(int u, const QString& sql) {
        auto b = modulo(u);
        const QVariant v = primeiroValor(*b, sql);
        b->Close();
        return v;
    }
};

TEST_F(TransferenciasServidor, MatrizNoServidorEnviaEGuardaCopias) {
    // From the server's tables to store 02's pending store.
    criarTransferencia(1, 2, 95);
    cicloOk(1);
    // The matrix builds the package from the server's tables and addresses it from 01 to 02.
    EXPECT_EQ(rede->arquivosTroca("0102-TRAN"), QStringList{"0102-TRAN000000095.ZIP"})
        << saidas.toStdString();
    // Once sent, the note's change mark is cleared, so the next cycle does not send it again.
    EXPECT_FALSE(rede->valor(1, "SELECT DATA_INCLUSAO FROM TABELA_NOTA1 WHERE LINK = 95").isValid());
    cicloOk(2);
    // Store 02 keeps both items in its pending store.
    EXPECT_EQ(valorModulo(2, "SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = 95").toInt(), 2)
        << saidas.toStdString();

    // A transfer between the stores lands in the server's tables once the destination answered.
    criarTransferencia(2, 3, 96);
    cicloOk(2);
    cicloOk(3);
    {
        auto m = modulo(3);
        m->Execute(
            "INSERT INTO TABELA_TRANSF_RECEBIDAS (TRA_LINK, TRA_NOTA, TRA_UNIDADE, TRA_ERRO) VALUES "
            "(96, 1096, 2, 'SEM DIFERENÇAS')");
        m->Execute("DELETE FROM TABELA_NOTA1 WHERE LINK = 96");
        m->Execute("DELETE FROM TABELA_NOTA2 WHERE LINK = 96");
        m->Execute("INSERT INTO TABELA_TRANSF_RESPOSTAS (TRA_ARQUIVO) VALUES ('030203-TRAN000000096.TXT')");
        m->Close();
    }
    cicloOk(3);
    // The matrix copies the transfer only after store 03's answer has been sent by its cycle.
    cicloOk(1);
    EXPECT_EQ(rede->valor(1, "SELECT COUNT(*) FROM TABELA_NOTA2 WHERE LINK = 96").toInt(), 2)
        << saidas.toStdString();
    // CLIENTE 3 shows the copy keeps the destination store.
    EXPECT_EQ(rede->valor(1, "SELECT CLIENTE FROM TABELA_NOTA1 WHERE LINK = 96").toInt(), 3);
    // The text is kept with a line break and a trailing space added.
    EXPECT_EQ(valorModulo(1, "SELECT TRA_ERRO FROM TABELA_TRANSF_FILIAIS WHERE TRA_LINK = 96").toString(),
              "SEM DIFERENÇAS\r\n ");
    cicloOk(2);
    // Store 02 deletes its package once both answers are in.
    EXPECT_TRUE(rede->arquivosTroca("0203-TRAN").isEmpty()) << saidas.toStdString();
}

}  // namespace
}  // namespace tarvo::teste
