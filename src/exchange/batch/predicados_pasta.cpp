/*
 * Decides whether the configured exchange folder names particular networks. The folder text is
 * normalized to an upper-case name, and for paths only the last component is kept. The forms
 * without arguments read configOnline() and configTarvo() on every call.
 */
#include "exchange/batch/predicados_pasta.h"

#include "common/vb.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"

namespace tarvo {

QString fNomePastaCliente(const QString& vPasta) {
    QString nome = UCase(Trim(vPasta));
    // Only network or drive paths are cut; a bare name is kept whole. Only backslashes separate
    // parts. Example: "c:\dados\teste\\" loses two trailing separators, giving "C:\DADOS\TESTE"
    // and then "TESTE".
    if (nome.startsWith(QLatin1String("\\\\")) || nome.contains(':')) {
        for (int i = 0; i < 3 && nome.endsWith('\\'); ++i) nome.chop(1);
        nome = nome.mid(nome.lastIndexOf('\\') + 1);
    }
    return nome;
}

bool fRegraRantel(const QString& vPasta) {
    const QString p = Trim(vPasta);
    // The named folders are compared as trimmed text in any case. The test folder is compared on
    // the normalized last part, so any path ending in TESTE matches.
    return p.compare(QLatin1String("Rantel"), Qt::CaseInsensitive) == 0 ||
           p.compare(QLatin1String("Rantel2"), Qt::CaseInsensitive) == 0 ||
           fNomePastaCliente(vPasta) == QLatin1String("TESTE");
}

bool fRegraCornase(const QString& vPasta, int vUnidadeAtual) {
    const bool pasta = Trim(vPasta).compare(QLatin1String("Cornase"), Qt::CaseInsensitive) == 0 ||
                       fNomePastaCliente(vPasta) == QLatin1String("TESTE");
    return pasta && (vUnidadeAtual == 1 || vUnidadeAtual == 3);
}

QString fNomePastaCliente() {
    return fNomePastaCliente(configOnline().vPasta);
}
bool fPastaTeste() {
    return fNomePastaCliente() == QLatin1String("TESTE");
}
bool fRegraRantel() {
    return fRegraRantel(configOnline().vPasta);
}
bool fRegraCornase() {
    return fRegraCornase(configOnline().vPasta, configTarvo().vUnidadeAtual);
}

}  // namespace tarvo
