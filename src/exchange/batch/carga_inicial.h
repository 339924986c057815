#pragma once
// The initial load: a unit that joins the network (or whose ERP database was rebuilt) gets every
// master-data record enabled for it, the open notebook, the credits and the used coupons at once,
// as one package "NN-CARREGAMENTOINICIAL.ZIP" that the concentrator builds and the unit imports
// with the initial-load rules (existing records are always overwritten).
//
// A request is the flag UNEXCarregamentoIncial of the unit (set by the window or by a signed
// INICIAL command; it lives until the unit objects are released) or a request marker
// "NN-CARREGAMENTOINICIAL.PED" in the program folder, which the command line leaves for the
// program that runs the cycles (the command runs as a process of its own). A marker stays until
// the load of its unit was uploaded, so a failed pass does not lose the request.
//
// After a successful import the unit uploads the empty confirmation "NN-CARREGAMENTOINICIAL.TXT"
// and deletes the load; the confirmation stays only while the load cannot be deleted, and keeps
// the unit from importing the same load again. It is unsigned: the concentrator never takes it for
// a request.

#include <QString>

namespace tarvo {

// "NN-CARREGAMENTOINICIAL" + ".MDB" / ".ZIP" / ".TXT" / ".PED" for a unit code.
QString fNomeCarregamentoInicial(int vUnidade, const QString& vExtensao);

// pEnviarCarregamentoInicial: at the concentrator, after the families and the remote commands of
// a pass. Builds and uploads the load of every flagged unit, in the order of TarvoUNEX; the first
// failure ends the sending for this pass (later units wait).
void pEnviarCarregamentoInicial();

// fReceberCarregamentoInicial: at the other units, first in every pass. True when a load was
// imported in this call.
bool fReceberCarregamentoInicial();

// Whether the unit has a pending request (its flag, or a marker in the program folder).
bool fCarregamentoInicialSolicitado(int vUnidade);
// Sets the unit's flag; clearing it also withdraws a marker left by the command line. False when
// the unit is not in TarvoUNEX.
bool fDefinirCarregamentoInicial(int vUnidade, bool vSolicitado);
// The command line's request: the marker of the unit in the program folder. Empty when it was
// left; otherwise the reason (not the concentrator, unknown unit, the folder cannot be written).
QString fSolicitarCarregamentoInicialLinhaComando(int vUnidade);

}  // namespace tarvo
