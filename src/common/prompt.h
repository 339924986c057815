#pragma once
// The only way the engine talks to a person: message boxes, questions and the wait cursor.
// The windowed program installs a Qt implementation; headless mode answers with the safe default.

#include <QString>

#include <memory>

namespace tarvo {

enum class Botoes { Ok, OkCancelar, SimNao, SimNaoCancelar, RepetirCancelar, AnularRepetirIgnorar };
enum class Icone { Nenhum, Informacao, Exclamacao, Critico, Pergunta };
enum class Resposta { Ok, Cancelar, Sim, Nao, Repetir, Anular, Ignorar };

class IUserPrompt {
  public:
    virtual ~IUserPrompt() = default;
    virtual Resposta mensagem(const QString& texto, Botoes botoes = Botoes::Ok, Icone icone = Icone::Nenhum,
                              const QString& titulo = QString()) = 0;
    virtual void cursorEspera(bool ligado) = 0;
};

// Headless implementation: writes the message to stderr and answers Ok for Ok-only boxes, otherwise
// the safe answer (Cancelar, Nao, or Anular).
class PromptSemJanela : public IUserPrompt {
  public:
    Resposta mensagem(const QString& texto, Botoes botoes, Icone icone, const QString& titulo) override;
    void cursorEspera(bool) override {}
};

// The process-wide prompt (a PromptSemJanela until one is installed).
IUserPrompt& prompt();
// Installs a prompt; nullptr restores the headless one.
void definirPrompt(std::shared_ptr<IUserPrompt> p);

}  // namespace tarvo
