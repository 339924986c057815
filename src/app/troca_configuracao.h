#pragma once
// Configuration exchange and access report: the operator of the exchange folder leaves new FTP
// connection data for a unit ("NN-PORTA1.CFG", "NN-PORTA2.CFG", five lines enciphered with the
// module's text cipher), and every pass uploads the unit's latest history ("NN-ACESSO.TXT") so the
// operator sees that and how the unit transmitted.

namespace tarvo {

class ConfigBASEONLINE;

// 2 when no connection file was listed, 1 when at least one was applied, 0 on a failure (the file
// then stays on the server and the old data is kept).
int fTransmitirTrocarConfiguracao();
// Uploads the access report of the pass; never fails (every error ends it silently). A file
// named like the report in the program folder switches the reports off.
void pTransmitirAcesso();

// pBuscarConexoes through the maker's connection directory: both connections from it (ports 21,
// the passive flag of the answer), or the fallback accounts of the settings when it cannot be
// used. In folder mode there is no FTP account to look for: the fallback is taken without asking.
void pBuscarConexoesWeb(ConfigBASEONLINE& config);

}  // namespace tarvo
