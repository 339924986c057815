#pragma once
// Token-level rewriter from the desktop dialect to SQLite (inner piece of deskdb).
//
// It knows strings ('...' and "..."), [bracketed names] and #dates#, so nothing inside them is
// touched. One statement per text: anything but blanks after the first ";" is error 3142.

#include "db/deskdb.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarvo::deskdb {

struct ContextoReescrita {
    // Attaches an external file named in the statement and returns the schema name to use.
    std::function<QString(const QString& arquivo, const QString& senha)> anexar;
    // True when the column of the table (in the schema) is declared DATETIME.
    std::function<bool(const QString& esquema, const QString& tabela, const QString& coluna)> ehData;
    // Column names of a table in order (for INSERT without a column list).
    std::function<QStringList(const QString& esquema, const QString& tabela)> colunas;
};

struct Reescrita {
    enum class Tipo { Comum, SelectInto, CriarIndice, ApagarIndice, Ddl };
    Tipo tipo = Tipo::Comum;
    QString sql;                 // the SQLite statement (for SelectInto: the SELECT without its INTO clause)
    bool retornaLinhas = false;  // a SELECT
    // SelectInto target.
    QString intoEsquema = QStringLiteral("main");
    QString intoTabela;
    // CREATE INDEX / DROP INDEX.
    QString indiceTabela;
    IndiceDef indice;
};

Reescrita reescrever(const QString& sql, const ContextoReescrita& ctx);

// A #...# literal's serial: a four-digit first field reads year/month/day, otherwise month/day/year
// (day/month/year when that is not a date); an optional time follows. nullopt when invalid.
std::optional<double> serialDeLiteralData(const QString& texto);

// Maps one column definition's type words (Jet DDL) to the declared SQLite type.
QString mapearTipoDdl(const QString& tipo, int tamanho, bool* contador);

// Quotes an identifier for SQLite ("x" with doubled quotes).
QString citar(const QString& nome);

}  // namespace tarvo::deskdb
