#pragma once
// Reads the rows of a table of a package database in one forward pass holding one row at a time,
// so that a large package (a whole product catalogue in an initial load) never sits in memory.

#include <QString>

#include <memory>

#include "db/deskdb.h"

namespace tarvo {

class LeitorPacote {
  public:
    // vFiltro: an optional condition on the table's own columns (no outside values in it).
    LeitorPacote(deskdb::Database& vBanco, const QString& vTabela, const QString& vFiltro = QString());
    // Moves to the next row; false after the last one.
    bool proximo();
    // The recordset positioned on the current row (its field positions stay the same throughout).
    deskdb::Recordset& atual() { return *linhas_; }

  private:
    deskdb::Database& banco_;
    QString sql_;
    bool fim_ = false;
    std::unique_ptr<deskdb::Recordset> linhas_;
};

}  // namespace tarvo
