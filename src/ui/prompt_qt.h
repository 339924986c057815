#pragma once
// The message boxes and the wait cursor of the windowed program. Buttons read in Portuguese
// whatever translations are installed.

#include "common/prompt.h"

namespace tarvo {

class PromptQt : public IUserPrompt {
  public:
    ~PromptQt() override;
    // An empty titulo shows the program's title.
    Resposta mensagem(const QString& texto, Botoes botoes, Icone icone, const QString& titulo) override;
    // The hourglass is on or off, not counted (a second "on" changes nothing).
    void cursorEspera(bool ligado) override;
    bool esperaLigada() const { return espera_; }

  private:
    bool espera_ = false;
};

}  // namespace tarvo
