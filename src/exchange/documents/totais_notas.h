#pragma once
// Daily totals of the notes package: a store adds, for each day of its package that has a cash
// closing, how many notes, note items, cash-flow rows and stock movements of that day it holds; the
// matrix counts the same after the import and asks again for the days that differ. Both sides
// count exactly what the notes package selects (the same note and cash-flow type filters), so a
// day differs only when something of it is really missing.

#include <QDate>
#include <QString>

#include <vector>

namespace tarvo {

class Camada_BaseDados;

// fListaIntervalos over a list of keys: runs of consecutive values "a-b", single values "a",
// comma-separated; a value equal to the previous one starts a new item (1,2,3,5,7,8 → "1-3,5,7-8").
QString fListaIntervalos(const std::vector<qint64>& vValores);

// What the family carries of one unit's day in an ERP database.
struct TotaisDia {
    qint64 nota1 = 0, nota2 = 0, fluxo = 0, mov = 0;
    std::vector<qint64> links, fluxos, movs;  // keys (only when asked for)
};
TotaisDia fContarDia(Camada_BaseDados& vErp, int vUnidade, const QDate& vDia, bool vChaves);

// pGerarTotais (vArquivo): the outgoing package (no password yet). Errors end it silently.
void pGerarTotais(const QString& vArquivo);

// pConferirTotais (vArquivo): the received package (module password), at the matrix. Days that
// differ are re-requested from the sender; duplicated cash flow of the last week is removed.
// Errors end it silently, without a re-request.
void pConferirTotais(const QString& vArquivo);

}  // namespace tarvo
