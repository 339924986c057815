/*
 * Builds the notebook, credit and used-coupon parts of an outgoing batch package by copying ERP
 * rows changed after a cut-off date into the package file. Each public builder hands its steps to
 * construir, which opens the ERP database, runs the steps and closes it again. A DbError becomes
 * one problem line tagged with the part's name. Every part first asks fTemLinhas whether the F1
 * filter selects any ERP rows, and only then calls pCopiarParaPacote with the F2 form of the same
 * filter. Outside a complete build, the customers behind notebook and credit rows are copied as
 * TABELA_CLI2; the credit builder appends to that table when it already exists.
 */
#include "exchange/batch/caderno_envio.h"

#include <cmath>
#include <memory>

#include "common/datas.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/batch/copia_pacote.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"

namespace tarvo {

namespace {

// The two forms of a change filter: F1 for the queries on the ERP, F2 for the copy statements.
struct Filtros {
    // Both strings stay empty on a complete build, so the WHERE clause disappears and every row is
    // selected.
    QString f1, f2;
};

Filtros filtroAlteracao(Camada_BaseDados& erp, bool vCompleto, double vDataReferencia) {
    // An initial load has no cut-off: both filters are empty.
    if (vCompleto) return {};
    const QString d1 =
        erp.Con_DataHora(FormatData(vDataReferencia, QStringLiteral("dd/mm/yyyy")), false, true, true, false);
    // The comparison is strictly greater-than, so a row stamped exactly at the cut-off is not sent
    // again; f1 uses the ERP engine's date literal from Con_DataHora and f2 uses the package form
    // from fDataPacote.
    return {"WHERE (DATA_ATUALIZADO > " + d1 + ")",
            "WHERE (DATA_ATUALIZADO > " + fDataPacote(vDataReferencia) + ")"};
}

// Runs a builder on the ERP database; a failure writes the problem line with its tag.
template <typename F>
bool construir(const QString& tag, F&& passos) {
    // Declared outside the try so the catch can close a database that opened before the failure;
    // when fAbrirBaseTarvo itself throws, erp stays null and nothing is closed.
    std::unique_ptr<Camada_BaseDados> erp;
    try {
        erp = fAbrirBaseTarvo();
        passos(*erp);
        erp->BASE_Fechar();
        return true;
    } catch (const DbError& e) {
        // Only DbError is turned into a problem line and a False result; any other exception
        // passes through to the caller.
        pGravarPendenciaEnvio(e.numero, e.descricao, e.origem, tag);
        if (erp) erp->BASE_Fechar();
        return false;
    }
}

// Opens the package file only to test for the table and closes it again before returning.
bool pacoteTemTabela(const QString& arquivo, const QString& tabela) {
    auto p = deskdb::Database::OpenDatabase(arquivo);
    const bool tem = p->ExisteTabela(tabela);
    p->Close();
    return tem;
}

}  // namespace

bool fEnviarCADERNO(const QString& vArquivo, bool vCompleto, double vDataReferencia, bool& vCadernoPendente) {
    // Cleared first, so the flag is false whenever the builder fails or returns before reaching
    // the paid-entries window.
    vCadernoPendente = false;
    return construir(QStringLiteral("CADERNO"), [&](Camada_BaseDados& erp) {
        QString f1, f2;
        if (!vCompleto) {
            const QString un = QString::number(configTarvo().vUnidadeAtual);
            const bool proprias = fTransmissaoMarcada(QStringLiteral("01040100"), false);
            const bool outras = fTransmissaoMarcada(QStringLiteral("01040200"), false);
            QString origem;
            // The two transmission switches choose the origins: both or neither leaves origem
            // empty, so entries of every origin travel; only the first restricts to this unit's
            // entries, only the second to the other units' entries.
            if (proprias && !outras)
                origem = " AND (TABELA_CADERNO.UNIDADE_ORIGEM=" + un + ")";
            else if (!proprias && outras)
                origem = " AND (TABELA_CADERNO.UNIDADE_ORIGEM<>" + un + ")";
            const QString d1 = erp.Con_DataHora(FormatData(vDataReferencia, QStringLiteral("dd/mm/yyyy")),
                                                false, true, true, false);
            f1 = "WHERE ((TABELA_CADERNO.DATA_ATUALIZADO > " + d1 + ")" + origem + ")";
            f2 = "WHERE ((TABELA_CADERNO.DATA_ATUALIZADO > " + fDataPacote(vDataReferencia) + ")" + origem +
                 ")";

            // Entries paid here on their own sale day since the last notebook date travel even when
            // nothing marked them changed.
            const double ultimo = std::floor(configOnline().vUltimoCaderno);
            const double hoje = Date();
            // Example: last notebook date at day 45000 (floor drops its time) and today 45003 adds
            // entries paid at this unit from 45000 00:00 through 45003 23:59:59 whose sale day
            // equals their payment day.
            if (ultimo > 0 && ultimo < hoje) {
                const QString l = FormatData(ultimo, QStringLiteral("dd/mm/yyyy"));
                const QString h = FormatData(hoje, QStringLiteral("dd/mm/yyyy"));
                // Server engines (TipoBancoDados not zero) compare days with CAST AS DATE and the
                // desktop engine with DateValue; f2 always uses the DateValue and CVDATE form,
                // whatever the ERP engine.
                const QString x =
                    erp.TipoBancoDados != 0
                        ? QStringLiteral(
                              " AND NOT TABELA_CADERNO.DATA_PGTO IS NULL AND CAST(TABELA_CADERNO.DIA AS "
                              "DATE) = CAST(TABELA_CADERNO.DATA_PGTO AS DATE) AND "
                              "TABELA_CADERNO.DATA_PGTO BETWEEN ")
                        : QStringLiteral(
                              " AND NOT TABELA_CADERNO.DATA_PGTO IS NULL AND "
                              "DateValue(TABELA_CADERNO.DIA) = DateValue(TABELA_CADERNO.DATA_PGTO) AND "
                              "TABELA_CADERNO.DATA_PGTO BETWEEN ");
                // The OR is appended after the parenthesised date-and-origin group, so these paid
                // entries are selected even when their change date is old or their origin is
                // filtered out.
                f1 += " OR (TABELA_CADERNO.UNIDADE_PGTO = " + un + x +
                      erp.Con_DataHora(l, false, true, true, false) + " AND " +
                      erp.Con_DataHora(h + " 23:59:59", true, true, true, false) + ")";
                f2 +=
                    " OR (TABELA_CADERNO.UNIDADE_PGTO = " + un +
                    " AND NOT TABELA_CADERNO.DATA_PGTO IS NULL AND DateValue(TABELA_CADERNO.DIA) = "
                    "DateValue(TABELA_CADERNO.DATA_PGTO) AND TABELA_CADERNO.DATA_PGTO BETWEEN CDBL(CVDATE('" +
                    l + "')) AND CDBL(CVDATE('" + h + " 23:59:59')))";
                vCadernoPendente = true;
            } else if (ultimo <= 0 || ultimo > hoje) {
                configOnline().vUltimoCaderno = hoje;
                configOnline().pGravaUltimoCaderno();
            }
        }
        // Entries whose customer is missing here never travel: the receiver could not place them.
        const QString juncao = QStringLiteral(
            "FROM TABELA_CADERNO INNER JOIN Tabela_Cli ON TABELA_CADERNO.Cliente = Tabela_Cli.Codigo ");
        // The check uses the same inner join as the copy, so nothing is written when every changed
        // entry lacks its customer.
        if (!fTemLinhas(erp, "SELECT TABELA_CADERNO.* " + juncao + f1)) return;
        pCopiarParaPacote(erp, vArquivo, QStringLiteral("TABELA_CADERNO"), QStringLiteral("TABELA_CADERNO.*"),
                          juncao + f2, false);
        // A complete build carries no customers.
        if (vCompleto) return;
        if (!fTemLinhas(erp, "SELECT TABELA_CADERNO.CLIENTE FROM TABELA_CADERNO " + f1 +
                                 " GROUP BY TABELA_CADERNO.CLIENTE"))
            return;
        // Only customers present in TABELA_CLI and named by a changed entry are copied; the GROUP
        // BY lists each customer once.
        pCopiarParaPacote(erp, vArquivo, QStringLiteral("TABELA_CLI2"), QStringLiteral("TABELA_CLI.*"),
                          "FROM TABELA_CLI INNER JOIN (SELECT CLIENTE FROM TABELA_CADERNO " + f2 +
                              " GROUP BY CLIENTE) AS RES ON TABELA_CLI.CODIGO = RES.CLIENTE ",
                          false);
    });
}

bool fEnviarCREDITOS(const QString& vArquivo, bool vCompleto, double vDataReferencia) {
    return construir(QStringLiteral("CREDITO"), [&](Camada_BaseDados& erp) {
        const Filtros f = filtroAlteracao(erp, vCompleto, vDataReferencia);
        if (!fTemLinhas(erp, "SELECT * FROM TABELA_CREDITOS " + f.f1)) return;
        pCopiarParaPacote(erp, vArquivo, QStringLiteral("TABELA_CREDITOS"), QStringLiteral("*"),
                          "FROM TABELA_CREDITOS " + f.f2, false);
        // Flow rows travel only for the credits that the date filter selected, through the IN
        // subquery on CODIGO_CONTADOR.
        if (fTemLinhas(erp,
                       "SELECT CODIGO_CONTADOR FROM TABELA_FLUXO_CREDITOS WHERE CODIGO_CONTADOR IN (SELECT "
                       "CODIGO_CONTADOR FROM TABELA_CREDITOS " +
                           f.f1 + ")"))
            pCopiarParaPacote(
                erp, vArquivo, QStringLiteral("TABELA_FLUXO_CREDITOS"), QStringLiteral("*"),
                "FROM TABELA_FLUXO_CREDITOS WHERE CODIGO_CONTADOR IN (SELECT CODIGO_CONTADOR FROM "
                "TABELA_CREDITOS " +
                    f.f2 + ")",
                false);
        if (vCompleto) return;
        if (!fTemLinhas(
                erp, "SELECT CODIGO FROM TABELA_CLI WHERE CODIGO IN (SELECT CLIENTE FROM TABELA_CREDITOS " +
                         f.f1 + ")"))
            return;
        // A customer the notebook part already carried may appear twice; the importer keeps the first.
        pCopiarParaPacote(
            erp, vArquivo, QStringLiteral("TABELA_CLI2"), QStringLiteral("*"),
            "FROM TABELA_CLI WHERE CODIGO IN (SELECT CLIENTE FROM TABELA_CREDITOS " + f.f2 + ")",
            pacoteTemTabela(vArquivo, QStringLiteral("TABELA_CLI2")));
    });
}

bool fEnviarCUPONS(const QString& vArquivo, bool vCompleto, double vDataReferencia) {
    return construir(QStringLiteral("USO CUPONS"), [&](Camada_BaseDados& erp) {
        const Filtros f = filtroAlteracao(erp, vCompleto, vDataReferencia);
        // Coupons carry no customers, so this part ends after its one table.
        if (fTemLinhas(erp, "SELECT * FROM TABELA_USO_CUPONS " + f.f1))
            pCopiarParaPacote(erp, vArquivo, QStringLiteral("TABELA_USO_CUPONS"), QStringLiteral("*"),
                              "FROM TABELA_USO_CUPONS " + f.f2, false);
    });
}

namespace {

// With no field named it tests for the table, otherwise for the field; any DbError, opening
// included, reads as absent.
bool fErpTem(const QString& tabela, const QString& campo = QString()) {
    try {
        auto erp = fAbrirBaseTarvo();
        const bool tem = campo.isEmpty() ? erp->Existe_Tabela(tabela) : erp->Existe_Campo(tabela, campo);
        erp->BASE_Fechar();
        return tem;
    } catch (const DbError&) {
        return false;
    }
}

}  // namespace

bool fErpTemCreditosComData() {
    return fErpTem(QStringLiteral("TABELA_CREDITOS"), QStringLiteral("DATA_ATUALIZADO"));
}

bool fErpTemUsoCupons() {
    return fErpTem(QStringLiteral("TABELA_USO_CUPONS"));
}

}  // namespace tarvo
