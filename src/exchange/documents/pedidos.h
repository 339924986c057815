#pragma once
// Orders (family PEDD): the matrix registers orders on behalf of the other units (UNIDADE_NEGOCIO
// of the order is the unit that receives the goods) and sends each changed order, in a package of
// its own, to its unit. The unit stores it under its own numbering, raises the ordered quantity of
// the products and of its stock rows, writes an order movement, records the number mapping in
// TABELA_PEDIDOS_RECEBIDOS and answers.
//
// Order numbers of the matrix and of a unit are independent: a number already taken at the unit
// gives the order the next free one below 20000000 (numbers from there up belong to the unit's own
// series and are never produced here). The mapping makes a changed order, sent again, replace the
// one it replaced before under the same local number.

#include <QString>
#include <QVariant>

#include <cstdint>

namespace tarvo {

class Camada_BaseDados;

// Highest local number the renumbering may hand out, plus one.
inline constexpr std::int64_t kLimiteNumeroPedido = 20000000;

// Builds the packages of the orders changed since vDataReferencia in the sent folder; their
// names (22 characters each) back to back, "" when none, "0" on failure.
QString fEnviarPEDIDOS(double vDataReferencia);

// Clears the change mark of an order once its package was uploaded.
bool fLimparMarcaPedido(std::int64_t vNumero);

// Whether a received, verified order package does not hold what its name says: it must come from
// the matrix to this unit and carry exactly the order of its number, for this unit. Such a package
// is defective.
bool fPedidoDivergente(const QString& vArquivoMdb, const QString& vNome);

// Imports the unzipped order package vArquivo (full path). One transaction; False after the
// problem line, with nothing changed.
bool fReceberPEDIDOS(const QString& vArquivo);

// True when an order of matrix number vNumero was received; vNumero then becomes its local number.
bool fPedidoJaRecebido(std::int64_t& vNumero);

// Removes the received order of matrix number vNumero (its local copy, the ordered quantities of
// its open items and the mapping). True also when there is nothing to remove. The exclusions
// import calls it when the matrix deleted the order.
bool fDesfazerPedido(std::int64_t vNumero);

// Column vCampo of the row of vTabela whose CODIGO is vCodigo ("" when absent). vIndice names the
// table's index on CODIGO (the search is the same on both kinds of database).
QString fBuscarCampo(const QString& vTabela, const QString& vIndice, const QString& vCampo,
                     const QVariant& vCodigo);
QString fBuscarCampo(Camada_BaseDados& vBanco, const QString& vTabela, const QString& vCampo,
                     const QVariant& vCodigo);

}  // namespace tarvo
