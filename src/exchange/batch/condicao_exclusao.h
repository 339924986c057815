#pragma once
// What a received deletion row may name. The row comes from a peer's package, which nobody signs:
// its table name and its condition (ONDE) decide what this unit deletes, so they are read by a
// strict grammar and re-emitted with every value bound, never pasted into a statement.

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

#include "db/deskdb.h"

namespace tarvo {

// A condition ready for a statement: the text after WHERE, with one "?" per value.
struct CondicaoVinculada {
    QString sql;
    deskdb::Parametros parametros;
};

// A table name an exclusion row may address: "TABELA_" followed by letters, digits and "_".
bool fNomeTabelaExclusao(const QString& vTabela);

// The condition of a deletion row, read by this grammar:
//   condição  := termo {OR termo}
//   termo     := fator {AND fator}
//   fator     := NOT fator | "(" condição ")" | coluna comparação
//   comparação:= (= <> < > <= >=) literal | IS [NOT] NULL | [NOT] IN "(" literal {"," literal} ")"
//              | [NOT] BETWEEN literal AND literal
//   literal   := [-]número | 'texto' (apostrophes doubled) | #data# | TRUE | FALSE
// A column is a plain name (or [name], or TABELA.name) that colunaExiste accepts. Anything else
// (functions, sub-queries, ";", comments) refuses the whole condition: nullopt.
std::optional<CondicaoVinculada> fCondicaoExclusao(const QString& vOnde,
                                                   const std::function<bool(const QString&)>& colunaExiste);

// The value form of ONDE (a product code with its apostrophes, an employee or account number):
// exactly one literal; nullopt otherwise.
std::optional<QVariant> fValorExclusao(const QString& vOnde);

}  // namespace tarvo
