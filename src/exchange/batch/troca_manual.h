#pragma once
// The manual exchange: a unit cut off from the exchange folder sends its stock and a complete
// master-data package into a folder of its choice (a removable disk, a share), and the other unit
// imports them from there with the importers of the cycle.
//
// Files in the chosen folder: "NN-ESTQ_MANUAL.ZIP" (the stock snapshot of unit NN, with its safety
// table) and "LOTE_MANUAL.ZIP" (every record of the master-data tables switched on, protected with
// the module password). A received file leaves the folder only once it was imported, so a failed
// import keeps the operator's file, and a second run on the same folder imports nothing twice.

#include <QString>

#include <functional>
#include <utility>
#include <vector>

#include "store/arvore_transmissoes.h"

namespace tarvo {

inline const QString kLoteManualZip = QStringLiteral("LOTE_MANUAL.ZIP");
inline const QString kLoteManualMdb = QStringLiteral("LOTE_MANUAL.MDB");
// "NN-ESTQ_MANUAL.ZIP" / ".MDB" of a unit.
QString fNomeEstoqueManual(int vUnidade, const QString& vExtensao);

// What the window shows while the work runs (the status text and the progress bar); the command
// line prints them. Either may be empty.
struct ProgressoManual {
    std::function<void(const QString& vTexto)> informacao;
    std::function<void(int vValor, int vMaximo)> barra;
};

// The tree of the send window: the fixed 28 nodes (code and label) in their order.
const std::vector<DefinicaoTransmissao>& fNosEnvioManual();
// The switches the send window may change (every node of its tree), as they are now; the window
// puts them back on closing, so its tree serves one send only.
std::vector<std::pair<QString, bool>> fLembrarChavesEnvioManual();

// Whether a manual send has anything to write: the stock (01010000) or the master data (01020000)
// switched on.
bool fEnvioManualTemConteudo();

// The send, with the switches as they are now (the window stores its tree into them first):
// the stock package (01010000) and the master-data package (01020000) moved into vPasta.
// False after the status "O envio não foi concluído!".
bool fEnviarManual(const QString& vPasta, const ProgressoManual& vProgresso);

// The receive from the folder of vEscolhido (a folder, or a file picked in it): the stock of the
// first unit of the module list whose file is there, then LOTE_MANUAL.ZIP, then, when the picked
// file is an ordinary batch package ("-LOTE" in its name), that package as the master-data file.
// vImportados: how many files were imported. False after the status "O recebimento não foi
// concluído!" (the files not imported stay in the folder).
bool fReceberManual(const QString& vEscolhido, const ProgressoManual& vProgresso, int* vImportados = nullptr);

}  // namespace tarvo
