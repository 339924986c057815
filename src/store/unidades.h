#pragma once
// One business unit, as it appears in either unit list: the ERP list (UNEX members, from the ERP's
// TABELA_UNIDADE_NEGOCIO) or the module list (UNMR members, from TABELA_UNIDADES_ONLINE).

#include <QString>

#include <cstdint>

#include "common/vb.h"

namespace tarvo {

// A code text as a 16-bit unit code (out-of-range values are clamped rather than wrapped).
inline std::int16_t fCodigoUnidade(const QString& codigo) {
    const double v = Val(codigo);
    return static_cast<std::int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

struct ConfigBASETarvo_Unidades {
    std::int16_t UNEXCodigo = 0;
    QString UNEXDescricao;
    bool UNEXCarregamentoIncial = false;  // set and read by the initial load
    std::int16_t UNMRCodigo = 0;
    QString UNMRDescricao;
    bool UNMROnLine = false;

    // The code text is converted to a 16-bit integer, as the unit codes of the ERP are.
    void AddUNMR(const QString& newCodigo, const QString& newDescricao, bool newOnLine) {
        UNMRCodigo = fCodigoUnidade(newCodigo);
        UNMRDescricao = newDescricao;
        UNMROnLine = newOnLine;
    }
    void AddUNEX(const QString& newCodigo, const QString& newDescricao) {
        UNEXCodigo = fCodigoUnidade(newCodigo);
        UNEXDescricao = newDescricao;
    }
};

}  // namespace tarvo
