#pragma once
// Name grammar of the files that units leave for each other in the exchange folder.
//
// Who sent a package, to whom it goes, its order and whether it was answered is carried only by
// its name, so every name is read through the parsers below, which accept only the exact
// fixed-width shape of the family with digits in every numeric field. A stray name (a
// hand-uploaded file, a name of the wrong width) is simply "not a package": it never enters the
// back-to-back name lists, a path, an SQL text or an FTP command.
//
//   sequenced package   OO-TTTTSSSSSSSS.EXT      19   LOTE, NOTA, ESTQ
//   addressed package   OODD-TTTTNNNNNNNNN.EXT   22   TRAN, TNFE, PEDD, SOLI
//   response            RR + first 16/19 + "TXT"  21/24
//   DEL response        RR + whole DEL marker    24   (TRAN only)
//   defect report       RR + first 15/18 + "DEFEITO.TXT"  28/31
//
// Package extensions: ZIP (archive), TRV (older archive format, accepted on intake), DEL
// (cancellation marker of a transfer already sent, TRAN only).

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tarvo {

enum class FormaPacote { Nenhuma, Sequenciado, Enderecado };

// The shape of a family tag ("LOTE" → sequenced, "TRAN" → addressed, unknown → Nenhuma).
FormaPacote fFormaDaFamilia(const QString& vTipo);
// Width of one package name of the family in the back-to-back lists: 19, 22, or 0 when unknown.
int fLarguraNomePacote(const QString& vTipo);
// A unit code written with two digits ("00").
QString fFormatarUnidade(int vCodigo);

// Largest sequence a sequenced name can carry, and the largest counter of the LOTE/NOTA
// sequences (counter × 10000 + minutes × 100 + seconds): a fifth counter digit would widen the name.
inline constexpr std::int64_t kMaiorSequencia = 99999999;
inline constexpr int kMaiorContador = 9999;

struct NomePacote {
    QString nome;             // the whole name, as listed (upper case)
    QString tipo;             // family tag
    int origem = 0;           // characters 1-2
    int destino = -1;         // characters 3-4 of an addressed name; -1 for a sequenced one
    std::int64_t numero = 0;  // sequence (8 digits) or document number (9 digits)
    QString extensao;         // "ZIP", "TRV" or "DEL"

    bool enderecado() const { return destino >= 0; }
    bool exclusao() const { return extensao == QLatin1String("DEL"); }
    // The name up to and including the dot: "01-LOTE00134709." / "0103-TRAN000000777.".
    QString raiz() const;
    QString nomeBanco() const { return raiz() + QStringLiteral("MDB"); }
    QString nomeArquivo() const { return raiz() + QStringLiteral("ZIP"); }
};

// Parses a package name of the given family (exact width, digits, tag, allowed extension).
std::optional<NomePacote> fLerNomePacote(const QString& vNome, const QString& vTipo);

// Builds package names (extension without the dot). Numbers that do not fit the field give "".
QString fNomePacoteSequenciado(int vOrigem, const QString& vTipo, std::int64_t vNumero,
                               const QString& vExtensao);
QString fNomePacoteEnderecado(int vOrigem, int vDestino, const QString& vTipo, std::int64_t vNumero,
                              const QString& vExtensao);

// Response of unit vUnidade to a package: its code + the package up to the dot + "TXT"; to a DEL
// marker, its code + the whole marker name. "" when vPacote is not a package name.
QString fNomeResposta(int vUnidade, const QString& vPacote);
// Defect report of unit vUnidade about a package: its code + the package without the dot and
// extension + "DEFEITO.TXT". "" when vPacote is not a package name.
QString fNomeDefeito(int vUnidade, const QString& vPacote);

struct NomeResposta {
    int unidade = 0;    // the answering unit (characters 1-2)
    NomePacote pacote;  // the package answered; extension "ZIP", or "DEL" for a DEL response
};
// Parses a response (ordinary or DEL) to a package of the given family.
std::optional<NomeResposta> fLerNomeResposta(const QString& vNome, const QString& vTipo);

struct NomeDefeito {
    int unidade = 0;    // the reporting unit (characters 1-2)
    NomePacote pacote;  // the package reported (extension "ZIP"); its origin is characters 3-4
};
// Parses a defect report about a package of the given family.
std::optional<NomeDefeito> fLerNomeDefeito(const QString& vNome, const QString& vTipo);

}  // namespace tarvo
