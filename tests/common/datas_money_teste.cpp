/*
 * Tests the date-serial helpers and the fixed-point Money type. A serial counts days from
 * 30/12/1899, with the time of day as the fraction. The date tests cover known serials, parsing
 * text with CVDate, FormatData patterns, DateAdd intervals, rounding to whole days with ties to
 * even, reading the current moment from a replaceable clock, and local date-times around
 * summer-time changes in several zones. Money keeps ten-thousandths as an integer, so 1234.5 is
 * 12345000 units. Its tests cover conversion from double and from text, rounding halves to even,
 * and arithmetic. Tests that replace the clock or the TZ variable undo the change before they
 * leave.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include <ctime>
#include <optional>

#include "common/datas.h"
#include "common/money.h"
#include "common/relogio.h"

namespace tarvo {
namespace {

// Builds a local date-time from day, month and year, in that order rather than Qt's year-first
// order, and turns it into a serial. For example, serial(5, 3, 2024, 12) gives 45356.5, because
// noon is half a day.
double serial(int d, int m, int a, int h = 0, int n = 0, int s = 0) {
    return serialDeDataHora(QDateTime(QDate(a, m, d), QTime(h, n, s)));
}

TEST(Datas, SeriaisConhecidos) {
    // Day 0 is 30/12/1899, so 1/1/1900 is day 2, and 5/3/2024 is 45356 days after day 0.
    EXPECT_EQ(serialDeData(QDate(2024, 3, 5)), 45356);
    EXPECT_EQ(serialDeData(QDate(1900, 1, 1)), 2);
    EXPECT_EQ(serialDeData(QDate(1899, 12, 30)), 0);
    EXPECT_DOUBLE_EQ(serial(5, 3, 2024, 12), 45356.5);
    EXPECT_DOUBLE_EQ(serial(5, 3, 2024, 6), 45356.25);
    // Before the base day the fraction still counts forward: 29/12/1899 06:00 is -1.25.
    EXPECT_DOUBLE_EQ(serial(29, 12, 1899, 6), -1.25);
    // The way back reads -1.25 as day -1 (29/12) plus a quarter of a day counted forward, which is
    // 06:00.
    EXPECT_EQ(dataHoraDeSerial(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // Milliseconds are dropped; the way back rounds to the nearest second.
    EXPECT_EQ(serialDeDataHora(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 900))),
              serial(5, 3, 2024, 14, 7, 9));
    // A serial 0.4 s before noon rounds up to 12:00:00 and not down to 11:59:59.
    EXPECT_EQ(dataHoraDeSerial(45356.5 - 0.4 / 86400), QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    EXPECT_EQ(dataHoraDeSerial(serial(31, 12, 2023, 23, 59, 59)),
              QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)));
    // A serial late in the day still gives its own date, so the date part is cut off and not
    // rounded: 45356.99 stays 5/3/2024.
    EXPECT_EQ(dataDeSerial(45356.99), QDate(2024, 3, 5));
}

TEST(Datas, CVDate) {
    struct Caso {
        const char* texto;
        std::optional<double> esperado;
    };
    // Dates accept "/", "-" or "." as separators and may have spaces around them. A two-digit year
    // of 30 becomes 1930, while 29 becomes 2029. A time with no date gives only the fraction
    // (12:00 is 0.5). Impossible days, hour 24, minute 60, mixed separators, a bare number and
    // trailing text each give no value.
    const Caso casos[] = {
        {"05/03/2024", 45356},
        {"5/3/2024", 45356},
        {" 05-03-2024 ", 45356},
        {"05.03.24", 45356},
        {"01/01/1900", 2},
        {"05/03/2024 12:00:00", 45356.5},
        {"05/03/2024 06:00", 45356.25},
        {"2024-03-05", 45356},
        {"2024-03-05T12:00:00", 45356.5},
        {"2024-03-05 06:00:00.000", 45356.25},
        {"12:00", 0.5},
        {"01/01/30", serialDeData(QDate(1930, 1, 1))},
        {"01/01/29", serialDeData(QDate(2029, 1, 1))},
        {"31/02/2024", std::nullopt},
        {"29/02/2023", std::nullopt},
        {"05/03/2024 24:00", std::nullopt},
        {"05/03/2024 10:60", std::nullopt},
        {"05/03-2024", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"45356", std::nullopt},
        {"05/03/2024 lixo", std::nullopt},
    };
    // The optional compares as a whole, so an expected nullopt fails if any value comes back. The
    // streamed text names the failing case.
    for (const Caso& c : casos) EXPECT_EQ(CVDate(c.texto), c.esperado) << c.texto;
}

TEST(Datas, FormatData) {
    const double s = serial(5, 3, 2024, 14, 7, 9);
    struct Caso {
        const char* padrao;
        const char* esperado;
    };
    // Pattern letters ignore case, and "nn" means minutes. "mm" means minutes right after "hh" and
    // the month everywhere else, so "hh:mm" gives 14:07 while "yyyymmdd" gives month 03. Single
    // letters drop the leading zero, and "yy" gives two digits.
    const Caso casos[] = {
        {"dd/mm/yyyy", "05/03/2024"},
        {"dd/mm/yyyy hh:nn:ss", "05/03/2024 14:07:09"},
        {"DDMMYYYYHHNN", "050320241407"},
        {"hh:nn", "14:07"},
        {"hh:mm", "14:07"},
        {"hh:mm:ss", "14:07:09"},
        {"hh:nn:ss", "14:07:09"},
        {"yyyymmdd", "20240305"},
        {"dd", "05"},
        {"mm", "03"},
        {"yyyy", "2024"},
        {"d/m/yy", "5/3/24"},
        {"yyyy-mm-dd hh:nn:ss", "2024-03-05 14:07:09"},
    };
    for (const Caso& c : casos) EXPECT_EQ(FormatData(s, c.padrao), c.esperado) << c.padrao;
}

TEST(Datas, DateAdd) {
    struct Caso {
        const char* intervalo;
        double numero;
        double de, esperado;
    };
    // Month steps clamp to the last day of the target month (31/1 + 1 month is 29/2 in 2024 but
    // 28/2 in 2023) and keep the time of day. A "q" step is three months. Interval letters ignore
    // case ("M"). A fractional count of days is cut, so 1.9 adds one day. An unknown interval
    // ("x") returns the start serial unchanged.
    const Caso casos[] = {
        {"m", 1, serial(31, 1, 2024), serial(29, 2, 2024)},
        {"m", 1, serial(31, 1, 2023), serial(28, 2, 2023)},
        {"m", -1, serial(31, 3, 2024, 10, 30), serial(29, 2, 2024, 10, 30)},
        {"M", 13, serial(15, 12, 2023), serial(15, 1, 2025)},
        {"yyyy", 1, serial(29, 2, 2024), serial(28, 2, 2025)},
        {"q", 1, serial(30, 11, 2023), serial(29, 2, 2024)},
        {"d", -30, serial(5, 3, 2024), serial(4, 2, 2024)},
        {"d", 1.9, serial(5, 3, 2024), serial(6, 3, 2024)},
        {"ww", 2, serial(5, 3, 2024), serial(19, 3, 2024)},
        {"h", 12, serial(5, 3, 2024, 18), serial(6, 3, 2024, 6)},
        {"n", -8, serial(5, 3, 2024, 0, 5), serial(4, 3, 2024, 23, 57)},
        {"s", 86400, serial(5, 3, 2024, 1, 2, 3), serial(6, 3, 2024, 1, 2, 3)},
        {"x", 5, 45356, 45356},
    };
    // EXPECT_DOUBLE_EQ allows a few units of last-place error, which hour and minute steps can
    // leave in the fraction.
    for (const Caso& c : casos)
        EXPECT_DOUBLE_EQ(DateAdd(c.intervalo, c.numero, c.de), c.esperado) << c.intervalo << " " << c.numero;
}

TEST(Datas, DiaInteiroMeioParaPar) {
    EXPECT_EQ(fDiaInteiro(45356.5), 45356);  // exactly noon, even day stays
    EXPECT_EQ(fDiaInteiro(45357.5), 45358);  // exactly noon, odd day goes up
    EXPECT_EQ(fDiaInteiro(serial(5, 3, 2024, 11, 59, 59)), 45356);
    EXPECT_EQ(fDiaInteiro(serial(5, 3, 2024, 12, 0, 1)), 45357);
    // Noon reached through arithmetic with binary error is still noon.
    EXPECT_EQ(fDiaInteiro(45357.0 + 0.1 + 0.4 - 1e-11), 45358);
    EXPECT_EQ(fDiaInteiro(45356), 45356);
}

TEST(Datas, AgoraVemDoRelogio) {
    // Once the clock is replaced, 18:00 is 0.75 of a day, so Now gives 45356.75 and Date keeps
    // only the whole day.
    definirRelogio([] { return QDateTime(QDate(2024, 3, 5), QTime(18, 0)); });
    EXPECT_DOUBLE_EQ(Now(), 45356.75);
    EXPECT_EQ(Date(), 45356);
    EXPECT_EQ(FormatData(Now(), "dd/mm/yyyy hh:nn:ss"), "05/03/2024 18:00:00");
    // An empty function drops the fixed clock, so 18:00 does not carry into later tests.
    definirRelogio({});
}

// The process's time zone for one scope (the C library reads TZ), the previous one restored after.
class ZonaLocal {
  public:
    // TZ is saved only if it is set, so the destructor can tell "unset" apart from "set to empty"
    // and put back exactly the state it found.
    explicit ZonaLocal(const char* zona) {
        if (qEnvironmentVariableIsSet("TZ")) antiga_ = qgetenv("TZ");
        trocar(zona);
    }
    // Restores or removes TZ, then makes the C library reread it and drops the local times kept
    // from the zone this test used.
    ~ZonaLocal() {
        if (antiga_)
            qputenv("TZ", *antiga_);
        else
            qunsetenv("TZ");
        tzset();
        esquecerHorasLocais();
    }
    // The order matters: the variable first, then tzset so the C library sees it, then forgetting
    // the kept local times. Without the last step, dataHoraDeSerial could answer with offsets from
    // the previous zone, which the checks at the end of the summer-time test would catch.
    void trocar(const char* zona) {
        qputenv("TZ", zona);
        tzset();
        esquecerHorasLocais();
    }

  private:
    // Empty (nullopt) means TZ was not set when the object was built.
    std::optional<QByteArray> antiga_;
};

// What the local date-time of a serial must be: the one Qt builds for the same fields, with the
// same adjustment in a skipped hour and the same choice of offset in a repeated one.
std::string descrever(const QDateTime& d) {
    // The ISO text plus the UTC offset in seconds, so a test compares both the fields and the
    // offset that was chosen. An invalid date-time is written as "-".
    return (d.isValid() ? d.toString(Qt::ISODate) + " " + QString::number(d.offsetFromUtc()) : QString("-"))
        .toStdString();
}

TEST(Datas, HoraLocalNasViradasDoHorarioDeVerao) {
    struct Caso {
        const char* zona;
        QDate dia;
        QTime hora;
    };
    const Caso casos[] = {
        {"America/Sao_Paulo", QDate(2018, 11, 4), QTime(0, 0)},   // skipped: 00:00 became 01:00
        {"America/Sao_Paulo", QDate(2018, 11, 4), QTime(0, 30)},  // inside the skipped hour
        {"America/Sao_Paulo", QDate(2018, 11, 3), QTime(23, 59, 59)},
        {"America/Sao_Paulo", QDate(2018, 11, 4), QTime(1, 0)},
        {"America/Sao_Paulo", QDate(2019, 2, 16), QTime(23, 30)},  // repeated hour
        {"America/Sao_Paulo", QDate(2019, 2, 17), QTime(0, 0)},
        {"America/Sao_Paulo", QDate(2024, 3, 5), QTime(12, 0)},  // no summer time any more
        {"Europe/Berlin", QDate(2024, 3, 31), QTime(2, 30)},     // skipped
        {"Europe/Berlin", QDate(2024, 10, 27), QTime(2, 30)},    // repeated
        {"Europe/Berlin", QDate(2024, 10, 27), QTime(3, 0)},
        {"UTC", QDate(2024, 3, 31), QTime(2, 30)},
    };
    ZonaLocal zona("UTC");
    for (const Caso& c : casos) {
        zona.trocar(c.zona);
        // The serial is built from UTC fields, so it carries exactly the given wall-clock fields
        // with no shift from the local zone.
        const double s = serialDeDataHora(QDateTime(c.dia, c.hora, Qt::UTC));
        const std::string esperado = descrever(QDateTime(c.dia, c.hora));
        SCOPED_TRACE(std::string(c.zona) + " " + esperado);
        // Built once, then answered again from what was kept.
        EXPECT_EQ(descrever(dataHoraDeSerial(s)), esperado);
        // The second call must give the same answer from the values kept by the first.
        EXPECT_EQ(descrever(dataHoraDeSerial(s)), esperado);
    }
    // The zones above really differ in their offsets: a value kept from one zone must not answer
    // in another.
    const double verao = serialDeDataHora(QDateTime(QDate(2018, 12, 1), QTime(12, 0), Qt::UTC));
    zona.trocar("America/Sao_Paulo");
    // At noon on 1/12/2018, São Paulo was on summer time at -7200 s and Berlin on winter time at
    // +3600 s. Each answer must come from the zone set just before it.
    EXPECT_EQ(dataHoraDeSerial(verao).offsetFromUtc(), -2 * 3600);
    zona.trocar("Europe/Berlin");
    EXPECT_EQ(dataHoraDeSerial(verao).offsetFromUtc(), 3600);
}

// A serial names wall-clock fields with no zone: formatted, it shows those fields even where the
// local zone skipped that hour (a local date-time would have moved 00:30 to 01:30).
TEST(Datas, FormatDataMostraOsCamposDoSerialEmQualquerZona) {
    ZonaLocal zona("America/Sao_Paulo");
    const double s = serialDeDataHora(QDateTime(QDate(2018, 11, 4), QTime(0, 30), Qt::UTC));
    // The local zone skipped 00:00 to 01:00 that night, yet the formatted serial still shows
    // 00:30.
    EXPECT_EQ(FormatData(s, "dd/mm/yyyy hh:nn:ss"), "04/11/2018 00:30:00");
    zona.trocar("Europe/Berlin");
    EXPECT_EQ(FormatData(serialDeDataHora(QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC)),
                         "yyyy-mm-dd hh:nn"),
              "2024-03-31 02:30");
}

TEST(Money, DeDoubleMeioParaPar) {
    struct Caso {
        double valor;
        std::int64_t unidades;
    };
    // Ties at the fifth decimal go to the even unit: 2.00005 gives 20000, while 2.00015 and
    // 2.00025 both give 20002. Anything past the half, such as 2.000051, rounds up. Negative
    // values mirror positive ones. The binary error in 0.1 + 0.2 still gives 3000. 99999.99995
    // carries up to 1000000000.
    const Caso casos[] = {
        {2.00005, 20000},
        {2.00015, 20002},
        {2.00025, 20002},
        {-2.00005, -20000},
        {-2.00015, -20002},
        {0.00005, 0},
        {0.00015, 2},
        {2.000051, 20001},
        {1.23456, 12346},
        {1234.5, 12345000},
        {0.1 + 0.2, 3000},
        {-0.00004, 0},
        {99999.99995, 1000000000},
        {99999.99985, 999999998},
        {0, 0},
    };
    for (const Caso& c : casos) EXPECT_EQ(Money::deDouble(c.valor).unidades(), c.unidades) << c.valor;
    // NaN becomes zero units instead of an undefined conversion.
    EXPECT_EQ(Money::deDouble(std::nan("")).unidades(), 0);
    // -0.00004 rounds to zero and prints with no minus sign.
    EXPECT_FALSE(Money::deDouble(-0.00004).paraTexto().startsWith('-'));
}

TEST(Money, TextoIdaEVolta) {
    struct Caso {
        const char* texto;
        std::optional<std::int64_t> unidades;
        const char* volta;
    };
    // Text may use a comma or a dot as the decimal separator, may have spaces around it and may
    // start with the separator. Thousands groups, exponents, a lone minus and empty text are
    // refused. paraTexto writes a dot and drops trailing zeros, and halves at the fifth decimal
    // round to even here too.
    const Caso casos[] = {
        {"1234,5", 12345000, "1234.5"},
        {"1234.5", 12345000, "1234.5"},
        {"-0,0001", -1, "-0.0001"},
        {" 12 ", 120000, "12"},
        {"0,00005", 0, "0"},
        {"0,00015", 2, "0.0002"},
        {",5", 5000, "0.5"},
        {"-3", -30000, "-3"},
        {"", std::nullopt, ""},
        {"abc", std::nullopt, ""},
        {"1.234,56", std::nullopt, ""},
        {"1e3", std::nullopt, ""},
        {"-", std::nullopt, ""},
    };
    for (const Caso& c : casos) {
        const auto m = Money::deTexto(c.texto);
        // ASSERT stops the test on a mismatch, so *c.unidades below is only read when a value is
        // expected.
        ASSERT_EQ(m.has_value(), c.unidades.has_value()) << c.texto;
        if (!m) continue;
        EXPECT_EQ(m->unidades(), *c.unidades) << c.texto;
        EXPECT_EQ(m->paraTexto(), c.volta) << c.texto;
    }
}

TEST(Money, Aritmetica) {
    // "10,0003" is 100003 units.
    const Money a = *Money::deTexto("10,0003");
    EXPECT_EQ((a * 0.5).unidades(), 50002);                 // 50001.5 -> even
    EXPECT_EQ((Money::deUnidades(5) * 0.3).unidades(), 2);  // 1.5 -> 2, despite 0.3's binary form
    EXPECT_EQ((Money::deUnidades(25) / 10).unidades(), 2);  // 2.5 -> 2
    EXPECT_EQ((Money::deUnidades(35) / 10).unidades(), 4);  // 3.5 -> 4
    // a + a is 200006 units. Subtracting 0.0006 (6 units) leaves 200000, which prints as "20".
    EXPECT_EQ((a + a - Money::deDouble(0.0006)).paraTexto(), "20");
    EXPECT_LT(-a, a);
    // Dividing by zero gives zero units instead of failing.
    EXPECT_EQ((a / 0).unidades(), 0);
}

}  // namespace
}  // namespace tarvo
