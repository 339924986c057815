#include "transport/intake.h"

#include <QSet>

#include "transport/nomes_pacote.h"

namespace tarvo {

namespace {

bool ehArquivoPacote(const NomePacote& p) {
    return p.extensao == QLatin1String("ZIP") || p.extensao == QLatin1String("TRV");
}

// A package is still listed under its archive name, in either archive format.
bool pacoteListado(const QSet<QString>& listados, const NomePacote& p) {
    if (p.exclusao()) return listados.contains(p.nome);
    return listados.contains(p.raiz() + QStringLiteral("ZIP")) ||
           listados.contains(p.raiz() + QStringLiteral("TRV"));
}

bool respostaListada(const QSet<QString>& listados, int unidade, const NomePacote& p) {
    return listados.contains(fNomeResposta(unidade, p.nome));
}

}  // namespace

bool ContextoPacotes::unidadeOnLine(int codigo) const {
    for (const auto& u : unidades)
        if (u.codigo == codigo) return u.online;
    return false;
}

QString fArquivosReceber(const QStringList& listagem, const ContextoPacotes& c, const QString& vTipo,
                         const QString& vUnidadesIgnoradas) {
    const QSet<QString> listados(listagem.cbegin(), listagem.cend());
    const FormaPacote forma = fFormaDaFamilia(vTipo);
    QString resultado;
    for (const auto& nome : listagem) {
        const auto p = fLerNomePacote(nome, vTipo);
        if (!p || !ehArquivoPacote(*p) || p->origem == c.unidadeAtual) continue;
        if (!c.unidadeOnLine(p->origem)) continue;
        // The skip list holds codes without leading zeros between commas (",2,").
        if (vUnidadesIgnoradas.contains(QLatin1Char(',') + QString::number(p->origem) + QLatin1Char(',')))
            continue;
        bool receber = false;
        if (vTipo == QLatin1String("ESTQ")) {
            // Stock is taken every cycle until its sender replaces it; it is never answered.
            receber = true;
        } else if (forma == FormaPacote::Enderecado) {
            // The concentrator receives every electronic-invoice transfer.
            const bool paraMim = p->destino == c.unidadeAtual ||
                                 (vTipo == QLatin1String("TNFE") && c.unidadeAtual == c.unidadeMatriz);
            receber = paraMim && !respostaListada(listados, c.unidadeAtual, *p);
        } else if (forma == FormaPacote::Sequenciado) {
            receber = !respostaListada(listados, c.unidadeAtual, *p);
        }
        if (receber) resultado += nome;
    }
    return resultado;
}

QString fArquivosDeletar(const QStringList& listagem, const ContextoPacotes& c, const QString& vTipo,
                         const ConsultaNotaCancelada& notaCancelada) {
    const QSet<QString> listados(listagem.cbegin(), listagem.cend());
    QString resultado;
    for (const auto& nome : listagem) {
        const auto p = fLerNomePacote(nome, vTipo);
        if (!p || p->origem != c.unidadeAtual) continue;
        bool apagar = false;
        if (vTipo == QLatin1String("SOLI") || vTipo == QLatin1String("PEDD")) {
            apagar = respostaListada(listados, p->destino, *p);
        } else if (vTipo == QLatin1String("TRAN") || vTipo == QLatin1String("TNFE")) {
            // The concentrator keeps a copy of every transfer between two other units, so it must
            // have answered too.
            const bool matrizEnvolvida = p->origem == c.unidadeMatriz || p->destino == c.unidadeMatriz;
            apagar = respostaListada(listados, p->destino, *p) &&
                     (matrizEnvolvida || respostaListada(listados, c.unidadeMatriz, *p));
            if (!apagar && vTipo == QLatin1String("TNFE") && notaCancelada) apagar = notaCancelada(p->numero);
        } else if (vTipo == QLatin1String("LOTE")) {
            apagar = true;
            for (const auto& u : c.unidades) {
                // A unit never answers its own package, even when its switch is on in the list.
                if (!u.online || u.codigo == c.unidadeAtual) continue;
                if (!respostaListada(listados, u.codigo, *p)) {
                    apagar = false;
                    break;
                }
            }
        } else if (vTipo == QLatin1String("NOTA")) {
            // Notes must reach the concentrator in sequence: stop at the first one it has not
            // answered yet.
            if (!respostaListada(listados, c.unidadeMatriz, *p)) break;
            apagar = true;
        } else {
            apagar = true;
        }
        if (apagar) resultado += nome;
    }
    return resultado;
}

QStringList fRespostasObsoletas(const QStringList& listagem, const ContextoPacotes& c, const QString& vTipo) {
    const QSet<QString> listados(listagem.cbegin(), listagem.cend());
    QStringList resultado;
    const bool comRespostas = vTipo == QLatin1String("TRAN") || vTipo == QLatin1String("TNFE") ||
                              vTipo == QLatin1String("PEDD") || vTipo == QLatin1String("LOTE") ||
                              vTipo == QLatin1String("NOTA");
    for (const auto& nome : listagem) {
        if (vTipo == QLatin1String("ESTQ")) {
            // The own stock package of the previous cycle gives way to the new one.
            const auto p = fLerNomePacote(nome, vTipo);
            if (p && p->origem == c.unidadeAtual) resultado << nome;
        } else if (comRespostas) {
            // A response lives exactly as long as the package it answers: while the package is
            // listed, removing the response would make this unit receive it again.
            const auto r = fLerNomeResposta(nome, vTipo);
            if (r && r->unidade == c.unidadeAtual && !pacoteListado(listados, r->pacote)) resultado << nome;
        }
    }
    return resultado;
}

std::optional<std::int32_t> fProximoNumero(const QStringList& listagem, const ContextoPacotes& c,
                                           const QString& vTipo, const QTime& hora) {
    if (fFormaDaFamilia(vTipo) != FormaPacote::Sequenciado) return std::nullopt;
    const bool estoque = vTipo == QLatin1String("ESTQ");
    std::int64_t maior = 0;
    for (const auto& nome : listagem) {
        std::int64_t numero = -1;
        if (const auto p = fLerNomePacote(nome, vTipo);
            p && p->origem == c.unidadeAtual && ehArquivoPacote(*p))
            numero = p->numero;
        else if (const auto r = fLerNomeResposta(nome, vTipo); r && r->pacote.origem == c.unidadeAtual)
            numero = r->pacote.numero;
        if (numero < 0) continue;
        // Stock numbers are a plain counter; batch and note numbers carry the counter in their
        // first four digits and the minute and second of their making in the last four.
        maior = std::max(maior, estoque ? numero : numero / 10000);
    }
    if (estoque) {
        if (maior + 1 > kMaiorSequencia) return std::nullopt;
        return static_cast<std::int32_t>(maior + 1);
    }
    if (maior + 1 > kMaiorContador) return std::nullopt;
    return static_cast<std::int32_t>((maior + 1) * 10000 + hora.minute() * 100 + hora.second());
}

}  // namespace tarvo
