#pragma once
// The exclusions importer: replays on this unit's ERP database the deletions and code changes a
// peer recorded in its TABELA_EXCLUSOES: record deletions (with the records that depend on them),
// product code renames across every table that refers to the product, and customer and supplier
// merges. A deletion that local data still depends on is refused and the record is marked changed
// again, so that it travels back to the other units.
//
// Every table name and condition of a received row is checked before it is used: a row naming a
// table or column that is not a known one, or whose condition leaves the plain grammar of
// condicao_exclusao.h, is skipped with a problem line; every value is bound.

#include <QString>
#include <QVariant>

#include <vector>

namespace tarvo {

class Camada_BaseDados;

// fReceberEXCLUSOES (vArquivo, vLimparPacote): vArquivo, the unzipped package; vLimparPacote (the
// notes flow) first removes from the package itself the records its deletion rows name, so that
// the import that follows does not bring them back. One transaction (nested in the caller's, when
// there is one): False after the problem line, with nothing of the package kept.
bool fReceberEXCLUSOES(const QString& vArquivo, bool vLimparPacote = false);

// The references a product code change renames after the product itself, in order: the column of
// the table; apagarNovo: rows of the new code go first (the new code must be free there); exige:
// a table that must exist for the rename to run ("" = always).
struct RenomeacaoProduto {
    const char* tabela;
    const char* coluna;
    bool apagarNovo;
    const char* exige;
};
const std::vector<RenomeacaoProduto>& fRenomeacoesProduto();

// The deletion guards, on the importer's open ERP database.
bool fProdutoSemMovimento(Camada_BaseDados& vBanco, const QVariant& vCodigo);
bool fFuncionarioSemNotas(Camada_BaseDados& vBanco, const QVariant& vCodigo);
// The customer is the digits of vOnde.
bool fClienteSemPendencias(Camada_BaseDados& vBanco, const QString& vOnde);
// The new code already has this unit's row in vTabela (TABELA_ESTOQUE or TABELA_ESTOQUE_UN).
bool fEstoqueNaUnidade(Camada_BaseDados& vBanco, const QString& vCodigo, const QString& vTabela);

}  // namespace tarvo
