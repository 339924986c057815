#pragma once
// Windows-1252 codec: files exchanged with peers and the text cipher work on these bytes.

#include <QByteArray>
#include <QString>

namespace tarvo {

// The CP1252 code of one UTF-16 unit, or -1 when CP1252 has no such character. The five bytes
// that CP1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 controls of the
// same number, so every byte has a character and every byte string survives a round trip.
int codigoCp1252(QChar c);
QChar caractereCp1252(unsigned char codigo);

// Characters that CP1252 cannot hold become '?' (one per character, surrogate pairs included).
QByteArray paraCp1252(const QString& texto);
QString deCp1252(const QByteArray& bytes);
// Text files from peers: UTF-8 when the bytes are valid UTF-8 (BOM dropped), CP1252 otherwise.
QString decodificarTextoRecebido(const QByteArray& bytes);

}  // namespace tarvo
