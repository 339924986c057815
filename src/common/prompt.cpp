/*
 * Writes headless messages to stderr and picks a fixed answer per button set, and keeps the
 * process-wide prompt, falling back to a shared PromptSemJanela while none is installed.
 */
#include "common/prompt.h"

#include <cstdio>

#include "common/estado_processo.h"

namespace tarvo {

Resposta PromptSemJanela::mensagem(const QString& texto, Botoes botoes, Icone, const QString& titulo) {
    if (titulo.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(texto));
    else
        std::fprintf(stderr, "%s: %s\n", qPrintable(titulo), qPrintable(texto));
    switch (botoes) {
        case Botoes::Ok:
            return Resposta::Ok;
        case Botoes::OkCancelar:
            // No person answers, so each box gets its cancelling or negative choice, never Sim or
            // Repetir.
            return Resposta::Cancelar;
        case Botoes::SimNao:
            return Resposta::Nao;
        case Botoes::SimNaoCancelar:
            return Resposta::Cancelar;
        case Botoes::RepetirCancelar:
            return Resposta::Cancelar;
        case Botoes::AnularRepetirIgnorar:
            return Resposta::Anular;
    }
    // Reached only for a value outside the enumerators.
    return Resposta::Cancelar;
}

namespace {
std::shared_ptr<IUserPrompt>& instalado() {
    return estadoComum().prompt;
}
}  // namespace

IUserPrompt& prompt() {
    if (auto& p = instalado()) return *p;
    return estadoComum().promptSemJanela;
}

void definirPrompt(std::shared_ptr<IUserPrompt> p) {
    instalado() = std::move(p);
}

}  // namespace tarvo
