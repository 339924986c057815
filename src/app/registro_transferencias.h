#pragma once

namespace tarvo {

// Plugs the transfer family's steps (deferred answers, registers, deletion notices, the matrix's
// copies) into the family flow (fTransmitirDadosTRANSFERENCIAS).
void pRegistrarTransferencias();

}  // namespace tarvo
