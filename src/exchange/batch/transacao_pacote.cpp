#include "exchange/batch/transacao_pacote.h"

#include <memory>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"

namespace tarvo {

void pImportarEmTransacao(const QString& vArquivo, const std::function<void()>& vImportar) {
    const QString local = configOnline().vLocalBaseTarvo;
    if (local.trimmed().isEmpty() || !fExisteArquivo(local)) {
        vImportar();
        return;
    }
    // Held open until the end: closing the last holder of a connection would end its transaction.
    const std::unique_ptr<Camada_BaseDados> erp = fAbrirBaseTarvo();
    std::shared_ptr<deskdb::Database> online;
    try {
        online = fAbrirBaseOnLineDireto();
    } catch (const DbError&) {
        // No module database: the importers have nothing of it to change.
    }
    const std::shared_ptr<deskdb::Database> pacote =
        deskdb::Database::OpenDatabase(vArquivo, false, false, ";pwd=" + ajustes().senhaModulo);
    deskdb::Workspace& ws = deskdb::workspace();
    ws.BeginTrans();
    // Rolled back on the way out unless committed; declared after the handles, so it runs while
    // they are still open.
    struct Desfazer {
        deskdb::Workspace& ws;
        bool confirmado = false;
        ~Desfazer() {
            if (confirmado) return;
            try {
                ws.Rollback();
            } catch (const DbError&) {
                // The failure that brought us here is what the caller reports.
            }
        }
    } desfazer{ws};
    vImportar();
    ws.CommitTrans();
    desfazer.confirmado = true;
    pacote->Close();
    erp->BASE_Fechar();
}

}  // namespace tarvo
