/*
 * Reproduces the old runtime's text and number functions on QString: 1-based positions, blank-only
 * trimming, Val's prefix parsing and pattern formatting. It also holds the system's decimal-text
 * rules, the QVariant emptiness and type tests, and connect-string lookup. The functions are
 * independent; Val and FormatNumero share the digit and hex helpers and, for rounding,
 * arredondarDecimal.
 */
#include "common/vb.h"

#include <QRegularExpression>

#include <cmath>

#include "common/decimal.h"

namespace tarvo {

namespace {

bool digito(QChar c) {
    return c >= '0' && c <= '9';
}

// Accepts A to F in either case; -1 ends the literal in valorBase.
int valorHex(QChar c) {
    if (digito(c)) return c.unicode() - '0';
    const QChar m = c.toUpper();
    if (m >= 'A' && m <= 'F') return m.unicode() - 'A' + 10;
    return -1;
}

// "&H" and "&O" literals take the width of the smallest integer type that holds them, so
// "&HFFFF" is the 16-bit -1 and "&HFFFFFFFF" the 32-bit -1.
double valorBase(const QString& t, qsizetype i, int base) {
    quint64 v = 0;
    for (; i < t.size(); ++i) {
        const int d = valorHex(t[i]);
        // A digit of the wrong base ends the literal, so "&O18" reads only "1".
        if (d < 0 || d >= base) break;
        v = v * base + d;
        // Stops once the value passes 32 bits, with the digit that overflowed it already added, so
        // the 64-bit value can never wrap.
        if (v > 0xFFFFFFFFull) break;
    }
    // "&H8000" is 32768, so it reads as the 16-bit -32768; "&H10000" no longer fits 16 bits and
    // stays 65536 as a 32-bit value.
    if (v <= 0xFFFF) return static_cast<qint16>(static_cast<quint16>(v));
    if (v <= 0xFFFFFFFFull) return static_cast<qint32>(static_cast<quint32>(v));
    return static_cast<double>(v);
}

// Only the space character counts; tabs and line feeds stay.
QString aparar(const QString& texto, bool inicio, bool fim) {
    qsizetype a = 0, b = texto.size();
    if (inicio)
        while (a < b && texto[a] == ' ') ++a;
    if (fim)
        while (b > a && texto[b - 1] == ' ') --b;
    return texto.mid(a, b - a);
}

}  // namespace

double Val(const QString& texto) {
    QString t;
    t.reserve(texto.size());
    // Carriage returns are not removed, so "1\r2" stops at the "\r" and gives 1.
    for (QChar c : texto)
        if (c != ' ' && c != '\t' && c != '\n') t += c;

    if (t.size() >= 2 && t[0] == '&') {
        const QChar tipo = t[1].toUpper();
        if (tipo == 'H') return valorBase(t, 2, 16);
        if (tipo == 'O') return valorBase(t, 2, 8);
        // Any other "&" form, for example "&B1", is 0.
        return 0;
    }

    QString numero;
    qsizetype i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) numero += t[i++];
    bool algum = false;
    while (i < t.size() && digito(t[i])) numero += t[i++], algum = true;
    if (i < t.size() && t[i] == '.') {
        numero += t[i++];
        while (i < t.size() && digito(t[i])) numero += t[i++], algum = true;
    }
    // A sign or a point with no digit, such as "-." or "+", gives 0.
    if (!algum) return 0;
    // "d" and "D" exponents are rewritten as "e"; an exponent with no digits is dropped, so "1e"
    // and "1e+" give 1.
    if (i < t.size() && QStringLiteral("eEdD").contains(t[i])) {
        QString expoente = QStringLiteral("e");
        qsizetype j = i + 1;
        if (j < t.size() && (t[j] == '-' || t[j] == '+')) expoente += t[j++];
        bool temDigito = false;
        while (j < t.size() && digito(t[j])) expoente += t[j++], temDigito = true;
        if (temDigito) numero += expoente;
    }
    if (numero.endsWith('.')) numero.chop(1);
    if (numero.startsWith(QStringLiteral("-.")) || numero.startsWith(QStringLiteral("+.")))
        numero.insert(1, '0');
    else if (numero.startsWith('.'))
        numero.prepend('0');
    bool ok = false;
    const double v = numero.toDouble(&ok);
    // Text that still fails to convert gives 0, like an empty prefix.
    return ok ? v : 0;
}

