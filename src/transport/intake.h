#pragma once
// Package intake: which packages of a family this unit still has to receive, which of its own
// packages every addressee has answered, which of its own responses are obsolete, the next
// sequence number of an outgoing package, and turning a downloaded archive back into a package
// database.
//
// The classifiers read only the last listing of the exchange folder; each comes in two forms: a
// core over an explicit listing and unit context (pure, used by the tests and by callers that
// hold a listing of their own), and the form the family flows call, which reads the process-wide
// listing and configuration.

#include <QString>
#include <QStringList>
#include <QTime>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "db/camada_basedados.h"

namespace tarvo {

// The units as the classifiers see them.
struct ContextoPacotes {
    int unidadeAtual = 0;   // vUnidadeAtual
    int unidadeMatriz = 0;  // vUnidadeMatriz (the concentrator)
    struct Unidade {
        int codigo = 0;
        bool online = false;  // UNMROnLine: the exchange with that unit is switched on
    };
    std::vector<Unidade> unidades;  // OnLineUNMR

    bool unidadeOnLine(int codigo) const;
};

// A unit of the module's list (OnLineUNMR).
struct UnidadeModulo {
    int codigo = 0;       // UNMRCodigo
    QString descricao;    // UNMRDescricao
    bool online = false;  // UNMROnLine
};

// Throws the error of a unit without configuration (DbError).
[[noreturn]] void pFonteUnidadeAusente();

// What the transport reads of the unit it runs at. The program that uses the transport supplies
// them (the engine binds them to the module's configuration and the ERP database); a source that
// was not supplied fails as a unit without configuration does: the classifiers then find nothing
// and the re-sends stop with their error line.
struct FontesUnidade {
    // vUnidadeAtual and vUnidadeMatriz, in this order.
    std::function<std::pair<int, int>()> codigosUnidade = []() -> std::pair<int, int> {
        pFonteUnidadeAusente();
    };
    // The module's unit list (OnLineUNMR).
    std::function<std::vector<UnidadeModulo>()> unidades = []() -> std::vector<UnidadeModulo> {
        pFonteUnidadeAusente();
    };
    // The ERP database of the unit.
    std::function<std::unique_ptr<Camada_BaseDados>()> abrirBaseErp =
        []() -> std::unique_ptr<Camada_BaseDados> { pFonteUnidadeAusente(); };
};
void definirFontesUnidade(FontesUnidade fontes);
const FontesUnidade& fontesUnidade();

// Answers whether the note with this LINK was cancelled at this unit (no row, or SITUACAO true);
// an error counts as not cancelled.
using ConsultaNotaCancelada = std::function<bool(std::int64_t link)>;

// ---- cores over an explicit listing ----

// Names to receive, back to back (each of the family's width), in listing order.
QString fArquivosReceber(const QStringList& listagem, const ContextoPacotes& contexto, const QString& vTipo,
                         const QString& vUnidadesIgnoradas);
// Own package names that may be deleted, back to back.
QString fArquivosDeletar(const QStringList& listagem, const ContextoPacotes& contexto, const QString& vTipo,
                         const ConsultaNotaCancelada& notaCancelada = {});
// Own files that pExcluirRespostas deletes: responses whose package is gone (and, for stock, the
// own packages of the previous cycle).
QStringList fRespostasObsoletas(const QStringList& listagem, const ContextoPacotes& contexto,
                                const QString& vTipo);
// Own files of a sequenced family in the local work folder (vPastaEnviados) that are no longer
// needed: archives (the re-send zips the database again), and databases whose package is neither
// listed nor named by a listed defect report (a failed upload, a kill after the remote delete).
// LOTE and NOTA only: the stock files go at every clean start.
QStringList fPacotesPropriosObsoletos(const QStringList& locais, const QStringList& listagem,
                                      const ContextoPacotes& contexto, const QString& vTipo);
// The next sequence number at the given time; nullopt when the counter would no longer fit the
// fixed-width name (more than 9999 own LOTE/NOTA packages outstanding), or for a family that
// does not number its packages by sequence.
std::optional<std::int32_t> fProximoNumero(const QStringList& listagem, const ContextoPacotes& contexto,
                                           const QString& vTipo, const QTime& hora);

// ---- the forms the family flows call ----

// The units of the running program (fontesUnidade()).
ContextoPacotes fContextoPacotes();
// The names of the last listing (vArquivosFTP), the empty record left out.
QStringList fNomesListados();

QString fArquivosReceber(const QString& vTipo, const QString& vUnidadesIgnoradas);
// The TNFE cancelled-note test runs on the ERP database.
QString fArquivosDeletar(const QString& vTipo);
// Deletes the obsolete own responses, then reads the listing again without history lines.
// Every error is ignored.
void pExcluirRespostas(const QString& vTipo);
// 0 when no number is free: a problem line is written and the caller builds nothing, so the
// change marks stay and the records go with a later package.
std::int32_t fProximoNumeroArquivo(const QString& vTipo);
// The exchange switch of a unit of the module's list; False when the code is absent.
bool fUnidadeOnLine(std::int16_t vCodigo);

// Packs (vCompactar True: vOrigem → archive vDestino) or unpacks (vOrigem archive → package
// database vDestino). Unpacking first checks the archive against its listed size, unless its
// name marks a manual exchange ("MANUAL"). The format follows the archive's extension: ".ZIP"
// (any case) or the older single-file format.
bool fCompactarArquivo(bool vCompactar, const QString& vOrigem, const QString& vDestino, bool vMostrarErro);

// Deletes the leftovers of earlier cycles from the local work folders, the unfinished files of an
// interrupted write (a package database being built, its journal, temporary copies) included.
void pLimparPastasLocais();
// fPacotesPropriosObsoletos over vPastaEnviados and the last listing; to be called only right after
// a listing that succeeded. Every error is ignored.
void pLimparPacotesProprios(const QString& vTipo);

}  // namespace tarvo
