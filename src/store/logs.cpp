/*
 * Builds the SQL text of the two log screens and copies the result of any query on the module
 * database into plain rows of values. The screens therefore work on copied values rather than on
 * an open recordset.
 */
#include "store/logs.h"

#include "db/deskdb.h"
#include "store/base_online.h"

namespace tarvo {

// Both boxes: "(LOG_ESTAPENDENTE=TRUE OR LOG_ESTAPENDENTE=FALSE) AND LOG_PENDENCIAS > 0". Only
// Pendentes: "(LOG_ESTAPENDENTE=TRUE)". Only Estiveram Pendentes: "(LOG_ESTAPENDENTE=FALSE) AND
// LOG_PENDENCIAS > 0".
QString fConsultaLogs(bool vPendentes, bool vEstiveramPendentes) {
    QString f;
    if (vPendentes) f = "LOG_ESTAPENDENTE=TRUE";
    if (vEstiveramPendentes) f += QString(f.isEmpty() ? "" : " OR ") + "LOG_ESTAPENDENTE=FALSE";
    QString w = f.isEmpty() ? QString() : "(" + f + ")";
    // The parentheses around the OR make the pending count apply to both states when both boxes
    // are set.
    if (vEstiveramPendentes) w += QString(w.isEmpty() ? "" : " AND ") + "LOG_PENDENCIAS > 0";
    const QString base =
        "SELECT LOG_DATAHORA, LOG_HISTORICO, LOG_ESTAPENDENTE, LOG_PENDENCIAS FROM TABELA_LOG";
    // Both boxes cleared: only the entries that ended pending many times, in no order.
    if (w.isEmpty()) return base + " WHERE LOG_PENDENCIAS > 20";
    return base + " WHERE " + w + " ORDER BY LOG_DATAHORA DESC";
}

QString fConsultaLogsPedidos() {
    return "SELECT PED_NUMEROANTIGO, PED_NUMERONOVO, PED_DATARECEBIDO, TABELA_UNIDADES_ONLINE.UNI_DESC, "
           "PED_ATUALIZADO "
           "FROM TABELA_PEDIDOS_RECEBIDOS INNER JOIN TABELA_UNIDADES_ONLINE ON "
           "TABELA_PEDIDOS_RECEBIDOS.PED_UNIDADEENVIO = TABELA_UNIDADES_ONLINE.UNI_COD "
           "ORDER BY PED_ATUALIZADO DESC, PED_DATARECEBIDO DESC, PED_NUMERONOVO DESC";
}

// Each call opens its own connection and closes it after the copy. The snapshot is read once, from
// the first row to the last.
std::vector<std::vector<QVariant>> fLinhasBaseOnLine(const QString& vSQL) {
    auto banco = fAbrirBaseOnLineDireto();
    auto rs = banco->OpenRecordset(vSQL, deskdb::TipoRecordset::Snapshot);
    std::vector<std::vector<QVariant>> linhas;
    for (; !rs->Eof(); rs->MoveNext()) {
        std::vector<QVariant> linha;
        // Columns are taken by position, so the order of each row follows the SELECT list of vSQL.
        for (int i = 0; i < rs->FieldCount(); ++i) linha.push_back(rs->Fields(i).Value());
        linhas.push_back(std::move(linha));
    }
    rs->Close();
    banco->Close();
    return linhas;
}

}  // namespace tarvo
