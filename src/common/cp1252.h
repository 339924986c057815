#pragma once
// Windows-1252 codec: files exchanged with peers and the text cipher work on these bytes.

#include <QByteArray>
#include <QString>

namespace tarvo {

// Characters that CP1252 cannot hold become '?'.
QByteArray paraCp1252(const QString& texto);
QString deCp1252(const QByteArray& bytes);
// Text files from peers: UTF-8 when the bytes are valid UTF-8 (BOM dropped), CP1252 otherwise.
QString decodificarTextoRecebido(const QByteArray& bytes);

}  // namespace tarvo
