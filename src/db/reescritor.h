#pragma once
// Token-level rewriter from the desktop dialect to SQLite (inner piece of deskdb) and, with the
// same tokens and passes, to PostgreSQL for the server engine.
//
// It knows strings ('...' and "..."), [bracketed names] and #dates#, so nothing inside them is
// touched. One statement per text: for SQLite anything but blanks after the first ";" is error 3142.

#include "db/deskdb.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarvo::deskdb {

// The engine a rewritten statement is for.
enum class Alvo { Sqlite, Servidor };
// The dialect of a text for the server: the desktop's (Jet) or the server wrapper's (T-SQL).
enum class Dialeto { Desktop, Passagem };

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

// The statement for PostgreSQL: brackets become the server's names, TOP n a LIMIT, ISNULL(x) a
// test (desktop) or COALESCE (wrapper), TRUE/FALSE the 1/0 of smallint bits, #dates# timestamps,
// "&" concatenation, [T]![C] a qualified name and the desktop's functions the server's. A
// trailing ";" goes. Text the server would refuse anyway is passed on for it to refuse.
QString reescreverParaServidor(const QString& sql, Dialeto dialeto);

bool ehNomeSimples(const QString& nome);
// A bracketed or double-quoted name as PostgreSQL sees the schema's names: a plain name stays
// unquoted (the server folds it as it folded the schema's), any other is quoted in lower case.
QString nomeServidor(const QString& nome);

}  // namespace tarvo::deskdb
