#pragma once
// Reading one field of the current row with the defaults of the configuration objects: a missing
// field, a Null or an unreadable value gives 0, "" or False (each read stands on its own).

#include <QString>
#include <QVariant>

#include "db/deskdb.h"

namespace tarvo {

inline QVariant lerValor(deskdb::Recordset& rs, const QString& campo) {
    try {
        if (rs.Eof() || rs.indiceCampo(campo) < 0) return {};
        return rs.valor(campo);
    } catch (const DbError&) {
        return {};
    }
}

inline QString lerTexto(deskdb::Recordset& rs, const QString& campo) {
    const QVariant v = lerValor(rs, campo);
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

inline double lerNumero(deskdb::Recordset& rs, const QString& campo, double padrao = 0) {
    const QVariant v = lerValor(rs, campo);
    if (!v.isValid() || v.isNull()) return padrao;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : padrao;
}

inline int lerInteiro(deskdb::Recordset& rs, const QString& campo) {
    return static_cast<int>(lerNumero(rs, campo));
}

// Any non-zero value is True; Null is False.
inline bool lerBooleano(deskdb::Recordset& rs, const QString& campo) {
    const QVariant v = lerValor(rs, campo);
    if (!v.isValid() || v.isNull()) return false;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    return v.toDouble() != 0;
}

}  // namespace tarvo
