#pragma once
// Value helpers shared by the dialect expressions and the record editor of Camada_BaseDados
// (internal to the db room).

#include "common/vb.h"
#include "db/dberro.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace tarvo::valores {

// Error 13 "Tipo incompatível", raised for a value that is not of the kind a literal needs.
DbError tipoIncompativel(const QString& origem);

bool ehNulo(const QVariant& v);
using tarvo::ehNumerico;
// The date serial of a value: a QDate/QDateTime/QTime, a number (taken as a serial) or a date
// text read day-first. nullopt when the value is not a date.
std::optional<double> serialDeValor(const QVariant& v);
// A number as statement text: "." as decimal mark, whole numbers without decimals.
QString textoNumero(double d);
// The text of a value as the original runtime shows it (booleans "True"/"False", dates in the
// general form, Null as "").
QString textoDeValor(const QVariant& v);
using tarvo::normalizarDecimal;

}  // namespace tarvo::valores
