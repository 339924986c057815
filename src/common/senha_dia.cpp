/*
 * Builds the day's password by interleaving two derived texts, checks typed passwords against it
 * or the master code, and derives the six-digit service code from a keyed hash of the date.
 */
#include "common/senha_dia.h"

#include <QMessageAuthenticationCode>

#include "common/datas.h"

namespace tarvo {

namespace {

// Equal texts compared in a time that does not tell how much of a guess was right.
bool iguais(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    if (x.size() != y.size()) return false;
    unsigned char diferenca = 0;
    // Every byte pair is combined, so the loop time depends on the length only, not on where the
    // first difference is.
    for (qsizetype i = 0; i < x.size(); ++i) diferenca |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diferenca == 0;
}

}  // namespace

QString fSenhaDoDia(const QDate& dia) {
    const QString serial = QString::number(static_cast<qint64>(serialDeData(dia)));
    const QString diaMes = dia.toString(QStringLiteral("ddMM")) + QLatin1Char(' ');
    QString senha;
    // Takes one character from each source in turn: serial digits s1 to s5 with day D1 D2 and
    // month M1 M2 give s1 D1 s2 D2 s3 M1 s4 M2 s5 and a final blank, which trimmed() drops.
    for (int i = 0; i < 5; ++i) {
        senha += serial.mid(i, 1);
        senha += diaMes.mid(i, 1);
    }
    return senha.trimmed();
}

bool fSenhaPodeConfirmar(const QString& texto, const QString& codigoMestre) {
    // Only the prefix is checked here; the full comparison happens in fSenhaAceita.
    if (!codigoMestre.isEmpty() && texto.startsWith(codigoMestre)) return true;
    return texto.length() == 9;
}

bool fSenhaAceita(const QString& texto, const QDate& dia, const QString& codigoMestre) {
    const QString t = texto.trimmed();
    // An empty master code is skipped, so only the day's password can match then.
    if (!codigoMestre.isEmpty() && iguais(t, codigoMestre)) return true;
    return iguais(t, fSenhaDoDia(dia));
}

QString fCodigoServico(const QDate& dia, const QString& segredo) {
    if (segredo.isEmpty()) return QString();
    const QByteArray mac = QMessageAuthenticationCode::hash(dia.toString("dd/MM/yyyy").toUtf8(),
                                                            segredo.toUtf8(), QCryptographicHash::Sha256);
    quint32 n = 0;
    // The first four bytes of the MAC are read big-endian; n = 1234 gives "001234".
    for (int i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(mac[i]);
    return QString::number(n % 1000000).rightJustified(6, QLatin1Char('0'));
}

}  // namespace tarvo
