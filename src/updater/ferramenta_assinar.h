#pragma once
// The publisher's signing tool (tarvoon-assinar), run on the publisher's machine and never at a
// unit: it makes the key pair once and signs the update and remote command files before they are
// placed on the server.
//
//   tarvoon-assinar --gerar-chaves PREFIXO          PREFIXO.pub (public key) and PREFIXO.sec (0600)
//   tarvoon-assinar --assinar PREFIXO.sec ARQUIVO...  each file's .SIG beside it
//   tarvoon-assinar --verificar PREFIXO.pub ARQUIVO... 0 when every signature holds, 1 otherwise
//
// Exit 2 with a message on bad use (unknown option, missing argument, unreadable key or file,
// a key file that already exists).

#include <QStringList>
#include <QTextStream>

namespace tarvo {

int fExecutarFerramentaAssinar(const QStringList& argumentos, QTextStream& saida, QTextStream& erros);

}  // namespace tarvo