QString Mid(const QString& texto, int inicio, int tamanho) {
    Q_ASSERT(inicio >= 1);
    // A release build clamps instead of stopping: Mid("abc", 0) is "abc".
    if (inicio < 1) inicio = 1;
    if (inicio > texto.size()) return QString();
    return tamanho < 0 ? texto.mid(inicio - 1) : texto.mid(inicio - 1, tamanho);
}

QString Left(const QString& texto, int tamanho) {
    // QString::left takes a negative count as "all"; here it is nothing.
    return tamanho <= 0 ? QString() : texto.left(tamanho);
}

QString Right(const QString& texto, int tamanho) {
    // Like Left, a zero or negative count gives nothing where QString::right would give the whole
    // text.
    return tamanho <= 0 ? QString() : texto.right(tamanho);
}

int InStr(int inicio, const QString& texto, const QString& procura, bool semCaixa) {
    if (inicio < 1) inicio = 1;
    // An empty text gives 0 before the empty search is checked, so InStr(1, "", "") is 0 while
    // InStr(3, "abc", "") is 3.
    if (texto.isEmpty()) return 0;
    if (inicio > texto.size()) return 0;
    if (procura.isEmpty()) return inicio;
    const qsizetype p =
        texto.indexOf(procura, inicio - 1, semCaixa ? Qt::CaseInsensitive : Qt::CaseSensitive);
    // Converts the 0-based index back: InStr(2, "abcabc", "a") searches from index 1, finds 3,
    // returns 4.
    return p < 0 ? 0 : static_cast<int>(p) + 1;
}

QString Trim(const QString& texto) {
    return aparar(texto, true, true);
}
QString LTrim(const QString& texto) {
    return aparar(texto, true, false);
}
QString RTrim(const QString& texto) {
    return aparar(texto, false, true);
}

QString UCase(const QString& texto) {
    QString r = texto;
    // QChar mapping keeps one character per character, where QString::toUpper would turn "ß" into
    // "SS".
    for (QChar& c : r) c = c.toUpper();
    return r;
}

QString LCase(const QString& texto) {
    QString r = texto;
    for (QChar& c : r) c = c.toLower();
    return r;
}

QString FormatNumero(double valor, const QString& padrao) {
    const QString marcadores = QStringLiteral("0#,.");
    qsizetype a = 0;
    while (a < padrao.size() && padrao[a] != '0' && padrao[a] != '#') ++a;
    // A pattern with no "0" or "#" gives the number rounded to 15 decimals with trailing zeros
    // cut.
    if (a == padrao.size()) {
        // No digit places: the plain number.
        const auto d = arredondarDecimal(valor, 15, Arredondamento::MeioParaLonge);
        if (!d) return QString();
        QString r = QString::fromLatin1(d->inteiro);
        QString f = QString::fromLatin1(d->fracao);
        while (f.endsWith('0')) f.chop(1);
        if (!f.isEmpty()) r += '.' + f;
        return (d->negativo ? QStringLiteral("-") : QString()) + r;
    }
    // A "." right before the first place ("#.00" written as ".00") belongs to the number.
    if (a > 0 && padrao[a - 1] == '.') --a;
    qsizetype b = a;
    while (b < padrao.size() && marcadores.contains(padrao[b])) ++b;
    const QString prefixo = padrao.left(a);
    const QString numerico = padrao.mid(a, b - a);
    const QString sufixo = padrao.mid(b);

    const qsizetype ponto = numerico.indexOf('.');
    const QString parteInteira = ponto < 0 ? numerico : numerico.left(ponto);
    const QString parteDecimal = ponto < 0 ? QString() : numerico.mid(ponto + 1);
    const bool agrupar = parteInteira.contains(',');
    // Each "0" is a required place and each "#" an optional one: "0.0#" shows at least one decimal
    // and at most two.
    const int minimoInteiros = static_cast<int>(parteInteira.count('0'));
    const int minimoDecimais = static_cast<int>(parteDecimal.count('0'));
    const int maximoDecimais = minimoDecimais + static_cast<int>(parteDecimal.count('#'));

    const auto d = arredondarDecimal(valor, maximoDecimais, Arredondamento::MeioParaLonge);
    if (!d) return QString();
    QString inteiros = QString::fromLatin1(d->inteiro);
    // With no required integer place, zero shows no integer digits: "#.##" on 0.5 gives ".5".
    if (inteiros == "0" && minimoInteiros == 0) inteiros.clear();
    while (inteiros.size() < minimoInteiros) inteiros.prepend('0');
    QString decimais = QString::fromLatin1(d->fracao);
    while (decimais.size() > minimoDecimais && decimais.endsWith('0')) decimais.chop(1);

    // Grouped patterns are the pt-BR display form; plain ones are the file and SQL form.
    if (agrupar)
        for (qsizetype i = inteiros.size() - 3; i > 0; i -= 3) inteiros.insert(i, '.');
    QString r = inteiros;
    // A separator appears only when the pattern has a "."; with "0." it is written even with no
    // decimals left.
    if (ponto >= 0) r += (agrupar ? ',' : '.') + decimais;
    // The sign goes after the prefix, right before the digits.
    return prefixo + (d->negativo ? QStringLiteral("-") : QString()) + r + sufixo;
}

