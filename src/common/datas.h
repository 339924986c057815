#pragma once
// Automation-date values: the date type of the whole system.
//
// A date-time is a double counting days since 30/12/1899 00:00; the fraction is the time of day,
// kept to whole seconds. 01/01/1900 = 2, 05/03/2024 = 45356. Databases store exactly this number,
// so date arithmetic and comparisons work as plain numbers everywhere.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvo {

double serialDeData(const QDate& data);
// Takes the date and time fields as they are (no time-zone conversion); milliseconds are dropped.
// An invalid value gives 0.
double serialDeDataHora(const QDateTime& dataHora);
// The local date-time of a serial, rounded to the nearest second.
QDateTime dataHoraDeSerial(double serial);
// Local date-times already built are kept for a second; after a change of the time zone inside
// the process (tests), this makes the next conversions read the zone again.
void esquecerHorasLocais();
QDate dataDeSerial(double serial);

// VB CVDate on text: day-first pt-BR ("dd/mm/yyyy", "d/m/yy", with optional " hh:mm[:ss]"),
// a time alone ("hh:mm[:ss]", date part 0), ISO "yyyy-mm-dd[ hh:mm:ss]" or "yyyy-mm-ddThh:mm:ss".
// Two-digit years 00-29 are 2000-2029, 30-99 are 1930-1999; "-" and "." also separate day-first
// dates. nullopt when the text is not a date (31/02, 24:00, trailing words, a bare number).
std::optional<double> CVDate(const QString& texto);

// VB Format on a date with the patterns the system uses: "dd/mm/yyyy", "dd/mm/yyyy hh:nn:ss",
// "DDMMYYYYHHNN", "hh:nn", "hh:nn:ss", "yyyymmdd", "dd", "mm", "yyyy" (case-insensitive tokens;
// "nn" is minutes, "mm" after "hh" is minutes as in VB).
QString FormatData(double serial, const QString& padrao);

// VB DateAdd: intervalo "d" (also "y", "w") days, "m" months (day clamped to the month's last day),
// "q" quarters, "yyyy" years, "h" hours, "n" minutes, "s" seconds, "ww" weeks; case-insensitive.
// A fractional numero is cut to whole intervals; an unknown intervalo returns the serial unchanged.
double DateAdd(const QString& intervalo, double numero, double serial);

// Whole days of a serial, with the half-even rule for values exactly at 12:00.
double fDiaInteiro(double serial);

// Current date-time and date from the clock seam (relogio.h).
double Now();
double Date();

}  // namespace tarvo
