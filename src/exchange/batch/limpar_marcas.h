#pragma once
// Clearing the change marks after a send: once a package is uploaded, every ERP record that still
// equals the copy the package carries loses its change mark, so it is not sent again. A record
// changed again after it was packed keeps its mark and travels in the next package.

#include <QString>

#include <functional>

namespace tarvo {

namespace deskdb {
class Recordset;
}

// fLimparDataAtualizado (vArquivo): vArquivo is the package file NAME in vPastaEnviados (opened
// with the module password). vPulso is called every hundred cleared records (the transmission
// heartbeat). Always True: a record or table that cannot be handled keeps its mark.
bool fLimparDataAtualizado(const QString& vArquivo, const std::function<void()>& vPulso = {});

// fRegistroInalterado (vPacote, vTarvo, vIgnorar): the ERP record equals the package record in
// every column of the ERP record not listed in vIgnorar (empty text and Null read as 0).
bool fRegistroInalterado(deskdb::Recordset& vPacote, deskdb::Recordset& vTarvo, const QString& vIgnorar);

}  // namespace tarvo
