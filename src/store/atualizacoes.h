#pragma once
// Structure upgrades run at every start: the work folders, the module database and, when it is
// there, the ERP database are brought up to what this version needs. There is no schema version:
// every step tries its change and a step whose change is already made fails quietly, so the
// sequence can run at every start without harm.

#include <QString>

#include <functional>

#include "db/deskdb.h"

namespace tarvo {

// Adds a field to a table of the module database (vBaseOnLine) or of the ERP database. True when
// added; false on any error (the field exists, the table is missing, the file does not open).
bool fCriarCampo(const QString& vCampo, deskdb::TipoCampo vTipo, const QString& vTabela, bool vBaseOnLine);
// Removes a field; true when removed.
bool fExcluirCampo(const QString& vCampo, const QString& vTabela, bool vBaseOnLine);

// The whole upgrade sequence (start-up only).
void pAtualizarEstruturas();

// When the ERP database refuses its password during the upgrade, the configured path is cleared
// in memory and the configuration screen opens so the operator can point to the right file.
// Without windows nothing opens.
void definirAbrirConfiguracao(std::function<void()> abrir);

}  // namespace tarvo
