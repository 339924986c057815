#include "exchange/batch/leitor_pacote.h"

namespace tarvo {

namespace {
// The row id goes last so that the package's own columns keep their positions.
const QString kColunaRowid = QStringLiteral("DESKDB_PAGINA_ROWID");
}  // namespace

LeitorPacote::LeitorPacote(deskdb::Database& vBanco, const QString& vTabela, const QString& vFiltro,
                           int vTamanhoPagina)
    : banco_(vBanco), tamanho_(vTamanhoPagina) {
    sql_ = QStringLiteral("SELECT TOP %1 *, rowid AS %2 FROM [%3] WHERE rowid > ?")
               .arg(tamanho_)
               .arg(kColunaRowid, vTabela);
    if (!vFiltro.isEmpty()) sql_ += " AND (" + vFiltro + ")";
    sql_ += QStringLiteral(" ORDER BY rowid");
}

bool LeitorPacote::carregarPagina() {
    pagina_ = banco_.OpenRecordset(sql_, deskdb::TipoRecordset::Snapshot, 0, {ultimo_});
    if (iRowid_ < 0) iRowid_ = pagina_->indiceCampo(kColunaRowid);
    return !pagina_->Eof();
}

bool LeitorPacote::proximo() {
    if (fim_) return false;
    if (primeiro_) {
        primeiro_ = false;
        if (!carregarPagina()) return !(fim_ = true);
    } else {
        pagina_->MoveNext();
        if (pagina_->Eof()) {
            // A short page was the last one.
            if (pagina_->RecordCount() < tamanho_ || !carregarPagina()) return !(fim_ = true);
        }
    }
    ultimo_ = pagina_->Fields(iRowid_).Value().toLongLong();
    return true;
}

}  // namespace tarvo
