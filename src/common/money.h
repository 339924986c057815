#pragma once
// Currency values: fixed point with 4 decimals, as the desktop engine's currency type.

#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

namespace tarvo {

class Money {
  public:
    constexpr Money() = default;
    // CCur: rounds to 4 decimals with banker's rounding (half to even) on the decimal value the
    // double was written as (2.00005 -> 2.0000, 2.00015 -> 2.0002). NaN gives 0; amounts beyond the
    // 64-bit range saturate.
    static Money deDouble(double valor);
    static constexpr Money deUnidades(std::int64_t dezMilesimos) {
        Money m;
        m.v_ = dezMilesimos;
        return m;
    }
    // Parses "1234.5", "1234,5", "-0,0001" (blanks around allowed, more than 4 decimals rounded
    // half-even); nullopt when not a number (thousands separators and exponents are not numbers here).
    static std::optional<Money> deTexto(const QString& texto);

    constexpr std::int64_t unidades() const { return v_; }
    double paraDouble() const { return static_cast<double>(v_) / 10000.0; }
    // Shortest text with a dot as decimal separator ("12.5", "-3", "0.0001").
    QString paraTexto() const;

    Money operator+(Money o) const { return deUnidades(v_ + o.v_); }
    Money operator-(Money o) const { return deUnidades(v_ - o.v_); }
    Money operator-() const { return deUnidades(-v_); }
    Money& operator+=(Money o) {
        v_ += o.v_;
        return *this;
    }
    Money& operator-=(Money o) {
        v_ -= o.v_;
        return *this;
    }
    // Products and quotients round half-even to 4 decimals; a division by zero gives zero.
    Money operator*(double fator) const;
    Money operator/(double divisor) const;
    constexpr auto operator<=>(const Money&) const = default;

  private:
    std::int64_t v_ = 0;
};

}  // namespace tarvo
