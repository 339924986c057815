#pragma once
// Reversible text cipher for stored connection data and the definition file, and the one-way
// scrambling of employee passwords. Both work on CP1252 character codes.

#include <QString>

namespace tarvo {

// Enciphers or deciphers (the same operation). An empty key returns the text unchanged.
QString fCifrarTexto(const QString& texto, const QString& chave);
// The same with the module key of the settings file.
QString fCifrarTexto(const QString& texto);
// The scrambled form of an employee password (offsets from the settings file).
QString fCifrarSenha(const QString& senha);

}  // namespace tarvo
