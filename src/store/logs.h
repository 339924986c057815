#pragma once
// What the two read-only logs screens show: the activity log of the cycles (TABELA_LOG) with its
// filter on the pending state, and the orders received from the matrix (TABELA_PEDIDOS_RECEBIDOS).

#include <QString>
#include <QVariant>

#include <vector>

namespace tarvo {

// The activity-log query for the two filter boxes "Pendentes" and "Estiveram Pendentes".
QString fConsultaLogs(bool vPendentes, bool vEstiveramPendentes);
// The order-log query (orders of units missing from the module's unit list are not listed).
QString fConsultaLogsPedidos();

// The rows of a query on OnLine.mdb, each with its columns in query order. Errors reach the caller.
std::vector<std::vector<QVariant>> fLinhasBaseOnLine(const QString& vSQL);

}  // namespace tarvo
