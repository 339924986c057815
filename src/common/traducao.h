#pragma once
// Qt's own texts (context menus of text boxes, dialog buttons, the print dialog) in Portuguese, like
// every other text of the programs. Each windowed program calls it once, before its first window.

class QCoreApplication;

namespace tarvo {

// Installs Qt's pt_BR translations (Debian's qt6-translations-l10n) and makes pt_BR the default
// locale. False when the catalogue is not installed (the standard texts then stay in English).
bool fCarregarTraducoesQt(QCoreApplication& app);

}  // namespace tarvo
