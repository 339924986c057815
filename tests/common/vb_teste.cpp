/*
 * Tests the VB-style helpers: the lenient Val parser, 1-based string slicing and searching,
 * trimming and case changes, FormatNumero patterns, accent removal, the emptiness and numeric
 * checks on QVariant, the strict numeroDeTexto parser, and reading a key from a
 * semicolon-separated connection string.
 */
#include "common/vb.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(Vb, Val) {
    struct Caso {
        const char* texto;
        double esperado;
    };
    // Val skips leading blanks and ignores blanks, tabs and newlines between digits ("1 2" gives
    // 12). It stops at the first character that cannot continue a number and reads only a dot as
    // the decimal point. It takes e, E or d exponents and ignores an unfinished exponent. It reads
    // &H and &O prefixes as hex and octal; &HFFFF and &HFFFFFFFF both give -1, while &H10000 gives
    // 65536. An unparseable start such as "--1" gives 0.
    const Caso casos[] = {
        {"12abc", 12},  {"  3.5", 3.5}, {"abc", 0},    {"", 0},        {"1 2", 12},        {" 1 2 3", 123},
        {"-  3", -3},   {"+7", 7},      {"--1", 0},    {"-.5", -0.5},  {".25", 0.25},      {"5.", 5},
        {"1.2.3", 1.2}, {"1,5", 1},     {"1e3", 1000}, {"1E-2", 0.01}, {"2d2", 200},       {"1e", 1},
        {"1e+", 1},     {"&H1F", 31},   {"&h1f", 31},  {"&HFFFF", -1}, {"&H10000", 65536}, {"&HFFFFFFFF", -1},
        {"&O17", 15},   {"&H", 0},      {"&X1", 0},    {"\t\n42", 42}, {"0012", 12},       {".", 0},
        {"1\t0", 10},
    };
    for (const Caso& c : casos) EXPECT_DOUBLE_EQ(Val(c.texto), c.esperado) << c.texto;
}

TEST(Vb, TrechosDeTexto) {
    // Positions are 1-based. A length running past the end is cut short, and a start past the end
    // gives "".
    EXPECT_EQ(Mid("ABCDEF", 2, 3), "BCD");
    EXPECT_EQ(Mid("ABCDEF", 3), "CDEF");
    EXPECT_EQ(Mid("ABCDEF", 6, 10), "F");
    EXPECT_EQ(Mid("ABCDEF", 7), "");
    EXPECT_EQ(Mid("ABCDEF", 2, 0), "");
    EXPECT_EQ(Mid("ÇÃO", 2, 1), "Ã");  // characters, not bytes
    EXPECT_EQ(Left("ABC", 2), "AB");
    EXPECT_EQ(Left("ABC", 5), "ABC");
    EXPECT_EQ(Left("ABC", 0), "");
    EXPECT_EQ(Left("ABC", -1), "");
    EXPECT_EQ(Right("ABC", 2), "BC");
    EXPECT_EQ(Right("ABC", 9), "ABC");
    EXPECT_EQ(Right("ABC", -1), "");

    // InStr returns the 1-based position or 0. The four-argument form starts at the given
    // position, and true makes the search ignore case. An empty needle returns the start position.
    EXPECT_EQ(InStr("01-LOTE00000001.ZIP", "-"), 3);
    EXPECT_EQ(InStr(4, "A-B-C", "-"), 4);
    EXPECT_EQ(InStr(5, "A-B-C", "-"), 0);
    EXPECT_EQ(InStr("abc", "B"), 0);
    EXPECT_EQ(InStr(1, "abc", "B", true), 2);
    EXPECT_EQ(InStr(2, "abc", ""), 2);
    EXPECT_EQ(InStr(9, "abc", "a"), 0);
    EXPECT_EQ(InStr("", "a"), 0);

    // Only spaces are trimmed, so the tab before the trailing space stays.
    EXPECT_EQ(Trim("  a b \t "), "a b \t");
    EXPECT_EQ(LTrim("  a "), "a ");
    EXPECT_EQ(RTrim("  a "), "  a");
    EXPECT_EQ(UCase("ação ß"), "AÇÃO ß");  // same length, as the original
    EXPECT_EQ(LCase("AÇÃO"), "ação");
}

