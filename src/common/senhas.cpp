/*
 * Masks password values in connect strings: "Server=x;PWD = abc;" becomes "Server=x;PWD = ***;",
 * the key and its spacing kept.
 */
#include "common/senhas.h"

#include <QRegularExpression>

namespace tarvo {

QString fOcultarSenhas(const QString& texto) {
    static const QRegularExpression kSenha(QStringLiteral(R"(\b(pwd|password)(\s*=\s*)[^;\]\s]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Without "=" no item can match, so the text comes back untouched.
    if (!texto.contains(QLatin1Char('='))) return texto;
    QString r = texto;
    r.replace(kSenha, QStringLiteral("\\1\\2***"));
    return r;
}

}  // namespace tarvo
