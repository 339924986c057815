#pragma once
// One received package is imported in one transaction: its exclusions, master data, notebook,
// credits and coupons are kept together or not at all, so a failure anywhere leaves the ERP as it
// was and the package unanswered on the server for the next cycle.

#include <QString>

#include <functional>

namespace tarvo {

// Runs vImportar (the importers of the package vArquivo, each with its own nested transaction)
// inside one transaction of the default workspace, committed when vImportar returns and rolled
// back when it throws (whatever it throws, which is passed on). The ERP database and the package
// stay open for the whole run, so that the shared connections the importers use outlive their
// nested levels. Without an ERP file the importers run as they are (they report the missing file).
void pImportarEmTransacao(const QString& vArquivo, const std::function<void()>& vImportar);

}  // namespace tarvo
