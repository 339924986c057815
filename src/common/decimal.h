#pragma once
// Decimal rounding of doubles as people read them: the value is taken as its shortest decimal
// text that reads back as the same double, so 2.00005 rounds as the five it was written with and
// not as the binary neighbour 2.0000499999... Currency, Format and the date helpers share it.

#include <QByteArray>

#include <optional>

namespace tarvo {

enum class Arredondamento { MeioParaPar, MeioParaLonge };

// A rounded value: sign, integer digits (no leading zeros, "0" for zero) and exactly `casas`
// fraction digits. Zero is never negative.
struct NumeroDecimal {
    bool negativo = false;
    QByteArray inteiro;
    QByteArray fracao;
};

// nullopt for NaN and infinities.
std::optional<NumeroDecimal> arredondarDecimal(double valor, int casas, Arredondamento modo);
// The same on a plain decimal text "[-+]digits[.digits]" (at least one digit, "." as separator);
// nullopt when the text is not of that form.
std::optional<NumeroDecimal> arredondarTextoDecimal(const QByteArray& texto, int casas, Arredondamento modo);

}  // namespace tarvo
