#pragma once
// The raw limit of an import at a unit whose ERP is on PostgreSQL: the rows of a package table
// streamed by COPY FROM STDIN (text form) into the server table of the same name, converting what
// the two engines store differently (date serials to timestamps, -1/0 bits to 1/0). Plain libpq
// and SQLite, none of the module's code.

#include <QByteArray>
#include <QDate>
#include <QString>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo::bench {

// Owns one libpq connection. Copying is deleted, so PQfinish runs exactly once per connection.
struct Pg {
    PGconn* c = nullptr;
    Pg(int porta, const QString& base) {
        const QByteArray info =
            QStringLiteral("host=127.0.0.1 port=%1 user=tarvo dbname=%2").arg(porta).arg(base).toUtf8();
        c = PQconnectdb(info.constData());
        if (PQstatus(c) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(c));
    }
    ~Pg() { PQfinish(c); }
    Pg(const Pg&) = delete;
    Pg& operator=(const Pg&) = delete;
    // Accepts both command and tuple results, so a query run for its effect does not throw. The
    // error text is copied before PQclear because it points into the result.
    void executar(const QString& sql) {
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        const ExecStatusType st = PQresultStatus(r);
        const std::string erro = PQresultErrorMessage(r);
        PQclear(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            throw std::runtime_error(erro + " in " + sql.left(160).toStdString());
    }
    // Expects exactly one row and reads its first column with atoll. Any other status or row count
    // throws instead of returning 0.
    long long numero(const QString& sql) {
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
        const std::string erro = PQresultErrorMessage(r);
        const long long v = ok ? std::atoll(PQgetvalue(r, 0, 0)) : 0;
        PQclear(r);
        if (!ok) throw std::runtime_error(erro + " in " + sql.toStdString());
        return v;
    }
};

namespace detalhe {

inline void anexarTimestamp(QByteArray& linha, double serial) {
    // Rounds to whole seconds before splitting, so a fraction that sits a hair below the next
    // second is not truncated into the previous one.
    const long long total = std::llround(serial * 86400.0);
    long long dias = total / 86400, resto = total % 86400;
    // Integer division truncates toward zero, which needs this fix for negative serials. For
    // -0.25, total is -21600, so dias 0 and resto -21600 become -1 and 64800, giving 1899-12-29
    // 18:00:00.
    if (resto < 0) {
        resto += 86400;
        --dias;
    }
    const QDate d = QDate(1899, 12, 30).addDays(dias);
    char texto[32];
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02d %02lld:%02lld:%02lld", d.year(), d.month(), d.day(),
                  resto / 3600, resto / 60 % 60, resto % 60);
    linha.append(texto);
}

// Applies COPY text-format escaping. Unescaped, a backslash would start an escape, a tab would
// split the column and a newline or CR would end the row. All other bytes pass through unchanged.
inline void anexarTextoCopy(QByteArray& linha, const unsigned char* t, int n) {
    for (int i = 0; i < n; ++i) {
        const char ch = static_cast<char>(t[i]);
        switch (ch) {
            case '\\':
                linha.append("\\\\");
                break;
            case '\t':
                linha.append("\\t");
                break;
            case '\n':
                linha.append("\\n");
                break;
            case '\r':
                linha.append("\\r");
                break;
            default:
                linha.append(ch);
        }
    }
}

// Finalizes the prepared statement in its destructor, so a throw in the middle of streaming still
// releases it.
struct Instrucao {
    sqlite3_stmt* st = nullptr;
    Instrucao(sqlite3* db, const QString& sql) {
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + sql.toStdString());
    }
    ~Instrucao() { sqlite3_finalize(st); }
    Instrucao(const Instrucao&) = delete;
    Instrucao& operator=(const Instrucao&) = delete;
};

}  // namespace detalhe

