#pragma once
// The one gate for names that come from outside (a remote listing, a folder listing, an archive):
// a name passes only when it is a bare file name, so it can never reach another folder through a
// path, break an FTP command line or smuggle control characters into a history line.

#include <QString>

namespace tarvo {

// True for a bare file name: not empty, not "." or "..", no "/", "\", NUL or other control
// characters (which also keeps CR/LF out of FTP commands).
bool fNomeArquivoValido(const QString& nome);

// Shapes of package names (positions count from 1):
// sequenced "OO-TTTTSSSSSSSS.EXT" (19): 1-2 digits, 3 "-", 4-7 letters, 8-15 digits, 16 ".", 17-19 letters;
// addressed "OODD-TTTTNNNNNNNNN.EXT" (22): 1-4 digits, 5 "-", 6-9 letters, 10-18 digits, 19 ".", 20-22
// letters.
bool fFormaPacoteSequenciado(const QString& nome);
bool fFormaPacoteEnderecado(const QString& nome);

}  // namespace tarvo
