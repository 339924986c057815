// Kept alone in its object file: a program built with another version (a test's "newer" program)
// links its own copy of this file ahead of the library's.
#include "common/versao.h"

#ifndef TARVO_VERSAO_MAIOR
#define TARVO_VERSAO_MAIOR 1
#define TARVO_VERSAO_MENOR 0
#define TARVO_VERSAO_REVISAO 0
#endif

namespace tarvo {

QString fVersaoPrograma() {
    return QStringLiteral("%1.%2.%3")
        .arg(TARVO_VERSAO_MAIOR)
        .arg(TARVO_VERSAO_MENOR, 2, 10, QLatin1Char('0'))
        .arg(TARVO_VERSAO_REVISAO, 2, 10, QLatin1Char('0'));
}

int fVersaoMaior() {
    return TARVO_VERSAO_MAIOR;
}

}  // namespace tarvo
