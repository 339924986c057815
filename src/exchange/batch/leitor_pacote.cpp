/*
 * Builds one SELECT in the constructor but opens it only on the first proximo(), so that call
 * lands on the first row without a MoveNext, and every later call steps forward once in rowid
 * order.
 */
#include "exchange/batch/leitor_pacote.h"

namespace tarvo {

LeitorPacote::LeitorPacote(deskdb::Database& vBanco, const QString& vTabela, const QString& vFiltro)
    : banco_(vBanco) {
    sql_ = QStringLiteral("SELECT * FROM [%1]").arg(vTabela);
    if (!vFiltro.isEmpty()) sql_ += " WHERE (" + vFiltro + ")";
    sql_ += QStringLiteral(" ORDER BY rowid");
}

bool LeitorPacote::proximo() {
    if (fim_) return false;
    if (!linhas_) {
        linhas_ = banco_.OpenRecordset(sql_, deskdb::TipoRecordset::ForwardOnly);
    } else {
        linhas_->MoveNext();
    }
    if (linhas_->Eof()) {
        // fim_ keeps further calls from touching the closed recordset.
        fim_ = true;
        linhas_->Close();
        return false;
    }
    return true;
}

}  // namespace tarvo
