/*
 * Reads the product code changes the ERP logged in TABELA_EXCLUSOES (TIPO 1, ONDE holding
 * "old,new") after the cut-off, then replays them one UPDATE at a time on the item codes of
 * TABELA_NOTA2 in the online store.
 */
#include "exchange/documents/pendentes_codigos.h"

#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

#include "common/datas.h"
#include "common/historico.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"

namespace tarvo {

void pTrocarCodigosProdutos(double vDataReferencia) {
    std::vector<std::pair<QString, QString>> trocas;
    bool falhou = false;
    try {
        auto erp = fAbrirBaseTarvo();
        const QString d = erp->Con_DataHora(FormatData(vDataReferencia, QStringLiteral("dd/mm/yyyy")), false,
                                            true, true, false);
        // Recorded order: a change of a code that an earlier change produced must come after it.
        auto rs = erp->CONSULTA_Carregar("SELECT * FROM TABELA_EXCLUSOES WHERE (DATA_INCLUSAO) > " + d +
                                             " AND TIPO=1 ORDER BY DATA_INCLUSAO, CODIGO",
                                         false, true, 270);
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            const QString onde = rs->valor(QStringLiteral("ONDE")).toString();
            const int virgula = onde.indexOf(QLatin1Char(','));
            if (virgula < 0) continue;  // not a code change
            // ONDE "123,456" gives the pair ("123", "456"); anything after a second comma stays
            // part of the new code.
            trocas.emplace_back(onde.left(virgula), onde.mid(virgula + 1));
        }
        if (rs) rs->Close();
        erp->BASE_Fechar();
    } catch (const DbError&) {
        falhou = true;
    }
    // Stops at the first UPDATE that fails: changes applied before it stay and later ones are not
    // tried. A failed read sets falhou, so whatever trocas already holds is never applied.
    for (size_t i = 0; !falhou && i < trocas.size(); ++i)
        falhou = !configOnline().fExecutaSQL(
            QStringLiteral("UPDATE TABELA_NOTA2 SET [CODIGO] = ? WHERE CODIGO = ?"),
            {trocas[i].second, trocas[i].first});
    // Read failures and update failures both end in this one problem line.
    if (falhou)
        pGravarHistorico(
            2, 1, 1, false,
            QStringLiteral("### PENDÊNCIA DO SISTEMA. Não foi possível trocar os códigos dos produtos. ###"));
}

}  // namespace tarvo
