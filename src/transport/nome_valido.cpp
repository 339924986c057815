/*
 * Checks names that arrive from outside. fNomeArquivoValido rejects anything that could act as a
 * path or carry control characters, and the two shape checks test fixed positions for digits, the
 * letters A-Z, the hyphen and the dot.
 */
#include "transport/nome_valido.h"

namespace tarvo {

bool fNomeArquivoValido(const QString& nome) {
    if (nome.isEmpty() || nome == QLatin1String(".") || nome == QLatin1String("..")) return false;
    for (const QChar c : nome) {
        const char16_t u = c.unicode();
        // The u < 0x20 test is what catches NUL, CR and LF.
        if (u == u'/' || u == u'\\' || u < 0x20 || u == 0x7f) return false;
        // C1 controls and line/paragraph separators are as unwelcome in a command line as CR/LF
        if ((u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029) return false;
    }
    return true;
}

namespace {

// Has no bounds check of its own: the shape functions test the exact size first, and && stops
// before any index is read on a shorter name.
bool digitos(const QString& s, int inicio, int tamanho) {
    for (int i = inicio; i < inicio + tamanho; ++i)
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9')) return false;
    return true;
}

bool letras(const QString& s, int inicio, int tamanho) {
    for (int i = inicio; i < inicio + tamanho; ++i)
        if (s[i] < QLatin1Char('A') || s[i] > QLatin1Char('Z')) return false;
    return true;
}

}  // namespace

bool fFormaPacoteSequenciado(const QString& n) {
    return n.size() == 19 && digitos(n, 0, 2) && n[2] == QLatin1Char('-') && letras(n, 3, 4) &&
           digitos(n, 7, 8) && n[15] == QLatin1Char('.') && letras(n, 16, 3);
}

bool fFormaPacoteEnderecado(const QString& n) {
    return n.size() == 22 && digitos(n, 0, 4) && n[4] == QLatin1Char('-') && letras(n, 5, 4) &&
           digitos(n, 9, 9) && n[18] == QLatin1Char('.') && letras(n, 19, 3);
}

}  // namespace tarvo
