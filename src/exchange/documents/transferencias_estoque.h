#pragma once
// The receipt into stock of the transfers waiting in the pending store: receiving (the note posted
// to the ERP database, a stock movement per item, prices and tax values brought up to date, the
// transfer registered and its answer queued for the issuing unit), settling a transfer that is
// already in the ERP, cancelling a receipt, and reversing a received transfer that its issuing
// unit cancelled.
//
// The notes are named by their LINKs (integers read from the pending store); every statement binds
// them, so no condition text travels between the windows and the engine. Receiving, settling and
// cancelling are each one transaction over the ERP database and the module database: when they
// fail, neither changes.

#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "db/deskdb.h"

namespace tarvo {

class Camada_BaseDados;

using LinksTransferencia = std::vector<std::int64_t>;

// One row of TABELA_NOTA2 as read, by upper-case column name.
using LinhaItem = QVariantHash;

// A statement collected during the receipt and run after the notes were posted.
struct ComandoPendente {
    QString sql;
    deskdb::Parametros parametros;
};

// The note whose items a movement belongs to: the comment names its number and issuing unit.
struct NotaMovimento {
    QVariant numero;
    int origem = 0;
    bool consignada = false;
    int funcionario = 0;
};

// The note is in the ERP database (received earlier, by this module or by hand).
bool fTransferenciaNoTarvo(std::int64_t vLink);

// Receives into stock the pending notes of vLinks, for the employee vFuncionario() who must hold
// the right to receive. A note not confirmed in the conference or whose items do not add up to
// its value stays pending; the others are received. False on a failure (nothing of this call
// stays), after the problem line; the caller may offer a retry.
bool fReceberTransferenciasEstoque(const LinksTransferencia& vLinks, bool vMostrarProgresso);
// Settles the pending notes of vLinks that are already in the ERP: registered and answered, no
// stock movement. vNumeros gets their numbers joined by ", ".
bool fBaixarTransferenciasRecebidas(const LinksTransferencia& vLinks, QString& vNumeros);
// Cancels the receipt of the pending notes of vLinks (the right to cancel is checked): registered
// as received and deleted, both answers queued, removed from the pending store. False without a
// message (the caller offers a retry).
bool fCancelarRecebimento(const LinksTransferencia& vLinks);
// Reverses the stock entry of a received transfer (its issuing unit cancelled it): opposite
// movements, and the note and its items marked cancelled. One transaction.
bool fEstornarTransferencia(std::int64_t vLink);

// The stock movement of the product whose Tipo 20 row is itens[posicao]: the product's totals,
// its per-unit row, its colour/size, rug or serial rows and one movement per row. Leaves posicao
// on the last detail row it handled. vMovimentacao 1 enters the goods, 0 takes them out again.
// Its own (inner) transaction; False after rolling it back.
bool fMovimentarItemTransferencia(Camada_BaseDados& vBase, const std::vector<LinhaItem>& vItens,
                                  std::size_t& vPosicao, int vSegundos, int vMinutos,
                                  const NotaMovimento& vNota, int vMovimentacao, bool vMostrarProgresso);

// Total area in square metres of the detail rows of a rug product of the note (ERP database).
double fAreaTapete(std::int64_t vLink, const QString& vCodigo, Camada_BaseDados& vBase);
// The per-unit ICMS substitution values of the note's products (from the pending store), as
// UPDATE statements added to vComandos.
void pValoresICMSST(std::int64_t vLink, Camada_BaseDados& vBase, deskdb::Database& vPendentes,
                    std::vector<ComandoPendente>& vComandos);
// Purchase, replacement and average cost of the note's products (from the posted note), as
// UPDATE statements added to vComandos.
void pValoresProduto(std::int64_t vLink, Camada_BaseDados& vBase, std::vector<ComandoPendente>& vComandos);

// ---- the actions of the transfers window, the item listing and the transfers menu ----

// The employee prompt of the windows (0 or less: nobody identified).
int fPedirFuncionarioTransferencia(const QString& vOperacao);
// Receives the chosen pending notes after the employee prompt: those already in the ERP are
// settled (their numbers told in a message), the others received into stock, tried again while
// the receipt fails and the user answers Yes to vPerguntaRepetir.
void pReceberTransferencias(const LinksTransferencia& vLinks, bool vMostrarProgresso,
                            const QString& vPerguntaRepetir);
// Cancels the receipt of the chosen pending notes after the employee prompt, tried again while it
// fails and the user answers Yes to vPerguntaRepetir.
void pCancelarTransferencias(const LinksTransferencia& vLinks, const QString& vPerguntaRepetir);
// Marks sent notes (vTodas) changed today so the next cycle sends them again; the register rows
// of vAtivas (not deleted) wait for a new answer. False when the ERP refused the change (the
// layer told the user).
bool fReenviarTransferencias(const LinksTransferencia& vTodas, const LinksTransferencia& vAtivas);

// A pending note as the transfers menu lists it.
struct NotaPendente {
    std::int64_t link = 0;
    qlonglong numero = 0;
    double dia = 0;
    int unidade = 0;
};
// The pending notes, the most recent number first. Errors reach the caller (DbError).
std::vector<NotaPendente> fNotasPendentes();

}  // namespace tarvo
