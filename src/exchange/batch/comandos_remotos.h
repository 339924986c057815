#pragma once
// Remote commands and queries: small text files in the exchange folder that make a unit answer a
// query (SQL, at the concentrator), run statements (EXECUTAR), switch the exchange with units
// (ALTERAUN), copy a file from the exchange folder into the program folder (COPIAR) or, at the
// concentrator, prepare an initial load (INICIAL).
//
// Anyone who can write into the exchange folder can place such a file, so:
//  - a query is outside text and runs contained: one SELECT, on a read-only connection (or a
//    read-only server transaction), under an authorizer that allows reads only, with a row cap;
//  - EXECUTAR, ALTERAUN, COPIAR and INICIAL run only with a valid detached signature of the
//    publisher's key (TarvoOn.ini) that was not executed here before; a refused file is never
//    run and is reported once per program run;
//  - the statements of one EXECUTAR file run in one transaction: all of them or none;
//  - COPIAR writes only inside the program folder's tree, never through a link.

#include <QString>

namespace tarvo {

// Rows at most in a query's answer (the history says when the answer was cut).
inline constexpr int kLimiteLinhasConsulta = 100000;
// Bytes at most in a command file (and its signature).
inline constexpr int kTamanhoMaximoComando = 256 * 1024;

// Walks the remote listing once for the kind ("SQL", "EXECUTAR", "ALTERAUN", "COPIAR", "INICIAL")
// and handles each command of the kind whose answer is not listed yet.
void pProcessarComandosRemotos(const QString& vTipo);

// The handlers, each with the command's name from the listing; True when it deleted the command
// file from the server.
bool fExecutarConsultaSQL(const QString& vArquivo);
bool fExecutarComandos(const QString& vArquivo);
bool fAlterarUnidades(const QString& vArquivo);
bool fCopiarArquivoRemoto(const QString& vArquivo);
bool fSolicitarCarregamentoInicial(const QString& vArquivo);

// The table that answers a SELECT: the text after FROM up to WHERE / GROUP BY / HAVING / ORDER
// BY, when it is one plain table name; "TABELA_SQL" for a join, a subquery or anything else.
QString fTabelaDaConsulta(const QString& vSQL);

// True when the name is a command of the kind for the unit (the kind's name test plus the shape
// the handler reads); names that fail are not commands and are ignored.
bool fEhComandoRemoto(const QString& vNome, const QString& vTipo, int vUnidadeAtual);
// The answer name whose presence in the listing means the command was handled.
QString fNomeRespostaComando(const QString& vNome, const QString& vTipo, int vUnidadeAtual);

// The folder a COPIAR command may write into: blank is the program folder; otherwise a folder
// inside the program folder's tree (relative to it, or absolute inside it), existing, with no
// ".." and no link on the way. "" when refused. The result ends with "/".
QString fPastaDestinoCopia(const QString& vPasta);

}  // namespace tarvo
