#pragma once
// The program's own version. Both programs answer --version with it, the cycle shows it at the
// head of every history, and the update check compares it with the version offered on the
// server, so all of them must spell it the same way: major, then minor and revision as two
// digits each ("3.01.07").

#include <QString>

namespace tarvo {

// "MAJOR.MINOR.BUILD" with minor and build as two digits.
QString fVersaoPrograma();
// The major version alone (the updater's tag when no version was offered).
int fVersaoMaior();

}  // namespace tarvo