TEST(Vb, FormatNumero) {
    struct Caso {
        double valor;
        const char* padrao;
        const char* esperado;
    };
    // Halves round away from zero (2.5 gives 3, -2.5 gives -3), and 1.005 still gives 1.01 despite
    // its binary form. A result that rounds to zero shows no minus sign. With a thousands group in
    // the pattern, the output uses "." for thousands and "," for decimals; without one, the
    // decimal point stays ".". Optional "#" digits can leave the point alone, and literal text
    // around the pattern is kept.
    const Caso casos[] = {
        {7, "00", "07"},
        {123, "00", "123"},
        {2.5, "0", "3"},
        {3.5, "0", "4"},
        {-2.5, "0", "-3"},
        {12, "00000000", "00000012"},
        {1.005, "0.00", "1.01"},
        {1.5, "0.000", "1.500"},
        {-0.001, "0.00", "0.00"},
        {1234567.891, "###,###,##0", "1.234.568"},
        {1234567.8915, "###,###,##0.000", "1.234.567,892"},
        {0, "###,###,##0", "0"},
        {0.25, "###,###,##0.000", "0,250"},
        {-1234.5, "###,###,##0.000", "-1.234,500"},
        {999.9996, "###,###,##0.000", "1.000,000"},
        {0.5, "#.00", ".50"},
        {5, "#.##", "5."},
        {5.25, "0.##", "5.25"},
        {42, "R$ 0.00 total", "R$ 42.00 total"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(FormatNumero(c.valor, c.padrao), c.esperado) << c.valor << " " << c.padrao;
    // With no flag there are no decimals; true gives three.
    EXPECT_EQ(fFormatarNumero(1234567), "1.234.567");
    EXPECT_EQ(fFormatarNumero(1234.5678, true), "1.234,568");
}

TEST(Vb, RemoverAcentosESomenteNumeros) {
    // Accented letters lose their accent and the text is upper-cased. "º" becomes o, "ª" becomes a
    // and "§" becomes P.
    EXPECT_EQ(fRemoverAcentos("Ação à vista, pão, lençóis, Ü"), "ACAO A VISTA, PAO, LENCOIS, U");
    EXPECT_EQ(fRemoverAcentos("áéíóú âêô ãõ àè äëïöü ç"), "AEIOU AEO AO AE AEIOU C");
    EXPECT_EQ(fRemoverAcentos("Nº 5, 1ª via, § 2"), "No 5, 1a VIA, P 2");
    EXPECT_EQ(fRemoverAcentos("ñ"), "Ñ");  // not a vowel: only upper-cased
    EXPECT_EQ(fSomenteNumeros("12.345.678/0001-90"), "12345678000190");
    EXPECT_EQ(fSomenteNumeros("abc"), "");
}

// The value tests the copying, comparing and importing code relies on, on the cases where
// earlier versions of them disagreed.
TEST(Vb, ValoresVaziosENumericos) {
    struct Caso {
        const char* nome;
        QVariant valor;
        bool vazio;
        bool numerico;
    };
    // vazio holds for an invalid value, typed nulls and an empty QString, but not for blanks or an
    // empty QByteArray. ehNumerico holds for integer, char and floating kinds, including a typed
    // null int. It does not hold for bool, QChar or numeric-looking text.
    const Caso casos[] = {
        {"invalido", QVariant(), true, false},
        {"nulo texto", QVariant(QMetaType::fromType<QString>()), true, false},
        {"nulo inteiro", QVariant(QMetaType::fromType<int>()), true, true},
        {"texto vazio", QVariant(QString()), true, false},
        {"brancos", QVariant(QStringLiteral("  ")), false, false},
        {"texto numerico", QVariant(QStringLiteral("12")), false, false},
        {"zero", QVariant(0), false, true},
        {"bool", QVariant(false), false, false},
        {"char", QVariant::fromValue(char(7)), false, true},
        {"uchar", QVariant::fromValue(static_cast<unsigned char>(7)), false, true},
        {"schar", QVariant::fromValue(static_cast<signed char>(-7)), false, true},
        {"qchar", QVariant(QChar('7')), false, false},
        {"long", QVariant::fromValue(7L), false, true},
        {"float", QVariant(1.5f), false, true},
        {"double", QVariant(-0.0), false, true},
        {"bytes vazios", QVariant(QByteArray()), false, false},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(vazio(c.valor), c.vazio) << c.nome;
        EXPECT_EQ(ehNumerico(c.valor), c.numerico) << c.nome;
    }
}

TEST(Vb, NumeroDeTexto) {
    struct Caso {
        const char* texto;
        std::optional<double> esperado;
    };
    // Unlike Val, the text must be a single number with nothing else. It is trimmed and may use a
    // comma or a dot as the decimal separator, dot thousands with a comma decimal, and an
    // exponent. Inner spaces, trailing text, dot groups with no decimal ("1.234.567"), inf, nan,
    // overflow and hex are refused.
    const Caso casos[] = {
        {"12", 12},
        {" 12 ", 12},
        {"\t-3\n", -3},
        {"+7", 7},
        {"12,5", 12.5},
        {"12.5", 12.5},
        {"1.234,5", 1234.5},
        {"1e3", 1000},
        {"1,5E-2", 0.015},
        {".5", 0.5},
        {"5.", 5},
        {"0000152003", 152003},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1 2", std::nullopt},
        {"12abc", std::nullopt},
        {"1.234.567", std::nullopt},
        {"1,2,3", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e999", std::nullopt},
        {"&H1F", std::nullopt},
        {"-", std::nullopt},
        {"e3", std::nullopt},
    };
    for (const Caso& c : casos) {
        const auto n = numeroDeTexto(QString::fromUtf8(c.texto));
        ASSERT_EQ(n.has_value(), c.esperado.has_value()) << c.texto;
        if (n) {
            EXPECT_DOUBLE_EQ(*n, *c.esperado) << c.texto;
        }
    }
}

TEST(Vb, ValorChave) {
    // The key ignores case, and the value runs to the next ";" or the end. An empty value and a
    // missing key both give "".
    const QString c = QStringLiteral("ODBC;DRIVER=SQL Server;SERVER=host:5433;UID=loja;PWD=;DATABASE=erp");
    EXPECT_EQ(valorChave(c, "SERVER="), "host:5433");
    EXPECT_EQ(valorChave(c, "server="), "host:5433");
    EXPECT_EQ(valorChave(c, "PWD="), "");
    EXPECT_EQ(valorChave(c, "DATABASE="), "erp");  // the last key has no ";" after it
    EXPECT_EQ(valorChave(c, "APP="), "");
}

}  // namespace
}  // namespace tarvo
