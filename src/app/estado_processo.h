#pragma once
// The engine's process-wide state: the services it runs on, the family hooks, the scheduler and
// the instance lock of this run, the result of the last cycle and the engine values of motor.h.
// Every room keeps its own state object with its own reset; reiniciarEstadoProcesso() resets them
// all, top room first, so a test starts from the process as it was at start-up.

#include <array>
#include <memory>

#include "app/familias.h"
#include "app/motor.h"
#include "app/servicos.h"

namespace tarvo {

class Agendador;
class InstanciaUnica;

struct EstadoAplicacao {
    EstadoAplicacao();
    ~EstadoAplicacao();
    EstadoAplicacao(EstadoAplicacao&&) noexcept;
    EstadoAplicacao& operator=(EstadoAplicacao&&) noexcept;

    ServicosMotor servicos;
    std::array<GanchosFamilia, static_cast<size_t>(Familia::Notas) + 1> ganchos;
    EstadoMotor motor;
    Agendador* agendadorAtual = nullptr;          // the one whose timer runs the cycles
    std::unique_ptr<Agendador> agendadorProprio;  // made by the start-up
    std::unique_ptr<InstanciaUnica> instanciaUnica;
    bool finalizado = false;       // pFinalizarPrograma ran
    int situacaoUltimoCiclo = -1;  // final status of the last cycle; -1 before the first one
};

EstadoAplicacao& estadoAplicacao();
// A fresh engine state: stops and drops the scheduler, releases the instance lock, forgets the
// services and the family hooks.
void reiniciarEstadoAplicacao();

// Resets the state of every room of the process, in order: the engine, the batch room, the
// transport, the store's configuration, the databases, then the common room (history, seams,
// folders, settings). For tests; the program never calls it.
void reiniciarEstadoProcesso();

}  // namespace tarvo
