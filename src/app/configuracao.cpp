/*
 * Checks the configuration screen's values without a window. Typed numbers must parse as integers
 * above zero, and blank or missing folders and files reject the configuration. The interval is
 * clamped in place for its unit of time, and a warning text is handed back to the operator.
 */
#include "app/configuracao.h"

#include <QFileInfo>

#include "common/arquivos.h"

namespace tarvo {

namespace {

// Surrounding spaces are ignored. " 5" passes; "0", "-3", "abc" and "" fail, because either toInt
// leaves ok false or the value is not above zero.
bool positivo(const QString& texto) {
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    return ok && v > 0;
}

}  // namespace

bool fValidarConfiguracao(const CamposConfiguracao& c) {
    if (!positivo(c.intervalo) || !positivo(c.periodo) || !positivo(c.espera)) return false;
    if (c.tempo.trimmed().isEmpty()) return false;
    if (c.pasta.trimmed().isEmpty()) return false;
    if (c.offLine && !fExistePasta(c.pasta)) return false;
    if (c.baseTarvo.trimmed().isEmpty() || !QFileInfo(c.baseTarvo).isFile()) return false;
    if (c.unidadesListadas == 0) return !c.concentrador;
    return c.unidadesMarcadas > 0;
}

// vIntervalo is changed in place. For example, 75 with vTipoHora false becomes 59 and the minutes
// warning is returned; 20 with vTipoHora true is left alone and "" comes back.
QString fLimiteIntervalo(int& vIntervalo, bool vTipoHora) {
    if (!vTipoHora && vIntervalo > 59) {
        vIntervalo = 59;
        return QStringLiteral("Para minutos o valor máximo é 59!");
    }
    if (vTipoHora && vIntervalo > 23) {
        vIntervalo = 23;
        return QStringLiteral("Para horas o valor máximo é 23!");
    }
    return QString();
}

bool fCaminhoBaseTarvoValido(const QString& caminho) {
    if (caminho.trimmed().isEmpty()) return false;
    if (!QFileInfo(caminho).isFile()) return false;
    // The name is compared in upper case, so "c:/x/tarvo.mdb" passes while "tarvo.mdb.bak" does
    // not.
    return caminho.toUpper().endsWith(QLatin1String("TARVO.MDB"));
}

}  // namespace tarvo
