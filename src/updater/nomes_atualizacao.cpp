/*
 * Picks the names of the three update files from the tag after "Online". A tag starting with 6
 * gives the fixed 6-series names, with "62" checked anywhere in the whole argument. A numeric tag
 * above 6 puts its whole number into each name. Anything else gives the unnumbered names.
 */
#include "updater/nomes_atualizacao.h"

#include <cmath>

#include "common/vb.h"

namespace tarvo {

ArquivosAtualizacao fArquivosAtualizacao(const QString& argumento) {
    // T: the two characters after "Online", trimmed.
    const int inicio = argumento.indexOf(QLatin1String("Online"));
    const QString tag = inicio < 0 ? QString() : argumento.mid(inicio + 6, 2).trimmed();
    if (tag.startsWith(QLatin1Char('6'))) {
        const QString principal = argumento.contains(QLatin1String("62")) ? QStringLiteral("TARVOON62.TRV")
                                                                          : QStringLiteral("TARVOON6.TRV");
        return {principal, QStringLiteral("KELVAR6.TRV"), QStringLiteral("ATUALIZA6.TRV")};
    }
    const double valor = Val(tag);
    // A tag of "12" gives 12, so the names are TARVOON12.TRV, KELVAR12.TRV and ATUALIZA12.TRV;
    // floor drops any fraction first.
    if (valor > 6) {
        const QString v = QString::number(static_cast<long long>(std::floor(valor)));
        return {"TARVOON" + v + ".TRV", "KELVAR" + v + ".TRV", "ATUALIZA" + v + ".TRV"};
    }
    return {QStringLiteral("TARVOON.TRV"), QStringLiteral("KELVAR.TRV"), QStringLiteral("ATUALIZA.TRV")};
}

}  // namespace tarvo
