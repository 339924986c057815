#pragma once
// The installation commands of tarvoon: --init, --set, --unit, --code and --show. Each returns
// the exit status (0, or 2 with the reason in erro) and changes nothing when its arguments are
// wrong.

#include <QString>
#include <QStringList>

#include <functional>

namespace tarvo {

// Reads one line of standard input (the value "-" of --set).
using LeitorEntrada = std::function<QString()>;

// Creates OnLine.mdb with every table, the work folders and the settings file (all private to
// the owner). Refuses when OnLine.mdb exists.
int fInstalarIniciar(QString& erro);
// A change of the stored configuration. The command line and the configuration screen both save
// through fGravarConfiguracao, so a value means the same wherever it was typed.
struct GravacaoConfiguracao {
    QStringList propriedades;  // NAME=VALUE pairs of configuration properties (vPasta=LOJA5, ...)
    QStringList unidades;      // CODE=0|1 pairs: the exchange switch of units
    // The unit pairs are the whole list (the screen's): units they do not name are switched off.
    bool somenteUnidadesListadas = false;
    QStringList codigos;  // CODE=0|1 pairs: transmission codes, stored in one transaction
};
// Checks every value first; then stores the properties, the units and the codes, in this order.
// 0, or 2 with the reason in erro (nothing written when a value is wrong).
int fGravarConfiguracao(const GravacaoConfiguracao& g, const LeitorEntrada& lerEntrada, QString& erro);

// NAME=VALUE pairs of configuration properties, stored as the configuration screen stores them.
int fInstalarDefinir(const QStringList& pares, const LeitorEntrada& lerEntrada, QString& erro);
// CODE=0|1 pairs: the exchange switch of units.
int fInstalarUnidades(const QStringList& pares, QString& erro);
// CODE=0|1 pairs: transmission codes.
int fInstalarCodigos(const QStringList& pares, QString& erro);
// The configuration report followed by the connection data, passwords masked.
int fInstalarMostrar(QString& saida, QString& erro);

// A NAME=VALUE pair split at the first "="; false when there is no name.
bool fSepararPar(const QString& par, QString& nome, QString& valor);
// "0"/"1", "true"/"false", "sim"/"não" (any case); false when the text is none of them.
bool fLerBooleano(const QString& texto, bool& valor);

}  // namespace tarvo
