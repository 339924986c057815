#pragma once
// The module database "OnLine.mdb" in the program folder: its tables, creation at installation,
// opening with the module password, and the repair of a damaged file.

#include <QString>

#include <memory>
#include <vector>

#include "db/deskdb.h"

namespace tarvo {

inline constexpr const char* kArquivoBaseOnLine = "OnLine.mdb";

// pastas().vPastaSistema + "OnLine.mdb".
QString fCaminhoBaseOnLine();
// ";pwd=" + the module password of the settings file.
QString fConnectModulo();

// Every table of a new module database, with its indexes. The pending store (TABELA_NOTA1,
// TABELA_NOTA2, TABELA_COR) starts with its key columns; the start-up upgrade mirrors the rest from
// the ERP tables of the same names.
std::vector<deskdb::TableDef> fTabelasBaseOnLine();

// Creates the module database at caminho (mode 0600) with every table and its SEGURANCA rows.
// Throws DbError (3204 when the file exists).
void pCriarBaseOnLine(const QString& caminho);

// Writes one SEGURANCA row per table of an open database (upper-case name, row count, number of
// indexes), replacing the rows it had.
void pGravarSegurancaBase(deskdb::Database& banco);

// Opens OnLine.mdb with the module password (no repair, no message). Throws DbError.
std::shared_ptr<deskdb::Database> fAbrirBaseOnLineDireto();

// pCompactarRepararBanco: compacts the closed file into a fresh one, keeping the old file as
// ".BAK" beside it. Throws DbError when the file cannot be compacted.
void pCompactarRepararBanco(const QString& caminho, const QString& senha);

}  // namespace tarvo
