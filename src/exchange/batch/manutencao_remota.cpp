/*
 * Answers the maintenance requests listed for one unit, using the listing and connection held by
 * moduloFTP(). The update check confirms an offered version once the unit's version equals it. An
 * upload request is answered by compressing and uploading a prepared copy, or by raising a flag
 * asking for that copy. Compaction is a two-pass handshake through the caller's PedidoCompactacao:
 * the first sighting records the size, and once feita is set the sizes are reported and the
 * request is deleted.
 */
#include "exchange/batch/manutencao_remota.h"

#include "common/arquivos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/vb.h"
#include "transport/intake.h"
#include "transport/modulo_ftp.h"

namespace tarvo {

namespace {

QString fCodigo(int vUnidade) {
    // Two digits with a leading zero: unit 3 gives "03".
    return FormatNumero(vUnidade, QStringLiteral("00"));
}

// The text after "ATUALIZA-" up to the 4-character extension ("ATUALIZA-3.01.07.TXT" -> "3.01.07").
QString fVersaoDoNome(const QString& nome) {
    // Mid is 1-based, so start 10 skips the nine characters of "ATUALIZA-". The length drops those
    // nine and the four of the extension: a 20-character name gives 20-13 = 7.
    return Mid(nome, 10, nome.size() - 9 - 4);
}

}  // namespace

QString fArquivoBaseOnLine() {
    return fLocalizarArquivo(pastas().vPastaSistema, QStringLiteral("OnLine.mdb"));
}

void pVerificarAtualizacao(int vUnidade, const QString& vVersao, bool& vAtualizacaoPendente,
                           QString& vVersaoServidor) {
    ModuloFTP& ftp = moduloFTP();
    // With no offer listed, both output parameters are left untouched.
    if (!ftp.fExisteParteArquivoFTP(QStringLiteral("ATUALIZA-"))) return;
    const QString confirmacao = fCodigo(vUnidade) + QStringLiteral("-ATUALIZADO.TXT");
    // This unit already confirmed: nothing more until the confirmation is removed.
    if (ftp.fExisteArquivoFTP(confirmacao)) return;
    // Only the first listed name holding "ATUALIZA-" is used; later offers are ignored.
    for (const ArquivoFTP& a : ftp.vArquivosFTP) {
        if (a.Nome.contains(QLatin1String("ATUALIZA-"))) {
            vVersaoServidor = fVersaoDoNome(a.Nome);
            break;
        }
    }
    // While the versions differ no confirmation is sent, so the check repeats on every pass.
    if (vVersaoServidor != vVersao) {
        vAtualizacaoPendente = true;
        return;
    }
    vAtualizacaoPendente = false;
    const QString local = pastas().vPastaEnviados + confirmacao;
    // The confirmation is an empty local file, uploaded under the same name and then deleted
    // whatever the upload's result. A failed upload is retried on a later pass, since the
    // confirmation is still absent.
    pGravarArquivoTexto(local, QString());
    ftp.fEnviarArquivoFTP(confirmacao, local);
    pExcluirArquivo(local);
}

void pEnviarBancoOnLine(int vUnidade, bool& vCopiarBancoOnLine) {
    ModuloFTP& ftp = moduloFTP();
    const QString codigo = fCodigo(vUnidade);
    if (!ftp.fExisteArquivoFTP(codigo + QStringLiteral("-BANCOREQ.TXT"))) return;
    const QString resposta = codigo + QStringLiteral("-BANCORES.ZIP");
    // Nothing is redone while the answer is listed.
    if (ftp.fExisteArquivoFTP(resposta)) return;  // already answered

    const QString copia = pastas().vPastaEnviados + QStringLiteral("OnLine.mdb");
    if (!fExisteArquivo(copia)) {
        // This pass answers nothing; the flag only asks for the copy.
        vCopiarBancoOnLine = true;
        return;
    }
    const QString zip = pastas().vPastaEnviados + resposta;
    // A failed compression returns without a history line and leaves the copy for a later try.
    if (!fCompactarArquivo(true, copia, zip, false)) return;
    pGravarHistorico(2, 0, 0, true, QStringLiteral("Enviando Banco de dados para o host..."));
    if (ftp.fEnviarArquivoFTP(resposta, zip)) {
        pGravarHistorico(0, 0, 0, false, QStringLiteral(" Ok"));
        pExcluirArquivo(zip);
        pExcluirArquivo(copia);
    } else {
        // The archive and the copy stay for the next pass.
        pGravarHistorico(0, 0, 0, false, QStringLiteral(" Falhou"));
    }
}

void pAtenderCompactacao(int vUnidade, PedidoCompactacao& vCompactacao) {
    ModuloFTP& ftp = moduloFTP();
    const QString pedido = fCodigo(vUnidade) + QStringLiteral("-COMPACTAR.REP");
    if (!ftp.fExisteArquivoFTP(pedido)) return;
    // Both flags mean the compaction happened after a pass saw the request. Sizes are kilobytes of
    // 1000 bytes: 2,500,000 bytes give 2500.
    if (vCompactacao.solicitada && vCompactacao.feita) {
        pGravarHistorico(2, 0, 1, false, QStringLiteral("Banco de dados Compactado e Reparado."));
        pGravarHistorico(1, 0, 0, false,
                         QStringLiteral("Tamanho do banco antes da compactação e reparação: ") +
                             QString::number(vCompactacao.tamanhoAntes) + QStringLiteral(" KB"));
        pGravarHistorico(
            1, 0, 0, false,
            QStringLiteral("Tamanho do banco após a compactação e reparação: ") +
                QString::number(static_cast<double>(fTamanhoArquivo(fArquivoBaseOnLine())) / 1000.0) +
                QStringLiteral(" KB"));
        // The deletion result is not checked. If the request stays listed, the reset state makes
        // the next pass treat it as a new request.
        ftp.fExcluirArquivoFTP(pedido, false);
        vCompactacao = PedidoCompactacao{};
        return;
    }
    // The size before is the one of the first pass that saw the request (the second pass of the
    // same cycle, still before the compaction, must not move it).
    if (vCompactacao.solicitada) return;
    vCompactacao.solicitada = true;
    vCompactacao.feita = false;
    vCompactacao.tamanhoAntes = static_cast<double>(fTamanhoArquivo(fArquivoBaseOnLine())) / 1000.0;
}

}  // namespace tarvo
