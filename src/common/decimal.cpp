/*
 * Rounds decimal numbers digit by digit on text, never on binary values. A double is first written
 * as its shortest fixed-notation text, then parsed by the same routine that handles
 * caller-supplied text. The parsed integer and fraction digits go to one routine that picks the
 * rounding direction. It applies the carry across the decimal point and normalises the sign and
 * leading zeros.
 */
#include "common/decimal.h"

#include <charconv>
#include <cmath>

namespace tarvo {

namespace {

bool digito(char c) {
    return c >= '0' && c <= '9';
}

// Adds one to a string of decimal digits, growing it on a final carry.
void somarUm(QByteArray& digitos) {
    // Works from the last digit: each '9' becomes '0' and the carry moves left, so "199" becomes
    // "200" and "99" becomes "100".
    for (qsizetype i = digitos.size() - 1; i >= 0; --i) {
        if (digitos[i] != '9') {
            digitos[i] = static_cast<char>(digitos[i] + 1);
            return;
        }
        digitos[i] = '0';
    }
    digitos.prepend('1');
}

NumeroDecimal arredondar(bool negativo, QByteArray inteiro, const QByteArray& fracao, int casas,
                         Arredondamento modo) {
    // A negative count is treated as zero places.
    if (casas < 0) casas = 0;
    QByteArray mantidos = fracao.left(casas);
    while (mantidos.size() < casas) mantidos.append('0');
    const QByteArray resto = fracao.mid(casas);

    bool subir = false;
    if (!resto.isEmpty()) {
        // Only the first dropped digit decides, except at exactly 5, where any later nonzero digit
        // means the value is past the midpoint.
        if (resto[0] > '5') {
            subir = true;
        } else if (resto[0] == '5') {
            bool alemDoMeio = false;
            for (qsizetype i = 1; i < resto.size(); ++i) alemDoMeio = alemDoMeio || resto[i] != '0';
            if (alemDoMeio || modo == Arredondamento::MeioParaLonge) {
                subir = true;
            } else {
                // Half-even: an exact tie rounds up only when the last kept digit is odd, so 2.5
                // gives 2 and 3.5 gives 4 at zero places.
                const char ultimo = casas > 0 ? mantidos.back() : inteiro.back();
                subir = (ultimo - '0') % 2 == 1;
            }
        }
    }

    // Rounding on the joined digits lets a carry cross the decimal point: 9.99 at one place gives
    // "99" to "100", split into "10" and "0".
    QByteArray todos = inteiro + mantidos;
    if (subir) somarUm(todos);
    NumeroDecimal r;
    r.inteiro = todos.left(todos.size() - casas);
    r.fracao = todos.right(casas);
    while (r.inteiro.size() > 1 && r.inteiro[0] == '0') r.inteiro.remove(0, 1);
    if (r.inteiro.isEmpty()) r.inteiro = "0";
    // A value that rounds to all zeros drops its sign, so -0.001 at two places is plain 0.00.
    const bool zero = r.inteiro == "0" && r.fracao.count('0') == r.fracao.size();
    r.negativo = negativo && !zero;
    return r;
}

}  // namespace

std::optional<NumeroDecimal> arredondarTextoDecimal(const QByteArray& texto, int casas, Arredondamento modo) {
    qsizetype i = 0;
    bool negativo = false;
    // A leading '+' is accepted and only '-' sets the sign.
    if (i < texto.size() && (texto[i] == '-' || texto[i] == '+')) negativo = texto[i++] == '-';
    QByteArray inteiro, fracao;
    while (i < texto.size() && digito(texto[i])) inteiro.append(texto[i++]);
    if (i < texto.size() && texto[i] == '.') {
        ++i;
        while (i < texto.size() && digito(texto[i])) fracao.append(texto[i++]);
    }
    // Trailing characters or no digits at all reject the text, so "." and "1e5" give nullopt while
    // ".5" is accepted.
    if (i != texto.size() || (inteiro.isEmpty() && fracao.isEmpty())) return std::nullopt;
    // Needed because arredondar reads inteiro.back() on a zero-place tie.
    if (inteiro.isEmpty()) inteiro = "0";
    return arredondar(negativo, inteiro, fracao, casas, modo);
}

std::optional<NumeroDecimal> arredondarDecimal(double valor, int casas, Arredondamento modo) {
    if (!std::isfinite(valor)) return std::nullopt;
    // Shortest fixed text that reads back as the same double (at most ~330 characters).
    char buf[400];
    // Fixed format without a precision gives the shortest text that reads back as the same double;
    // a value near 1e308 needs about 310 digits, which fits the buffer.
    const auto [fim, erro] = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::fixed);
    if (erro != std::errc()) return std::nullopt;
    return arredondarTextoDecimal(QByteArray(buf, fim - buf), casas, modo);
}

}  // namespace tarvo
