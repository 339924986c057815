#pragma once
// The steps the notes scenarios share, on any network of the suite (folder, FTP, the matrix on a
// server): what a store records on a business day, and what the matrix must hold afterwards.

#include <QString>
#include <QStringList>

#include <functional>

#include "rede_tarvoon.h"

namespace tarvo::teste {

// Every switch of the notes family, sending and receiving (only the stores send, only the matrix
// receives, whatever is on).
inline const QStringList kCodigosNotas{"01050000=1", "01050100=1", "01050200=1", "01050300=1", "01050400=1",
                                       "02050000=1", "02050100=1", "02050200=1", "02050300=1", "02050400=1"};

// The keys a store's day uses: note LINKs u*1000+n, cash-flow codes u*100000+n, movement
// counters u*10000+n.
int linkNota(int unidade, int n);
int codigoFluxo(int unidade, int n);

// At the store, on the day `dia` (a date serial), changed now:
//   sale note 1 with two items (the second of type 35), cancelled note 2 with one item and its
//   cash-flow row, transfer note 3 (type 20) with one item;
//   cash flow 1 (type 1), 2 (type 7: not listed), 3 (type 1000), a type-1 row with CODIGO_FLUXO 0
//   (never sent), 5 (type 30: the day's closing), 6 (type 1, of cancelled note 2, the day before);
//   one stock movement and one cheque.
void registrarDiaDeVenda(Rede& rede, int unidade, double dia);

// What the matrix holds of that store's day after importing its package.
void verificarDiaNaMatriz(Rede& rede, int unidade, const QString& saidas);

// The notes package the store last built, as kept in its Enviados folder, copied into `pasta`;
// "" when there is none.
QString copiaDoPacote(Rede& rede, const QString& pasta, int unidade);

// For comparing the two merges: a matrix that already holds older, later, same-day, noon and
// unmarked versions of what store 02's day carries (rows written through `executar`), and a
// package that repeats one of its movements.
using Executar = std::function<void(const QString& sql, const deskdb::Parametros& p)>;
void prepararMatrizComVersoes(const Executar& executar);
void repetirMovimentoNoPacote(const QString& pacote);

// The notes tables of a matrix row by row, each read through `linhas`.
QStringList estadoNotas(const std::function<QStringList(const QString& sql)>& linhas);

}  // namespace tarvo::teste
