/*
 * Holds the process-wide engine state inside the application state, plus a per-sender memory of
 * the last stock package imported. fEstoqueNovo answers whether a number is new, and
 * pLembrarEstoque records one. Both grow the memory through criarMemoriaEstoque, which rebuilds it
 * all zero.
 */
#include "app/motor.h"

#include <algorithm>

#include "app/estado_processo.h"
#include "app/servicos.h"

namespace tarvo {

namespace {

EstadoMotor& estado() {
    return estadoAplicacao().motor;
}

// Sizes the memory by the highest unit code of the module list (at least the code asked for).
void criarMemoriaEstoque(int codigoMinimo) {
    int maior = codigoMinimo;
    for (const UnidadeOnLine& u : servicos().lerConfiguracao().OnLineUNMR)
        maior = std::max(maior, u.UNMRCodigo);
    // The size is the highest code plus one, so codes index directly; for example, codes 1, 4 and
    // 12 give 13 slots. The assign also forgets every number remembered before.
    motor().estoquesImportados.assign(static_cast<size_t>(std::max(maior, 0)) + 1, 0);
}

}  // namespace

EstadoMotor& motor() {
    return estado();
}

void reiniciarMotor() {
    estado() = EstadoMotor{};
}

bool fEstoqueNovo(int vRemetente, long vNumero) {
    auto& memoria = motor().estoquesImportados;
    // Negative senders are never remembered and always count as new.
    if (vRemetente < 0) return true;
    if (memoria.empty() || static_cast<size_t>(vRemetente) >= memoria.size()) {
        criarMemoriaEstoque(vRemetente);
        return true;
    }
    return memoria[static_cast<size_t>(vRemetente)] != vNumero;
}

void pLembrarEstoque(int vRemetente, long vNumero) {
    auto& memoria = motor().estoquesImportados;
    if (vRemetente < 0) return;
    if (static_cast<size_t>(vRemetente) >= memoria.size()) criarMemoriaEstoque(vRemetente);
    memoria[static_cast<size_t>(vRemetente)] = vNumero;
}

}  // namespace tarvo
