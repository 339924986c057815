#pragma once
// Shared by the fuzz targets: a scratch folder of the process, and the seed files each target
// writes when scripts/fuzz asks for them (TARVO_FUZZ_SEMENTES=FOLDER), before the first run.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <functional>

namespace tarvo::fuzz {

inline const QString& pastaDeTrabalho() {
    static QTemporaryDir dir;
    static const QString caminho = dir.path();
    return caminho;
}

inline QByteArray bytes(const uint8_t* dados, size_t tamanho) {
    return QByteArray(reinterpret_cast<const char*>(dados), static_cast<qsizetype>(tamanho));
}

inline void gravar(const QString& caminho, const QByteArray& conteudo) {
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(conteudo);
}

inline QByteArray ler(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Calls semear(folder) when the seeds are asked for, then ends the process.
inline void semearSePedido(const std::function<void(const QString&)>& semear) {
    const QByteArray pasta = qgetenv("TARVO_FUZZ_SEMENTES");
    if (pasta.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(pasta));
    semear(QString::fromLocal8Bit(pasta));
    std::exit(0);
}

// A broken promise of the code under test: libFuzzer keeps the input that caused it.
inline void exigir(bool condicao) {
    if (!condicao) std::abort();
}

}  // namespace tarvo::fuzz
