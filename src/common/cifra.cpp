#include "common/cifra.h"

#include "common/ajustes.h"
#include "common/cp1252.h"

namespace tarvo {

namespace {

// Codes that would put a control character, a quote or an apostrophe, or one of the C1-range
// codes into the enciphered text are not produced: the plain character stays. Backspace, tab and
// line feed always stay, so enciphered lines keep their layout.
bool mantemOriginal(int codigoTexto, int x) {
    if (codigoTexto == 8 || codigoTexto == 9 || codigoTexto == 10) return true;
    return x < 32 || x == 34 || x == 39 || (x > 126 && x < 160);
}

}  // namespace

QString fCifrarTexto(const QString& texto, const QString& chave) {
    // An empty key could never be repeated up to the text's length: nothing to combine with.
    if (chave.isEmpty()) return texto;
    const QByteArray bytesChave = paraCp1252(chave);
    QString r = texto;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const int t = codigoCp1252(texto[i]);
        if (t < 0) continue;  // not a CP1252 character: it has no 8-bit code to combine
        const int k = static_cast<unsigned char>(bytesChave[i % bytesChave.size()]);
        const int x = t ^ k;
        if (!mantemOriginal(t, x)) r[i] = caractereCp1252(static_cast<unsigned char>(x));
    }
    return r;
}

QString fCifrarTexto(const QString& texto) {
    return fCifrarTexto(texto, ajustes().chaveCifra);
}

QString fCifrarSenha(const QString& senha) {
    const Ajustes& a = ajustes();
    QString r = senha;
    for (qsizetype i = 0; i < senha.size(); ++i) {
        // Upper case within CP1252: a capital that the code page lacks keeps the small letter.
        QChar c = senha[i];
        if (codigoCp1252(c.toUpper()) >= 0) c = c.toUpper();
        int codigo = codigoCp1252(c);
        if (codigo < 0) codigo = '?';
        // Position 1, 3, ... (1-based) take the odd offset. The sum wraps within the byte, where the
        // original overflowed and failed the prompt; such a password cannot be stored by the ERP.
        const int deslocamento = (i % 2 == 0) ? a.senhaDeslocamentoImpar : a.senhaDeslocamentoPar;
        const int novo = ((codigo + deslocamento) % 256 + 256) % 256;
        r[i] = caractereCp1252(static_cast<unsigned char>(novo));
    }
    return r;
}

}  // namespace tarvo
