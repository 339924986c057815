#include "transport/listagem_ftp.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include "common/vb.h"

namespace tarvo {

namespace {

QDateTime momentoMLSD(const QString& v) {
    // YYYYMMDDHHMMSS[.sss]; the server's time is kept as it is given
    const QString s = v.left(14);
    if (s.size() < 12) return {};
    const QDate d(s.mid(0, 4).toInt(), s.mid(4, 2).toInt(), s.mid(6, 2).toInt());
    const QTime t(s.mid(8, 2).toInt(), s.mid(10, 2).toInt(), s.size() >= 14 ? s.mid(12, 2).toInt() : 0);
    return QDateTime(d, t);
}

int mesIngles(const QString& m) {
    static const QStringList meses = {"jan", "feb", "mar", "apr", "may", "jun",
                                      "jul", "aug", "sep", "oct", "nov", "dec"};
    return meses.indexOf(m.toLower()) + 1;
}

std::optional<EntradaListagem> linhaUnix(const QString& linha, const QDate& hoje) {
    // type+permissions, links, owner, [group], size, month, day, time-or-year, name
    static const QRegularExpression re(
        R"(^([-dlbcps])\S{9}\S*\s+\d+\s+(?:\S+\s+){1,2}(\d+)\s+([A-Za-z]{3})\s+(\d{1,2})\s+(\d{1,2}:\d{2}|\d{4})\s(.+)$)");
    const auto m = re.match(linha);
    if (!m.hasMatch()) return std::nullopt;
    if (m.captured(1) != QLatin1String("-")) return std::nullopt;  // directories, links, devices
    const int mes = mesIngles(m.captured(3));
    if (mes == 0) return std::nullopt;
    const int dia = m.captured(4).toInt();
    const QString quando = m.captured(5);
    QDate data;
    QTime hora(0, 0);
    if (quando.contains(':')) {
        hora = QTime(quando.section(':', 0, 0).toInt(), quando.section(':', 1, 1).toInt());
        data = QDate(hoje.year(), mes, dia);
        // "ls" shows the time only for recent files: a date ahead of today belongs to last year
        if (data.isValid() && data > hoje.addDays(1)) data = QDate(hoje.year() - 1, mes, dia);
    } else {
        data = QDate(quando.toInt(), mes, dia);
    }
    EntradaListagem e;
    e.nome = m.captured(6);
    e.tamanho = m.captured(2).toLongLong();
    e.momento = QDateTime(data, hora);
    return e;
}

std::optional<EntradaListagem> linhaDOS(const QString& linha) {
    static const QRegularExpression re(
        R"(^(\d{2})-(\d{2})-(\d{2}|\d{4})\s+(\d{1,2}):(\d{2})\s*([AaPp][Mm])?\s+(<DIR>|\d+)\s+(.+)$)");
    const auto m = re.match(linha);
    if (!m.hasMatch() || m.captured(7) == QLatin1String("<DIR>")) return std::nullopt;
    int ano = m.captured(3).toInt();
    if (m.captured(3).size() == 2) ano += ano < 70 ? 2000 : 1900;
    int h = m.captured(4).toInt();
    const QString ampm = m.captured(6).toUpper();
    if (ampm == QLatin1String("PM") && h < 12) h += 12;
    if (ampm == QLatin1String("AM") && h == 12) h = 0;
    EntradaListagem e;
    e.nome = m.captured(8);
    e.tamanho = m.captured(7).toLongLong();
    e.momento =
        QDateTime(QDate(ano, m.captured(1).toInt(), m.captured(2).toInt()), QTime(h, m.captured(5).toInt()));
    return e;
}

}  // namespace

std::optional<EntradaListagem> fLerLinhaMLSD(const QString& linhaBruta) {
    QString linha = linhaBruta;
    while (linha.endsWith('\r') || linha.endsWith('\n')) linha.chop(1);
    // The facts end at the first blank; everything after it is the name, blanks included.
    const int espaco = linha.indexOf(' ');
    if (espaco <= 0) return std::nullopt;
    EntradaListagem e;
    e.nome = linha.mid(espaco + 1);
    bool arquivo = false;
    for (const QString& fato : linha.left(espaco).split(';', Qt::SkipEmptyParts)) {
        const QString chave = fato.section('=', 0, 0).toLower();
        const QString valor = fato.section('=', 1);
        if (chave == QLatin1String("type"))
            arquivo = valor.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
        else if (chave == QLatin1String("size"))
            e.tamanho = valor.toLongLong();
        else if (chave == QLatin1String("modify"))
            e.momento = momentoMLSD(valor);
    }
    if (!arquivo || e.nome.isEmpty()) return std::nullopt;
    return e;
}

std::optional<EntradaListagem> fLerLinhaLIST(const QString& linhaBruta, const QDate& hoje) {
    QString linha = linhaBruta;
    while (linha.endsWith('\r') || linha.endsWith('\n')) linha.chop(1);
    if (linha.isEmpty()) return std::nullopt;
    if (linha[0].isDigit()) return linhaDOS(linha);
    return linhaUnix(linha, hoje);
}

ArquivoFTP fRegistroArquivo(const EntradaListagem& e) {
    ArquivoFTP a;
    a.NomeOriginal = e.nome;
    a.Nome = e.nome.toUpper();
    a.Tamanho = static_cast<std::int32_t>(static_cast<std::uint32_t>(e.tamanho & 0xffffffff));
    a.Data = e.momento.date().toString(QStringLiteral("dd/MM/yyyy"));
    a.Hora = e.momento.time().toString(QStringLiteral("hh:mm"));
    return a;
}

// ---- ordering ----------------------------------------------------------------------------

namespace {

bool loteOuNota(const QString& n) {
    return n.contains(QLatin1String("LOTE")) || n.contains(QLatin1String("NOTA"));
}

bool pacoteCompactado(const QString& n) {
    return n.endsWith(QLatin1String("TRV")) || n.endsWith(QLatin1String("ZIP"));
}

// (date, time) of a record, compared as dates and times rather than as texts
std::pair<QDate, QTime> momento(const ArquivoFTP& a) {
    return {QDate::fromString(a.Data, QStringLiteral("dd/MM/yyyy")),
            QTime::fromString(a.Hora, QStringLiteral("hh:mm"))};
}

bool posterior(const ArquivoFTP& a, const ArquivoFTP& b) {
    const auto ma = momento(a), mb = momento(b);
    if (ma.first != mb.first) return ma.first > mb.first;
    return ma.second > mb.second;
}

// What the sequence pass reads from a name.
struct Chave {
    bool candidato = false;   // ends in TRV/ZIP and contains LOTE or NOTA: may take position j
    bool compactado = false;  // ends in TRV/ZIP: may be the record at k
    double unidade = 0;       // Val of characters 1-2
    QString tag;              // characters 4-7
    double sequencia = 0;     // Val of characters 8-15
};

Chave chave(const QString& n) {
    Chave c;
    c.compactado = pacoteCompactado(n);
    c.candidato = c.compactado && loteOuNota(n);
    c.unidade = Val(Mid(n, 1, 2));
    c.tag = Mid(n, 4, 4);
    c.sequencia = Val(Mid(n, 8, 8));
    return c;
}

}  // namespace

void pOrdenarArquivos(std::vector<ArquivoFTP>& lista) {
    std::vector<ArquivoFTP> v = lista;  // the Part works on a copy and stores it back at the end
    const int n = static_cast<int>(v.size());

    // Step 1: swap adjacent batch/note packages that are out of time order and start the scan
    // again. Pairs before i-1 are untouched by the swap at i and were already in order, so the
    // new scan can start at i-1 and still reach the same result as a scan from the start.
    for (int i = 0; i + 1 < n;) {
        if (loteOuNota(v[i].Nome) && loteOuNota(v[i + 1].Nome) && posterior(v[i], v[i + 1])) {
            std::swap(v[i], v[i + 1]);
            i = std::max(0, i - 1);
        } else {
            ++i;
        }
    }

    // Step 2: bring the lowest sequence of a unit and family forward. A move only reorders the
    // records from j on, so earlier positions keep answering "no move" and the restart can
    // resume at j. After the record from k lands at j, the records now between j and k were
    // already compared with a greater sequence, so the scan goes on after k while the family
    // read at j stays the same.
    std::vector<Chave> c(n);
    for (int i = 0; i < n; ++i) c[i] = chave(v[i].Nome);
    for (int j = 0; j < n; ++j) {
        int k = j + 1;
        while (c[j].candidato && (c[j].tag == QLatin1String("LOTE") || c[j].tag == QLatin1String("NOTA")) &&
               k < n) {
            const bool mesmoPacote =
                c[k].compactado && v[k].Nome.contains(c[j].tag) && c[k].unidade == c[j].unidade;
            if (mesmoPacote && c[j].sequencia > c[k].sequencia) {
                const QString tagAntes = c[j].tag;
                std::rotate(v.begin() + j, v.begin() + k, v.begin() + k + 1);
                std::rotate(c.begin() + j, c.begin() + k, c.begin() + k + 1);
                k = c[j].tag == tagAntes ? k + 1 : j + 1;
            } else {
                ++k;
            }
        }
    }
    lista = std::move(v);
}

}  // namespace tarvo
