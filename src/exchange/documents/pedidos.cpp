/*
 * Receives order packages from the matrix into this unit's ERP database, and builds order packages
 * for other units from it. fReceberPEDIDOS opens the package, the module database and the ERP
 * inside one workspace transaction. It either undoes an earlier copy of the same order through
 * fDesfazerPedido or renumbers a clashing one. Recebimento then copies the order tables and any
 * missing products and raises on-order quantities, stock rows and movements, and the receipt is
 * recorded as old number to new number. fPedidoDivergente vets a package beforehand, and
 * fEnviarPEDIDOS exports marked orders into zipped, password-set databases per destination unit.
 */
#include "exchange/documents/pedidos.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/datas.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/principal.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/batch/estoque_unidade.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"
#include "transport/intake.h"
#include "transport/nomes_pacote.h"
#include "transport/pacote_banco.h"

namespace tarvo {

namespace {

// Package type code used both to parse incoming names and to build outgoing ones; kProduto names
// the product table in both the package and the ERP.
const QString kTipo = QStringLiteral("PEDD");
const QString kProduto = QStringLiteral("TABELA_PRO");

// With a detail, such as the package table being copied, the origin part reads "origin -
// TABELA_PED2"; without one it is the error's origin alone.
QString linhaErro(const DbError& e, const QString& detalhe = QString()) {
    const QString origem = detalhe.isEmpty() ? e.origem : e.origem + " - " + detalhe;
    return QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro %1 - %2(%3) (PEDIDOS). ###")
        .arg(e.numero)
        .arg(e.descricao, origem);
}

// Rounds half away from zero to three decimals: 1.23456 becomes 1234.56, rounds to 1235, giving
// 1.235.
double tresCasas(double v) {
    return std::round(v * 1000.0) / 1000.0;
}
// Values vazio reports as empty count as zero, so sums over missing quantities stay defined.
double numero(const QVariant& v) {
    return vazio(v) ? 0.0 : v.toDouble();
}
// A boolean column is taken as is; any other non-empty value is true when its number is not zero,
// so 1 and -1 both count.
bool verdadeiro(const QVariant& v) {
    return !vazio(v) && (v.typeId() == QMetaType::Bool ? v.toBool() : v.toDouble() != 0);
}

// Doubles single quotes so the path can sit inside a quoted SQL literal: a'b.mdb becomes a''b.mdb.
QString citarArquivo(const QString& arquivo) {
    return QString(arquivo).replace('\'', QStringLiteral("''"));
}

// A failure whose lines were already written (or that needs none).
struct Falhou {};

// The condition on one column of a stock row: equal, an empty value matching Null.
void igualOuVazio(const QString& coluna, const QVariant& v, QStringList* partes, deskdb::Parametros* p) {
    // Both Null and an empty string select rows whose column is Null or empty, so a product
    // without size matches however its row stored it; only a real value becomes a bound parameter.
    if (vazio(v) || v.toString().isEmpty()) {
        *partes << "(" + coluna + " IS NULL OR " + coluna + " = '')";
    } else {
        *partes << coluna + " = ?";
        *p << v;
    }
}

// Moves the ordered quantity of a product's colour/size stock row of this unit by vDelta; a row
// that ends with nothing in stock, on consignment or on order goes away. vCriar: a missing row is
// created with the ordered quantity alone.
void moverGrade(Camada_BaseDados& erp, int unidade, const QVariant& codigo, const QVariant& tamanho,
                const QVariant& cor, double vDelta, bool vCriar) {
    // The key starts with unit and product code; size and then colour parameters are appended in
    // the same order as their placeholders.
    QStringList partes{QStringLiteral("UNIDADE_NEGOCIO = ?"), QStringLiteral("CODIGO = ?")};
    deskdb::Parametros p{unidade, codigo};
    igualOuVazio(QStringLiteral("TAMANHO"), tamanho, &partes, &p);
    igualOuVazio(QStringLiteral("COR"), cor, &partes, &p);
    const QString where = partes.join(QStringLiteral(" AND "));
    auto rs = erp.CONSULTA_Carregar(
        "SELECT QT_ESTOQUE, QT_CONSIGNADA, QT_ENCOMENDADA FROM TABELA_ESTOQUE WHERE " + where, p, false, true,
        270);
    // No row: when undoing (vCriar false) there is nothing to lower; when creating, the new row
    // holds only the ordered quantity, rounded to three decimals.
    if (rs->Eof()) {
        rs->Close();
        if (!vCriar) return;
        erp.COMANDO_Executar(
            QStringLiteral("INSERT INTO TABELA_ESTOQUE (UNIDADE_NEGOCIO, CODIGO, TAMANHO, COR, QT_ESTOQUE, "
                           "QT_CONSIGNADA, QT_ENCOMENDADA) VALUES (?, ?, ?, ?, 0, 0, ?)"),
            {unidade, codigo, tamanho, cor, tresCasas(vDelta)}, true, false, true, 3);
        return;
    }
    const double estoque = numero(rs->valor("QT_ESTOQUE"));
    const double consignada = numero(rs->valor("QT_CONSIGNADA"));
    // The new ordered quantity never drops below zero: 2 on order moved by -5 gives 0, not -3.
    const double encomendada = std::max(0.0, tresCasas(numero(rs->valor("QT_ENCOMENDADA")) + vDelta));
    rs->Close();
    // A row left with all three quantities at zero is deleted rather than kept empty.
    if (estoque == 0 && consignada == 0 && encomendada == 0) {
        erp.COMANDO_Executar("DELETE FROM TABELA_ESTOQUE WHERE " + where, p, true, false, true, 3);
        return;
    }
    // The new value's parameter goes first, followed by the WHERE parameters, matching the
    // placeholder order of the UPDATE.
    deskdb::Parametros q{encomendada};
    q += p;
    erp.COMANDO_Executar("UPDATE TABELA_ESTOQUE SET QT_ENCOMENDADA = ? WHERE " + where, q, true, false, true,
                         3);
}

// The restriction list of a product inserted from an order package: its quantities and marks are
// this unit's, and the fields whose receive switch is off are not taken.
QString restricoesProduto() {
    // Each pair is a receive switch code and the comma-terminated fields it governs, checked
    // through fTransmissaoMarcada.
    static const char* const pecas[][2] = {
        {"02020102", "CUSTO_MEDIO,"},
        {"02020103", "PRECO_COMPRA,"},
        {"02020104", "PRECO_PROMOCAO,INICIO_PROMOCAO,FINAL_PROMOCAO,DIASPROMOCAO,"},
        {"02020105", "QT_COMPRADA,DATA_COMPRA,"},
        {"02020106", "QT_MINIMO,"},
        {"02020107", "QT_MAXIMO,"},
        {"02020108", "LOCALIZACAO,"},
        {"02020109", "ALIQUOTA_PIS,ALIQUOTA_PIS_ENTRADA,"},
        {"02020110", "ALIQUOTA_COFINS,ALIQUOTA_COFINS_ENTRADA,"},
        {"02020111", "ABC,"},
        {"02020112", "UNIDADE,"},
    };
    // The list is comma-delimited at both ends so every field sits between commas; stock
    // quantities and the update and sale dates are always left out.
    QString r = QStringLiteral(",DATA_ATUALIZADO,QT_ESTOQUE,QT_CONSIGNADA,QT_ENCOMENDADA,DATA_VENDA,");
    for (const auto& p : pecas)
        if (!fTransmissaoMarcada(QLatin1String(p[0]), false)) r += QLatin1String(p[1]);
    return r;
}
// Passed as the non-null field list when copying products, in the same comma-delimited form.
const QString kNaoNulosProduto = QStringLiteral(
    ",DATA_ATUALIZADO,QT_ESTOQUE,QT_CONSIGNADA,QT_ENCOMENDADA,PRECO_PROMOCAO,CUSTO_MEDIO,PRECO_COMPRA,QT_"
    "COMPRADA,QT_MINIMO,QT_MAXIMO,");

// Loads one package record into the ERP's edit buffer without the restricted fields, clearing the
// buffer first so each record starts empty. A failed copy becomes a DbError, with a generic ODBC
// code when the layer reports no number of its own.
void copiarRegistro(Camada_BaseDados& erp, deskdb::Recordset& origem, const QString& tabela,
                    const QString& restricoes, const QString& naoNulos) {
    erp.EDITAR_Limpar();
    if (!erp.EDITAR_CopiarRegistros(origem, restricoes, naoNulos, tabela))
        throw DbError(erp.ErroNumero ? erp.ErroNumero : erro::ChamadaOdbcFalhou, erp.ErroDescricao,
                      QStringLiteral("fCopiarCampos"));
}

// Copies one order package into the ERP under number numero_ for unit unidade_. The caller runs
// copiarTabelas before atualizarEncomendas, so the order's items and the products they need are in
// the ERP before quantities and movements are written; both run within the caller's transaction
// and let DbError escape.
class Recebimento {
  public:
    Recebimento(deskdb::Database& pacote, Camada_BaseDados& erp, int unidade, std::int64_t numero)
        : pacote_(pacote), erp_(erp), unidade_(unidade), numero_(numero) {}

