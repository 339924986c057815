#pragma once
// Queries whose text came from outside the unit (a remote query), kept to reading, and the copy
// of a result into a new table of a package.

#include <QString>

#include <memory>

#include "db/deskdb.h"

namespace tarvo {

class Camada_BaseDados;

namespace deskdb {

struct ResultadoContido {
    std::unique_ptr<Recordset> linhas;  // a snapshot
    bool cortado = false;               // more rows existed than the cap let through
};

// One SELECT (text after it is 3142; anything else 3065 or the authorizer's refusal) on a
// read-only connection of its own, under an authorizer that allows reads only: no ATTACH, PRAGMA,
// other files, writes or the engine's metadata. At most limiteLinhas rows (0: all). Stops with an
// error after limiteSegundos.
ResultadoContido consultaSomenteLeitura(const QString& caminho, const QString& connect, const QString& sql,
                                        int limiteLinhas, int limiteSegundos = 60);

// Creates the table in destino with the fields of the recordset (names, types, sizes) and copies
// every row into it (values bound, never spliced into statement text).
void copiarParaTabelaNova(Database& destino, const QString& tabela, Recordset& origem);

}  // namespace deskdb

// The same on the database of a Camada_BaseDados: the desktop file read-only, or the server in a
// read-only transaction. Errors reach the caller as DbError.
deskdb::ResultadoContido CONSULTA_SomenteLeitura(Camada_BaseDados& banco, const QString& vSQL,
                                                 int vLimiteLinhas, int vTimeOut = 60);

}  // namespace tarvo
