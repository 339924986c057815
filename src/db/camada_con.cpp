// Dialect expressions of Camada_BaseDados: the pieces of SQL that the desktop engine and the
// database server spell differently. Each is a pure text function of its arguments and of
// TipoBancoDados; none touches the database.
//
// Values that are spliced into statement text are checked here: a date literal must hold a date
// and a number literal a number (error 13 otherwise), and apostrophes are doubled, so a value that
// reached a caller from a received package can never change what the statement does.

#include "db/camada_basedados.h"
#include "db/camada_valores.h"

#include "common/datas.h"

#include <QRegularExpression>

#include <cmath>

namespace tarvo {

namespace {

// The two values of TipoBancoDados that this file knows. For any other value, every Con_ function
// here returns an empty string.
constexpr int kDesktop = 0;
constexpr int kServidor = 1;

bool tipoConhecido(int tipo) {
    return tipo == kDesktop || tipo == kServidor;
}

// Doubles each apostrophe so that a value stays one literal inside quotes. For example, D'ÁVILA
// becomes D''ÁVILA.
QString dobrarApostrofos(QString texto) {
    return texto.replace(QLatin1Char('\''), QStringLiteral("''"));
}

// VB's general date form: "dd/mm/yyyy", plus " hh:mm:ss" when there is a time; a time alone when
// the date part is zero.
QString formaGeral(double serial) {
    // Truncation goes toward zero, and abs() takes the size of the fraction, so a negative serial
    // is judged by the size of its time part. A time shorter than half a second counts as no time.
    const double dia = std::trunc(serial);
    const bool temHora = std::abs(serial - dia) * 86400.0 >= 0.5;
    if (dia == 0 && temHora) return FormatData(serial, QStringLiteral("hh:nn:ss"));
    if (!temHora) return FormatData(serial, QStringLiteral("dd/mm/yyyy"));
    return FormatData(serial, QStringLiteral("dd/mm/yyyy hh:nn:ss"));
}

// With vSoHora set, vComHora gives the time alone, and without vComHora the value falls back to
// the general form. Otherwise the server gets year/month/day and the desktop engine gets
// day/month/year, and vComHora appends the time to either.
QString formatarData(double serial, bool servidor, bool vComHora, bool vSoHora) {
    if (vSoHora) return vComHora ? FormatData(serial, QStringLiteral("hh:nn:ss")) : formaGeral(serial);
    QString texto = servidor ? FormatData(serial, QStringLiteral("yyyy")) + QLatin1Char('/') +
                                   FormatData(serial, QStringLiteral("mm")) + QLatin1Char('/') +
                                   FormatData(serial, QStringLiteral("dd"))
                             : FormatData(serial, QStringLiteral("dd/mm/yyyy"));
    if (vComHora) texto += QLatin1Char(' ') + FormatData(serial, QStringLiteral("hh:nn:ss"));
    return texto;
}

}  // namespace

namespace valores {

// Builds the error 13 object but does not throw it. If the error table has no text for that
// number, a fixed description is used.
DbError tipoIncompativel(const QString& origem) {
    QString descricao = descricaoErro(erro::TipoIncompativel);
    if (descricao.isEmpty()) descricao = QStringLiteral("Tipo incompatível");
    return DbError(erro::TipoIncompativel, descricao, origem);
}

// An invalid QVariant and a null one are treated alike.
bool ehNulo(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// Turns any value into a day serial, or nullopt when it holds no date. A QTime keeps whole seconds
// only, as a fraction of a day: 06:00:00 gives 21600000 ms, then 21600 s, then 21600 / 86400 =
// 0.25.
std::optional<double> serialDeValor(const QVariant& v) {
    if (ehNulo(v)) return std::nullopt;
    switch (v.typeId()) {
        case QMetaType::QDate:
            return v.toDate().isValid() ? std::optional<double>(serialDeData(v.toDate())) : std::nullopt;
        case QMetaType::QDateTime:
            return v.toDateTime().isValid() ? std::optional<double>(serialDeDataHora(v.toDateTime()))
                                            : std::nullopt;
        case QMetaType::QTime: {
            const QTime t = v.toTime();
            if (!t.isValid()) return std::nullopt;
            return t.msecsSinceStartOfDay() / 1000 / 86400.0;
        }
        // A boolean is refused here rather than being read as the number 0 or 1.
        case QMetaType::Bool:
            return std::nullopt;
        default:
            break;
    }
    if (ehNumerico(v)) {
        const double d = v.toDouble();
        // Infinity and NaN are refused, so they can never be formatted as dates.
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    // Text is trimmed first. Blank text is not a date, and any other text is left to CVDate to
    // parse.
    if (v.typeId() == QMetaType::QString || v.canConvert<QString>()) {
        const QString texto = v.toString().trimmed();
        if (texto.isEmpty()) return std::nullopt;
        return CVDate(texto);
    }
    return std::nullopt;
}

// A whole number below 9e15 in magnitude prints as an integer, so 152003.0 gives "152003". The
// limit keeps the cast to qlonglong in range. Any other number takes the shortest text that reads
// back to the same double, so 0.1 gives "0.1".
QString textoNumero(double d) {
    if (d == std::trunc(d) && std::abs(d) < 9.0e15) return QString::number(static_cast<qlonglong>(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// A null value gives an empty string. A boolean gives True or False, a double or float goes
// through textoNumero, and a date or datetime takes the general date form. Any other value uses
// its own string conversion.
QString textoDeValor(const QVariant& v) {
    if (ehNulo(v)) return QString();
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return textoNumero(v.toDouble());
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) {
        const auto s = serialDeValor(v);
        return s ? formaGeral(*s) : QString();
    }
    return v.toString();
}

}  // namespace valores

// A value that yields no serial throws error 13 before any text is built. On the desktop engine,
// the text is wrapped in CDBL(CVDATE(...)) so that the engine turns it into a number itself.
// vComApostrofe decides whether the text is quoted.
QString Camada_BaseDados::Con_DataHora(const QVariant& vExpressao, bool vComHora, bool vComFormatacao,
                                       bool vComApostrofe, bool vSoHora) const {
    if (!tipoConhecido(TipoBancoDados)) return QString();
    const QString q = vComApostrofe ? QStringLiteral("'") : QString();
    const auto serial = valores::serialDeValor(vExpressao);
    if (!serial) throw valores::tipoIncompativel(QStringLiteral("Camada_BaseDados.Con_DataHora"));

    if (TipoBancoDados == kDesktop) {
        QString valor;
        if (vComFormatacao) {
            valor = formatarData(*serial, false, vComHora, vSoHora);
        } else {
            // Unformatted: the caller's own text, once it is known to be a date.
            valor = vExpressao.typeId() == QMetaType::QString ? vExpressao.toString()
                                                              : valores::textoDeValor(vExpressao);
            if (valores::ehNumerico(vExpressao)) valor = formaGeral(*serial);
        }
        return QStringLiteral(" CDBL(CVDATE(") + q + dobrarApostrofos(valor) + q + QStringLiteral(")) ");
    }
    // The server reads year/month/day text without ambiguity under the English language setting.
    return QLatin1Char(' ') + q + dobrarApostrofos(formatarData(*serial, true, vComHora, vSoHora)) + q +
           QLatin1Char(' ');
}

// The text is always quoted, so a null value gives two apostrophes with nothing between them.
QString Camada_BaseDados::Con_Texto(const QVariant& vExpressao) const {
    if (!tipoConhecido(TipoBancoDados)) return QString();
    return QStringLiteral(" '") + dobrarApostrofos(valores::textoDeValor(vExpressao)) + QStringLiteral("' ");
}

// The desktop engine takes the TRUE and FALSE keywords, while the server takes 1 and 0.
QString Camada_BaseDados::Con_Boolean(bool vTrue) const {
    if (TipoBancoDados == kDesktop) return vTrue ? QStringLiteral(" TRUE ") : QStringLiteral(" FALSE ");
    if (TipoBancoDados == kServidor) return vTrue ? QStringLiteral(" 1 ") : QStringLiteral(" 0 ");
    return QString();
}

// Non-numeric values are normalised to decimal text before the check below. The server gets the
// number in parentheses, and with vDivisao set it is also quoted inside them.
QString Camada_BaseDados::Con_Valor(const QVariant& vValor, bool vDivisao) const {
    if (!tipoConhecido(TipoBancoDados)) return QString();
    QString texto;
    if (valores::ehNumerico(vValor)) {
        texto = valores::textoNumero(vValor.toDouble());
    } else {
        texto = valores::normalizarDecimal(valores::textoDeValor(vValor));
    }
    // Only a plain number may be spliced: the text goes into the statement unquoted.
    if (!ehNumeroLiteral(texto))
        throw valores::tipoIncompativel(QStringLiteral("Camada_BaseDados.Con_Valor"));
    if (TipoBancoDados == kDesktop) return texto;
    return vDivisao ? QStringLiteral("('") + texto + QStringLiteral("')")
                    : QLatin1Char('(') + texto + QLatin1Char(')');
}

// vExpressao is spliced exactly as given. The desktop engine uses the ISNULL function with an
// optional NOT in front, and the server uses IS NULL or IS NOT NULL.
QString Camada_BaseDados::Con_IsNull(const QString& vExpressao, bool vNot) const {
    if (TipoBancoDados == kDesktop)
        return (vNot ? QStringLiteral(" NOT ") : QString()) + QStringLiteral(" ISNULL(") + vExpressao +
               QStringLiteral(") ");
    if (TipoBancoDados == kServidor)
        return QLatin1Char(' ') + vExpressao + QStringLiteral(" IS ") +
               (vNot ? QStringLiteral(" NOT ") : QString()) + QStringLiteral(" NULL ");
    return QString();
}

// With vNaoFinalizar set, the closing ") " or " END) " is left off, and the caller must add it.
QString Camada_BaseDados::Con_IIf(const QString& vExpressao, const QString& vParteVerdadeira,
                                  const QString& vParteFalsa, bool vNaoFinalizar) const {
    if (TipoBancoDados == kDesktop)
        return QStringLiteral(" IIF(") + vExpressao + QLatin1Char(',') + vParteVerdadeira + QLatin1Char(',') +
               vParteFalsa + (vNaoFinalizar ? QString() : QStringLiteral(") "));
    if (TipoBancoDados == kServidor)
        return QStringLiteral(" (CASE WHEN ") + vExpressao + QStringLiteral(" THEN ") + vParteVerdadeira +
               QStringLiteral(" ELSE ") + vParteFalsa +
               (vNaoFinalizar ? QString() : QStringLiteral(" END) "));
    return QString();
}

// Only the server gets a statement here. It sets the language under which the server reads the
// year/month/day dates that Con_DataHora writes.
QString Camada_BaseDados::Con_Idioma() const {
    if (TipoBancoDados == kServidor) return QStringLiteral(" SET LANGUAGE 'English' ");
    return QString();
}

}  // namespace tarvo
