#include "transport/intake.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include "common/arquivos.h"
#include "common/eventos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/relogio.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "transport/compactacao.h"
#include "transport/estado_transporte.h"
#include "transport/modulo_ftp.h"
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

QStringList fPacotesPropriosObsoletos(const QStringList& locais, const QStringList& listagem,
                                      const ContextoPacotes& c, const QString& vTipo) {
    QStringList resultado;
    if (vTipo != QLatin1String("LOTE") && vTipo != QLatin1String("NOTA")) return resultado;
    const QSet<QString> listados(listagem.cbegin(), listagem.cend());
    QSet<QString> aguardandoReenvio;  // roots of the packages that a listed defect report names
    for (const auto& nome : listagem)
        if (const auto d = fLerNomeDefeito(nome, vTipo)) aguardandoReenvio.insert(d->pacote.raiz());
    for (const auto& local : locais) {
        const QString nome = local.toUpper();
        const QString extensao = nome.right(3);
        const bool banco = extensao == QLatin1String("MDB");
        if (!banco && extensao != QLatin1String("ZIP") && extensao != QLatin1String("TRV")) continue;
        const auto p = fLerNomePacote(nome.left(nome.size() - 3) + QStringLiteral("ZIP"), vTipo);
        if (!p || p->origem != c.unidadeAtual) continue;
        if (banco && (pacoteListado(listados, *p) || aguardandoReenvio.contains(p->raiz()))) continue;
        resultado << local;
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

// ---- the forms the family flows call ----

void pFonteUnidadeAusente() {
    throw DbError(erro::ArquivoNaoEncontrado, QStringLiteral("Configuração da unidade indisponível."),
                  QStringLiteral("TarvoOn"));
}

void definirFontesUnidade(FontesUnidade fontes) {
    // A source the caller left out keeps its default, which fails as before any was supplied.
    estadoTransporte().fontesUnidade = std::move(fontes);
}

const FontesUnidade& fontesUnidade() {
    return estadoTransporte().fontesUnidade;
}

ContextoPacotes fContextoPacotes() {
    ContextoPacotes c;
    std::tie(c.unidadeAtual, c.unidadeMatriz) = fontesUnidade().codigosUnidade();
    for (const UnidadeModulo& u : fontesUnidade().unidades()) c.unidades.push_back({u.codigo, u.online});
    return c;
}

QStringList fNomesListados() {
    QStringList nomes;
    for (const auto& a : moduloFTP().vArquivosFTP)
        if (!a.Nome.isEmpty()) nomes << a.Nome;
    return nomes;
}

QString fArquivosReceber(const QString& vTipo, const QString& vUnidadesIgnoradas) {
    pProcessarEventos();
    // The classifiers never fail visibly: without the configuration there is nothing to take.
    try {
        return fArquivosReceber(fNomesListados(), fContextoPacotes(), vTipo, vUnidadesIgnoradas);
    } catch (const DbError&) {
        return {};
    }
}

QString fArquivosDeletar(const QString& vTipo) {
    std::unique_ptr<Camada_BaseDados> erp;
    // The LINK comes from a listed name (nine digits by the grammar) and is bound, never spliced.
    auto notaCancelada = [&erp](std::int64_t link) {
        try {
            if (!erp) erp = fontesUnidade().abrirBaseErp();
            auto rs = erp->CONSULTA_Carregar(
                QStringLiteral("SELECT LINK, SITUACAO FROM TABELA_NOTA1 WHERE LINK = ?"),
                deskdb::Parametros{QVariant::fromValue<qlonglong>(link)}, false, true);
            if (!rs) return false;
            if (rs->Eof()) return true;
            const QVariant situacao = rs->valor(QStringLiteral("SITUACAO"));
            return situacao.isValid() && !situacao.isNull() && situacao.toDouble() != 0;
        } catch (const DbError&) {
            return false;
        }
    };
    QString resultado;
    try {
        resultado = fArquivosDeletar(
            fNomesListados(), fContextoPacotes(), vTipo,
            vTipo == QLatin1String("TNFE") ? ConsultaNotaCancelada(notaCancelada) : ConsultaNotaCancelada());
    } catch (const DbError&) {
        resultado.clear();
    }
    if (erp) erp->BASE_Fechar();
    return resultado;
}

void pExcluirRespostas(const QString& vTipo) {
    try {
        auto& ftp = moduloFTP();
        const QStringList obsoletas = fRespostasObsoletas(fNomesListados(), fContextoPacotes(), vTipo);
        for (const auto& nome : obsoletas) ftp.fExcluirArquivoFTP(nome, true);
        // The listing is read again to drop what was deleted; when nothing was, it would only
        // repeat the one in hand (a round trip and a data connection per family in every pass).
        if (!obsoletas.isEmpty()) ftp.fListarArquivosFTP(true);
    } catch (const DbError&) {
    }
}

std::int32_t fProximoNumeroArquivo(const QString& vTipo) {
    std::optional<std::int32_t> numero;
    try {
        numero = fProximoNumero(fNomesListados(), fContextoPacotes(), vTipo, agora().time());
    } catch (const DbError&) {
        numero.reset();
    }
    if (numero) return *numero;
    // A fifth counter digit would widen the fixed-width name and misalign every list of names;
    // nothing is built, so the change marks stay and the records travel once the addressees
    // have answered the packages still outstanding.
    pGravarHistorico(1, 0, 0, true,
                     QStringLiteral("### PENDÊNCIA DO SISTEMA. Não há número livre para o próximo arquivo ") +
                         vTipo + QStringLiteral(": aguardando as respostas dos arquivos já enviados. ###"));
    return 0;
}

bool fUnidadeOnLine(std::int16_t vCodigo) {
    try {
        for (const auto& u : fontesUnidade().unidades())
            if (u.codigo == vCodigo) return u.online;
    } catch (const DbError&) {
    }
    return false;
}

namespace {

QString nomeDoArquivo(const QString& caminho) {
    const int barra = std::max(caminho.lastIndexOf(QLatin1Char('/')), caminho.lastIndexOf(QLatin1Char('\\')));
    return caminho.mid(barra + 1);
}

// The format is decided by the archive's own extension, whatever the case of the path.
bool ehZip(const QString& caminho) {
    return nomeDoArquivo(caminho).endsWith(QLatin1String(".ZIP"), Qt::CaseInsensitive);
}

// A downloaded archive must have the size the listing gave it before it is opened: the transfer
// may still be settling on disk, or may have been cut.
bool arquivoRecebidoInteiro(const QString& vOrigem) {
    const std::int32_t listado = moduloFTP().fTamanhoArquivoFTP(nomeDoArquivo(vOrigem));
    if (listado <= 0) {
        pGravarHistorico(
            2, 0, 0, false,
            QStringLiteral("### PENDÊNCIA DO SISTEMA. O arquivo a ser recebido esta com tamanho zero. ###"));
        return false;
    }
    for (int verificacao = 0; verificacao < 10; ++verificacao) {
        if (verificacao > 0) pAguardar(1);
        // The listing keeps the low 32 bits of the size.
        if (static_cast<std::int32_t>(static_cast<std::uint32_t>(fTamanhoArquivo(vOrigem))) == listado)
            return true;
    }
    pGravarHistorico(
        2, 0, 0, false,
        QStringLiteral("### PENDÊNCIA DO SISTEMA. Não foi possível receber o arquivo inteiro. ###"));
    return false;
}

}  // namespace

bool fCompactarArquivo(bool vCompactar, const QString& vOrigem, const QString& vDestino, bool vMostrarErro) {
    if (vCompactar) {
        pExcluirArquivo(vDestino);
        const bool ok = ehZip(vDestino) ? fZiparArquivo(vOrigem, vDestino) : fCompactarTRV(vOrigem, vDestino);
        if (!ok && vMostrarErro)
            pGravarHistorico(2, 0, 0, false,
                             QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro ao compactar arquivo. ###"));
        return ok;
    }
    pExcluirArquivo(vDestino);
    pProcessarEventos();
    // Manual-exchange archives come from a folder the operator chose, not from the listing.
    if (!nomeDoArquivo(vOrigem).contains(QLatin1String("MANUAL")) && !arquivoRecebidoInteiro(vOrigem))
        return false;
    const bool ok = ehZip(vOrigem) ? fDeszipar(vOrigem, vDestino) : fDescompactarTRV(vOrigem, vDestino);
    if (!ok && vMostrarErro)
        pGravarHistorico(2, 0, 0, false, QStringLiteral("Erro ao descompactar arquivo."));
    return ok;
}

namespace {

// Names an interrupted write leaves: a package database still being built (and its journal), the
// temporary copies of the file helpers and the archive library's "NAME.XXXXXX".
bool sobraDeEscrita(const QString& nome) {
    static const QRegularExpression temporarioZip(QStringLiteral("\\.ZIP\\.[A-Za-z0-9]{6}$"),
                                                  QRegularExpression::CaseInsensitiveOption);
    return nome.endsWith(QLatin1String(".parcial")) || nome.endsWith(QLatin1String(".parcial-journal")) ||
           nome.endsWith(QLatin1String(".copia-tmp")) || nome.endsWith(QLatin1String(".mover-tmp")) ||
           temporarioZip.match(nome).hasMatch();
}

// A journal beside a finished package database: only a write that never finished leaves one.
bool diarioDePacote(const QString& nome) {
    if (!nome.endsWith(QLatin1String(".MDB-journal"))) return false;
    const QString arquivo = nome.left(nome.size() - 11) + QStringLiteral("ZIP");
    for (const char* tipo : {"LOTE", "NOTA", "ESTQ"})
        if (fLerNomePacote(arquivo, QLatin1String(tipo))) return true;
    return false;
}

}  // namespace

void pLimparPastasLocais() {
    static const char* const kRecebidos[] = {"-PORTA", "-ESTQ",       "-LOTE",   "-NOTA", "-TRAN",
                                             "-ESTA",  "-ATUALIZADO", "-ACESSO", "-SQL"};
    const QDir recebidos(pastas().vPastaRecebidos);
    for (const auto& nome : recebidos.entryList(QDir::Files)) {
        const QString maiusculo = nome.toUpper();
        for (const char* marca : kRecebidos) {
            if (maiusculo.contains(QLatin1String(marca))) {
                pExcluirArquivo(recebidos.filePath(nome));
                break;
            }
        }
    }
    const QDir enviados(pastas().vPastaEnviados);
    for (const auto& nome : enviados.entryList(QDir::Files)) {
        if (nome.contains(QLatin1String("-ESTQ")) || sobraDeEscrita(nome)) {
            pExcluirArquivo(enviados.filePath(nome));
        } else if (diarioDePacote(nome)) {
            // The database it belongs to may be half-written: both go, and the change marks
            // it carried were never cleared, so its records travel with the next package.
            pExcluirArquivo(enviados.filePath(nome.left(nome.size() - 8)));
            pExcluirArquivo(enviados.filePath(nome));
        }
    }
    for (const auto& nome : recebidos.entryList(QDir::Files))
        if (sobraDeEscrita(nome)) pExcluirArquivo(recebidos.filePath(nome));
}

void pLimparPacotesProprios(const QString& vTipo) {
    try {
        const QDir enviados(pastas().vPastaEnviados);
        for (const auto& nome : fPacotesPropriosObsoletos(enviados.entryList(QDir::Files), fNomesListados(),
                                                          fContextoPacotes(), vTipo))
            pExcluirArquivo(enviados.filePath(nome));
    } catch (const DbError&) {
    }
}

}  // namespace tarvo
