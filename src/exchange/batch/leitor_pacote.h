#pragma once
// Reads the rows of a table of a package database a page at a time, so that a large package
// (a whole product catalogue in an initial load) never sits in memory at once.

#include <QString>

#include <memory>

#include "db/deskdb.h"

namespace tarvo {

class LeitorPacote {
  public:
    // vFiltro: an optional condition on the table's own columns (no outside values in it).
    LeitorPacote(deskdb::Database& vBanco, const QString& vTabela, const QString& vFiltro = QString(),
                 int vTamanhoPagina = 1000);
    // Moves to the next row; false after the last one.
    bool proximo();
    // The page holding the current row, positioned on it.
    deskdb::Recordset& atual() { return *pagina_; }

  private:
    bool carregarPagina();

    deskdb::Database& banco_;
    QString sql_;
    int tamanho_;
    qint64 ultimo_ = 0;
    int iRowid_ = -1;
    bool primeiro_ = true;
    bool fim_ = false;
    std::unique_ptr<deskdb::Recordset> pagina_;
};

}  // namespace tarvo
