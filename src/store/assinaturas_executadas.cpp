/*
 * Looks up and records, in the module database, the signature identities of remote commands
 * already run. Each call opens and closes its own connection.
 */
#include "store/assinaturas_executadas.h"

#include "common/datas.h"
#include "store/base_online.h"

namespace tarvo {

bool fAssinaturaExecutada(const QString& vIdentidade) {
    try {
        auto banco = fAbrirBaseOnLineDireto();
        auto rs = banco->OpenRecordset(
            QStringLiteral(
                "SELECT COUNT(*) AS Total FROM TABELA_ASSINATURAS_EXECUTADAS WHERE ASS_IDENTIDADE = ?"),
            deskdb::TipoRecordset::Snapshot, 0, {vIdentidade});
        // COUNT(*) always returns exactly one row, so Total is read without an Eof check.
        const bool executada = rs->valor("Total").toInt() > 0;
        rs->Close();
        banco->Close();
        return executada;
    } catch (const DbError&) {
        return true;
    }
}

void pRegistrarAssinaturaExecutada(const QString& vIdentidade, const QString& vArquivo) {
    auto banco = fAbrirBaseOnLineDireto();
    // ASS_DATA is stamped with Now(). A repeated identity conflicts with the unique ID_ASSINATURA
    // index.
    banco->Execute(QStringLiteral("INSERT INTO TABELA_ASSINATURAS_EXECUTADAS (ASS_IDENTIDADE, ASS_ARQUIVO, "
                                  "ASS_DATA) VALUES (?, ?, ?)"),
                   {vIdentidade, vArquivo, Now()});
    banco->Close();
}

}  // namespace tarvo
