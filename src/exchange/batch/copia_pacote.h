#pragma once
// The statements the builders use to copy ERP rows into a package file, on either kind of ERP
// database (the server's rows are streamed into the package by the access layer).

#include <QString>

#include "db/deskdb.h"

namespace tarvo {

class Camada_BaseDados;

// " IN '<file>'" for a SELECT ... INTO: the file name with its apostrophes doubled.
QString fClausulaPacote(const QString& vArquivo);

// Whether a query on the ERP yields a row (only the first row is asked for).
bool fTemLinhas(Camada_BaseDados& vBanco, const QString& vSQL, const deskdb::Parametros& vParametros = {});

// Copies "SELECT vLista vResto" into the package table vTabela: created by the first copy
// (vAnexar False), appended to by later ones (vAnexar True).
void pCopiarParaPacote(Camada_BaseDados& vBanco, const QString& vArquivo, const QString& vTabela,
                       const QString& vLista, const QString& vResto, bool vAnexar,
                       const deskdb::Parametros& vParametros = {});

// The cut-off date as the copy statements write it: "#yyyy/mm/dd#".
QString fDataPacote(double vData);

// The builders' problem line: "### PENDÊNCIA DO SISTEMA. Erro n - d(source) (tag). ###".
void pGravarPendenciaEnvio(int vNumero, const QString& vDescricao, const QString& vOrigem,
                           const QString& vTag);

}  // namespace tarvo
