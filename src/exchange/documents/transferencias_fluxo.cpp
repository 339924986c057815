/*
 * Runs the transfer-package cycle on the FTP exchange folder: it accepts and imports packages
 * addressed to this unit, processes cancellation notices, keeps copies of transfers between two
 * other units, registers sent packages and deletes answered ones, and uploads the queued answers.
 * Each package is named by a TRAN name that fLerNomePacote parses into number (the note's LINK),
 * origin, destination and a deletion flag. Answers are queued with pEnfileirarResposta and
 * uploaded later by fEnviarRespostasTransferencias, and only while the package they answer is
 * still on the server. The register tables (sent, received, branch copies) are written through
 * pRegistrarTransferencia and decide whether a package is new, already handled or cancelled.
 */
#include "exchange/documents/transferencias_fluxo.h"

#include <QFile>

#include <memory>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/datas.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/documents/transferencias_envio.h"
#include "exchange/documents/transferencias_estado.h"
#include "exchange/documents/transferencias_recebimento.h"
#include "exchange/documents/transferencias_registros.h"
#include "store/base_online.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"
#include "transport/intake.h"
#include "transport/modulo_ftp.h"
#include "transport/nome_valido.h"
#include "transport/nomes_pacote.h"

namespace tarvo {

namespace {

// The package kind every name in this file must parse as; a name of another kind is skipped,
// refused or treated as nothing to do.
const QString kTran = QStringLiteral("TRAN");
const QString kEnviadas = QStringLiteral("TABELA_TRANSF_ENVIADAS");
const QString kRecebidas = QStringLiteral("TABELA_TRANSF_RECEBIDAS");
const QString kFiliais = QStringLiteral("TABELA_TRANSF_FILIAIS");
// The type the notes inside a package must carry for fPacoteConfereComNome to accept it as the
// transfer its name announces.
constexpr int kTipoTransferencia = 20;

// Opens a step line in the exchange history; ok and falhou are written after it to finish that
// step with its outcome.
void linha(int antes, int tabs, const QString& texto) {
    pGravarHistorico(antes, 0, tabs, true, texto);
}
void ok() {
    pGravarHistorico(0, 0, 0, false, QStringLiteral(" Ok"));
}
void falhou() {
    pGravarHistorico(0, 0, 0, false, QStringLiteral(" Falhou"));
}

// Whether the name is present on the FTP server; every presence check in this file goes through
// it.
bool listado(const QString& nome) {
    return moduloFTP().fExisteArquivoFTP(nome);
}

int unidadeAtual() {
    return configTarvo().vUnidadeAtual;
}

// Infix for messages, so a cancellation notice reads as such; empty for an ordinary package.
QString de(const NomePacote& p) {
    return p.exclusao() ? QStringLiteral("de exclusão ") : QString();
}

// The package number is the note's LINK, the key of every register and note query here.
qlonglong vinculo(const NomePacote& p) {
    return static_cast<qlonglong>(p.numero);
}

// Downloads an answer and gives its text as registered; nullopt when the download failed.
std::optional<QString> textoResposta(const QString& resposta) {
    // The local copy is deleted whether or not it could be opened; an unreadable file gives
    // fTextoResposta an empty content, so only a failed download yields nullopt.
    const QString local = pastas().vPastaRecebidos + resposta;
    pCriarPasta(pastas().vPastaRecebidos);
    if (!moduloFTP().fReceberArquivoFTP(resposta, local)) return std::nullopt;
    QFile f(local);
    QByteArray conteudo;
    if (f.open(QIODevice::ReadOnly)) conteudo = f.readAll();
    f.close();
    pExcluirArquivo(local);
    return fTextoResposta(conteudo);
}

// Keeps an answer from being queued twice when a package is met again in a later cycle.
void enfileirarSeFaltar(const QString& nome) {
    if (!fRespostaRegistrada(nome)) pEnfileirarResposta(nome);
}

}  // namespace

// Removes a sent package whose answer arrived, registers the answer's text, then removes the
// answers; false leaves the rest for the next cycle.
bool fDeletarTransferencia(const QString& vNome) {
    const auto p = fLerNomePacote(vNome, kTran);
    // A name that is not a transfer package has nothing to delete and counts as success.
    if (!p) return true;
    const int matriz = configTarvo().vUnidadeMatriz;
    const QString numero = QString::number(p->numero);
    // A package already gone from the server is not an error; only a failed deletion stops here,
    // before anything is registered.
    if (listado(vNome)) {
        linha(1, 1, "Deletando o arquivo " + de(*p) + numero + "...");
        if (!moduloFTP().fExcluirArquivoFTP(vNome, false)) {
            falhou();
            return false;
        }
        ok();
    }
    pExcluirArquivo(pastas().vPastaEnviados + p->nomeBanco());

    const QString resposta = fNomeResposta(p->destino, vNome);
    const QString respostaMatriz = fNomeResposta(matriz, vNome);
    QString texto;
    // The answer's text is fetched only when transmission option 02030102 is marked; otherwise the
    // register gets an empty text.
    if (listado(resposta) && fTransmissaoMarcada(QStringLiteral("02030102"), false)) {
        const auto t = textoResposta(resposta);
        // A failed download stops before the register row is touched, so the transfer still waits
        // for its answer.
        if (!t) return false;
        texto = *t;
    }
    // The answer's text always ends with one blank (the register screen tells an empty answer
    // from a missing one by it).
    pRegistrarTransferencia("UPDATE TABELA_TRANSF_ENVIADAS SET " +
                                QString(p->exclusao() ? "TRA_DEL" : "TRA_DATARECEBIDO") +
                                " = ?, TRA_ERRO = ? WHERE TRA_LINK = ? AND TRA_UNIDADE = ?",
                            {Now(), texto + " ", vinculo(*p), p->destino});

    // Logs the step and gives false after a failed deletion, so the caller stops with the register
    // already written.
    auto excluirResposta = [&](const QString& nome, int unidade) {
        linha(
            1, 1,
            "Deletando o arquivo de resposta " + de(*p) + "da unidade " + fDescricaoUnidade(unidade) + "...");
        if (!moduloFTP().fExcluirArquivoFTP(nome, false)) {
            falhou();
            return false;
        }
        ok();
        return true;
    };
    if (!excluirResposta(resposta, p->destino)) return false;
    // The matrix answered a copy of its own of a transfer between two other units.
    if (p->origem != matriz && p->destino != matriz && listado(respostaMatriz))
        return excluirResposta(respostaMatriz, matriz);
    return true;
}

// Deletes the names queued for deletion; one that fails stays queued for the next cycle, so the
// pass itself always reports true.
bool fExcluirArquivosEnfileirados() {
    for (const QString& nome : fListaRespostas(true)) {
        // A queued name is deleted only as a bare name of the exchange folder.
        if (!fNomeArquivoValido(nome)) continue;
        if (moduloFTP().fExcluirArquivoFTP(nome, false)) pRetirarResposta("DELETAR " + nome);
    }
    return true;
}

// Decides whether a TRAN package may be imported; false for an unreadable name or for a transfer
// already present in the register or in TABELA_NOTA1.
bool fAceitarTransferencia(const QString& vNome) {
    const auto p = fLerNomePacote(vNome, kTran);
    if (!p) return false;
    // A transfer this unit already received, settled or cancelled is never brought back into the
    // pending store: it is only answered (again, when the answer is not queued any more).
    if (fExisteTransferencia(kRecebidas, vinculo(*p), false) ||
        fExisteTransferencia(kRecebidas, vinculo(*p), true)) {
        enfileirarSeFaltar(fNomeResposta(unidadeAtual(), p->nomeArquivo()));
        return false;
    }
    // A package whose note is already in TABELA_NOTA1 was imported before and is not imported
    // again.
    return !fExisteTransferencia(QStringLiteral("TABELA_NOTA1"), vinculo(*p));
}

// Refused means the package is not what its name says; Falhou means the import or the code
// translation failed and the caller may retry.
ImportacaoTransferencia fImportarTransferencia(const QString& vNome, const QString& vArquivo) {
    const auto p = fLerNomePacote(vNome, kTran);
    if (!p) return ImportacaoTransferencia::Recusada;
    if (!fPacoteConfereComNome(vArquivo, vinculo(*p), kTipoTransferencia, p->origem, p->destino)) {
        linha(1, 1,
              "O arquivo " + vNome + " não traz a transferência que o seu nome indica e não foi importado.");
        return ImportacaoTransferencia::Recusada;
    }
    if (!fReceberTRANSFERENCIAS(vArquivo, false, QString())) return ImportacaoTransferencia::Falhou;
    // Codes are translated only after the rows arrived, using the issuing unit's codes.
    if (!fTraduzirCodigosPendentes(p->origem)) return ImportacaoTransferencia::Falhou;
    return ImportacaoTransferencia::Importada;
}

// Handles cancellation notices addressed to this unit: a still-pending transfer is dropped, a
// received one reversed when the notice comes from its issuer, and the notice is answered.
bool fProcessarExclusoesTransferencias() {
    const int atual = unidadeAtual();
    for (const QString& nome : fNomesListados()) {
        const auto p = fLerNomePacote(nome, kTran);
        if (!p || !p->exclusao() || p->destino != atual) continue;
        const QString respostaExclusao = fNomeResposta(atual, nome);
        const QString respostaPacote = fNomeResposta(atual, p->nomeArquivo());
        // A notice already answered, on the server or in the queue, is not processed again.
        if (listado(respostaExclusao) || fRespostaRegistrada(respostaExclusao)) continue;
        const qlonglong link = vinculo(*p);
        if (fExisteTransferencia(QStringLiteral("TABELA_NOTA1"), link)) {
            try {
                auto banco = fAbrirBaseOnLineDireto();
                {
                    auto rs = banco->OpenRecordset(
                        QStringLiteral("SELECT * FROM TABELA_NOTA1 WHERE LINK = ? AND UNIDADE_NEGOCIO = ?"),
                        deskdb::TipoRecordset::Snapshot, 0, {link, p->origem});
                    // No row for this issuing unit: nothing is registered or deleted, but both
                    // answers are still queued.
                    if (!rs->Eof()) {
                        const QVariant dia = rs->valor(QStringLiteral("DIA"));
                        pRegistrarTransferencia(
                            QStringLiteral(
                                "INSERT INTO TABELA_TRANSF_RECEBIDAS (TRA_LINK, TRA_NOTA, TRA_DATAENVIO, "
                                "TRA_UNIDADE, TRA_ARQUIVO, TRA_DATARECEBIDO, TRA_DEL) VALUES "
                                "(?, ?, ?, ?, ?, ?, ?)"),
                            {link, rs->valor(QStringLiteral("NUMERO")),
                             dia.isNull() || !dia.isValid() ? QVariant()
                                                            : QVariant(fDiaInteiro(dia.toDouble())),
                             rs->valor(QStringLiteral("UNIDADE_NEGOCIO")), nome, Now(), Now()});
                        // The transfer is registered as received and deleted in the same instant
                        // before its pending rows of both tables go, by link and issuing unit.
                        for (const char* tabela : {"TABELA_NOTA1", "TABELA_NOTA2"})
                            pRegistrarTransferencia("DELETE FROM " + QLatin1String(tabela) +
                                                        " WHERE LINK = ? AND UNIDADE_NEGOCIO = ?",
                                                    {link, p->origem});
                    }
                    rs->Close();
                }
                banco->Close();
            } catch (const DbError&) {
                // A database error skips only this notice without queuing its answers, so it is
                // met again next cycle.
                continue;
            }
            // The original package is answered too, since it will never be received.
            pEnfileirarResposta(respostaPacote);
        } else if (fExisteTransferencia(kRecebidas, link, false)) {
            // Only the issuing unit of the received transfer may cancel it.
            bool doRemetente = false;
            try {
                auto banco = fAbrirBaseOnLineDireto();
                {
                    auto rs = banco->OpenRecordset(
                        QStringLiteral("SELECT TRA_LINK FROM TABELA_TRANSF_RECEBIDAS WHERE "
                                       "TRA_LINK = ? AND TRA_UNIDADE = ? AND TRA_DEL IS NULL"),
                        deskdb::TipoRecordset::Snapshot, 0, {link, p->origem});
                    doRemetente = !rs->Eof();
                    rs->Close();
                }
                banco->Close();
            } catch (const DbError&) {
                continue;
            }
            // A notice from another unit reverses nothing, yet the notice is still answered below.
            if (doRemetente) {
                const auto& estornar = estadoTransferencias().fEstornarTransferencia;
                // A missing hook or a failed reversal ends the whole pass with false; TRA_DEL
                // stays unset, so the notice is retried.
                if (!estornar || !estornar(link)) {
                    linha(1, 0, QStringLiteral("Erro ao remover exclusão de transferência"));
                    return false;
                }
                // TRA_DEL is written only after the reversal succeeded.
                pRegistrarTransferencia(
                    QStringLiteral("UPDATE TABELA_TRANSF_RECEBIDAS SET TRA_DEL = ? WHERE TRA_LINK "
                                   "= ? AND TRA_UNIDADE = ?"),
                    {Now(), link, p->origem});
            }
        } else if (!fExisteTransferencia(kRecebidas, link, true)) {
            // A transfer this unit never stored: the package is answered with the notice.
            pEnfileirarResposta(respostaPacote);
        }
        // Reached by every case that did not skip: pending, received, never stored, or already
        // received and cancelled.
        pEnfileirarResposta(respostaExclusao);
    }
    return true;
}

// Keeps this unit's copy of transfers between two other units and follows their cancellations;
// errors are logged as pending and end the pass, still returning true.
bool pReceberTransferenciasFiliais() {
    const int atual = unidadeAtual();
    bool copiou = false;
    for (const QString& nome : fNomesListados()) {
        const auto p = fLerNomePacote(nome, kTran);
        // Only transfers that neither come from nor go to this unit are copied here.
        if (!p || p->origem == atual || p->destino == atual) continue;
        const qlonglong link = vinculo(*p);
        const QString propria = fNomeResposta(atual, nome);
        // Counts deleted copies too, so a cancelled copy is never made again.
        const bool conhecida =
            fExisteTransferencia(kFiliais, link, false) || fExisteTransferencia(kFiliais, link, true);
        if (p->exclusao()) {
            // A notice for a copy never made is ignored, as is one this unit already answered on
            // the server.
            if (listado(propria) || !conhecida) continue;
            // The copy and its ERP notes are marked cancelled only once; the ERP notes get
            // SITUACAO true.
            if (!fExisteTransferencia(kFiliais, link, true)) {
                pRegistrarTransferencia(
                    QStringLiteral("UPDATE TABELA_TRANSF_FILIAIS SET TRA_DEL = ? WHERE TRA_LINK = ? "
                                   "AND TRA_UNIDADEENVIO = ?"),
                    {Now(), link, p->origem});
                try {
                    auto erp = fAbrirBaseTarvo();
                    for (const char* tabela : {"TABELA_NOTA1", "TABELA_NOTA2"})
                        erp->COMANDO_Executar("UPDATE " + QLatin1String(tabela) +
                                                  " SET SITUACAO = " + erp->Con_Boolean(true) +
                                                  " WHERE LINK = ? AND UNIDADE_NEGOCIO = ?",
                                              {link, p->origem}, true, false, true, 15);
                    erp->BASE_Fechar();
                } catch (const DbError&) {
                    linha(1, 0,
                          "### PENDÊNCIA DO SISTEMA. Erro ao gravar informações das transferências. ### (" +
                              p->nomeBanco() + ")");
                    return true;
                }
            }
            enfileirarSeFaltar(propria);
            continue;
        }
        const QString respostaDestino = fNomeResposta(p->destino, nome);
        if (conhecida) {
            // A copy already made (or already cancelled) is never made again; only answered.
            if (!listado(propria)) enfileirarSeFaltar(propria);
            continue;
        }
        // A copy is made only after the destination's answer is on the server and before this unit
        // has answered.
        if (!listado(respostaDestino) || listado(propria)) continue;

        const QString recebido = pastas().vPastaRecebidos + nome;
        const QString banco = pastas().vPastaRecebidos + p->nomeBanco();
        auto limpar = [&] {
            pExcluirArquivo(recebido);
            pExcluirArquivo(banco);
        };
        // Logs the pending line and removes the local files; returning true ends the pass and
        // leaves the remaining names for the next cycle.
        auto falha = [&] {
            linha(1, 0,
                  "### PENDÊNCIA DO SISTEMA. Erro ao gravar informações das transferências. ### (" +
                      p->nomeBanco() + ")");
            limpar();
            return true;
        };
        linha(1, 0,
              "Gravando informações de transferências da unidade " + fDescricaoUnidade(p->origem) + " para " +
                  fDescricaoUnidade(p->destino) + "...");
        pCriarPasta(pastas().vPastaRecebidos);
        if (!moduloFTP().fReceberArquivoFTP(nome, recebido) || !fExisteArquivo(recebido)) {
            falhou();
            return falha();
        }
        ok();
        // The downloaded file is turned into the database file at banco, which the checks and the
        // import read.
        if (!fCompactarArquivo(false, recebido, banco, true)) return falha();
        QString texto;
        if (fTransmissaoMarcada(QStringLiteral("02030102"), false)) {
            const auto t = textoResposta(respostaDestino);
            if (!t) return falha();
            texto = *t;
        }
        // A package that is not what its name says is removed locally and left unregistered, so it
        // is checked again next cycle.
        if (!fPacoteConfereComNome(banco, link, kTipoTransferencia, p->origem, p->destino)) {
            linha(
                1, 1,
                "O arquivo " + nome + " não traz a transferência que o seu nome indica e não foi importado.");
            limpar();
            continue;
        }
        if (!fReceberTRANSFERENCIAS(banco, true, QStringLiteral("LINK >= 0"))) return falha();
        try {
            auto pacote = deskdb::Database::OpenDatabase(banco, false, true, ";pwd=" + ajustes().senhaModulo);
            {
                auto rs = pacote->OpenRecordset(QStringLiteral("SELECT * FROM TABELA_NOTA1"),
                                                deskdb::TipoRecordset::Snapshot);
                if (!rs->Eof()) {
                    // The receiving unit is the CLIENTE of the package's first note; the text gets
                    // the trailing blank as in fDeletarTransferencia.
                    pRegistrarTransferencia(
                        QStringLiteral(
                            "INSERT INTO TABELA_TRANSF_FILIAIS (TRA_LINK, TRA_NOTA, TRA_UNIDADEENVIO, "
                            "TRA_UNIDADERECEBIDO, TRA_DATAENVIO, TRA_ARQUIVO, TRA_DATARECEBIDO, TRA_ERRO) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                        {link, rs->valor(QStringLiteral("NUMERO")),
                         rs->valor(QStringLiteral("UNIDADE_NEGOCIO")), rs->valor(QStringLiteral("CLIENTE")),
                         rs->valor(QStringLiteral("DATA_INCLUSAO")), p->nomeBanco(), Now(), texto + " "});
                    pEnfileirarResposta(propria);
                    copiou = true;
                }
                rs->Close();
            }
            pacote->Close();
        } catch (const DbError&) {
            return falha();
        }
        limpar();
    }
    // Written when nothing was copied, even if cancellation notices were handled.
    if (!copiou) linha(1, 0, QStringLiteral("Não há arquivos de transferências."));
    return true;
}

// vEntrada is fixed-width: characters 0 to 21 the package name, 22 to 31 the note number, 32 to 41
// the sending date; false only when the name does not parse.
bool fRegistrarTransferenciaEnviada(const QString& vEntrada) {
    const auto p = fLerNomePacote(vEntrada.left(22), kTran);
    if (!p) return false;
    const qlonglong link = vinculo(*p);
    // A resend clears the received date so the transfer waits for a new answer; a notice already
    // registered stays unchanged.
    if (fExisteTransferencia(kEnviadas, link, p->exclusao())) {
        // Sent again: it waits for a new answer. A notice already registered stays as it is.
        if (!p->exclusao())
            pRegistrarTransferencia(
                QStringLiteral(
                    "UPDATE TABELA_TRANSF_ENVIADAS SET TRA_DATARECEBIDO = NULL WHERE TRA_LINK = ?"),
                {link});
    } else if (p->exclusao()) {
        // A new notice marks the row of the transfer it cancels, by link.
        pRegistrarTransferencia(
            QStringLiteral("UPDATE TABELA_TRANSF_ENVIADAS SET TRA_DEL = ? WHERE TRA_LINK = ?"),
            {Now(), link});
    } else {
        // An unreadable date registers today's date instead.
        const auto dia = CVDate(vEntrada.mid(32, 10));
        pRegistrarTransferencia(
            QStringLiteral("INSERT INTO TABELA_TRANSF_ENVIADAS (TRA_LINK, TRA_NOTA, TRA_UNIDADE, "
                           "TRA_DATAENVIO, TRA_ARQUIVO) VALUES (?, ?, ?, ?, ?)"),
            {link, vEntrada.mid(22, 10).toLongLong(), p->destino, dia ? QVariant(*dia) : QVariant(Date()),
             p->nome});
    }
    // A note with an electronic-invoice status keeps its mark until its invoice data has travelled
    // too, unless it was cancelled.
    auto erp = fAbrirBaseTarvo();
    // Not caught here: an ERP error reaches the caller after the register was already written.
    erp->COMANDO_Executar(
        "UPDATE TABELA_NOTA1 SET DATA_INCLUSAO = NULL WHERE LINK = ? AND (STATUSNFE IS NULL OR "
        "SITUACAO = " +
            erp->Con_Boolean(true) + ")",
        {link}, true, false, true, 15);
    erp->BASE_Fechar();
    return true;
}

// Uploads the queued answers; the first failed upload ends the pass with false.
bool fEnviarRespostasTransferencias() {
    pGravarHistorico(2, 0, 0, true, QStringLiteral("ENVIAR RESPOSTAS DAS TRANSFERÊNCIAS RECEBIDAS"));
    const QStringList respostas = fListaRespostas(false);
    if (respostas.isEmpty()) {
        linha(1, 0, QStringLiteral("Não há arquivos a enviar."));
        return true;
    }
    // Read once for the pass: with the option marked each answer carries the transfer's registered
    // error text, otherwise it is empty.
    const bool comTexto = fTransmissaoMarcada(QStringLiteral("02030102"), false);
    for (const QString& resposta : respostas) {
        const auto r = fLerNomeResposta(resposta, kTran);
        if (!r) continue;
        // An answer travels only while what it answers is on the server; otherwise it stays queued.
        const bool respondido = r->pacote.exclusao()
                                    ? listado(r->pacote.nome)
                                    : listado(r->pacote.raiz() + "ZIP") || listado(r->pacote.raiz() + "TRV");
        // An answer whose package left the server stays queued, uploaded in a later cycle if the
        // package reappears.
        if (!respondido) continue;
        const QString local = pastas().vPastaEnviados + resposta;
        pCriarPasta(pastas().vPastaEnviados);
        pGravarArquivoTexto(local, comTexto ? fErroTransferenciaRecebida(vinculo(r->pacote)) : QString());
        linha(1, 0,
              "Enviando o arquivo resposta " + de(r->pacote) + QString::number(r->pacote.numero) +
                  " para a unidade " + fDescricaoUnidade(r->pacote.origem) + "...");
        // This answer and those after it stay queued for the next cycle.
        if (!moduloFTP().fEnviarArquivoFTP(resposta, local)) {
            falhou();
            return false;
        }
        ok();
        // Removed from the queue only after the upload succeeded.
        pRetirarResposta(resposta);
        pExcluirArquivo(local);
    }
    return true;
}

}  // namespace tarvo
