/*
 * Reads small web pages over HTTP or HTTPS with libcurl and turns them into a day serial with a
 * fractional time of day. fLerPaginaWeb fetches and decodes a page and throws DbError on any
 * failure. Two pairs then share it: fDataDoServicoTempo and fHoraServicoTempo read a plain count
 * of seconds, and fDataDaPaginaBrasilia and fHoraPaginaBrasilia scrape an HTML page.
 * fDataHoraInternet picks between the pairs, whose fetchers return 0 instead of throwing.
 * fServidorAcessivel only checks that a connection can be opened.
 */
#include "transport/internet.h"

#include <QElapsedTimer>
#include <QStringList>

#include <curl/curl.h>

#include <cmath>
#include <memory>

#include "common/ajustes.h"
#include "common/cp1252.h"
#include "common/datas.h"
#include "common/eventos.h"
#include "common/vb.h"
#include "db/dberro.h"

namespace tarvo {

namespace {

// A page larger than this is not one of the small pages read here.
constexpr qsizetype kTamanhoMaximoPagina = 1024 * 1024;

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

struct LiberarCurl {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Curl = std::unique_ptr<CURL, LiberarCurl>;

struct LiberarLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The static CurlGlobal runs the library's global setup once, on the first call. The same limit
// bounds both connecting and the whole transfer. A failed init returns an empty handle, which each
// caller checks.
Curl novoCurl(int segundos) {
    static CurlGlobal g;
    Curl h(curl_easy_init());
    if (!h) return h;
    curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT, static_cast<long>(segundos));
    curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, static_cast<long>(segundos));
    curl_easy_setopt(h.get(), CURLOPT_USERAGENT, "tarvoon");
    return h;
}

// Returning less than the bytes offered makes libcurl abort with a write error. A page that would
// pass 1 MiB therefore makes the perform fail and ends in falhaPagina.
size_t receber(char* dados, size_t tamanho, size_t quantos, void* destino) {
    auto* pagina = static_cast<QByteArray*>(destino);
    const size_t n = tamanho * quantos;
    if (pagina->size() + static_cast<qsizetype>(n) > kTamanhoMaximoPagina) return 0;
    pagina->append(dados, static_cast<qsizetype>(n));
    return n;
}

// Runs during the transfer so the program's events keep being handled; returning 0 lets the
// transfer go on.
int progresso(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    pProcessarEventos();
    return 0;
}

[[noreturn]] void falhaPagina(const QString& funcao) {
    throw DbError(kErroPaginaWeb, QStringLiteral("An error occurred calling %1 function").arg(funcao),
                  QStringLiteral("fLerPaginaWeb"));
}

// An index beyond the configured list yields an empty address, which fLerPaginaWeb rejects by
// throwing.
QString endereco(int indice) {
    return ajustes().relogioEnderecos.value(indice);
}

// Counts whole seconds only: 2700 ms gives 2.
double segundosDesde(const QElapsedTimer& t) {
    return std::floor(static_cast<double>(t.elapsed()) / 1000.0);
}

}  // namespace

QString fLerPaginaWeb(const QString& vURL, int vTempoEspera) {
    if (vURL.trimmed().isEmpty()) throw DbError(5, QStringLiteral("Invalid procedure call or argument"));
    // A wait of zero or less falls back to 3 seconds.
    Curl h = novoCurl(vTempoEspera > 0 ? vTempoEspera : 3);
    if (!h) falhaPagina(QStringLiteral("InternetOpen"));
    QByteArray pagina;
    const QByteArray url = vURL.trimmed().toUtf8();
    // A fresh copy: neither this program nor a proxy may answer from a cache.
    std::unique_ptr<curl_slist, LiberarLista> cabecalhos(
        curl_slist_append(curl_slist_append(nullptr, "Cache-Control: no-cache"), "Pragma: no-cache"));
    curl_easy_setopt(h.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, cabecalhos.get());
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &receber);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &pagina);
    curl_easy_setopt(h.get(), CURLOPT_XFERINFOFUNCTION, &progresso);
    // The progress callback is only called while this switch is off.
    curl_easy_setopt(h.get(), CURLOPT_NOPROGRESS, 0L);
    const CURLcode rc = curl_easy_perform(h.get());
    long status = 0;
    curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
    // An HTTP error status fails the call even when the transfer itself completed.
    if (rc != CURLE_OK || status >= 400) falhaPagina(QStringLiteral("InternetOpenUrl"));
    return decodificarTextoRecebido(pagina);
}

int fAjusteHorarioVerao(const QString& vUF, double vData) {
    const QString texto = FormatData(vData, "yyyy/mm/dd hh:nn:ss");
    const QString uf = vUF.trimmed().toUpper();
    static const QStringList comHorario = {"RS", "SC", "PR", "SP", "RJ", "ES", "MG", "GO", "DF", "MS", "MT"};
    // The fixed-width, year-first format lets plain text comparison order the timestamps
    // correctly.
    const bool temporada = texto > QLatin1String("2016/10/16 00:00:01") &&
                           texto < QLatin1String("2017/02/19 00:00:01") && comHorario.contains(uf);
    static const QStringList adiantam = {"SP", "RJ", "ES", "MG", "RS", "SC", "PR", "GO", "DF", "TO",
                                         "BA", "SE", "AL", "PE", "PB", "RN", "CE", "PI", "MA", "AP"};
    static const QStringList atrasam = {"MS", "MT", "RO", "PA", "AM", "RR", "AC"};
    // States in the first list gain one hour only inside the season and in the season's state
    // list. States in the second list always lose one, and any other code gives 0.
    if (adiantam.contains(uf)) return temporada ? 1 : 0;
    if (atrasam.contains(uf)) return -1;
    return 0;
}

