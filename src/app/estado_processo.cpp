/*
 * Keeps one application state object as a function-local static and resets it, either alone or
 * along with the state of every other room. The application reset disables the scheduler's timer
 * and releases the owned objects before move-assigning a fresh default object over the old one.
 */
#include "app/estado_processo.h"

#include "app/agendador.h"
#include "app/inicializacao.h"
#include "common/estado_processo.h"
#include "db/deskdb.h"
#include "db/servidor_pg.h"
#include "exchange/batch/estado_lote.h"
#include "exchange/documents/notas_estado.h"
#include "exchange/documents/transferencias_estado.h"
#include "store/estado_loja.h"
#include "transport/estado_transporte.h"

namespace tarvo {

EstadoAplicacao::EstadoAplicacao() = default;
EstadoAplicacao::~EstadoAplicacao() = default;
EstadoAplicacao::EstadoAplicacao(EstadoAplicacao&&) noexcept = default;
EstadoAplicacao& EstadoAplicacao::operator=(EstadoAplicacao&&) noexcept = default;

// Created on first use and shared for the rest of the process; resets reuse this same object.
EstadoAplicacao& estadoAplicacao() {
    static EstadoAplicacao e;
    return e;
}

void reiniciarEstadoAplicacao() {
    EstadoAplicacao& e = estadoAplicacao();
    // The scheduler first: its timer must not fire into a half-reset engine.
    if (e.agendadorAtual) e.agendadorAtual->habilitar(false);
    // The pointer is cleared before agendadorProprio is destroyed, so it never points at a freed
    // scheduler.
    e.agendadorAtual = nullptr;
    e.agendadorProprio.reset();
    e.instanciaUnica.reset();
    e = EstadoAplicacao{};
}

void reiniciarEstadoProcesso() {
    reiniciarEstadoAplicacao();
    reiniciarEstadoLote();
    reiniciarEstadoTransferencias();
    reiniciarEstadoNotas();
    reiniciarEstadoTransporte();
    reiniciarEstadoLoja();
    // Both database engines forget their shared connections (callers' handles stay open).
    servidor::reiniciarEstado();
    deskdb::reiniciarEstado();
    reiniciarEstadoComum();
}

}  // namespace tarvo
