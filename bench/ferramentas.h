#pragma once
// Small pieces the benchmark programs share: plain SQLite statements for the raw sides, the source
// tree's data files, wall-clock seconds and the process's peak memory.

#include <QFile>
#include <QString>

#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace tarvo::bench {

using Relogio = std::chrono::steady_clock;

inline void executar(sqlite3* db, const QString& sql) {
    char* erro = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &erro) != SQLITE_OK) {
        const std::string texto = erro ? erro : "?";
        sqlite3_free(erro);
        throw std::runtime_error(texto + " in " + sql.left(120).toStdString());
    }
}

// A file of the source tree (TARVO_SOURCE_DIR, defined for every benchmark program).
inline QString lerArquivo(const QString& relativo) {
    QFile f(QStringLiteral(TARVO_SOURCE_DIR "/") + relativo);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(relativo.toStdString() + " not found");
    return QString::fromUtf8(f.readAll());
}

inline double segundos(Relogio::time_point inicio) {
    return std::chrono::duration<double>(Relogio::now() - inicio).count();
}

inline double picoMemoriaMb() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss / 1024.0;
}

inline sqlite3* abrir(const QString& caminho) {
    sqlite3* db = nullptr;
    if (sqlite3_open(caminho.toUtf8().constData(), &db) != SQLITE_OK) throw std::runtime_error("open");
    return db;
}

}  // namespace tarvo::bench
