#pragma once
// Plugs the batch room's master-data builder, importer and change-mark clearing into the batch
// family flow (fTransmitirDadosLOTE). Called once at start-up, after the services are bound.

namespace tarvo {

void pRegistrarLote();

}  // namespace tarvo
