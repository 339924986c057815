/*
 * Shared steps for the complete-batch scenarios, all written through Rede. Store 02 gets deleted
 * and renamed products, notebook sales, credits and a coupon, and each change is recorded as a row
 * in its TABELA_EXCLUSOES. Receivers get their own movements and notebook beforehand and are
 * checked after the exchange cycles. The expected order is prepararMovimentos at a receiver, then
 * registrarExclusoesEm02, then the cycles, then verificarExclusoes. The caderno helpers follow the
 * same order: record, exchange, pay and remove, exchange again.
 */
#include "lote_completo.h"

#include "common/datas.h"

namespace tarvo::teste {

namespace {
// Always writes at unit 2 and stamps each row with Now(). Tipo 0 carries a condition or a single
// quoted value; tipo 1 carries an "old,new" code pair, as the rename below uses.
void exclusao(Rede& rede, int tipo, const QString& tabela, const QString& onde) {
    rede.executar(2, "INSERT INTO TABELA_EXCLUSOES (TIPO, TABELA, ONDE, DATA_INCLUSAO) VALUES (?, ?, ?, ?)",
                  {tipo, tabela, onde, Now()});
}
}  // namespace

// Product 000001 gets a stock movement of 2 at this unit, which is why its deletion is refused
// there. Product 000002 gets a note item (LINK 77) so the rename must carry it.
void prepararMovimentos(Rede& rede, int unidade) {
    rede.executar(
        unidade,
        "INSERT INTO TABELA_MOV (CODIGO_CONTADOR, CODIGO, TIPO, UNIDADE_NEGOCIO, QUANTIDADE) VALUES "
        "(1, '000001', 1, ?, 2)",
        {unidade});
    rede.executar(unidade,
                  "INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, ITEM, CODIGO, QUANTIDADE, VALOR) VALUES "
                  "(77, ?, 1, '000002', 1, 189.5)",
                  {unidade});
}

// The rows are removed or renamed at 02 first, then recorded. 000004 and 000001 use the bare
// quoted-value form, while the last row is a forged condition that must be refused rather than
// run.
void registrarExclusoesEm02(Rede& rede) {
    rede.executar(2, "DELETE FROM TABELA_PRO WHERE CODIGO IN ('000001', '000004')");
    rede.executar(2, "UPDATE TABELA_PRO SET CODIGO = '000020' WHERE CODIGO = '000002'");
    exclusao(rede, 0, "TABELA_PRO", "'000004'");
    exclusao(rede, 0, "TABELA_PRO", "'000001'");
    exclusao(rede, 1, "TABELA_PRO", "000002,000020");
    exclusao(rede, 0, "TABELA_CLI", "CODIGO = 3");
    exclusao(rede, 0, "TABELA_ESTOQUE_UN", "1=1 OR 1=1; --");
}

void verificarExclusoes(Rede& rede, int u, bool comMovimento, const QString& saidas) {
    SCOPED_TRACE(u);
    // 000004 has no movement anywhere, so the product and its stock rows are gone.
    EXPECT_FALSE(rede.valor(u, kPro.arg("CODIGO"), {"000004"}).isValid()) << saidas.toStdString();
    EXPECT_EQ(rede.valor(u, "SELECT COUNT(*) FROM TABELA_ESTOQUE_UN WHERE CODIGO = '000004'").toInt(), 0);
    // Renamed with every row that refers to it; the old code is gone everywhere.
    EXPECT_EQ(rede.valor(u, kPro.arg("DESCRICAO"), {"000020"}).toString(), "SAPATO SOCIAL 41");
    // After the rename, no table that refers to a product still holds 000002.
    for (const char* t : {"TABELA_PRO WHERE CODIGO", "TABELA_PRECOS WHERE CODPRO",
                          "TABELA_ESTOQUE_UN WHERE CODIGO", "TABELA_NOTA2 WHERE CODIGO"})
        EXPECT_EQ(rede.valor(u, QStringLiteral("SELECT COUNT(*) FROM %1 = '000002'").arg(t)).toInt(), 0) << t;
    EXPECT_EQ(rede.valor(u, "SELECT COUNT(*) FROM TABELA_PRECOS WHERE CODPRO = '000020'").toInt(), 1);
    // Only this unit's stock row of the old code survives, under the new code.
    EXPECT_EQ(rede.valor(u, "SELECT COUNT(*) FROM TABELA_ESTOQUE_UN WHERE CODIGO = '000020'").toInt(),
              u == 1 ? 1 : 0);
    // Where prepararMovimentos ran, the note item follows the rename and 000001 survives with its
    // description. Elsewhere, 000001 is deleted.
    if (comMovimento) {
        EXPECT_EQ(rede.valor(u, "SELECT COUNT(*) FROM TABELA_NOTA2 WHERE CODIGO = '000020'").toInt(), 1);
        // Refused: kept (and marked, so it travels back in this unit's next package).
        EXPECT_EQ(rede.valor(u, kPro.arg("DESCRICAO"), {"000001"}).toString(), "TÊNIS CORRIDA 40");
    } else {
        EXPECT_FALSE(rede.valor(u, kPro.arg("CODIGO"), {"000001"}).isValid());
    }
    // A customer with a balance stays; the forged row changed nothing.
    EXPECT_EQ(rede.valor(u, "SELECT NOME FROM TABELA_CLI WHERE CODIGO = 3").toString(), "JOÃO DA SILVA");
    // The forged row must leave the stock table non-empty, and its refusal must appear in the
    // output exactly as logged.
    EXPECT_GT(rede.valor(u, "SELECT COUNT(*) FROM TABELA_ESTOQUE_UN").toInt(), 0);
    EXPECT_TRUE(saidas.contains("Exclusão recusada (TABELA_ESTOQUE_UN: 1=1 OR 1=1; --)"));
}

void registrarCadernoECreditoEm02(Rede& rede) {
    // One timestamp is used for both DIA and DATA_ATUALIZADO so that the two sales and the credit
    // rows carry the same instant.
    const double agora = Now();
    const char* caderno =
        "INSERT INTO TABELA_CADERNO (UNIDADE_ORIGEM, LINK, DUPLICATA, CLIENTE, DIA, VALOR_TOTAL, VALOR_PAGO, "
        "FICOU_CREDITO, CREDITO_USADO, STATUS, DATA_ATUALIZADO) VALUES (2, ?, ?, 2, ?, ?, 0, 0, 0, 0, ?)";
    // Link 10 (duplicata 10-1, 100.00) and link 11 (10-2, 50.00), both open with nothing paid.
    rede.executar(2, caderno, {10, "10-1", agora, 100.0, agora});
    rede.executar(2, caderno, {11, "10-2", agora, 50.0, agora});
    rede.executar(
        2,
        "INSERT INTO TABELA_CREDITOS (CODIGO_CONTADOR, CLIENTE, VALOR, DIA, DATA_ATUALIZADO) VALUES "
        "(501, 3, 25, ?, ?)",
        {agora, agora});
    // The flow row shares CODIGO_CONTADOR 501 with the credit it belongs to.
    rede.executar(
        2,
        "INSERT INTO TABELA_FLUXO_CREDITOS (CODIGO_CONTADOR, CODIGO_FLUXO, VALOR, DATA_INCLUSAO) VALUES "
        "(501, 9001, 25, ?)",
        {agora});
    rede.executar(
        2,
        "INSERT INTO TABELA_USO_CUPONS (CODIGO_CONTADOR, CODIGO, CLIENTE, DIA, DATA_ATUALIZADO) VALUES "
        "(701, 'CUPOM10', 3, ?, ?)",
        {agora, agora});
}

void iniciarCaderno(Rede& rede, int unidade) {
    rede.executar(
        unidade,
        "INSERT INTO TABELA_CADERNO (UNIDADE_ORIGEM, LINK, DUPLICATA, CLIENTE, VALOR_TOTAL, VALOR_PAGO, "
        "STATUS) VALUES (?, 1, '1-1', 1, 10, 10, 1)",
        {unidade});
}

void pagarERemoverEm02(Rede& rede) {
    const double agora = Now();
    // Paid in full: VALOR_PAGO equals the 100.00 total, and unit 2 is the paying unit.
    rede.executar(2,
                  "UPDATE TABELA_CADERNO SET VALOR_PAGO = 100, STATUS = 1, UNIDADE_PGTO = 2, DATA_PGTO = ?, "
                  "DATA_ATUALIZADO = ? WHERE DUPLICATA = '10-1'",
                  {agora, agora});
    // The row is deleted first, then its deletion is recorded as a condition for receivers to
    // apply.
    rede.executar(2, "DELETE FROM TABELA_CADERNO WHERE DUPLICATA = '10-2'");
    exclusao(rede, 0, "TABELA_CADERNO", "DUPLICATA = '10-2'");
}

// A missing customer reads as 0.0, since an invalid QVariant converts to zero.
double saldo(Rede& rede, int unidade, int cliente) {
    return rede.valor(unidade, "SELECT SALDO FROM TABELA_CLI WHERE CODIGO = ?", {cliente}).toDouble();
}
double credito(Rede& rede, int unidade, int cliente) {
    return rede.valor(unidade, "SELECT CREDITO FROM TABELA_CLI WHERE CODIGO = ?", {cliente}).toDouble();
}

}  // namespace tarvo::teste
