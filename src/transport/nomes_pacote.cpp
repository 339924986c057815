/*
 * Builds and parses the fixed-width names of packages, responses and defect reports. The family
 * tag decides the shape, which fixes the width and the field positions. fLerNomePacote checks
 * every field and extracts origin, destination, number and extension, while the builders zero-pad
 * fields and give "" when a number does not fit. Response and defect names are derived from a
 * parsed package through raiz(), and are read back by rebuilding the package name and passing it
 * through fLerNomePacote again.
 */
#include "transport/nomes_pacote.h"

namespace tarvo {

namespace {

constexpr int kLarguraSequenciado = 19;
constexpr int kLarguraEnderecado = 22;

bool somenteDigitos(const QString& s, int inicio, int tamanho) {
    // A span that falls outside the string gives false instead of an out-of-range read.
    if (inicio < 0 || tamanho <= 0 || inicio + tamanho > s.size()) return false;
    for (int i = inicio; i < inicio + tamanho; ++i) {
        const QChar c = s.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

// Used only on spans that somenteDigitos approved, so the conversion cannot fail: "07" gives 7.
int numeroEm(const QString& s, int inicio, int tamanho) {
    return s.mid(inicio, tamanho).toInt();
}

bool extensaoAceita(const QString& tipo, const QString& ext) {
    if (ext == QLatin1String("ZIP") || ext == QLatin1String("TRV")) return true;
    // Cancellation markers exist only for transfers already sent.
    return ext == QLatin1String("DEL") && tipo == QLatin1String("TRAN");
}

// Zero-pads to the width, so digitos(134709, 8) gives "00134709". A longer number is not cut,
// which is why the builders check the ranges first.
QString digitos(std::int64_t numero, int largura) {
    return QStringLiteral("%1").arg(numero, largura, 10, QLatin1Char('0'));
}

}  // namespace

FormaPacote fFormaDaFamilia(const QString& vTipo) {
    if (vTipo == QLatin1String("LOTE") || vTipo == QLatin1String("NOTA") || vTipo == QLatin1String("ESTQ"))
        return FormaPacote::Sequenciado;
    if (vTipo == QLatin1String("TRAN") || vTipo == QLatin1String("TNFE") || vTipo == QLatin1String("PEDD") ||
        vTipo == QLatin1String("SOLI"))
        return FormaPacote::Enderecado;
    return FormaPacote::Nenhuma;
}

int fLarguraNomePacote(const QString& vTipo) {
    switch (fFormaDaFamilia(vTipo)) {
        case FormaPacote::Sequenciado:
            return kLarguraSequenciado;
        case FormaPacote::Enderecado:
            return kLarguraEnderecado;
        case FormaPacote::Nenhuma:
            break;
    }
    return 0;
}

QString fFormatarUnidade(int vCodigo) {
    return digitos(vCodigo, 2);
}

QString NomePacote::raiz() const {
    return nome.left(enderecado() ? 19 : 16);
}

std::optional<NomePacote> fLerNomePacote(const QString& vNome, const QString& vTipo) {
    const FormaPacote forma = fFormaDaFamilia(vTipo);
    if (forma == FormaPacote::Nenhuma) return std::nullopt;
    NomePacote p;
    p.nome = vNome;
    p.tipo = vTipo;
    // The three extension characters are not tested here; extensaoAceita below admits only ZIP,
    // TRV, or DEL for TRAN.
    if (forma == FormaPacote::Sequenciado) {
        // OO-TTTTSSSSSSSS.EXT
        if (vNome.size() != kLarguraSequenciado || !somenteDigitos(vNome, 0, 2) ||
            vNome.at(2) != QLatin1Char('-') || vNome.mid(3, 4) != vTipo || !somenteDigitos(vNome, 7, 8) ||
            vNome.at(15) != QLatin1Char('.'))
            return std::nullopt;
        p.origem = numeroEm(vNome, 0, 2);
        p.numero = vNome.mid(7, 8).toLongLong();
        p.extensao = vNome.mid(16, 3);
    } else {
        // OODD-TTTTNNNNNNNNN.EXT
        if (vNome.size() != kLarguraEnderecado || !somenteDigitos(vNome, 0, 4) ||
            vNome.at(4) != QLatin1Char('-') || vNome.mid(5, 4) != vTipo || !somenteDigitos(vNome, 9, 9) ||
            vNome.at(18) != QLatin1Char('.'))
            return std::nullopt;
        p.origem = numeroEm(vNome, 0, 2);
        // A destino of 0-99 is what makes enderecado() true; "0103-..." gives origem 1 and destino
        // 3.
        p.destino = numeroEm(vNome, 2, 2);
        p.numero = vNome.mid(9, 9).toLongLong();
        p.extensao = vNome.mid(19, 3);
    }
    if (!extensaoAceita(vTipo, p.extensao)) return std::nullopt;
    return p;
}

QString fNomePacoteSequenciado(int vOrigem, const QString& vTipo, std::int64_t vNumero,
                               const QString& vExtensao) {
    // The tag must belong to a sequenced family and each number must fit its field, origin in two
    // digits and sequence in eight; otherwise the result is "". vExtensao is appended as given.
    if (fFormaDaFamilia(vTipo) != FormaPacote::Sequenciado || vOrigem < 0 || vOrigem > 99 || vNumero < 0 ||
        vNumero > kMaiorSequencia)
        return {};
    return fFormatarUnidade(vOrigem) + QLatin1Char('-') + vTipo + digitos(vNumero, 8) + QLatin1Char('.') +
           vExtensao;
}

QString fNomePacoteEnderecado(int vOrigem, int vDestino, const QString& vTipo, std::int64_t vNumero,
                              const QString& vExtensao) {
    if (fFormaDaFamilia(vTipo) != FormaPacote::Enderecado || vOrigem < 0 || vOrigem > 99 || vDestino < 0 ||
        vDestino > 99 || vNumero < 0 || vNumero > 999999999)
        return {};
    return fFormatarUnidade(vOrigem) + fFormatarUnidade(vDestino) + QLatin1Char('-') + vTipo +
           digitos(vNumero, 9) + QLatin1Char('.') + vExtensao;
}

namespace {

// Guesses the family from the width and takes the tag from its fixed position; fLerNomePacote then
// rejects an unknown tag. "0103-TRAN000000777.ZIP" is 22 characters, so its tag is read as "TRAN".
std::optional<NomePacote> lerQualquerPacote(const QString& nome) {
    const int largura = nome.size();
    if (largura == kLarguraSequenciado) return fLerNomePacote(nome, nome.mid(3, 4));
    if (largura == kLarguraEnderecado) return fLerNomePacote(nome, nome.mid(5, 4));
    return std::nullopt;
}

}  // namespace

QString fNomeResposta(int vUnidade, const QString& vPacote) {
    const auto p = lerQualquerPacote(vPacote);
    if (!p || vUnidade < 0 || vUnidade > 99) return {};
    // Unit 2 answering "0103-TRAN000000777.DEL" gives "020103-TRAN000000777.DEL".
    if (p->exclusao()) return fFormatarUnidade(vUnidade) + p->nome;
    return fFormatarUnidade(vUnidade) + p->raiz() + QStringLiteral("TXT");
}

QString fNomeDefeito(int vUnidade, const QString& vPacote) {
    const auto p = lerQualquerPacote(vPacote);
    if (!p || p->exclusao() || vUnidade < 0 || vUnidade > 99) return {};
    // chopped(1) drops the dot: unit 2 reporting on "01-LOTE00134709.ZIP" gives
    // "0201-LOTE00134709DEFEITO.TXT", 28 characters.
    return fFormatarUnidade(vUnidade) + p->raiz().chopped(1) + QStringLiteral("DEFEITO.TXT");
}

std::optional<NomeResposta> fLerNomeResposta(const QString& vNome, const QString& vTipo) {
    const int largura = fLarguraNomePacote(vTipo);
    // RR + package up to the dot + "TXT", or RR + a DEL marker: both are two characters longer
    // than a package name of the family.
    if (largura == 0 || vNome.size() != largura + 2 || !somenteDigitos(vNome, 0, 2)) return std::nullopt;
    const QString resto = vNome.mid(2);
    QString pacote;
    // A ".TXT" name is turned back into the ZIP package it answers, keeping the dot, so
    // fLerNomePacote can check it: "0201-LOTE00134709.TXT" becomes "01-LOTE00134709.ZIP". A ".DEL"
    // name is already the marker, which that parser accepts only for TRAN.
    if (resto.endsWith(QLatin1String(".TXT")))
        pacote = resto.chopped(3) + QStringLiteral("ZIP");
    else if (resto.endsWith(QLatin1String(".DEL")))
        pacote = resto;
    else
        return std::nullopt;
    auto p = fLerNomePacote(pacote, vTipo);
    if (!p) return std::nullopt;
    return NomeResposta{numeroEm(vNome, 0, 2), *p};
}

std::optional<NomeDefeito> fLerNomeDefeito(const QString& vNome, const QString& vTipo) {
    static const QString kSufixo = QStringLiteral("DEFEITO.TXT");
    const int largura = fLarguraNomePacote(vTipo);
    // RR + package without ".EXT" + "DEFEITO.TXT".
    if (largura == 0 || vNome.size() != 2 + (largura - 4) + kSufixo.size() || !somenteDigitos(vNome, 0, 2) ||
        !vNome.endsWith(kSufixo))
        return std::nullopt;
    // ZIP is supplied so that the rebuilt name passes extensaoAceita.
    auto p = fLerNomePacote(vNome.mid(2, largura - 4) + QStringLiteral(".ZIP"), vTipo);
    if (!p) return std::nullopt;
    return NomeDefeito{numeroEm(vNome, 0, 2), *p};
}

}  // namespace tarvo
