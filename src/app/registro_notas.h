#pragma once
// Plugs the notes package (builder, importer at the matrix, daily totals, re-requests and the
// change-mark clearing) into the notes family flow (fTransmitirDadosNOTAS). Called once at
// start-up, after the services are bound.

namespace tarvo {

void pRegistrarNotas();

}  // namespace tarvo
