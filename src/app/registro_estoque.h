#pragma once
// Plugs the stock snapshot's builder and importer into the stock family flow
// (fTransmitirDadosESTOQUE). Called once at start-up, after the services are bound.

namespace tarvo {

void pRegistrarEstoque();

}  // namespace tarvo