QString fFormatarNumero(double valor, bool comDecimais) {
    return FormatNumero(valor,
                        comDecimais ? QStringLiteral("###,###,##0.000") : QStringLiteral("###,###,##0"));
}

QString fRemoverAcentos(const QString& texto) {
    // Applied after upper-casing, so only the capital forms need a row. º and ª have no case and
    // come out as the small letters o and a.
    static const QString kDe = QStringLiteral("ÁÀÂÃÄÉÈÊËÍÌÎÏÓÒÔÕÖÚÙÛÜÇºª§");
    static const QString kPara = QStringLiteral("AAAAAEEEEIIIIOOOOOUUUUCoaP");
    QString r = UCase(texto);
    // kDe and kPara pair by position and must keep the same length and order.
    for (QChar& c : r) {
        const qsizetype i = kDe.indexOf(c);
        if (i >= 0) c = kPara[i];
    }
    return r;
}

QString fSomenteNumeros(const QString& texto) {
    QString r;
    for (QChar c : texto)
        if (digito(c)) r += c;
    return r;
}

bool vazio(const QVariant& v) {
    // A Null value of any type is empty; a number 0 or a text of blanks is not.
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

bool ehTipoNumerico(int typeId) {
    switch (typeId) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

bool ehNumerico(const QVariant& v) {
    return ehTipoNumerico(v.typeId());
}

QString normalizarDecimal(QString texto) {
    // "1.234,5" loses the dot and becomes "1234.5"; "1,5" becomes "1.5"; "1.5" stays as it is.
    if (texto.contains(QLatin1Char(',')) && texto.contains(QLatin1Char('.'))) texto.remove(QLatin1Char('.'));
    texto.replace(QLatin1Char(','), QLatin1Char('.'));
    return texto;
}

bool ehNumeroLiteral(const QString& texto) {
    // Anchored at both ends, so blanks, a lone "." and thousands marks fail.
    static const QRegularExpression forma(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$)"));
    return forma.match(texto).hasMatch();
}

std::optional<double> numeroDeTexto(const QString& texto) {
    const QString t = normalizarDecimal(texto.trimmed());
    if (!ehNumeroLiteral(t)) return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    // Refuses values beyond double range, such as "1e999".
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

QString valorChave(const QString& conexao, const QString& chave) {
    const qsizetype i = conexao.indexOf(chave, 0, Qt::CaseInsensitive);
    if (i < 0) return {};
    const qsizetype inicio = i + chave.size();
    const qsizetype fim = conexao.indexOf(QLatin1Char(';'), inicio);
    // The value is not trimmed: "Server=db;Uid=x" with "SERVER=" gives "db", and the last item
    // runs to the end of the text.
    return fim < 0 ? conexao.mid(inicio) : conexao.mid(inicio, fim - inicio);
}

}  // namespace tarvo
