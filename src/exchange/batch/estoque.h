#pragma once
// The stock snapshot (family ESTQ): every unit publishes all of its own stock rows, and every
// other unit replaces its copy of that unit's stock with them, so each ERP database shows the
// stock of the whole network.
//
// A snapshot is complete: a row of the sender that the snapshot no longer carries goes away at the
// receiver. The replacement is one transaction of the default workspace (on a database server the
// server joins it): a failure leaves the receiver's previous copy whole. A receiver's own rows are
// never touched, whatever a package claims.

#include <QString>

namespace tarvo {

class Camada_BaseDados;

namespace deskdb {
class Database;
}

// Builds the stock package database vArquivo (this unit's rows of TABELA_ESTOQUE and
// TABELA_ESTOQUE_UN), writes its safety table and password and zips it into vArquivoZip.
bool fEnviarESTOQUE(const QString& vArquivoZip, const QString& vArquivo);

// Unzips the received vArquivo (a name in the received folder), checks it against its safety table
// and imports the snapshot of unit vUnidade; the local files go once it was imported.
bool fReceberEstoque(int vUnidade, const QString& vArquivo);

// The import itself, one transaction, of an unzipped and checked snapshot of unit vUnidade (still
// with the module password; this receiver's copy loses it).
bool fImportarEstoque(int vUnidade, const QString& vArquivoMdb);
// The same import with TABELA_ESTOQUE_UN merged by the in-memory comparison row by row, on either
// engine: the reference the set-based merge must agree with.
bool fImportarEstoquePorLinha(int vUnidade, const QString& vArquivoMdb);

// Replaces, in vBanco, the rows of unit vUnidade of TABELA_ESTOQUE_UN / TABELA_ESTOQUE by those of
// the package table: changed rows rewritten, missing ones deleted, new ones inserted; identical
// rows are not written. Errors (DbError) reach the caller with the function's name as source.
void Atualizar_TABELA_ESTOQUE_UN_SqlServer(Camada_BaseDados& vBanco, deskdb::Database& vPacote, int vUnidade);
void Atualizar_TABELA_ESTOQUE_SqlServer(Camada_BaseDados& vBanco, deskdb::Database& vPacote, int vUnidade);

// Recreates table vTabela of vBancoOrigem in vBancoDestino under the name vNome (what follows the
// first "." when it has one): its columns with type, size and attributes (text columns accept
// empty text) and, with vIndices, its indexes. A table of that name is dropped first.
bool fCopiarEstruturaTabela(deskdb::Database& vBancoOrigem, deskdb::Database& vBancoDestino,
                            const QString& vTabela, const QString& vNome, bool vIndices);

// TABELA_UNIDADE_NEGOCIO.DATA_ULTIMO_ESTOQUE of the unit = now. Errors reach the caller.
void pAtualizarDataUltimoEstoque(Camada_BaseDados& vBanco, int vUnidade);

}  // namespace tarvo
