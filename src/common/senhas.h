#pragma once
// Secrets never reach a person: every text that may carry a connect string or a statement goes
// through here before it is shown, written to the history or put into an error message.

#include <QString>

namespace tarvo {

// Hides the value of every "pwd=" / "password=" item (any case) up to ";", "]" or a blank.
QString fOcultarSenhas(const QString& texto);

}  // namespace tarvo
