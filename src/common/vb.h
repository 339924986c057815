#pragma once
// Text and number helpers with the semantics of the original runtime, which the system's
// rules and file formats depend on (1-based positions, out-of-range positions tolerated).

#include <QString>
#include <QVariant>

#include <optional>

namespace tarvo {

// Val: blanks, tabs and line feeds are ignored wherever they are ("1 2" = 12), then the longest
// numeric prefix ("12abc" = 12, "  3.5" = 3.5, "abc" = 0, "1e3" = 1000, "&H1F" = 31, "&HFFFF" = -1
// as the 16-bit value it is, "&O17" = 15). The decimal separator is always ".".
double Val(const QString& texto);

// Mid(texto, inicio) and Mid(texto, inicio, tamanho): inicio counts from 1; a start past the end
// gives ""; a length past the end is cut. inicio < 1 or tamanho < 0 is a caller error (Q_ASSERT) and
// behaves as inicio = 1 / the rest of the text.
QString Mid(const QString& texto, int inicio, int tamanho = -1);
QString Left(const QString& texto, int tamanho);
QString Right(const QString& texto, int tamanho);
// InStr(inicio, texto, procura): 1-based position or 0; case-sensitive unless semCaixa.
int InStr(int inicio, const QString& texto, const QString& procura, bool semCaixa = false);
inline int InStr(const QString& texto, const QString& procura) {
    return InStr(1, texto, procura);
}
QString Trim(const QString& texto);  // blanks (spaces) only, as VB
QString LTrim(const QString& texto);
QString RTrim(const QString& texto);
// Character by character, so the length never changes.
QString UCase(const QString& texto);
QString LCase(const QString& texto);

// Format on numbers with the patterns the system uses: "0", "00", "000", "00000000" (zero-padded
// integers), "0.00", "0.000" (fixed decimals, "." separator), "###,###,##0" and "###,###,##0.000"
// (pt-BR grouping: "." thousands, "," decimals). "#" places are optional digits. Halves round away
// from zero on the decimal value (Format(2.5, "0") = "3", Format(1.005, "0.00") = "1.01"), as the
// original Format did (unlike its banker's Round and CCur). Text around the placeholders is kept.
QString FormatNumero(double valor, const QString& padrao);

// fFormatarNumero: "###,###,##0" or, with decimals, "###,###,##0.000".
QString fFormatarNumero(double valor, bool comDecimais = false);
// fRemoverAcentos: upper case; accented vowels to plain ones, Ç to C, º to o, ª to a, § to P.
QString fRemoverAcentos(const QString& texto);
// fSomenteNumeros: only the digits 0-9 of the text.
QString fSomenteNumeros(const QString& texto);

// A value with nothing in it: invalid, Null or an empty text. A text of blanks is not empty.
bool vazio(const QVariant& v);
// A value held as a number: the integer types (the char types included, they are small integers)
// and the floating ones. Not a Bool (yes/no, which callers treat on its own), not a QChar (a
// character), not a numeric text, not Money.
bool ehNumerico(const QVariant& v);
bool ehTipoNumerico(int typeId);
// Decimal text as the system writes it: with both "," and "." the dots are thousands marks and
// go; then "," becomes ".".
QString normalizarDecimal(QString texto);
// A plain number literal: sign, digits, an optional "." fraction and exponent ("1e3", ".5", "5.").
bool ehNumeroLiteral(const QString& texto);
// A number written as text with the rule of the whole system: blanks around it are ignored; ","
// is the decimal mark when there is no "."; with both, "." separates thousands ("1.234,5").
// Sign, digits, fraction and exponent only ("1e3" is 1000); anything else, blank text, "inf" or
// "nan" gives nullopt.
std::optional<double> numeroDeTexto(const QString& texto);
// The value after the first occurrence of a key ("SERVER=", any case) up to the next ";", in a
// connect string; "" when the key is absent.
QString valorChave(const QString& conexao, const QString& chave);

}  // namespace tarvo
