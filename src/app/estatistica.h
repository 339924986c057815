#pragma once
// Transmission statistics: per day and connection, how the passes ended and what the packages
// showed (TABELA_ESTATISTICA of the module database), and the answer to the operator's request
// for a cut of them left in the unit's folder on the server.

#include <QString>

#include <optional>

#include "db/deskdb.h"

namespace tarvo {

// The kinds of event counted (the passes' statuses 0, 1 and 3 are their own kinds).
inline constexpr int kEstatisticaCerto = 0;
inline constexpr int kEstatisticaPendente = 1;  // EST_PENDENTES, or EST_CAIU when the listing fails
inline constexpr int kEstatisticaErrado = 3;
inline constexpr int kEstatisticaCaixaErrado = 6;

// pGravarEstatistica (vConexao, vTipo, vData): adds 1 to the counter of the kind on the row of the
// day (vData; today when it has no whole day) and connection, created when missing. A kind outside
// the table changes nothing. Errors reach the caller (DbError).
void pGravarEstatistica(int vConexao, int vTipo, double vData = 0);

// pResponderEstatistica: answers the statistics requests of the current remote listing addressed
// to this unit with a compressed database of the selected rows. Never raises.
void pResponderEstatistica();

// A request's condition, read strictly: comparisons of the statistics fields with numbers or
// dates ("EST_DATA >= #01/12/2026#", "EST_CONEXAO = 1", "EST_DATA BETWEEN '01/12/2026' AND
// '31/12/2026'") joined by AND or OR, rebuilt with bound values. nullopt for anything else.
struct CondicaoEstatistica {
    QString sql;
    deskdb::Parametros parametros;
};
std::optional<CondicaoEstatistica> fLerCondicaoEstatistica(const QString& vTexto);

// Binds the statistics of the package check and of the totals comparison: they record on the
// current connection (the cycle's own go through the engine's services).
void pLigarEstatisticas();

}  // namespace tarvo
