#pragma once
// The remote listing: its record, the parsers of the server's listing formats and the order in
// which the families receive packages. Pure functions, no connection.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvo {

// One file of the exchange folder as the families see it.
struct ArquivoFTP {
    QString Nome;              // upper case
    std::int32_t Tamanho = 0;  // low 32 bits of the size
    QString Data;              // "dd/mm/yyyy"
    QString Hora;              // "hh:mm"
    // The name as the server (or the folder) spells it. Callers look names up in upper case, but
    // a case-sensitive server only finds the file under its own spelling.
    QString NomeOriginal;

    bool operator==(const ArquivoFTP&) const = default;
};

// A file read from a listing line, before it becomes an ArquivoFTP.
struct EntradaListagem {
    QString nome;
    std::int64_t tamanho = 0;
    QDateTime momento;  // as the server gives it: no time-zone conversion
};

// One MLSD line ("fact=value;...; name"). Only type=file entries are returned.
std::optional<EntradaListagem> fLerLinhaMLSD(const QString& linha);
// One LIST line, Unix ("-rw-r--r-- 1 u g 123 Mar  5 14:07 name") or DOS
// ("03-05-24  02:07PM  123 name") form. Only plain files are returned. `hoje` decides the year of
// Unix lines that show a time instead of a year (the most recent such date not after tomorrow).
std::optional<EntradaListagem> fLerLinhaLIST(const QString& linha, const QDate& hoje);

// The record of an entry: upper-case name, low 32 bits of the size, "dd/mm/yyyy" and "hh:mm".
ArquivoFTP fRegistroArquivo(const EntradaListagem& e);

// pOrdenarArquivosFTP on a vector: batch and note packages in time order within each run of
// such names, then packages of one unit and family in sequence order.
void pOrdenarArquivos(std::vector<ArquivoFTP>& lista);

}  // namespace tarvo
