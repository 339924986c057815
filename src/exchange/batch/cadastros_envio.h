#pragma once
// The master-data builder of the batch package: copies, from the ERP database into the package
// database, the records of the master-data tables that changed since the cycle's reference date,
// with their companion tables (employee permissions, prices, product control rows).

#include <QString>

#include <functional>

namespace tarvo {

namespace deskdb {
class Database;
}

// fEnviarCADASTROS (vArquivo, vCompleto, vMostrarProgresso, vForm, vCarregamentoInicial).
//  vArquivo: the package file (no password yet);
//  vCompleto: every record of each table, no change filter;
//  vForm: advances the caller's progress bar one step per table index (with vCompleto and
//         vMostrarProgresso);
//  vCarregamentoInicial: an initial load; the destination unit is read from the file name
//         ("NN-CARREGAMENTOINICIAL.MDB");
//  vDataReferencia: the cycle's cut-off date (a record travels when DATA_ATUALIZADO is later
//         than its midnight).
// False after the problem lines when a step failed.
bool fEnviarCADASTROS(const QString& vArquivo, bool vCompleto, bool vMostrarProgresso,
                      const std::function<void()>& vForm, bool vCarregamentoInicial, double vDataReferencia);

// True when the open package database has a table of that name.
bool fExisteTabelaPacote(deskdb::Database& vBanco, const QString& vTabela);

}  // namespace tarvo
