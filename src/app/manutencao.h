#pragma once
// The maintenance requests plugged into the cycle (update check, database upload, compaction)
// and the start of the updater when a newer version waits on the server.

#include <QString>

namespace tarvo {

struct ServicosMotor;

// Binds pVerificarAtualizacao, pPedidoBanco, pPedidoCompactacao and pAtualizarPrograma.
void pLigarManutencao(ServicosMotor& s);

// The tag after "Online" for the updater: the first character of the version offered on the
// server, or its first two when the first is "1"; the own major version when none was offered
// (or the offer is not a version).
QString fParametroAtualizador(const QString& versaoServidor, int versaoMaior);

// pAtualizarPrograma: starts the updater of the program folder (detached, by argument vector;
// "--headless" for a service) and ends the program. Warns and goes on when it is missing.
void pAtualizarPrograma();

// tarvoon --once with an update pending: the updater runs to its end (its history on stdout).
// 0 when the program of the folder then answers --version with the offered version; 2 (the
// reason on stderr) when the update was refused or failed, and the old program stays.
int fAtualizarAteConcluir();

}  // namespace tarvo
