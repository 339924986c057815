#pragma once
// The package database: the small desktop database file that carries a family's changed rows
// between units, and its safety table SEGURANCA.
//
// The sender writes into SEGURANCA the row count of every table of the package just before it is
// zipped; the receiver refuses a package whose tables do not match those counts, so a truncated or
// damaged transfer is never imported.
//
//   sending:   pCriarBanco → builders fill tables → pDescartarControleVazio (batch) →
//              fPacoteComDados (LOTE, NOTA) → fGravarSeguranca → pDefinirSenhaPacote → zip → upload
//   receiving: download → unzip → fPacoteComDefeito → import, or a defect report

#include <QString>

#include <functional>

namespace tarvo {

namespace deskdb {
class Database;
}

// Statistics kinds recorded by the package check.
inline constexpr int kEstatisticaDefeitoArquivo = 4;    // no attempt could open the package
inline constexpr int kEstatisticaDefeitoSeguranca = 5;  // the content did not match SEGURANCA

// Statistics hook: called with the kind and the day (0 = today) for the current connection.
// The statistics table is written by its own module, which installs itself here; the default
// records nothing.
using GravadorEstatistica = std::function<void(int vTipo, double vData)>;
void definirGravadorEstatistica(GravadorEstatistica gravador);

// A package database is built under a temporary name and takes its final name only once it is
// complete (fConcluirBanco): a kill during the build then never leaves a half-made package under a
// name that the re-send, or a later package numbered the same, would trust. fBancoEmConstrucao
// names the temporary file, deletes what an interrupted build left under that name and marks it as
// under construction (deskdb::definirEmConstrucao) until fConcluirBanco or pExcluirBanco.
QString fBancoEmConstrucao(const QString& vArquivo);
// Deletes a database file together with its rollback journal.
void pExcluirBanco(const QString& vArquivo);
// Renames the complete database to its final name, replacing any file of that name. A journal left
// under the final name goes first: SQLite would take it as hot and replay it into the new file.
// False when the rename failed.
bool fConcluirBanco(const QString& vEmConstrucao, const QString& vArquivo);

// Creates an empty package database (general sort order, code page 1252). Throws DbError.
void pCriarBanco(const QString& vArquivo);

// True when some table other than the engine's own holds at least one row. False also when the
// file cannot be read.
bool fPacoteComDados(const QString& vArquivo);

// Drops TABELA_CONTROLE_PRO_UN when it holds no row; every error (a missing table) is ignored.
void pDescartarControleVazio(deskdb::Database& vBanco);

// Writes SEGURANCA (one row per table, alphabetical without regard to case) and stamps DATA_ZEP
// and DATA_WEB of the TABELA_ tables with the sending day. True when it was written and no table
// is empty; an empty table gives the history line "Tabelas vazias no Lote: ..." and False; any
// other error gives the standard problem line and False.
bool fGravarSeguranca(const QString& vArquivo);

// Sets the password of a package that has none. Throws DbError.
void pDefinirSenhaPacote(const QString& vArquivo, const QString& vSenha);

// One attempt of the receiver's check: every data table must be non-empty and match its SEGURANCA
// row exactly, and every SEGURANCA row must name a table of the file.
enum class ConferenciaPacote { Aprovada, FalhaAbertura, FalhaConteudo };
ConferenciaPacote fConferirPacote(const QString& vArquivo);

// True when the package must not be imported: the file is missing, or three attempts a second
// apart could not confirm that every table matches its SEGURANCA row. vVerificar False tests only
// that the file exists.
bool fPacoteComDefeito(const QString& vArquivo, bool vVerificar);

}  // namespace tarvo
