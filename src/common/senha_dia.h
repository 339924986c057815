#pragma once
// The passwords that guard the configuration screen and the initial load: the password of the day,
// which the maker's support staff compute from the date alone, and the maker's master code from the
// settings file. Also the daily service code that reveals folder mode on the configuration screen.

#include <QDate>
#include <QString>

namespace tarvo {

// The nine digits of a day: the day's serial (days since 30/12/1899, five digits) and "DDMM "
// interleaved character by character, trimmed. 05/03/2024 → "405530536".
QString fSenhaDoDia(const QDate& dia);

// The OK button of the prompt is enabled while the text starts with the master code or has nine
// characters (a wrong nine-character text enables it too; the check comes on OK).
bool fSenhaPodeConfirmar(const QString& texto, const QString& codigoMestre);

// The trimmed text is the master code (when one is set) or the password of that day.
bool fSenhaAceita(const QString& texto, const QDate& dia, const QString& codigoMestre);

// The service code of a day: six digits derived from the day and the service secret of the settings
// file (HMAC-SHA256 of "dd/mm/yyyy"). "" when there is no secret: no code is ever accepted then.
QString fCodigoServico(const QDate& dia, const QString& segredo);

}  // namespace tarvo
