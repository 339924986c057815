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

// What the sequence pass reads from a name, read once per name (the pass compares every pair).
struct Chave {
    bool candidato = false;   // ends in TRV/ZIP and contains LOTE or NOTA: may take position j
    bool compactado = false;  // ends in TRV/ZIP: may be the record at k
    double unidade = 0;       // Val of characters 1-2
    int familia = 0;          // characters 4-7: 1 exactly "LOTE", 2 exactly "NOTA", 0 anything else
    bool temLote = false;     // the name contains "LOTE" / "NOTA" anywhere
    bool temNota = false;
    double sequencia = 0;  // Val of characters 8-15

    // The name contains the tag of a family read at position j.
    bool contem(int f) const { return f == 1 ? temLote : temNota; }
};

Chave chave(const QString& n) {
    Chave c;
    c.compactado = pacoteCompactado(n);
    c.temLote = n.contains(QLatin1String("LOTE"));
    c.temNota = n.contains(QLatin1String("NOTA"));
    c.candidato = c.compactado && (c.temLote || c.temNota);
    c.unidade = Val(Mid(n, 1, 2));
    const QString tag = Mid(n, 4, 4);
    c.familia = tag == QLatin1String("LOTE") ? 1 : (tag == QLatin1String("NOTA") ? 2 : 0);
    c.sequencia = Val(Mid(n, 8, 8));
    return c;
}

}  // namespace

void pOrdenarArquivos(std::vector<ArquivoFTP>& lista) {
    std::vector<ArquivoFTP> v = lista;  // the Part works on a copy and stores it back at the end
    const int n = static_cast<int>(v.size());

    // Step 1: adjacent batch/note packages out of time order are swapped until none is. A swap
    // never carries a record past one that is not a batch or note package, and records of the
    // same moment never swap: each run of such packages ends up in stable time order, which a
    // stable sort of the run gives at once (a large folder would take the swaps in quadratic
    // time, reading both dates at every comparison).
    std::vector<std::pair<std::pair<QDate, QTime>, ArquivoFTP>> run;
    for (int i = 0; i < n;) {
        if (!loteOuNota(v[i].Nome)) {
            ++i;
            continue;
        }
        int fim = i;
        while (fim < n && loteOuNota(v[fim].Nome)) ++fim;
        run.clear();
        for (int k = i; k < fim; ++k) run.emplace_back(momento(v[k]), std::move(v[k]));
        std::stable_sort(run.begin(), run.end(), [](const auto& a, const auto& b) {
            if (a.first.first != b.first.first) return a.first.first < b.first.first;
            return a.first.second < b.first.second;
        });
        for (int k = i; k < fim; ++k) v[k] = std::move(run[k - i].second);
        i = fim;
    }

    // Step 2: bring the lowest sequence of a unit and family forward. A move only reorders the
    // records from j on, so earlier positions keep answering "no move" and the restart can
    // resume at j. After the record from k lands at j, the records now between j and k were
    // already compared with a greater sequence, so the scan goes on after k while the family
    // read at j stays the same. The moves reorder positions into the records (each name read
    // once), and the records take their places at the end.
    std::vector<Chave> c(n);
    for (int i = 0; i < n; ++i) c[i] = chave(v[i].Nome);
    std::vector<int> p(n);
    for (int i = 0; i < n; ++i) p[i] = i;
    for (int j = 0; j < n; ++j) {
        int k = j + 1;
        while (c[p[j]].candidato && c[p[j]].familia != 0 && k < n) {
            const Chave& cj = c[p[j]];
            const Chave& ck = c[p[k]];
            const bool mesmoPacote = ck.compactado && ck.contem(cj.familia) && ck.unidade == cj.unidade;
            if (mesmoPacote && cj.sequencia > ck.sequencia) {
                const int familiaAntes = cj.familia;
                std::rotate(p.begin() + j, p.begin() + k, p.begin() + k + 1);
                k = c[p[j]].familia == familiaAntes ? k + 1 : j + 1;
            } else {
                ++k;
            }
        }
    }
    std::vector<ArquivoFTP> ordenada;
    ordenada.reserve(v.size());
    for (int i = 0; i < n; ++i) ordenada.push_back(std::move(v[p[i]]));
    lista = std::move(ordenada);
}

}  // namespace tarvo