    QString tabela;  // the package table being handled, for the problem line

    // Names are compared upper-cased, so package tables in any case are handled; tables other than
    // the three order tables and the product table are ignored.
    void copiarTabelas() {
        for (const QString& t : pacote_.TableNames()) {
            tabela = t.toUpper();
            if (tabela == QLatin1String("TABELA_PED1") || tabela == QLatin1String("TABELA_PED2") ||
                tabela == QLatin1String("TABELA_PED3"))
                copiarPedido(t);
            else if (tabela == kProduto)
                copiarProdutos(t);
        }
    }

    // Items are joined to their header for supplier, employee and order day. For each item whose
    // product exists, the product's on-order quantity grows by the requested amount, this unit's
    // stock record is updated, a type-10 movement is written, and for colour/size products the
    // matching stock row grows, created if missing. Items of unknown products are skipped
    // entirely.
    void atualizarEncomendas() {
        tabela = QStringLiteral("TABELA_PED2");
        auto itens = pacote_.OpenRecordset(
            QStringLiteral("SELECT TABELA_PED2.*, FORNECEDOR, FUNCIONARIO, DIA FROM TABELA_PED2 INNER JOIN "
                           "TABELA_PED1 ON TABELA_PED2.NUMERO = TABELA_PED1.NUMERO"),
            deskdb::TipoRecordset::Snapshot);
        // All movements of one receipt are stamped from one moment; the counter advances only for
        // items that got a movement, so the third such item lands two seconds after agora.
        const double agora = Now();
        int segundos = 0;
        for (; !itens->Eof(); itens->MoveNext()) {
            const QVariant codigo = itens->valor("CODIGO");
            auto pro = erp_.CONSULTA_Carregar(
                QStringLiteral(
                    "SELECT QT_ESTOQUE, QT_CONSIGNADA, QT_ENCOMENDADA, GRADE FROM TABELA_PRO WHERE "
                    "CODIGO = ?"),
                {codigo}, false, true, 270);
            if (pro->Eof()) continue;
            const double solicitada = numero(itens->valor("QT_SOLICITADA"));
            // The balance recorded in the movement is stock plus consigned, read before this item
            // changes anything.
            const double saldo = numero(pro->valor("QT_ESTOQUE")) + numero(pro->valor("QT_CONSIGNADA"));
            const double encomendada = tresCasas(solicitada + numero(pro->valor("QT_ENCOMENDADA")));
            const bool grade = verdadeiro(pro->valor("GRADE"));
            pro->Close();
            erp_.COMANDO_Executar(
                QStringLiteral(
                    "UPDATE TABELA_PRO SET DATA_ENCOMENDA = ?, QT_ENCOMENDADA = ? WHERE CODIGO = ?"),
                {dataDeSerial(Date()), encomendada, codigo}, true, false, true, 3);
            pAtualizarEstoqueUnidade(erp_, codigo.toString(), unidade_, solicitada, 1, 2, 0);
            // One second later per item, so the movements of an order keep their order.
            gravarMovimento(*itens, solicitada, saldo, agora + segundos++ / 86400.0);
            if (grade)
                moverGrade(erp_, unidade_, codigo, itens->valor("TAMANHO"), itens->valor("COR"), solicitada,
                           true);
        }
    }

