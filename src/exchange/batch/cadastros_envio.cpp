/*
 * Builds the master-data part of a batch package: it opens the ERP base, walks the thirty tables
 * in kTabelas order and, for each one that is switched on, exists and has rows past the cut-off,
 * copies those rows into the package file with a SELECT ... INTO ending in fClausulaPacote's
 * clause. Companion tables follow their parent: TABELA_HABILITA after TABELA_FUN, TABELA_PRECOS
 * after TABELA_TABPRECO, and TABELA_CONTROLE_PRO_UN after the loop, restricted to the products the
 * package already holds. Product rows are then adjusted inside the package file itself. The string
 * `tabela` names the current step throughout, so a DbError is recorded against the table that was
 * being written.
 */
#include "exchange/batch/cadastros_envio.h"

#include <QStringList>

#include <memory>

#include "common/datas.h"
#include "common/historico.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/batch/copia_pacote.h"
#include "exchange/batch/pendencia_cadastros.h"
#include "exchange/batch/predicados_pasta.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"
#include "transport/pacote_banco.h"

namespace tarvo {

namespace {

// The thirty master-data tables in the order they are processed; index i is switched on by
// "0102" & i & "00".
const char* const kTabelas[30] = {"TABELA_PRO",
                                  "TABELA_CLI",
                                  "TABELA_FOR",
                                  "TABELA_FUN",
                                  "TABELA_CATEG",
                                  "TABELA_GRADE",
                                  "TABELA_COR",
                                  "TABELA_TRANS",
                                  "TABELA_PGTO",
                                  "TABELA_NOTAS",
                                  "TABELA_OPER",
                                  "TABELA_COMISSOES",
                                  "TABELA_TABPRECO",
                                  "TABELA_CONFIG",
                                  "TABELA_COMPOSICAO",
                                  "TABELA_CODIGO",
                                  "TABELA_PROCOR",
                                  "TABELA_PROFOR",
                                  "TABELA_FILHOS",
                                  "TABELA_DIGITALCLI",
                                  "TABELA_DIGITALFUN",
                                  "TABELA_CONTA_BANCARIA",
                                  "TABELA_UNIDADE_NEGOCIO",
                                  "TABELA_PROUF",
                                  "TABELA_OCORRENCIAS",
                                  "TABELA_SPED_ADM_CARTOES",
                                  "TABELA_PROGRADE",
                                  "TABELA_PROMOCOES",
                                  "TABELA_FATORCONVERSAO",
                                  "TABELA_CUPONS"};

// Decides whether table index i travels. TABELA_PROGRADE always does; TABELA_UNIDADE_NEGOCIO
// always does in an initial load. Any other table needs its switch, e.g. i = 13 (TABELA_TABPRECO)
// gives "01021300".
bool tabelaLigada(int i, const QString& tabela, bool vCarregamentoInicial) {
    if (tabela == QLatin1String("TABELA_PROGRADE")) return true;
    if (tabela == QLatin1String("TABELA_UNIDADE_NEGOCIO") && vCarregamentoInicial) return true;
    const QString codigo = QStringLiteral("0102%1").arg(i, 2, 10, QLatin1Char('0')) + QStringLiteral("00");
    // TABELA_SPED_ADM_CARTOES (i = 26, switch "01022600") falls back to the payment-methods switch
    // "01020900" when its own switch is unset; every other table falls back to off.
    const bool padrao = tabela == QLatin1String("TABELA_SPED_ADM_CARTOES")
                            ? fTransmissaoMarcada(QStringLiteral("01020900"), false)
                            : false;
    return fTransmissaoMarcada(codigo, padrao);
}

}  // namespace

bool fExisteTabelaPacote(deskdb::Database& vBanco, const QString& vTabela) {
    return vBanco.ExisteTabela(vTabela);
}

bool fEnviarCADASTROS(const QString& vArquivo, bool vCompleto, bool vMostrarProgresso,
                      const std::function<void()>& vForm, bool vCarregamentoInicial, double vDataReferencia) {
    QString tabela;
    std::unique_ptr<Camada_BaseDados> erp;
    std::shared_ptr<deskdb::Database> pacote;
    try {
        erp = fAbrirBaseTarvo();
        // For "NN-CARREGAMENTOINICIAL.MDB" the last 26 characters are the whole name, so its first
        // two characters are the unit NN; outside an initial load n stays 0.
        const int n = vCarregamentoInicial ? static_cast<int>(Val(vArquivo.right(26).left(2))) : 0;
        const QString d = FormatData(vDataReferencia, QStringLiteral("dd/mm/yyyy"));
        const QString d1 = erp->Con_DataHora(d, false, true, true, false);
        const QString d2 = "#" + FormatData(vDataReferencia, QStringLiteral("yyyy")) + "-" +
                           FormatData(vDataReferencia, QStringLiteral("mm")) + "-" +
                           FormatData(vDataReferencia, QStringLiteral("dd")) + "#";
        // With vCompleto both filters are empty and every row of each table is checked and copied.
        const QString w1 = vCompleto ? QString() : " WHERE (DATA_ATUALIZADO > " + d1 + ")";
        const QString w2 = vCompleto ? QString() : " WHERE (DATA_ATUALIZADO > " + d2 + ")";
        // The row checks always use w1 (the ERP's own date literal), while the copies use wc, the
        // #yyyy-mm-dd# form whenever TipoBancoDados is not 0.
        const QString wc = erp->TipoBancoDados != 0 ? w2 : w1;
        const QString in = fClausulaPacote(vArquivo);
        // Whether the ERP keeps per-unit product control rows; this decides which products are
        // checked and copied.
        const bool controle = erp->Existe_Tabela(QStringLiteral("TABELA_CONTROLE_PRO_UN"));
        const QString colunaUnidade = QStringLiteral("UN%1").arg(n);

        auto temLinhas = [&](const QString& sql) { return fTemLinhas(*erp, sql); };
        auto copiar = [&](const QString& sql) { erp->COMANDO_Executar(sql, true, true, true, 15); };

        for (int i = 1; i <= 30; ++i) {
            // The progress step is taken once per index, including for tables that are skipped, so
            // a full run always advances thirty steps.
            if (vCompleto && vMostrarProgresso && vForm) vForm();
            tabela = QLatin1String(kTabelas[i - 1]);
            if (!tabelaLigada(i, tabela, vCarregamentoInicial) || !erp->Existe_Tabela(tabela)) continue;
            const bool produto = tabela == QLatin1String("TABELA_PRO");

            QString verificacao = "SELECT * FROM " + tabela + w1;
            // Outside an initial load, only products that have a control row count as changed
            // products.
            if (produto && controle && !vCarregamentoInicial)
                verificacao = QStringLiteral("SELECT TABELA_PRO.* FROM TABELA_PRO ") +
                              "INNER JOIN TABELA_CONTROLE_PRO_UN ON TABELA_CONTROLE_PRO_UN.CODIGO = "
                              "TABELA_PRO.CODIGO " +
                              w1;
            // A table with no qualifying rows is never created in the package.
            if (!temLinhas(verificacao)) continue;

            // Initial load: only the products whose control row marks the destination unit's
            // column true. Without that column every product is copied.
            if (produto && vCarregamentoInicial && controle &&
                erp->Existe_Campo(QStringLiteral("TABELA_CONTROLE_PRO_UN"), colunaUnidade))
                copiar(
                    "SELECT TABELA_PRO.* INTO TABELA_PRO" + in + " FROM TABELA_PRO " +
                    "LEFT JOIN TABELA_CONTROLE_PRO_UN ON TABELA_CONTROLE_PRO_UN.CODIGO = TABELA_PRO.CODIGO " +
                    "WHERE TABELA_CONTROLE_PRO_UN." + colunaUnidade + " = " + erp->Con_Boolean(true));
            else if (produto && !vCarregamentoInicial && controle)
                copiar(
                    "SELECT TABELA_PRO.* INTO TABELA_PRO" + in +
                    " FROM TABELA_PRO INNER JOIN TABELA_CONTROLE_PRO_UN ON TABELA_CONTROLE_PRO_UN.CODIGO = "
                    "TABELA_PRO.CODIGO " +
                    wc);
            else
                copiar("SELECT * INTO " + tabela + in + " FROM " + tabela + wc);

            // The permissions of the employees selected by the change date go along with them.
            if (tabela == QLatin1String("TABELA_FUN")) {
                const QString f1 = vCompleto ? QString() : " WHERE (TABELA_FUN.DATA_ATUALIZADO > " + d1 + ")";
                const QString f2 = vCompleto ? QString() : " WHERE (TABELA_FUN.DATA_ATUALIZADO > " + d2 + ")";
                if (temLinhas("SELECT TABELA_HABILITA.* FROM TABELA_FUN INNER JOIN TABELA_HABILITA ON "
                              "TABELA_FUN.CODIGO = TABELA_HABILITA.FUNCIONARIO" +
                              f1))
                    copiar("SELECT TABELA_HABILITA.* INTO TABELA_HABILITA" + in +
                           " FROM TABELA_FUN RIGHT JOIN TABELA_HABILITA ON TABELA_FUN.CODIGO = "
                           "TABELA_HABILITA.FUNCIONARIO" +
                           f2);
            }
            // The prices of the price tables selected by the change date go along with them.
            if (tabela == QLatin1String("TABELA_TABPRECO")) {
                // A price table without prices would give an all-empty price row through the outer
                // join; such a row cannot be located by any receiver, so it never travels.
                const QString semVazio = QStringLiteral("(NOT TABELA_PRECOS.CODTABPRE IS NULL)");
                const QString f1 =
                    vCompleto ? " WHERE " + semVazio
                              : " WHERE (TABELA_TABPRECO.DATA_ATUALIZADO > " + d1 + ") AND " + semVazio;
                const QString f2 =
                    vCompleto ? " WHERE " + semVazio
                              : " WHERE (TABELA_TABPRECO.DATA_ATUALIZADO > " + d2 + ") AND " + semVazio;
                if (temLinhas("SELECT * FROM TABELA_TABPRECO LEFT JOIN TABELA_PRECOS ON "
                              "TABELA_TABPRECO.CODTABPRE = "
                              "TABELA_PRECOS.CODTABPRE" +
                              f1))
                    copiar("SELECT TABELA_PRECOS.* INTO TABELA_PRECOS" + in +
                           " FROM TABELA_TABPRECO LEFT JOIN TABELA_PRECOS ON TABELA_TABPRECO.CODTABPRE = "
                           "TABELA_PRECOS.CODTABPRE" +
                           f2);
            }
            // Product rows are edited in the package file, opened separately from the ERP
            // connection used for the copies.
            if (produto) {
                // With the sale-price switch off, every product is dated 01/01/1900 in DATA_ZEP,
                // the marker the receiver reads as "no sale price carried".
                if (!fTransmissaoMarcada(QStringLiteral("01020101"), true)) {
                    auto p = deskdb::Database::OpenDatabase(vArquivo);
                    p->Execute(QStringLiteral("UPDATE TABELA_PRO SET DATA_ZEP = #01/01/1900#"));
                    p->Close();
                }
                const ConfigBASETarvo& t = configTarvo();
                // At the concentrator under the Rantel rule, products leaving with ICMS situation
                // 51 are rewritten as situation 0 with a full (100) base.
                if (t.vUnidadeAtual == t.vUnidadeMatriz && fRegraRantel()) {
                    auto p = deskdb::Database::OpenDatabase(vArquivo);
                    p->Execute(QStringLiteral(
                        "UPDATE TABELA_PRO SET SITUACAO_TRIBUTARIA_ICM_SAIDA_NE = 0, "
                        "BASE_ICM_SAIDA_NE = 100 WHERE SITUACAO_TRIBUTARIA_ICM_SAIDA_NE = 51"));
                    p->Close();
                }
            }
        }

        // Set before each step, so a failure is recorded against the table that step writes.
        tabela = QStringLiteral("TABELA_CONTROLE_PRO_UN");
        pacote = deskdb::Database::OpenDatabase(vArquivo);
        // Joins the ERP's control table to the package's TABELA_PRO through the external-database
        // bracket syntax. The control rows therefore match exactly the codes already copied, and
        // none are copied when no products were.
        if (controle && fExisteTabelaPacote(*pacote, QStringLiteral("TABELA_PRO")))
            // The control rows of exactly the products carried.
            copiar("SELECT TABELA_CONTROLE_PRO_UN.* INTO TABELA_CONTROLE_PRO_UN" + in +
                   " FROM Tabela_Controle_Pro_UN INNER JOIN [MS Access;DATABASE=" + vArquivo +
                   "].TABELA_PRO AS PRO ON Tabela_Controle_Pro_UN.CODIGO = PRO.CODIGO ");
        tabela = QStringLiteral("TABELA_PRO");
        // A product without a code cannot be located by any receiver, so it is dropped from the
        // package.
        if (fExisteTabelaPacote(*pacote, QStringLiteral("TABELA_PRO")))
            pacote->Execute(QStringLiteral("DELETE FROM TABELA_PRO WHERE ISNULL(CODIGO)"));
        pDescartarControleVazio(*pacote);
        pacote->Close();
        erp->BASE_Fechar();
        return true;
    } catch (const DbError& e) {
        // Only positive error numbers are recorded as pending; the history line is written for
        // every failure.
        if (e.numero > 0) pGravarPendenciaCadastros(e, tabela);
        pGravarHistorico(1, 0, 1, true, "### PENDÊNCIA DO SISTEMA. Inserindo a tabela " + tabela + "...");
        // Either handle may still be empty if the failure came while opening it.
        try {
            if (pacote) pacote->Close();
            if (erp) erp->BASE_Fechar();
        } catch (const DbError&) {
            // The error reported above is the one that counts; closing is best effort.
        }
        return false;
    }
}

}  // namespace tarvo
