#pragma once
// A message box for tests: it records every box it was asked to show (text, buttons, icon, title)
// and every switch of the wait cursor, and answers without a user.
// Answer: `resposta` for every box (it may be changed between boxes); with cancelarRepetir,
// Cancelar for the Retry/Cancel box (so that a retry loop ends) and `resposta` for the others.

#include <QStringList>

#include <vector>

#include "common/prompt.h"

namespace tarvo::teste {

class PromptGravado : public IUserPrompt {
  public:
    struct Pedido {
        QString texto;
        Botoes botoes;
        Icone icone;
        QString titulo;
    };

    explicit PromptGravado(Resposta r = Resposta::Ok, bool cancelarRepetir = false)
        : resposta(r), cancelarRepetir_(cancelarRepetir) {}

    Resposta mensagem(const QString& texto, Botoes botoes, Icone icone, const QString& titulo) override {
        textos << texto;
        titulos << titulo;
        pedidos.push_back({texto, botoes, icone, titulo});
        if (cancelarRepetir_ && botoes == Botoes::RepetirCancelar) return Resposta::Cancelar;
        return resposta;
    }
    void cursorEspera(bool ligado) override { esperas.push_back(ligado); }

    QStringList textos;
    QStringList titulos;
    std::vector<Pedido> pedidos;
    std::vector<bool> esperas;  // true: the wait cursor on
    Resposta resposta;

  private:
    bool cancelarRepetir_;
};

}  // namespace tarvo::teste
