#pragma once
// Plugs the order packages' builder, content check, importer and mark clearing into the order
// family flow (fTransmitirDadosPEDIDOS). Called once at start-up, after the services are bound.

namespace tarvo {

void pRegistrarPedidos();

}  // namespace tarvo
