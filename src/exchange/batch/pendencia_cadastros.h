#pragma once
// The problem line of the master-data batch (building or importing a package) for an engine error
// while handling a table.

#include <QString>

#include "common/historico.h"
#include "db/dberro.h"

namespace tarvo {

inline void pGravarPendenciaCadastros(const DbError& e, const QString& vTabela) {
    pGravarHistorico(1, 0, 0, true,
                     QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro %1 - %2(%3 - %4) (CADASTROS). ###")
                         .arg(e.numero)
                         .arg(e.descricao, e.origem, vTabela));
}

}  // namespace tarvo
