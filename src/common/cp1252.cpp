/*
 * Converts between Qt strings and Windows-1252 bytes and decides how to decode text bytes from
 * peers. Codes below 0x80 and from 0xA0 to 0xFF match the UTF-16 unit directly, so only 0x80-0x9F
 * go through the 32-entry table. The table keeps the C1 control of the same number in the five
 * undefined slots, so each byte decodes to a distinct character and re-encodes to itself. Received
 * bytes are first checked as strict UTF-8 and only fall back to CP1252 when that check fails.
 */
#include "common/cp1252.h"

#include <array>

namespace tarvo {

namespace {

// 0x80-0x9F; the rest of the byte range is Latin-1.
constexpr std::array<char16_t, 32> kFaixa80 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool utf8Valido(const QByteArray& b) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData());
    const qsizetype n = b.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int seguintes;
        unsigned char min2 = 0x80, max2 = 0xBF;
        // 0xC0 and 0xC1 are left out because any two-byte form they start is overlong, and
        // 0x80-0xBF cannot start a sequence.
        if (c >= 0xC2 && c <= 0xDF) {
            seguintes = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            seguintes = 2;
            // These bounds on the second byte reject overlong three-byte forms after 0xE0 and the
            // surrogate range U+D800-U+DFFF after 0xED.
            if (c == 0xE0) min2 = 0xA0;
            if (c == 0xED) max2 = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            seguintes = 3;
            // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F
            // would pass U+10FFFF.
            if (c == 0xF0) min2 = 0x90;
            if (c == 0xF4) max2 = 0x8F;
        } else {
            return false;
        }
        // The last continuation byte sits at i + seguintes, so that index must be below n; a lone
        // 0xC3 at the end fails here.
        if (i + seguintes >= n) return false;  // cut short
        if (p[i + 1] < min2 || p[i + 1] > max2) return false;
        for (int k = 2; k <= seguintes; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        i += seguintes + 1;
    }
    return true;
}

}  // namespace

int codigoCp1252(QChar c) {
    const char16_t u = c.unicode();
    // These units equal their CP1252 code, as in Latin-1.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    // A linear search over the 32 table entries; the undefined slots hold C1 controls that map to
    // themselves here.
    for (size_t i = 0; i < kFaixa80.size(); ++i)
        if (kFaixa80[i] == u) return static_cast<int>(0x80 + i);
    return -1;
}

QChar caractereCp1252(unsigned char codigo) {
    if (codigo >= 0x80 && codigo <= 0x9F) return QChar(kFaixa80[codigo - 0x80]);
    return QChar(static_cast<char16_t>(codigo));
}

QByteArray paraCp1252(const QString& texto) {
    QByteArray r;
    r.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        // A pair is one character outside CP1252 and becomes a single '?'; a lone surrogate
        // reaches codigoCp1252, gets -1 and also becomes '?'.
        if (c.isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate()) {
            r.append('?');
            ++i;
            continue;
        }
        const int codigo = codigoCp1252(c);
        r.append(codigo < 0 ? '?' : static_cast<char>(codigo));
    }
    return r;
}

QString deCp1252(const QByteArray& bytes) {
    // One character per byte, so the size is known in advance.
    QString r(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) r[i] = caractereCp1252(static_cast<unsigned char>(bytes[i]));
    return r;
}

QString decodificarTextoRecebido(const QByteArray& bytes) {
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray corpo = bom ? bytes.mid(3) : bytes;
    if (utf8Valido(corpo)) return QString::fromUtf8(corpo);
    return deCp1252(bytes);
}

}  // namespace tarvo
