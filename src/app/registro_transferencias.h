#pragma once

namespace tarvo {

// Plugs the transfer families into the family flow: transfers (deferred answers, registers,
// deletion notices, the matrix's copies), their electronic-invoice headers and transfer requests.
void pRegistrarTransferencias();

}  // namespace tarvo
