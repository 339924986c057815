#include "common/datas.h"

#include <QRegularExpression>
#include <QTime>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "common/relogio.h"

namespace tarvo {

namespace {

constexpr qint64 kSegundosDia = 86400;

QDate dataBase() {
    return QDate(1899, 12, 30);
}

qint64 divPiso(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// A serial as a day (relative to 30/12/1899) and the seconds of that day. Below zero the integer
// part is the day and the fraction still counts forward from its midnight (-1.25 is 29/12/1899
// 06:00), which is how the automation-date type defines negative values.
struct Partes {
    qint64 dia = 0;
    qint64 segundos = 0;
};

// The date type holds 01/01/100 to 31/12/9999; a serial outside (or not a number) is no date, and
// its seconds would not fit the arithmetic below.
bool serialNoAlcance(double serial) {
    return std::isfinite(serial) && serial >= -657434.0 && serial < 2958466.0;
}

Partes partesDeSerial(double serial) {
    Partes p;
    if (serial >= 0) {
        const qint64 total = std::llround(serial * kSegundosDia);
        p.dia = divPiso(total, kSegundosDia);
        p.segundos = total - p.dia * kSegundosDia;
        return p;
    }
    const double dia = std::trunc(serial);
    p.dia = static_cast<qint64>(dia);
    p.segundos = std::llround((dia - serial) * kSegundosDia);
    if (p.segundos >= kSegundosDia) {
        p.dia += 1;
        p.segundos -= kSegundosDia;
    }
    return p;
}

double serialDePartes(qint64 dia, qint64 segundos) {
    const double fracao = static_cast<double>(segundos) / kSegundosDia;
    return dia >= 0 ? static_cast<double>(dia) + fracao : static_cast<double>(dia) - fracao;
}

// Total seconds on one straight line, for hour/minute/second arithmetic.
qint64 linhaDePartes(const Partes& p) {
    return p.dia * kSegundosDia + p.segundos;
}
Partes partesDeLinha(qint64 linha) {
    Partes p;
    p.dia = divPiso(linha, kSegundosDia);
    p.segundos = linha - p.dia * kSegundosDia;
    return p;
}

// Two-digit years: 00-29 are 2000-2029, 30-99 are 1930-1999.
int anoCompleto(int ano, int digitos) {
    if (digitos > 2) return ano;
    return ano < 30 ? 2000 + ano : 1900 + ano;
}

std::optional<double> montar(int ano, int mes, int dia, int hora, int minuto, int segundo) {
    const QDate d(ano, mes, dia);
    if (!d.isValid() || hora > 23 || minuto > 59 || segundo > 59) return std::nullopt;
    return serialDePartes(dataBase().daysTo(d), hora * 3600 + minuto * 60 + segundo);
}

// A local date-time costs the C library a look at the zone file each time it is built; an import
// converts the same few values (days of sale, of count) a hundred thousand times. The results are
// kept per thread for a second at most, so a change of the zone is followed within that second.
class MemoriaHoraLocal {
  public:
    QDateTime converter(double serial) {
        const auto agora = std::chrono::steady_clock::now();
        const unsigned geracao = geracao_.load(std::memory_order_relaxed);
        if (agora - inicio_ > std::chrono::seconds(1) || valores_.size() >= kMaximo || geracao != vista_) {
            valores_.clear();
            inicio_ = agora;
            vista_ = geracao;
        }
        const auto chave = std::bit_cast<quint64>(serial);
        if (const auto it = valores_.find(chave); it != valores_.end()) return it->second;
        const Partes p = partesDeSerial(serial);
        QDateTime r(dataBase().addDays(p.dia), QTime(0, 0).addSecs(static_cast<int>(p.segundos)));
        valores_.emplace(chave, r);
        return r;
    }
    static void esquecer() { geracao_.fetch_add(1, std::memory_order_relaxed); }

  private:
    static constexpr size_t kMaximo = 4096;
    static inline std::atomic<unsigned> geracao_{0};
    std::unordered_map<quint64, QDateTime> valores_;
    std::chrono::steady_clock::time_point inicio_{};
    unsigned vista_ = 0;
};

MemoriaHoraLocal& memoriaHoraLocal() {
    thread_local MemoriaHoraLocal m;
    return m;
}

}  // namespace

double serialDeData(const QDate& data) {
    if (!data.isValid()) return 0;
    return static_cast<double>(dataBase().daysTo(data));
}

double serialDeDataHora(const QDateTime& dataHora) {
    // The wall-clock fields as they are: serials carry no time zone. Milliseconds are dropped,
    // as the original clock had whole seconds.
    if (!dataHora.isValid()) return 0;
    return serialDePartes(dataBase().daysTo(dataHora.date()), dataHora.time().msecsSinceStartOfDay() / 1000);
}

QDateTime dataHoraDeSerial(double serial) {
    if (!serialNoAlcance(serial)) return QDateTime();
    return memoriaHoraLocal().converter(serial);
}

void esquecerHorasLocais() {
    MemoriaHoraLocal::esquecer();
}

QDate dataDeSerial(double serial) {
    if (!serialNoAlcance(serial)) return QDate();
    return dataBase().addDays(partesDeSerial(serial).dia);
}

std::optional<double> CVDate(const QString& texto) {
    static const QString kHora = QStringLiteral(R"((\d{1,2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)");
    static const QRegularExpression kDiaPrimeiro(
        QStringLiteral(R"(^(\d{1,2})([/.-])(\d{1,2})\2(\d{4}|\d{2})(?:\s+%1)?$)").arg(kHora));
    static const QRegularExpression kIso(
        QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T]%1)?$)").arg(kHora));
    static const QRegularExpression kSoHora(QStringLiteral(R"(^%1$)").arg(kHora));