  private:
    // Every record keeps its fields except NUMERO, which is set to numero_, so a renumbered order
    // lands under its new number in all three tables.
    void copiarPedido(const QString& t) {
        auto rs = pacote_.OpenRecordset("SELECT * FROM [" + t + "]", deskdb::TipoRecordset::Snapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            copiarRegistro(erp_, *rs, tabela, QStringLiteral(",NUMERO,"), QString());
            erp_.EDITAR_CampoValor(QStringLiteral("NUMERO"), static_cast<qlonglong>(numero_), 1);
            erp_.EDITAR_Executar_INSERT(tabela, true, true, false);
        }
    }

    // Products already in the ERP are left untouched; only missing ones are inserted, without the
    // restricted fields, with the switch list read once per table.
    void copiarProdutos(const QString& t) {
        const QString restricoes = restricoesProduto();
        auto rs = pacote_.OpenRecordset("SELECT * FROM [" + t + "]", deskdb::TipoRecordset::Snapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            auto existe =
                erp_.CONSULTA_Carregar(QStringLiteral("SELECT CODIGO FROM TABELA_PRO WHERE CODIGO = ?"),
                                       {rs->valor("CODIGO")}, false, true, 270);
            const bool presente = !existe->Eof();
            existe->Close();
            if (presente) continue;
            copiarRegistro(erp_, *rs, kProduto, restricoes, kNaoNulosProduto);
            erp_.EDITAR_Executar_INSERT(kProduto, true, true, false);
        }
    }

