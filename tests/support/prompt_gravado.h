#pragma once
// A message box for tests: it records what it was asked to show and answers without a user.
// Answer: the given one for every box; with cancelarRepetir, Cancelar for the Retry/Cancel box
// (so that a retry loop ends) and the given answer for the others.

#include <QStringList>

#include "common/prompt.h"

namespace tarvo::teste {

class PromptGravado : public IUserPrompt {
  public:
    explicit PromptGravado(Resposta resposta = Resposta::Ok, bool cancelarRepetir = false)
        : resposta_(resposta), cancelarRepetir_(cancelarRepetir) {}

    Resposta mensagem(const QString& texto, Botoes botoes, Icone, const QString& titulo) override {
        textos << texto;
        titulos << titulo;
        if (cancelarRepetir_ && botoes == Botoes::RepetirCancelar) return Resposta::Cancelar;
        return resposta_;
    }
    void cursorEspera(bool) override {}

    QStringList textos;
    QStringList titulos;

  private:
    Resposta resposta_;
    bool cancelarRepetir_;
};

}  // namespace tarvo::teste