// Every row of the package table into the server table of the same name; returns the rows sent.
inline long long copiarTabelaBruta(sqlite3* pacote, Pg& pg, const QString& tabela) {
    // data is set when the declared type starts with DATETIME, and bit only when it is exactly
    // BIT. Both checks use the upper-cased type.
    struct Coluna {
        QByteArray nome;
        bool data = false, bit = false;
    };
    std::vector<Coluna> colunas;
    {
        // Column 1 of table_info is the column name and column 2 is the declared type.
        detalhe::Instrucao info(pacote, "PRAGMA table_info(" + tabela + ")");
        while (sqlite3_step(info.st) == SQLITE_ROW) {
            const QString tipo =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.st, 2))).toUpper();
            colunas.push_back({reinterpret_cast<const char*>(sqlite3_column_text(info.st, 1)),
                               tipo.startsWith("DATETIME"), tipo == "BIT"});
        }
    }
    // Both lists are built from the same loop, so field i of each SELECT row feeds column i of the
    // COPY. SQLite gets the names quoted, and COPY gets them unquoted.
    QByteArray copy = "COPY " + tabela.toUtf8() + " (";
    QByteArray select = "SELECT ";
    for (size_t i = 0; i < colunas.size(); ++i) {
        const QByteArray sep = i ? ", " : "";
        copy += sep + colunas[i].nome;
        select += sep + "\"" + colunas[i].nome + "\"";
    }
    copy += ") FROM STDIN";
    select += " FROM " + tabela.toUtf8();

    // The server must answer PGRES_COPY_IN before any data is sent. Any other answer throws before
    // the SELECT is prepared.
    PGresult* r = PQexec(pg.c, copy.constData());
    const bool emCopia = PQresultStatus(r) == PGRES_COPY_IN;
    PQclear(r);
    if (!emCopia) throw std::runtime_error(std::string(PQerrorMessage(pg.c)) + " in " + copy.toStdString());

    detalhe::Instrucao linhas(pacote, QString::fromUtf8(select));
    QByteArray bloco;
    bloco.reserve(1 << 17);
    long long n = 0;
    const int nColunas = static_cast<int>(colunas.size());
    // Each field is written by one of four cases. NULL becomes \N and a BIT becomes 1 for any
    // nonzero value, -1 included. A date column stored as a number becomes a timestamp, and a date
    // stored as text is copied as escaped text like any other value.
    while (sqlite3_step(linhas.st) == SQLITE_ROW) {
        for (int i = 0; i < nColunas; ++i) {
            if (i) bloco.append('\t');
            const int tipo = sqlite3_column_type(linhas.st, i);
            if (tipo == SQLITE_NULL)
                bloco.append("\\N");
            else if (colunas[i].bit)
                bloco.append(sqlite3_column_int64(linhas.st, i) != 0 ? '1' : '0');
            else if (colunas[i].data && tipo != SQLITE_TEXT)
                detalhe::anexarTimestamp(bloco, sqlite3_column_double(linhas.st, i));
            else
                detalhe::anexarTextoCopy(bloco, sqlite3_column_text(linhas.st, i),
                                         sqlite3_column_bytes(linhas.st, i));
        }
        bloco.append('\n');
        ++n;
        // Flushes once at least 64 KiB has built up. The 128 KiB reserve lets a chunk pass that
        // mark without reallocating.
        if (bloco.size() >= (1 << 16)) {
            if (PQputCopyData(pg.c, bloco.constData(), static_cast<int>(bloco.size())) != 1)
                throw std::runtime_error(PQerrorMessage(pg.c));
            bloco.clear();
        }
    }
    // Sends the last partial chunk, which may be shorter than 64 KiB.
    if (!bloco.isEmpty() && PQputCopyData(pg.c, bloco.constData(), static_cast<int>(bloco.size())) != 1)
        throw std::runtime_error(PQerrorMessage(pg.c));
    // After PQputCopyEnd, results are drained until PQgetResult returns null. The connection
    // cannot run its next command until this is done, and the last failing result's message is
    // kept.
    if (PQputCopyEnd(pg.c, nullptr) != 1) throw std::runtime_error(PQerrorMessage(pg.c));
    std::string erro;
    while (PGresult* fim = PQgetResult(pg.c)) {
        if (PQresultStatus(fim) != PGRES_COMMAND_OK) erro = PQresultErrorMessage(fim);
        PQclear(fim);
    }
    if (!erro.empty()) throw std::runtime_error(erro + " in " + copy.toStdString());
    // Counts rows read from the package and sent, not a row count reported by the server.
    return n;
}

}  // namespace tarvo::bench
