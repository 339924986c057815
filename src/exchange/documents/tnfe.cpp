/*
 * Sends, receives and cleans up TNFE packages, which carry again the header of a transfer note
 * (TIPO 20) once it has an invoice status. Sending picks this unit's non-cancelled notes with
 * STATUSNFE changed since the cut-off and returns entries made of the package name plus the padded
 * LINK. fRegistrarTransferenciaNfeEnviada later reads that LINK to clear the change mark.
 * Receiving copies the header inside one workspace transaction, first onto the ERP note and, when
 * that note is missing, onto the pending store. fDeveReceberTransferenciaNFE gates the download on
 * the note being present. fDeletarTransferenciaNfe removes the remote package, its local databases
 * and the answers.
 */
#include "exchange/documents/tnfe.h"

#include <memory>

#include "common/arquivos.h"
#include "common/datas.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/documents/transferencias_envio.h"
#include "exchange/documents/transferencias_recebimento.h"
#include "exchange/documents/transferencias_registros.h"
#include "store/base_online.h"
#include "store/config_tarvo.h"
#include "transport/intake.h"
#include "transport/modulo_ftp.h"
#include "transport/nomes_pacote.h"

namespace tarvo {

namespace {

// Family tag of these package names.
const QString kTnfe = QStringLiteral("TNFE");
// Area name written with logged database errors.
const QString kArea = QStringLiteral("TRANSFERÊNCIAS NFE");

// True when the query returns at least one row. The recordset is closed before returning either
// way.
bool existeNota(Camada_BaseDados& banco, const QString& sql, const deskdb::Parametros& p) {
    auto rs = banco.CONSULTA_Carregar(sql, p, false, true, 270);
    const bool existe = rs && !rs->Eof();
    if (rs) rs->Close();
    return existe;
}

// Copies the header row onto the held note (TIPO 20 of the same issuing unit and destination).
// False when the note is not there.
bool copiarCabecalho(Camada_BaseDados& alvo, deskdb::Recordset& cabecalho, const NomePacote& p,
                     const QString& restricoes) {
    // The parameter order matches the placeholders: LINK = numero, UNIDADE_NEGOCIO = origem,
    // CLIENTE = destino.
    const deskdb::Parametros chave{QVariant::fromValue<qlonglong>(p.numero), p.origem, p.destino};
    if (!existeNota(
            alvo,
            QStringLiteral("SELECT LINK FROM TABELA_NOTA1 WHERE LINK = ? AND TIPO = 20 AND UNIDADE_NEGOCIO = "
                           "? AND CLIENTE = ?"),
            chave))
        return false;
    // A failed copy is turned into a DbError carrying the base's error number and description, so
    // the caller rolls the transaction back.
    if (!alvo.EDITAR_CopiarRegistros(cabecalho, restricoes, QString(), QStringLiteral("TABELA_NOTA1")))
        throw DbError(alvo.ErroNumero, alvo.ErroDescricao, QStringLiteral("fReceberTRANSFERENCIAS_NFE"));
    alvo.EDITAR_Executar_UPDATE(QStringLiteral("TABELA_NOTA1"), QStringLiteral("LINK = ?"),
                                {QVariant::fromValue<qlonglong>(p.numero)}, true, false, 270);
    pPreencherTextosNota(alvo, p.numero);
    return true;
}

}  // namespace

QStringList fEnviarTRANSFERENCIAS_NFE(double vDataReferencia) {
    QStringList entradas;
    std::unique_ptr<Camada_BaseDados> erp;
    try {
        erp = fAbrirBaseTarvo();
        const int atual = configTarvo().vUnidadeAtual;
        const QString corte = erp->Con_DataHora(FormatData(vDataReferencia, QStringLiteral("dd/mm/yyyy")),
                                                false, true, true, false);
        // Selects notes that changed after the cut-off, are TIPO 20, have SITUACAO false, were
        // issued by this unit and already have a STATUSNFE.
        auto notas = erp->CONSULTA_Carregar("SELECT * FROM TABELA_NOTA1  WHERE  DATA_INCLUSAO > " + corte +
                                                " AND TIPO = 20  AND SITUACAO = " + erp->Con_Boolean(false) +
                                                " AND UNIDADE_NEGOCIO = " + QString::number(atual) +
                                                " AND STATUSNFE IS NOT NULL",
                                            false, true, 270);
        for (; notas && !notas->Eof(); notas->MoveNext()) {
            const qlonglong link = notas->valor(QStringLiteral("LINK")).toLongLong();
            const int destino = notas->valor(QStringLiteral("CLIENTE")).toInt();
            // Only the destination (CLIENTE) is checked for online exchange, because the issuer is
            // this unit.
            if (!fUnidadeOnLine(static_cast<std::int16_t>(destino))) continue;
            const QString nome = fNomePacoteEnderecado(atual, destino, kTnfe, link, "ZIP");
            if (nome.isEmpty()) continue;
            if (!fNotaComItens(*erp, link)) {
                pGravarHistorico(
                    1, 0, 1, true,
                    "A transferência " + QString::number(link) + " não tem itens e não será enviada.");
                continue;
            }
            if (!fMontarPacoteNota(*erp, link, nome, false)) {
                notas->Close();
                erp->BASE_Fechar();
                return {QStringLiteral("0")};
            }
            // Each entry is the 22-character name followed by the LINK in 10 zero-padded digits.
            // For example, LINK 1234 is appended as "0000001234".
            // fRegistrarTransferenciaNfeEnviada reads it back with mid(22, 10).
            entradas << nome + QStringLiteral("%1").arg(link, 10, 10, QLatin1Char('0'));
        }
        if (notas) notas->Close();
        erp->BASE_Fechar();
        return entradas;
    } catch (const DbError& e) {
        pGravarErroDocumento(e, kArea);
        try {
            if (erp) erp->BASE_Fechar();
        } catch (const DbError&) {
        }
        return {QStringLiteral("0")};
    }
}

bool fReceberTRANSFERENCIAS_NFE(const QString& vArquivo, const QString& vNome) {
    const auto p = fLerNomePacote(vNome, kTnfe);
    if (!p) return false;
    deskdb::Workspace& ws = deskdb::workspace();
    std::shared_ptr<deskdb::Database> pacote;
    std::unique_ptr<Camada_BaseDados> erp;
    std::unique_ptr<Camada_BaseDados> pendentes;
    std::unique_ptr<deskdb::Recordset> cabecalho;
    // The transaction opens before anything is read. Every path below ends in a commit or a
    // rollback.
    ws.BeginTrans();
    auto fechar = [&] {
        if (cabecalho) cabecalho->Close();
        if (erp) erp->BASE_Fechar();
        if (pendentes) pendentes->BASE_Fechar();
        if (pacote) pacote->Close();
    };
    try {
        pacote = deskdb::Database::OpenDatabase(vArquivo, false, false, fConnectModulo());
        cabecalho = pacote->OpenRecordset(QStringLiteral("SELECT * FROM TABELA_NOTA1"),
                                          deskdb::TipoRecordset::Snapshot);
        // Only the header of the note the name addresses overwrites anything here.
        bool copiou = false;
        // Only the first row of the package's TABELA_NOTA1 is examined. Any mismatch with the name
        // leaves copiou false and rolls back.
        if (!cabecalho->Eof() && cabecalho->valor(QStringLiteral("LINK")).toLongLong() == p->numero &&
            cabecalho->valor(QStringLiteral("TIPO")).toInt() == 20 &&
            cabecalho->valor(QStringLiteral("UNIDADE_NEGOCIO")).toInt() == p->origem &&
            cabecalho->valor(QStringLiteral("CLIENTE")).toInt() == p->destino) {
            // In the ERP the note keeps its own change mark and volume brand.
            erp = fAbrirBaseTarvo();
            copiou = copiarCabecalho(*erp, *cabecalho, *p, QStringLiteral(",DATA_INCLUSAO,MARCAVOLUMES,"));
            if (!copiou) {
                // The ERP has no matching note, so the pending store is tried. There no columns
                // are held back.
                pendentes = fAbrirBaseTarvo(fCaminhoBaseOnLine(), fConnectModulo());
                copiou = copiarCabecalho(*pendentes, *cabecalho, *p, QString());
            }
        }
        if (copiou)
            ws.CommitTrans();
        else
            ws.Rollback();
        fechar();
        return copiou;
    } catch (const DbError& e) {
        // Errors numbered 0 are not logged, but they still roll back and return false.
        if (e.numero != 0) pGravarErroDocumento(e, kArea);
        try {
            ws.Rollback();
        } catch (const DbError&) {
        }
        try {
            fechar();
        } catch (const DbError&) {
        }
        return false;
    }
}

// A database error returns false, so the package stays on the server for a later cycle.
bool fDeveReceberTransferenciaNFE(std::int64_t vLink) {
    try {
        auto erp = fAbrirBaseTarvo();
        const bool noErp = existeNota(*erp, QStringLiteral("SELECT LINK FROM TABELA_NOTA1 WHERE LINK = ?"),
                                      {QVariant::fromValue<qlonglong>(vLink)});
        erp->BASE_Fechar();
        return noErp || fExisteTransferencia(QStringLiteral("TABELA_NOTA1"), vLink);
    } catch (const DbError& e) {
        pGravarErroDocumento(e, QStringLiteral("TRANSFERÊNCIAS NFE DEVE RECEBER"));
        return false;
    }
}

bool fDeletarTransferenciaNfe(const QString& vNome) {
    const auto p = fLerNomePacote(vNome, kTnfe);
    // A name of another form has nothing to delete here and counts as done.
    if (!p) return true;
    ModuloFTP& ftp = moduloFTP();
    // Writes the step's text and then " Ok" or " Falhou" to the history, and returns the outcome
    // so a failure can abort the deletion.
    auto passo = [](const QString& texto, bool feito) {
        pGravarHistorico(1, 0, 1, true, texto);
        pGravarHistorico(0, 0, 0, false, feito ? QStringLiteral(" Ok") : QStringLiteral(" Falhou"));
        return feito;
    };
    // A name no longer listed counts as deleted.
    auto excluir = [&ftp](const QString& nome) {
        return !ftp.fExisteArquivoFTP(nome) || ftp.fExcluirArquivoFTP(nome, false);
    };
    // The package itself is deleted only if it is still listed. A failed deletion stops before the
    // local files are touched.
    if (ftp.fExisteArquivoFTP(vNome) && !passo("Deletando o arquivo " + QString::number(p->numero) + "...",
                                               ftp.fExcluirArquivoFTP(vNome, false)))
        return false;
    // The local databases in the sent and received folders are removed without checking the
    // result.
    pExcluirArquivo(pastas().vPastaEnviados + p->nomeBanco());
    pExcluirArquivo(pastas().vPastaRecebidos + p->nomeBanco());
    // The destination's answer is always handled. One that is no longer listed passes.
    const QString resposta = fNomeResposta(p->destino, vNome);
    if (!passo("Deletando o arquivo de resposta da unidade " + fDescricaoUnidade(p->destino) + "...",
               excluir(resposta)))
        return false;
    const int matriz = configTarvo().vUnidadeMatriz;
    const QString respostaMatriz = fNomeResposta(matriz, vNome);
    // The matrix's answer matters only for a transfer between two other units. With matrix 1, a
    // transfer 3→5 deletes unit 1's answer, and a transfer 1→5 skips it.
    if (p->origem != matriz && p->destino != matriz && ftp.fExisteArquivoFTP(respostaMatriz))
        return passo("Deletando o arquivo de resposta da unidade " + fDescricaoUnidade(matriz) + "...",
                     excluir(respostaMatriz));
    return true;
}

bool fRegistrarTransferenciaNfeEnviada(const QString& vEntrada) {
    // The LINK is characters 23 to 32 of the entry. Text that does not parse gives 0.
    const qlonglong link = vEntrada.mid(22, 10).toLongLong();
    // The mark is cleared only when either lookup on TABELA_TRANSF_ENVIADAS finds the transfer.
    // Otherwise it stays and the header is built again next cycle. The function returns true
    // either way.
    if (fExisteTransferencia(QStringLiteral("TABELA_TRANSF_ENVIADAS"), link, false) ||
        fExisteTransferencia(QStringLiteral("TABELA_TRANSF_ENVIADAS"), link, true))
        configTarvo().fExecutaSQL(
            QStringLiteral("UPDATE TABELA_NOTA1 SET DATA_INCLUSAO = NULL WHERE LINK = ?"), false, {link});
    return true;
}

}  // namespace tarvo