    void gravarMovimento(deskdb::Recordset& item, double quantidade, double saldo, double dia) {
        const QVariant fornecedor = item.valor("FORNECEDOR");
        const QVariant funcionario = item.valor("FUNCIONARIO");
        // The comment joins the order day as dd/mm/yy with at most ten characters each of supplier
        // and employee name; a missing supplier or employee gives an empty name.
        const QString comentario =
            "Pedido em " + FormatData(numero(item.valor("DIA")), QStringLiteral("dd/mm/yy")) + " de " +
            fBuscarCampo(erp_, QStringLiteral("TABELA_FOR"), "NOME", fornecedor).left(10) + " por " +
            fBuscarCampo(erp_, QStringLiteral("TABELA_FUN"), "NOME", funcionario).left(10);
        // DATA_INCLUSAO gets the order's day, or Null when the header has none, while DIA gets the
        // staggered receipt moment.
        const QVariant diaPedido =
            vazio(item.valor("DIA")) ? QVariant() : QVariant(dataHoraDeSerial(numero(item.valor("DIA"))));
        erp_.COMANDO_Executar(
            QStringLiteral(
                "INSERT INTO TABELA_MOV (TIPO, FORNECEDOR, FUNCIONARIO, SALDO_QUANTIDADE, QUANTIDADE, "
                "VALOR, CODIGO, COR, TAMANHO, DIA, COMENTARIO, DATA_INCLUSAO, UNIDADE_NEGOCIO, "
                "MOVIMENTACAO) VALUES (10, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
            {fornecedor, funcionario, saldo, quantidade, item.valor("VALOR"), item.valor("CODIGO"),
             item.valor("COR"), item.valor("TAMANHO"), dataHoraDeSerial(dia), comentario, diaPedido,
             unidade_},
            true, false, true, 3);
        // The movement's code is this unit's code followed by the counter the database gave it.
        auto rs =
            erp_.CONSULTA_Carregar(QStringLiteral("SELECT MAX(CONTADOR) FROM TABELA_MOV"), false, true, 270);
        // The highest counter in TABELA_MOV is taken as the row just inserted; for unit 3 and
        // counter 457 the code becomes 3 * 100000000 + 457 = 300000457.
        const qlonglong contador = rs->Fields(0).Value().toLongLong();
        rs->Close();
        erp_.COMANDO_Executar(QStringLiteral("UPDATE TABELA_MOV SET CODIGO_CONTADOR = ? WHERE CONTADOR = ?"),
                              {static_cast<qlonglong>(unidade_) * 100000000LL + contador, contador}, true,
                              false, true, 3);
    }

    deskdb::Database& pacote_;
    Camada_BaseDados& erp_;
    int unidade_;
    std::int64_t numero_;
};

// True when the ERP already holds an order header with number n.
bool pedidoExiste(Camada_BaseDados& erp, std::int64_t n) {
    auto rs = erp.CONSULTA_Carregar(QStringLiteral("SELECT NUMERO FROM TABELA_PED1 WHERE NUMERO = ?"),
                                    {static_cast<qlonglong>(n)}, false, true, 270);
    const bool existe = !rs->Eof();
    rs->Close();
    return existe;
}

// Numbers at or above kLimiteNumeroPedido are ignored: with orders 5 and 12 below it the next free
// number is 13, and with none it is 1.
std::int64_t proximoNumeroLivre(Camada_BaseDados& erp) {
    auto rs = erp.CONSULTA_Carregar(QStringLiteral("SELECT MAX(NUMERO) FROM TABELA_PED1 WHERE NUMERO < ?"),
                                    {static_cast<qlonglong>(kLimiteNumeroPedido)}, false, true, 270);
    const QVariant maior = rs->Fields(0).Value();
    rs->Close();
    return vazio(maior) ? 1 : maior.toLongLong() + 1;
}

// Only a .MDB file yields a name: for PACOTE.MDB the name parsed is PACOTE.ZIP, read as an order
// package; anything else gives no name.
std::optional<NomePacote> nomeDoBanco(const QString& vArquivo) {
    const QString nome = QFileInfo(vArquivo).fileName().toUpper();
    if (!nome.endsWith(QLatin1String(".MDB"))) return std::nullopt;
    return fLerNomePacote(nome.chopped(3) + QStringLiteral("ZIP"), kTipo);
}

}  // namespace

// Returns the field as text, or an empty string for an empty code, a missing row or a Null value;
// vTabela and vCampo go into the SQL text and only the code is bound.
QString fBuscarCampo(Camada_BaseDados& vBanco, const QString& vTabela, const QString& vCampo,
                     const QVariant& vCodigo) {
    if (vazio(vCodigo)) return QString();
    auto rs = vBanco.CONSULTA_Carregar("SELECT " + vCampo + " FROM " + vTabela + " WHERE CODIGO = ?",
                                       {vCodigo}, false, true, 270);
    const QString r =
        rs->Eof() || vazio(rs->Fields(0).Value()) ? QString() : rs->Fields(0).Value().toString();
    rs->Close();
    return r;
}

// The same lookup on a freshly opened ERP connection closed afterwards; the second argument is
// unused, and without the ERP database the result is empty.
QString fBuscarCampo(const QString& vTabela, const QString&, const QString& vCampo, const QVariant& vCodigo) {
    if (!fBaseTarvoPresente()) return QString();
    auto erp = fAbrirBaseTarvo();
    const QString r = fBuscarCampo(*erp, vTabela, vCampo, vCodigo);
    erp->BASE_Fechar();
    return r;
}

// vNumero goes in as the order's number at the matrix and, when a receipt is recorded, comes out
// as the number it was stored under here; otherwise it is left as is.
bool fPedidoJaRecebido(std::int64_t& vNumero) {
    auto modulo = fAbrirBaseOnLineDireto();
    auto rs = modulo->OpenRecordset(
        QStringLiteral("SELECT PED_NUMERONOVO FROM TABELA_PEDIDOS_RECEBIDOS WHERE PED_NUMEROANTIGO = ?"),
        deskdb::TipoRecordset::Snapshot, 0, {static_cast<qlonglong>(vNumero)});
    const bool achou = !rs->Eof();
    if (achou) vNumero = rs->Fields(0).Value().toLongLong();
    rs->Close();
    modulo->Close();
    return achou;
}

// Takes a received order back out of the ERP in its own workspace transaction: each open item's
// pending part comes off the unit stock record, the product's on-order quantity and its
// colour/size row, then the order's three tables and its receipt record are deleted. An order
// never received commits nothing and still returns true; a database error writes a history line,
// rolls back and returns false.
bool fDesfazerPedido(std::int64_t vNumero) {
    if (!fBaseTarvoPresente()) return false;
    deskdb::Workspace& ws = deskdb::workspace();
    std::unique_ptr<Camada_BaseDados> erp;
    std::shared_ptr<deskdb::Database> modulo;
    ws.BeginTrans();
    try {
        // Held for the whole transaction: the module database's connection must stay open under it.
        modulo = fAbrirBaseOnLineDireto();
        // n becomes the number the order is stored under, while vNumero stays the matrix number
        // that keys the receipt record deleted below.
        std::int64_t n = vNumero;
        if (fPedidoJaRecebido(n)) {
            erp = fAbrirBaseTarvo();
            const int unidade = configTarvo().vUnidadeAtual;
            auto itens = erp->CONSULTA_Carregar(QStringLiteral("SELECT * FROM TABELA_PED2 WHERE NUMERO = ?"),
                                                {static_cast<qlonglong>(n)}, false, true, 270);
            for (; !itens->Eof(); itens->MoveNext()) {
                // Closed or attended items have nothing left on order.
                if (verdadeiro(itens->valor("ENCERRADO")) || verdadeiro(itens->valor("ATENDIDO"))) continue;
                // The part of the item still on order; a missing factor counts as one unit.
                const double fator = numero(itens->valor("FATOR_CONVERSAO")) == 0
                                         ? 1.0
                                         : numero(itens->valor("FATOR_CONVERSAO"));
                // For example, factor 12, 3 requested and 10 delivered gives 12 * 3 - 10 = 26
                // still pending.
                const double pendente =
                    fator * numero(itens->valor("QT_SOLICITADA")) - numero(itens->valor("QT_ENTREGUE"));
                const QVariant codigo = itens->valor("CODIGO");
                pAtualizarEstoqueUnidade(*erp, codigo.toString(), unidade, pendente, 0, 2, 0);
                auto pro = erp->CONSULTA_Carregar(
                    QStringLiteral("SELECT QT_ENCOMENDADA, GRADE FROM TABELA_PRO WHERE CODIGO = ?"), {codigo},
                    false, true, 270);
                // The unit stock record is lowered even when the product itself is gone; only the
                // product and colour/size updates are skipped then.
                if (pro->Eof()) continue;
                const double encomendada =
                    std::max(0.0, tresCasas(numero(pro->valor("QT_ENCOMENDADA")) - pendente));
                const bool grade = verdadeiro(pro->valor("GRADE"));
                pro->Close();
                erp->COMANDO_Executar(
                    QStringLiteral("UPDATE TABELA_PRO SET QT_ENCOMENDADA = ? WHERE CODIGO = ?"),
                    {encomendada, codigo}, true, false, true, 3);
                // vCriar false: a missing colour/size row is not created when undoing.
                if (grade)
                    moverGrade(*erp, unidade, codigo, itens->valor("TAMANHO"), itens->valor("COR"), -pendente,
                               false);
            }
            itens->Close();
            for (int i = 1; i <= 3; ++i)
                erp->COMANDO_Executar(QStringLiteral("DELETE FROM TABELA_PED%1 WHERE NUMERO = ?").arg(i),
                                      {static_cast<qlonglong>(n)}, true, false, true, 15);
            // The receipt record is keyed by the matrix number, so this uses vNumero, not n.
            modulo->Execute(QStringLiteral("DELETE FROM TABELA_PEDIDOS_RECEBIDOS WHERE PED_NUMEROANTIGO = ?"),
                            {static_cast<qlonglong>(vNumero)});
        }
        // The ERP connection is only open when a received order was found.
        ws.CommitTrans();
        if (modulo) modulo->Close();
        if (erp) erp->BASE_Fechar();
        return true;
    } catch (const DbError& e) {
        pGravarHistorico(1, 0, 0, true, linhaErro(e));
        // Rollback and close errors are swallowed, so the function still returns false after the
        // first error's line.
        try {
            ws.Rollback();
            if (modulo) modulo->Close();
            if (erp) erp->BASE_Fechar();
        } catch (const DbError&) {
        }
        return false;
    }
}

// True when the package must not be taken: an unreadable name, a sender other than the matrix, a
// receiver other than this unit, no header table, a header table not holding exactly one row with
// the name's number and this unit, detail rows with another or no number, or any database error
// while checking.
bool fPedidoDivergente(const QString& vArquivoMdb, const QString& vNome) {
    const auto nome = fLerNomePacote(vNome, kTipo);
    if (!nome) return true;
    try {
        const ConfigBASETarvo& t = configTarvo();
        if (nome->origem != t.vUnidadeMatriz || nome->destino != t.vUnidadeAtual) return true;
        auto pacote =
            deskdb::Database::OpenDatabase(vArquivoMdb, false, true, ";pwd=" + ajustes().senhaModulo);
        const qlonglong n = nome->numero;
        bool divergente = !pacote->ExisteTabela(QStringLiteral("TABELA_PED1"));
        auto contar = [&](const QString& sql, const deskdb::Parametros& p) {
            auto rs = pacote->OpenRecordset(sql, deskdb::TipoRecordset::Snapshot, 0, p);
            const int r = rs->Fields(0).Value().toInt();
            rs->Close();
            return r;
        };
        // Two counts: exactly one header matches number and unit, and the table has no other row.
        if (!divergente)
            divergente =
                contar(QStringLiteral(
                           "SELECT COUNT(*) FROM TABELA_PED1 WHERE NUMERO = ? AND UNIDADE_NEGOCIO = ?"),
                       {n, nome->destino}) != 1 ||
                contar(QStringLiteral("SELECT COUNT(*) FROM TABELA_PED1"), {}) != 1;
        // TABELA_PED2 and TABELA_PED3 are optional, but when present every row must carry the
        // order number; a Null number counts as divergent.
        for (const char* t2 : {"TABELA_PED2", "TABELA_PED3"})
            if (!divergente && pacote->ExisteTabela(QLatin1String(t2)))
                divergente =
                    contar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NUMERO IS NULL OR NUMERO <> ?")
                               .arg(QLatin1String(t2)),
                           {n}) != 0;
        pacote->Close();
        return divergente;
    } catch (const DbError&) {
        return true;
    }
}

// Returns false without the ERP database, for a file that is not an order package, or after a
// failure whose history line is written; true once the order is committed.
bool fReceberPEDIDOS(const QString& vArquivo) {
    if (!fBaseTarvoPresente()) return false;
    const auto nome = nomeDoBanco(vArquivo);
    if (!nome) return false;
    const std::int64_t n0 = nome->numero;
    // n0 is the matrix's number; n is where the order is stored, replaced by an earlier receipt's
    // number or by the next free one.
    std::int64_t n = n0;
    bool primeira = false;

    deskdb::Workspace& ws = deskdb::workspace();
    std::shared_ptr<deskdb::Database> pacote, modulo;
    std::unique_ptr<Camada_BaseDados> erp;
    QString tabela;
    ws.BeginTrans();
    // Rolls back and closes whatever was opened, swallowing errors so the original failure decides
    // the result.
    auto desfazer = [&] {
        try {
            ws.Rollback();
        } catch (const DbError&) {
        }
        try {
            if (erp) erp->BASE_Fechar();
            if (pacote) pacote->Close();
            if (modulo) modulo->Close();
        } catch (const DbError&) {
        }
    };
    try {
        pacote = deskdb::Database::OpenDatabase(vArquivo, false, false, ";pwd=" + ajustes().senhaModulo);
        modulo = fAbrirBaseOnLineDireto();
        erp = fAbrirBaseTarvo();
        const int unidade = configTarvo().vUnidadeAtual;
        // A repeat reuses the stored number, and undoing first removes the old items' on-order
        // quantities before the new ones are added. fDesfazerPedido writes its own line for a
        // database error, so its failure is thrown as Falhou, which writes none.
        if (fPedidoJaRecebido(n)) {
            // Changed at the matrix: it replaces the copy received before, under the same number.
            if (!fDesfazerPedido(n0)) throw Falhou{};
        } else {
            primeira = true;
            // A first receipt keeps the matrix number unless the ERP already uses it.
            if (pedidoExiste(*erp, n)) n = proximoNumeroLivre(*erp);
        }
        Recebimento r(*pacote, *erp, unidade, n);
        // The table being handled is kept only for errors of these two phases, to name it in the
        // history line.
        try {
            r.copiarTabelas();
            r.atualizarEncomendas();
        } catch (const DbError&) {
            tabela = r.tabela;
            throw;
        }
        const QDate hoje = dataDeSerial(Date());
        // The receipt record maps matrix number to stored number, so a later package of the same
        // order finds and replaces this copy.
        modulo->Execute(
            QStringLiteral("INSERT INTO TABELA_PEDIDOS_RECEBIDOS (PED_NUMEROANTIGO, PED_NUMERONOVO, "
                           "PED_DATARECEBIDO, PED_UNIDADEENVIO, PED_ATUALIZADO) VALUES (?, ?, ?, ?, ?)"),
            {static_cast<qlonglong>(n0), static_cast<qlonglong>(n), hoje, nome->origem, hoje});
        ws.CommitTrans();
        pacote->Close();
        modulo->Close();
        erp->BASE_Fechar();
    } catch (const Falhou&) {
        desfazer();
        return false;
    } catch (const DbError& e) {
        pGravarHistorico(1, 0, 0, true, linhaErro(e, tabela));
        desfazer();
        return false;
    }
    // The renumbering notice appears only after the commit and only on a first receipt; a repeat
    // keeps its earlier number without notice.
    if (primeira && n != n0) {
        principal().pFecharMensagem();
        principal().pMostrarMensagem(
            QStringLiteral("Tarvo On-Line"),
            QStringLiteral("O Pedido de número %1 enviado pela unidade %2 foi alterado "
                           "para %3 devido a um pedido já existente com este mesmo número.")
                .arg(n0)
                .arg(fDescricaoUnidade(nome->origem))
                .arg(n),
            QStringLiteral("INFORMACAO"), false, true, true, 20);
    }
    return true;
}

// Clears the order's DATA_INCLUSAO, the date fEnviarPEDIDOS selects by; errors write a history
// line and return false.
bool fLimparMarcaPedido(std::int64_t vNumero) {
    try {
        auto erp = fAbrirBaseTarvo();
        erp->COMANDO_Executar(QStringLiteral("UPDATE TABELA_PED1 SET DATA_INCLUSAO = NULL WHERE NUMERO = ?"),
                              {static_cast<qlonglong>(vNumero)}, true, false, true, 60);
        erp->BASE_Fechar();
        return true;
    } catch (const DbError& e) {
        pGravarHistorico(1, 0, 0, true, linhaErro(e));
        return false;
    }
}

// Exports each order marked after the reference day for another unit into its own package in the
// sent folder. Returns the concatenated zip names, empty when nothing was sent, or "0" on a
// database error or when a safety table or compression fails, which stops the remaining orders.
QString fEnviarPEDIDOS(double vDataReferencia) {
    std::unique_ptr<Camada_BaseDados> erp;
    try {
        erp = fAbrirBaseTarvo();
        const int unidade = configTarvo().vUnidadeAtual;
        std::vector<int> ligadas;
        for (const ConfigBASETarvo_Unidades& u : configOnline().OnLineUNMR)
            if (u.UNMROnLine) ligadas.push_back(u.UNMRCodigo);
        // Orders addressed to this unit itself are excluded; the mark must be later than midnight
        // of the reference day.
        auto pedidos = erp->CONSULTA_Carregar(
            QStringLiteral("SELECT NUMERO, UNIDADE_NEGOCIO FROM TABELA_PED1 WHERE UNIDADE_NEGOCIO <> ? AND "
                           "DATA_INCLUSAO > ?"),
            {unidade, QDateTime(dataDeSerial(vDataReferencia), QTime(0, 0))}, false, true, 270);
        // The list is read in full and its cursor closed before the loop runs its own queries.
        std::vector<std::pair<qlonglong, int>> lista;
        for (; !pedidos->Eof(); pedidos->MoveNext())
            lista.emplace_back(pedidos->Fields(0).Value().toLongLong(), pedidos->Fields(1).Value().toInt());
        pedidos->Close();

        auto temLinhas = [&](const QString& sql) {
            auto rs = erp->CONSULTA_Carregar(sql, false, true, 270);
            const bool tem = !rs->Eof();
            rs->Close();
            return tem;
        };
        QString resultado;
        for (const auto& [numeroPedido, destino] : lista) {
            // Units that do not exchange keep their orders' marks until they do.
            if (std::find(ligadas.begin(), ligadas.end(), destino) == ligadas.end()) continue;
            const QString zip =
                fNomePacoteEnderecado(unidade, destino, kTipo, numeroPedido, QStringLiteral("ZIP"));
            // No package name could be built for this unit pair, so the order is skipped and keeps
            // its mark.
            if (zip.isEmpty()) continue;
            const QString filtro = QStringLiteral(" WHERE (NUMERO=%1)").arg(numeroPedido);
            // An order without items has nothing for its unit to receive: it waits, with its mark, and
            // does not hold back the others.
            if (!temLinhas("SELECT TOP 1 * FROM TABELA_PED2" + filtro)) {
                pGravarHistorico(
                    1, 0, 1, true,
                    QStringLiteral("O pedido %1 não tem itens e não foi enviado.").arg(numeroPedido));
                continue;
            }
            const QString caminhoZip = pastas().vPastaEnviados + zip;
            const QString mdb = pastas().vPastaEnviados + zip.chopped(3) + QStringLiteral("MDB");
            // Earlier files under this name are removed so the new database starts empty.
            pExcluirArquivo(mdb);
            pExcluirArquivo(caminhoZip);
            pCriarBanco(mdb);
            // The IN clause makes each SELECT INTO create its table in the package database; only
            // tables with rows for this order are copied.
            const QString in = " IN '" + citarArquivo(mdb) + "'";
            for (int i = 1; i <= 3; ++i) {
                const QString t = QStringLiteral("TABELA_PED%1").arg(i);
                if (temLinhas("SELECT TOP 1 * FROM " + t + filtro))
                    erp->COMANDO_Executar("SELECT * INTO " + t + in + " FROM " + t + filtro, true, true, true,
                                          15);
            }
            // The products of the order's items travel along so the receiving unit can insert
            // those it lacks.
            const QString juncao = QStringLiteral(
                                       " FROM TABELA_PED2 INNER JOIN TABELA_PRO ON TABELA_PED2.CODIGO = "
                                       "TABELA_PRO.CODIGO WHERE (((TABELA_PED2.NUMERO)=%1))")
                                       .arg(numeroPedido);
            // Items whose product is gone leave no product table behind (an empty table would fail
            // the safety table).
            if (temLinhas("SELECT TOP 1 TABELA_PRO.*" + juncao))
                erp->COMANDO_Executar("SELECT TABELA_PRO.* INTO TABELA_PRO" + in + juncao, true, true, true,
                                      15);
            // Each package gets its safety table and the module password and is zipped; only then
            // is its name appended to the result.
            if (!fGravarSeguranca(mdb)) {
                erp->BASE_Fechar();
                return QStringLiteral("0");
            }
            pDefinirSenhaPacote(mdb, ajustes().senhaModulo);
            if (!fCompactarArquivo(true, mdb, caminhoZip, true)) {
                erp->BASE_Fechar();
                return QStringLiteral("0");
            }
            resultado += zip;
        }
        erp->BASE_Fechar();
        return resultado;
    } catch (const DbError& e) {
        pGravarHistorico(1, 0, 0, true, linhaErro(e));
        try {
            if (erp) erp->BASE_Fechar();
        } catch (const DbError&) {
        }
        return QStringLiteral("0");
    }
}

}  // namespace tarvo
