/*
 * Builds and checks the document data of the exchange tests. linkNota and codigoFluxo derive
 * per-unit keys, so rows from different units never share a key. registrarDiaDeVenda writes one
 * day of notes, items, cash-flow rows, a movement and a cheque at a unit through Rede::executar,
 * and verificarDiaNaMatriz checks which of them reached the matrix, unit 1. copiaDoPacote,
 * prepararMatrizComVersoes and repetirMovimentoNoPacote set up sent packages and conflicting
 * matrix rows, and estadoNotas takes a comparable snapshot of the five tables.
 */
#include "notas_rede.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "common/ajustes.h"
#include "common/datas.h"

namespace tarvo::teste {

int linkNota(int unidade, int n) {
    // For example, unit 2 and n 3 give 2003. The keys stay distinct while n is below 1000.
    return unidade * 1000 + n;
}
int codigoFluxo(int unidade, int n) {
    // For example, unit 2 and n 5 give 200005.
    return unidade * 100000 + n;
}

void registrarDiaDeVenda(Rede& rede, int u, double dia) {
    const double agora = Now();
    const char* nota =
        "INSERT INTO TABELA_NOTA1 (LINK, NUMERO, TIPO, SITUACAO, DIA, UNIDADE_NEGOCIO, VALOR, DATA_INCLUSAO) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    rede.executar(u, nota, {linkNota(u, 1), 1, 1, 0, dia, u, 150.0, agora});
    // Note 2 has SITUACAO -1; this is the cancelled note that the day-before flow row at the end
    // follows.
    rede.executar(u, nota, {linkNota(u, 2), 2, 1, -1, dia, u, 80.0, agora});
    // Note 3 has type 20, a transfer, which verificarDiaNaMatriz expects not to arrive as a note.
    rede.executar(u, nota, {linkNota(u, 3), 3, 20, 0, dia, u, 40.0, agora});
    const char* item =
        "INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, TIPO, ITEM, CODIGO, QUANTIDADE, VALOR, DIA) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    rede.executar(u, item, {linkNota(u, 1), u, 1, 1, "000001", 1.0, 100.0, dia});
    // Note 1's items add up to its value: 100 plus 50 makes 150. The second item has type 35.
    rede.executar(u, item, {linkNota(u, 1), u, 35, 2, "000002", 1.0, 50.0, dia});
    rede.executar(u, item, {linkNota(u, 2), u, 1, 1, "000003", 1.0, 80.0, dia});
    rede.executar(u, item, {linkNota(u, 3), u, 20, 1, "000003", 1.0, 40.0, dia});
    const char* fluxo =
        "INSERT INTO TABELA_FLUXO (CODIGO_FLUXO, TIPO, DIA, UNIDADE_NEGOCIO, LINK, VALOR, DATA_INCLUSAO) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)";
    rede.executar(u, fluxo, {codigoFluxo(u, 1), 1, dia, u, linkNota(u, 1), 150.0, agora});
    rede.executar(u, fluxo, {codigoFluxo(u, 2), 7, dia, u, QVariant(), 10.0, agora});
    rede.executar(u, fluxo, {codigoFluxo(u, 3), 1000, dia, u, QVariant(), 20.0, agora});
    // This row's code is a literal 0 rather than a codigoFluxo key, so codigoFluxo(u, 4) is never
    // written.
    rede.executar(u, fluxo, {0, 1, dia, u, QVariant(), 30.0, agora});
    rede.executar(u, fluxo, {codigoFluxo(u, 5), 30, dia, u, QVariant(), 170.0, agora});
    // Recorded the day before (no closing there): the matrix drops it with its cancelled note, so it
    // must not weigh on a compared day.
    rede.executar(u, fluxo, {codigoFluxo(u, 6), 1, dia - 1, u, linkNota(u, 2), 80.0, agora});
    rede.executar(u,
                  "INSERT INTO TABELA_MOV (CODIGO_CONTADOR, CODIGO, TIPO, DIA, UNIDADE_NEGOCIO, QUANTIDADE, "
                  "DATA_INCLUSAO) VALUES (?, '000001', 1, ?, ?, -1, ?)",
                  {u * 10000 + 1, dia, u, agora});
    rede.executar(u,
                  "INSERT INTO TABELA_CHEQUE (CODIGO, CLIENTE, NUMERO, VALOR, DIA, DATA_INCLUSAO) "
                  "VALUES (?, 1, '000123', 50, ?, ?)",
                  {u * 100 + 1, dia, agora});
}

void verificarDiaNaMatriz(Rede& rede, int u, const QString& saidas) {
    // The unit number labels every failure, and the first check prints all cycle output.
    SCOPED_TRACE(u);
    auto contar = [&](const QString& sql, const deskdb::Parametros& p) {
        return rede.valor(1, "SELECT COUNT(*) " + sql, p).toInt();
    };
    EXPECT_EQ(contar("FROM TABELA_NOTA1 WHERE LINK = ?", {linkNota(u, 1)}), 1) << saidas.toStdString();
    EXPECT_EQ(contar("FROM TABELA_NOTA1 WHERE LINK = ?", {linkNota(u, 2)}), 1);
    // The transfer travels in its own family.
    EXPECT_EQ(contar("FROM TABELA_NOTA1 WHERE LINK = ?", {linkNota(u, 3)}), 0);
    EXPECT_EQ(contar("FROM TABELA_NOTA2 WHERE LINK = ?", {linkNota(u, 1)}), 2);
    // The item of type 35 is stored with its number raised by 1000.
    EXPECT_EQ(
        rede.valor(1, "SELECT ITEM FROM TABELA_NOTA2 WHERE LINK = ? AND TIPO = 35", {linkNota(u, 1)}).toInt(),
        1002);
    QStringList fluxos;
    // Only keys 1 to 6 are probed. Key 4 was never written, so it is always absent, and code 0 is
    // checked on its own below.
    for (int n = 1; n <= 6; ++n)
        if (contar("FROM TABELA_FLUXO WHERE CODIGO_FLUXO = ?", {codigoFluxo(u, n)}) > 0)
            fluxos << QString::number(n);
    // Types 1, 1000 and the closing travel; type 7 and code 0 do not; the cancelled note's row
    // arrived and went with its note.
    EXPECT_EQ(fluxos.join(','), "1,3,5");
    EXPECT_EQ(contar("FROM TABELA_FLUXO WHERE CODIGO_FLUXO = 0", {}), 0);
    EXPECT_EQ(contar("FROM TABELA_MOV WHERE CODIGO_CONTADOR = ?", {u * 10000 + 1}), 1);
    EXPECT_EQ(contar("FROM TABELA_CHEQUE WHERE CODIGO = ?", {u * 100 + 1}), 1);
}

QString copiaDoPacote(Rede& rede, const QString& pasta, int unidade) {
    // For example, unit 2 gives the pattern "02-NOTA*.MDB", matched in the unit's Enviados folder.
    const QString filtro = QStringLiteral("%1-NOTA*.MDB").arg(unidade, 2, 10, QLatin1Char('0'));
    const QStringList guardados =
        QDir(rede.pasta(unidade) + "/Enviados").entryList({filtro}, QDir::Files, QDir::Name);
    if (guardados.isEmpty()) return {};
    // The last file by name is chosen. An existing copy is removed first, since QFile::copy does
    // not overwrite.
    const QString copia = pasta + "/" + guardados.back();
    QFile::remove(copia);
    QFile::copy(rede.pasta(unidade) + "/Enviados/" + guardados.back(), copia);
    return copia;
}

void prepararMatrizComVersoes(const Executar& executar) {
    const double hoje = Date();
    const QString nota =
        "INSERT INTO TABELA_NOTA1 (LINK, NUMERO, TIPO, SITUACAO, DIA, UNIDADE_NEGOCIO, VALOR, DATA_INCLUSAO) "
        "VALUES (?, ?, 1, 0, ?, 2, 1, ?)";
    // Every row uses unit 2's keys, so it meets what store 02's package carries for the same LINK
    // and CODIGO_FLUXO.
    executar(nota, {linkNota(2, 1), 91, hoje, hoje - 1});    // older: overwritten
    executar(nota, {linkNota(2, 2), 92, hoje, hoje + 1});    // later: kept
    executar(nota, {linkNota(2, 9), 99, hoje, hoje - 0.5});  // not in the package
    executar(
        "INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, TIPO, ITEM, CODIGO, QUANTIDADE, VALOR, DIA) "
        "VALUES (?, 2, 1, 7, '000009', 1, 1, ?)",
        {linkNota(2, 1), hoje});  // an item the store no longer has
    const QString fluxo =
        "INSERT INTO TABELA_FLUXO (CODIGO_FLUXO, TIPO, DIA, UNIDADE_NEGOCIO, LINK, VALOR, DATA_INCLUSAO) "
        "VALUES (?, 1, ?, 2, ?, 1, ?)";
    executar(fluxo, {codigoFluxo(2, 1), hoje, linkNota(2, 1), hoje});        // same day: kept
    executar(fluxo, {codigoFluxo(2, 3), hoje, QVariant(), QVariant()});      // unmarked
    executar(fluxo, {codigoFluxo(2, 5), hoje, QVariant(), hoje - 1 + 0.5});  // noon
    executar(fluxo, {codigoFluxo(2, 7), hoje, linkNota(2, 2), hoje});        // of a cancelled note
}

void repetirMovimentoNoPacote(const QString& pacote) {
    // The package opens with the module password from the current settings.
    const auto p = deskdb::Database::OpenDatabase(pacote, false, false, ";pwd=" + ajustes().senhaModulo);
    // Inserting the table into itself doubles every movement row in the package.
    p->Execute("INSERT INTO TABELA_MOV SELECT * FROM TABELA_MOV");
    p->Close();
}

// The query runner is passed in, so the same snapshot works on a file or on the server. The five
// tables are appended in a fixed order with no separator between them.
QStringList estadoNotas(const std::function<QStringList(const QString& sql)>& linhas) {
    QStringList r;
    for (const char* t : {"TABELA_NOTA1", "TABELA_NOTA2", "TABELA_FLUXO", "TABELA_MOV", "TABELA_CHEQUE"}) {
        // Sorted here, whole rows: two equal tables compare equal whatever their physical order.
        QStringList tabela = linhas(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(t)));
        tabela.sort();
        r << tabela;
    }
    return r;
}

}  // namespace tarvo::teste
