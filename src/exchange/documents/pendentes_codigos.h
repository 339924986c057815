#pragma once
// Product code changes in the pending store of received transfers: the items that wait for
// their receipt into stock keep up with the codes the ERP changed since.

namespace tarvo {

// pTrocarCodigosProdutos: applies to the pending items the code changes the ERP recorded after
// the cycle's cut-off date (vDataReferencia), in the order they were recorded, so that a chain
// A→B, B→C leaves an item A with code C. A failure writes the problem line and leaves the rest for
// the next cycle.
void pTrocarCodigosProdutos(double vDataReferencia);

}  // namespace tarvo
