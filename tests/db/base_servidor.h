#pragma once
// Server databases for the tests of this folder: each test gets a fresh database with the ERP
// schema (data/erp/schema-postgres.sql) and the configuration row, copied from a model made once.

#include <QString>

namespace tarvo::teste {

// The configuration row both engines' ERP databases get (unit 3, version 10.03.0022).
extern const QString kConfigErp;

// A fresh server database; "" when the server is not there (with the reason in *erro).
QString novaBaseServidor(QString* erro);

}  // namespace tarvo::teste
