#pragma once
// The matrix's import of a store's notes package: notes with their items, cash flow, cheques,
// stock movements, bank movements, password uses and fiscal-printer reductions merged into the
// matrix's ERP database by their natural keys.

#include <QString>

namespace tarvo {

// fReceberNOTAS (vArquivo): vArquivo, the unzipped package (module password). Two phases, each a
// transaction nested in the caller's (the family runs the whole package in one): the items of the
// package's notes are deleted, then every table is merged (a record is overwritten only when the
// incoming change mark is of a later day; a note's items are replaced as a whole; a cancelled
// note loses its cash flow). False after the problem line, with the running phase rolled back.
// On a desktop ERP each table is merged by a few set-based statements wherever they decide
// exactly as the record-by-record merge would; elsewhere (and on a database server) record by
// record.
bool fReceberNOTAS(const QString& vArquivo);

// The same import record by record throughout: the reference the set-based merge must match.
bool fReceberNOTASPorRegistro(const QString& vArquivo);

}  // namespace tarvo