    const QString t = texto.trimmed();
    auto n = [](const QRegularExpressionMatch& m, int i) { return m.captured(i).toInt(); };
    QRegularExpressionMatch m = kDiaPrimeiro.match(t);
    if (m.hasMatch())
        return montar(anoCompleto(n(m, 4), m.capturedLength(4)), n(m, 3), n(m, 1), n(m, 5), n(m, 6), n(m, 7));
    m = kIso.match(t);
    if (m.hasMatch()) return montar(n(m, 1), n(m, 2), n(m, 3), n(m, 4), n(m, 5), n(m, 6));
    m = kSoHora.match(t);
    if (m.hasMatch()) {
        if (n(m, 1) > 23 || n(m, 2) > 59 || n(m, 3) > 59) return std::nullopt;
        return (n(m, 1) * 3600 + n(m, 2) * 60 + n(m, 3)) / static_cast<double>(kSegundosDia);
    }
    return std::nullopt;
}

QString FormatData(double serial, const QString& padrao) {
    // The serial's own wall-clock fields: formatting needs no time zone, and building a local
    // date-time made the C library look at the zone file for every value formatted (an import
    // formats every date of every record it writes).
    if (!serialNoAlcance(serial)) return QString();
    const Partes p = partesDeSerial(serial);
    const QDate d = dataBase().addDays(p.dia);
    const QTime h = QTime(0, 0).addSecs(static_cast<int>(p.segundos));
    if (!d.isValid()) return QString();
    auto doisDigitos = [](int v, int largura) {
        return QStringLiteral("%1").arg(v, largura, 10, QLatin1Char('0'));
    };

    // Runs of one letter are tokens; "m" means minutes right after an hour token or right before
    // a seconds token, as the original Format reads it.
    struct Token {
        QChar letra;
        int tamanho;
    };
    std::vector<Token> tokens;
    for (qsizetype i = 0; i < padrao.size();) {
        const QChar c = padrao[i].toLower();
        qsizetype j = i + 1;
        if (QStringLiteral("dmyhns").contains(c))
            while (j < padrao.size() && padrao[j].toLower() == c) ++j;
        tokens.push_back({QStringLiteral("dmyhns").contains(c) ? c : padrao[i], static_cast<int>(j - i)});
        i = j;
    }

    QString saida;
    QChar anterior;  // last date/time token seen
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        const int largura = t.tamanho >= 2 ? 2 : 1;
        if (t.letra == 'd') {
            saida += doisDigitos(d.day(), largura);
        } else if (t.letra == 'm') {
            QChar proxima;
            for (size_t q = k + 1; q < tokens.size() && proxima.isNull(); ++q)
                if (QStringLiteral("dmyhns").contains(tokens[q].letra)) proxima = tokens[q].letra;
            const bool minutos = anterior == 'h' || proxima == 's';
            saida += doisDigitos(minutos ? h.minute() : d.month(), largura);
        } else if (t.letra == 'y') {
            saida += t.tamanho >= 3 ? doisDigitos(d.year(), 4) : doisDigitos(d.year() % 100, 2);
        } else if (t.letra == 'h') {
            saida += doisDigitos(h.hour(), largura);
        } else if (t.letra == 'n') {
            saida += doisDigitos(h.minute(), largura);
        } else if (t.letra == 's') {
            saida += doisDigitos(h.second(), largura);
        } else {
            saida += QString(t.tamanho, t.letra);
            continue;
        }
        anterior = t.letra;
    }
    return saida;
}

double DateAdd(const QString& intervalo, double numero, double serial) {
    // Fractional counts are cut to whole intervals.
    const qint64 n = static_cast<qint64>(std::trunc(numero));
    const QString i = intervalo.toLower();
    Partes p = partesDeSerial(serial);
    if (i == "d" || i == "y" || i == "w") {
        p.dia += n;
    } else if (i == "ww") {
        p.dia += 7 * n;
    } else if (i == "m" || i == "q" || i == "yyyy") {
        // QDate clamps the day to the last day of the resulting month (31/01 + 1 month = 29/02).
        const qint64 meses = i == "m" ? n : i == "q" ? 3 * n : 12 * n;
        const QDate d = dataBase().addDays(p.dia).addMonths(static_cast<int>(meses));
        p.dia = dataBase().daysTo(d);
    } else if (i == "h" || i == "n" || i == "s") {
        const qint64 unidade = i == "h" ? 3600 : i == "n" ? 60 : 1;
        p = partesDeLinha(linhaDePartes(p) + n * unidade);
    } else {
        return serial;  // unknown interval: the date as it was
    }
    return serialDePartes(p.dia, p.segundos);
}

double fDiaInteiro(double serial) {
    if (!std::isfinite(serial)) return serial;
    if (serial < 0) return std::nearbyint(serial);
    // Decided on whole seconds, so a noon reached through arithmetic is still exactly noon.
    const Partes p = partesDeSerial(serial);
    const qint64 meio = kSegundosDia / 2;
    if (p.segundos < meio) return static_cast<double>(p.dia);
    if (p.segundos > meio) return static_cast<double>(p.dia + 1);
    return static_cast<double>(p.dia % 2 == 0 ? p.dia : p.dia + 1);
}

double Now() {
    return serialDeDataHora(agora());
}

double Date() {
    return serialDeData(agora().date());
}

}  // namespace tarvo
