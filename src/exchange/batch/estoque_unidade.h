#pragma once
// The per-unit stock row of a product (TABELA_ESTOQUE_UN): created or moved by every importer that
// brings a product or a quantity into this unit's ERP database.

#include <QString>

namespace tarvo {

class Camada_BaseDados;

// pAtualizarEstoqueUnidade (vCodigo, vUnidade, vQuantidade, vModo, vTipo, vDataVenda, [vDataContagem])
//  vModo: 0 subtracts vQuantidade, any other value adds it, 2 replaces the current value.
//  vTipo: 0 stock, 1 consignment, 2 on order; another value writes only the dates.
//  vDataVenda: 0 = no sale date; vDataContagem < 0 = not given.
// A new row of this unit starts from the product's global quantities; of another unit, from
// ±vQuantidade. Errors (DbError) reach the caller.
void pAtualizarEstoqueUnidade(const QString& vCodigo, int vUnidade, double vQuantidade, int vModo, int vTipo,
                              double vDataVenda, double vDataContagem = -1);
// The same on a database object the caller already holds (an importer inside its transaction).
void pAtualizarEstoqueUnidade(Camada_BaseDados& vBanco, const QString& vCodigo, int vUnidade,
                              double vQuantidade, int vModo, int vTipo, double vDataVenda,
                              double vDataContagem = -1);

}  // namespace tarvo
