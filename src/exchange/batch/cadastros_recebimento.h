#pragma once
// The master-data importer: merges the master-data tables of a received batch package into this
// unit's ERP database, deciding record by record whether a received record is inserted,
// overwritten or left alone, which columns it may never overwrite, and what a received product
// brings along (this unit's stock row, minimum and maximum, product control row).
//
// One call is one transaction of the default workspace on the shared ERP connection: a failure
// rolls everything back, so the ERP stays as it was and the package stays unanswered.

#include <QString>

#include <functional>

namespace tarvo {

class Camada_BaseDados;

// fReceberCADASTROS (vArquivo, vMostrarProgresso, vForm, vCarregamentoInicial): vArquivo is the
// unzipped package; vForm advances the caller's progress bar by one step per merged table (only
// with vMostrarProgresso); vCarregamentoInicial overwrites regardless of dates and merges the
// tables marked "or initial load" regardless of their switch.
bool fReceberCADASTROS(const QString& vArquivo, bool vMostrarProgresso = false,
                       const std::function<void()>& vForm = {}, bool vCarregamentoInicial = false);

// The same import with the products of a server database decided and written one statement at a
// time (the reference the windowed import must match; also the path on a desktop file).
bool fReceberCADASTROSPorRegistro(const QString& vArquivo, bool vCarregamentoInicial = false);

// Codes of the products the last import inserted, each between apostrophes, comma-separated;
// emptied by the batch flow before each import, read by the product-location hand-off.
QString& vProdutosNovos();

// The product routines of the import (also used by the other importers of products).
void pAtualizarControleProduto(Camada_BaseDados& vBanco, const QString& vCodigo, int vUnidade,
                               bool vEnviaProdutos, bool vSituacao);
void pAtualizarMinimoMaximo(Camada_BaseDados& vBanco, const QString& vCodigo, double vMinimo, double vMaximo);
// A product inserted at the Rantel network's units is re-dated with its tax status to be reviewed.
void pMarcarStatusImpostos(Camada_BaseDados& vBanco, const QString& vCodigo);

// The set-based insert from a package table into the ERP table of the same name (statement text,
// for callers that run it on a package without password): the ERP columns that the package table
// also has, less the excluded ones.
QString fComandoInsercaoEmMassa(const QStringList& vColunasPacote, const QStringList& vColunasTarvo,
                                const QString& vTabela, const QString& vArquivoTarvo, const QString& vExcluir,
                                const QString& vWhere);

}  // namespace tarvo
