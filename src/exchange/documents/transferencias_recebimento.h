#pragma once
// The import of a transfer package: into the pending store of the module database (where a
// received transfer waits until it is received into stock), or straight into the ERP database
// (the matrix's copy of transfers between two other units, requests, and the posting of a pending
// note at its receipt).

#include <QString>

#include <QtGlobal>
#include <cstdint>

#include <optional>

namespace tarvo {

class Camada_BaseDados;

// Which filter of the ERP mode: the notes of the package, or the one note of a LINK.
// vFiltro is always a condition written by this program ("LINK >= 0", "Link > 0", "LINK=77"); the
// values of a package never reach it.
//
// fReceberTRANSFERENCIAS (vArquivo, vCopiaTarvo, vFiltro): vArquivo a package database or the
// module database (both carry the module password). vCopiaTarvo False: the notes and items into
// the pending store (a note received again replaces the pending one), and the products and colours
// the ERP does not know yet into the ERP; True: the notes and items satisfying vFiltro into the ERP
// database (either engine). One transaction over every database involved; True when committed.
bool fReceberTRANSFERENCIAS(const QString& vArquivo, bool vCopiaTarvo, const QString& vFiltro);
// The ERP mode on a server database (the same path serves both engines).
bool fCopiarTransferenciaServidor(const QString& vArquivo, const QString& vFiltro);

// The notes of a received package are exactly the document its name addresses: every note has
// the name's LINK and TIPO vTipo, and its issuing unit and destination are the name's units
// (vEmQualquerOrdem: in either order, as requests travel both ways). False when not, or when
// the package has no note.
bool fPacoteConfereComNome(const QString& vArquivo, std::int64_t vLink, int vTipo, int vOrigem, int vDestino,
                           bool vEmQualquerOrdem = false);

// The header texts of a note that may never stay empty (the invoice screens require them) get one
// blank where they are null or empty.
void pPreencherTextosNota(Camada_BaseDados& vBanco, qlonglong vLink);

// fTraduzirCodigosPendentes (vUnidade): applies to the pending items the product-code changes this
// unit sent in its own batch packages that unit vUnidade has not answered yet. False when an
// update failed.
bool fTraduzirCodigosPendentes(int vUnidade);

}  // namespace tarvo
