#include "common/money.h"

#include <limits>

#include "common/decimal.h"

namespace tarvo {

namespace {

// Ten-thousandths of a rounded decimal; values beyond the range saturate (the original raised
// an overflow; a saturated value at least never wraps into a plausible amount).
std::int64_t unidadesDe(const NumeroDecimal& d) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const QByteArray digitos = d.inteiro + d.fracao;
    std::int64_t v = 0;
    for (char c : digitos) {
        const int n = c - '0';
        if (v > (kMax - n) / 10) return d.negativo ? std::numeric_limits<std::int64_t>::min() : kMax;
        v = v * 10 + n;
    }
    return d.negativo ? -v : v;
}

Money deDecimal(const std::optional<NumeroDecimal>& d) {
    return d ? Money::deUnidades(unidadesDe(*d)) : Money();
}

}  // namespace

Money Money::deDouble(double valor) {
    // NaN and infinities give zero.
    return deDecimal(arredondarDecimal(valor, 4, Arredondamento::MeioParaPar));
}

std::optional<Money> Money::deTexto(const QString& texto) {
    QByteArray t = texto.trimmed().toLatin1();
    t.replace(',', '.');
    const auto d = arredondarTextoDecimal(t, 4, Arredondamento::MeioParaPar);
    if (!d) return std::nullopt;
    return deDecimal(d);
}

QString Money::paraTexto() const {
    const bool negativo = v_ < 0;
    // Through unsigned so the most negative value has a magnitude too.
    const std::uint64_t absoluto =
        negativo ? std::uint64_t(0) - static_cast<std::uint64_t>(v_) : static_cast<std::uint64_t>(v_);
    QString texto = QString::number(absoluto / 10000);
    QString fracao = QStringLiteral("%1").arg(absoluto % 10000, 4, 10, QLatin1Char('0'));
    while (fracao.endsWith('0')) fracao.chop(1);
    if (!fracao.isEmpty()) texto += '.' + fracao;
    return negativo ? '-' + texto : texto;
}

Money Money::operator*(double fator) const {
    return deDecimal(arredondarDecimal(static_cast<double>(v_) * fator, 0, Arredondamento::MeioParaPar));
}

Money Money::operator/(double divisor) const {
    // Division by zero gives zero rather than a wrapped or undefined amount.
    if (divisor == 0) return Money();
    return deDecimal(arredondarDecimal(static_cast<double>(v_) / divisor, 0, Arredondamento::MeioParaPar));
}

}  // namespace tarvo