double fDataDoServicoTempo(const QString& texto) {
    bool ok = false;
    const qint64 segundos = texto.trimmed().toLongLong(&ok);
    if (!ok || segundos <= 0) return 0;
    // Adds whole days per 86400 seconds: 86400 gives 25570.0.
    const double data = 25569.0 + static_cast<double>(segundos) / 86400.0;
    // A count past the last date the module can hold is no time of day.
    if (!dataDeSerial(data).isValid()) return 0;
    // With an adjustment of 0, three hours (0.125 of a day) are subtracted.
    return data + (fAjusteHorarioVerao(QStringLiteral("RS"), data) - 3) / 24.0;
}

double fHoraServicoTempo(int vTempoEspera) {
    try {
        QElapsedTimer inicio;
        inicio.start();
        double data = fDataDoServicoTempo(fLerPaginaWeb(endereco(0), vTempoEspera));
        if (data <= 0) return 0;
        // Adds the whole seconds the request took, so the result is the time at return rather than
        // at the server's answer.
        data += segundosDesde(inicio) / 86400.0;
        // Whole seconds, as every date of the module.
        return std::round(data * 86400.0) / 86400.0;
    } catch (const DbError&) {
        return 0;
    }
}

double fDataDaPaginaBrasilia(const QString& pagina) {
    const QString marcaHora = QStringLiteral("<p id=\"relogio\">");
    const QString marcaDia = QStringLiteral("<h3 id=\"dia-topo\">");
    const int h = pagina.indexOf(marcaHora);
    const int d = pagina.indexOf(marcaDia);
    if (h < 0 || d < 0) return 0;
    // The hour is taken as the eight characters after the marker.
    const QString hora = pagina.mid(h + marcaHora.size(), 8);
    const int inicioDia = d + marcaDia.size();
    const int fimDia = pagina.indexOf(QStringLiteral("</h3>"), inicioDia);
    if (fimDia < 0) return 0;
    const QString linha = pagina.mid(inicioDia, fimDia - inicioDia).trimmed();
    const int virgula = linha.indexOf(',');
    const int de1 = linha.indexOf(QStringLiteral(" de "));
    const int de2 = de1 < 0 ? -1 : linha.indexOf(QStringLiteral(" de "), de1 + 4);
    if (virgula < 0 || de2 < 0) return 0;
    // The day line is read as "weekday, D de month de year". For "…, 5 de julho de …" the day is
    // the three characters after the comma, trimmed to "5". The month is "JUL", which gives 7, and
    // the year is the last four characters.
    const QString dia = Trim(linha.mid(virgula + 1, 3));
    static const QStringList meses = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN",
                                      "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
    const int mes = meses.indexOf(linha.mid(de1 + 4, de2 - de1 - 4).trimmed().left(3).toUpper()) + 1;
    // A month word not in the list gives index -1, so mes is 0.
    if (mes == 0) return 0;
    const QString ano = linha.right(4);
    const auto data = CVDate(dia + "/" + FormatNumero(mes, "00") + "/" + ano + " " + hora);
    return data ? *data : 0;
}

double fHoraPaginaBrasilia(int vTempoEspera) {
    try {
        QElapsedTimer inicio;
        inicio.start();
        const double data = fDataDaPaginaBrasilia(fLerPaginaWeb(endereco(1), vTempoEspera));
        if (data <= 0) return 0;
        // Unlike the time-service reading, this result is not rounded to whole seconds.
        return data + segundosDesde(inicio) / 86400.0;
    } catch (const DbError&) {
        return 0;
    }
}

bool fServidorAcessivel() {
    QString site = ajustes().siteFabricante.trimmed();
    if (site.isEmpty()) return false;
    // A bare host gets an http scheme so libcurl can resolve it.
    if (!site.contains(QLatin1String("://"))) site = "http://" + site;
    Curl h = novoCurl(3);
    if (!h) return false;
    const QByteArray url = site.toUtf8();
    curl_easy_setopt(h.get(), CURLOPT_URL, url.constData());
    // Only the connection is opened; no request is sent, so any reachable host counts as
    // accessible.
    curl_easy_setopt(h.get(), CURLOPT_CONNECT_ONLY, 1L);
    return curl_easy_perform(h.get()) == CURLE_OK;
}

void pExcluirArquivosTemporarios(const QString&) {}

double fDataHoraInternet(int vFonte, int vTempoEspera) {
    // Source 1 selects the time service; every other value selects the HTML page.
    return vFonte == 1 ? fHoraServicoTempo(vTempoEspera) : fHoraPaginaBrasilia(vTempoEspera);
}

}  // namespace tarvo
