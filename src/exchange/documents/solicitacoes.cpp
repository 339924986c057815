/*
 * Builds, accepts, imports and registers packages of transfer-request notes (TIPO 60). Sending
 * picks the request notes whose DATA_INCLUSAO is after the cut-off and puts each one with items
 * into its own package. After an upload, fRegistrarSolicitacaoEnviada clears that change mark, so
 * the note leaves the next query until it changes again. On the receiving side,
 * fAceitarSolicitacao filters the listed names. fImportarSolicitacao then checks the downloaded
 * content against its name before fReceberTRANSFERENCIAS writes it.
 */
#include "exchange/documents/solicitacoes.h"

#include <memory>

#include "common/datas.h"
#include "common/historico.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/documents/transferencias_envio.h"
#include "exchange/documents/transferencias_recebimento.h"
#include "exchange/documents/transferencias_registros.h"
#include "store/config_tarvo.h"
#include "transport/intake.h"
#include "transport/nomes_pacote.h"

namespace tarvo {

namespace {

// Family tag that fNomePacoteEnderecado puts in the package names and fLerNomePacote requires.
const QString kSoli = QStringLiteral("SOLI");
// Note type that the package content must carry for the import to go on.
constexpr int kTipoSolicitacao = 60;

}  // namespace

QStringList fEnviarSOLICITACOES(double vDataReferencia) {
    QStringList nomes;
    std::unique_ptr<Camada_BaseDados> erp;
    try {
        erp = fAbrirBaseTarvo();
        const int atual = configTarvo().vUnidadeAtual;
        // The cut-off keeps only the day of vDataReferencia and becomes a SQL date-time literal
        // for the DATA_INCLUSAO comparison.
        const QString corte = erp->Con_DataHora(FormatData(vDataReferencia, QStringLiteral("dd/mm/yyyy")),
                                                false, true, true, false);
        auto notas = erp->CONSULTA_Carregar(
            "SELECT * FROM TABELA_NOTA1  WHERE  DATA_INCLUSAO > " + corte + " AND TIPO = 60 ", false, true,
            270);
        for (; notas && !notas->Eof(); notas->MoveNext()) {
            const int cliente = notas->valor(QStringLiteral("CLIENTE")).toInt();
            const int destino = notas->valor(QStringLiteral("UNIDADE_DESTINO")).toInt();
            // The note is skipped only when neither CLIENTE nor UNIDADE_DESTINO exchanges online.
            // One of the two is enough.
            if (!fUnidadeOnLine(static_cast<std::int16_t>(cliente)) &&
                !fUnidadeOnLine(static_cast<std::int16_t>(destino)))
                continue;
            // A request goes back to its issuer when the unit it asks changed it.
            const int origem = cliente == atual ? cliente : atual;
            // In both branches origem is the current unit. For example, with current unit 3:
            // CLIENTE 3 and UNIDADE_NEGOCIO 5 addresses 3→5, and CLIENTE 5 also addresses 3→5.
            const int para =
                cliente == atual ? notas->valor(QStringLiteral("UNIDADE_NEGOCIO")).toInt() : cliente;
            const qlonglong link = notas->valor(QStringLiteral("LINK")).toLongLong();
            const QString nome = fNomePacoteEnderecado(origem, para, kSoli, link, "ZIP");
            // No name can be built, so the note is skipped. Its change mark stays, so it is tried
            // again next cycle.
            if (nome.isEmpty()) continue;
            // An empty request is only logged. Its mark is kept, so it reappears in every later
            // run until it has items.
            if (!fNotaComItens(*erp, link)) {
                pGravarHistorico(
                    1, 0, 1, true,
                    "A solicitação " + QString::number(link) + " não tem itens e não será enviada.");
                continue;
            }
            // One failed package aborts the run. The names already built are dropped and {"0"} is
            // returned, after the recordset and the base are closed.
            if (!fMontarPacoteNota(*erp, link, nome, false)) {
                notas->Close();
                erp->BASE_Fechar();
                return {QStringLiteral("0")};
            }
            nomes << nome;
        }
        if (notas) notas->Close();
        erp->BASE_Fechar();
        return nomes;
    } catch (const DbError& e) {
        pGravarErroDocumento(e, QStringLiteral("SOLICITAÇÕES DE TRANSFERÊNCIAS"));
        try {
            if (erp) erp->BASE_Fechar();
        } catch (const DbError&) {
        }
        return {QStringLiteral("0")};
    }
}

bool fAceitarSolicitacao(const QString& vNome) {
    const auto p = fLerNomePacote(vNome, kSoli);
    // A name that does not parse as a SOLI package is refused outright.
    return p && !fExisteTransferencia(QStringLiteral("TABELA_NOTA1"), p->numero);
}

ImportacaoSolicitacao fImportarSolicitacao(const QString& vNome, const QString& vArquivo) {
    const auto p = fLerNomePacote(vNome, kSoli);
    // The content must carry the note number, type 60 and the origin and destination that the name
    // gives.
    if (!p || !fPacoteConfereComNome(vArquivo, p->numero, kTipoSolicitacao, p->origem, p->destino, true)) {
        pGravarHistorico(
            1, 0, 1, true,
            "O arquivo " + vNome + " não traz a solicitação que o seu nome indica e não foi importado.");
        return ImportacaoSolicitacao::Recusada;
    }
    // Only rows with a positive Link are passed on for writing.
    return fReceberTRANSFERENCIAS(vArquivo, true, QStringLiteral("Link > 0"))
               ? ImportacaoSolicitacao::Importada
               : ImportacaoSolicitacao::Falhou;
}

bool fRegistrarSolicitacaoEnviada(const QString& vNome) {
    // Only the first 22 characters are parsed, so anything appended after the package name does
    // not matter.
    const auto p = fLerNomePacote(vNome.left(22), kSoli);
    if (!p) return false;
    auto erp = fAbrirBaseTarvo();
    // Clearing DATA_INCLUSAO takes the note out of the "DATA_INCLUSAO > cut-off" selection of
    // fEnviarSOLICITACOES.
    erp->COMANDO_Executar(QStringLiteral("UPDATE TABELA_NOTA1 SET DATA_INCLUSAO = NULL WHERE LINK = ?"),
                          {QVariant::fromValue<qlonglong>(p->numero)}, true, false, true, 15);
    erp->BASE_Fechar();
    return true;
}

}  // namespace tarvo
