#pragma once
// Internet checks and the reference clock. Packages select records by a cut-off date and a
// unit's own clock cannot be trusted, so the current Brazilian time is read from the web: a
// time-service page (seconds since 1970) and a public page with the official Brasília time. The
// addresses are the settings' web/relogio_enderecos, in that order; the maker's web host is
// web/site_fabricante.
//
// Every reader has its own short time-out and leaves the FTP connection's wait alone.

#include <QString>

namespace tarvo {

// The error number of a page that could not be read (the application error base plus 1000).
inline constexpr int kErroPaginaWeb = -2147221504 + 1000;

// The whole page as text (UTF-8, or CP1252 when the bytes are not UTF-8). vTempoEspera in
// seconds for connecting and for the whole transfer (3 when 0 or less). Raises DbError: 5 for an
// empty address, kErroPaginaWeb when the page cannot be read (HTTP errors included).
QString fLerPaginaWeb(const QString& vURL, int vTempoEspera);

// Date serial of the time-service page, or 0 on any failure.
double fHoraServicoTempo(int vTempoEspera);
// That page's text parsed (seconds since 1970, UTC) into Brasília time; 0 when it is not a positive
// count of seconds up to the last date the module can hold.
double fDataDoServicoTempo(const QString& texto);
// Date serial of the Brasília-time page, or 0 on any failure.
double fHoraPaginaBrasilia(int vTempoEspera);
// The time text of that page parsed: "<p id="relogio">hh:mm:ss" and the day line of
// "<h3 id="dia-topo">" (weekday, day de month de year). 0 when a marker or a field is missing.
double fDataDaPaginaBrasilia(const QString& pagina);
// Hours to add to Brasília standard time for the state at that moment: 1, 0 or -1.
int fAjusteHorarioVerao(const QString& vUF, double vData);
// The maker's web server accepts a connection (time-out of a few seconds).
bool fServidorAcessivel();
// Nothing is cached between requests here (every request asks for a fresh copy), so there is no
// cached entry to remove; kept so the callers read as their steps.
void pExcluirArquivosTemporarios(const QString& vPadraoNome);

// Source 1 (time service) or 2 (Brasília page) with a wait (the cycle's seam).
double fDataHoraInternet(int vFonte, int vTempoEspera);

}  // namespace tarvo
