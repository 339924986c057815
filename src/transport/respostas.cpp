#include "transport/respostas.h"

#include <QSet>

#include <memory>

#include "common/arquivos.h"
#include "common/datas.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "transport/intake.h"
#include "transport/modulo_ftp.h"
#include "transport/nome_valido.h"
#include "transport/nomes_pacote.h"

namespace tarvo {

namespace {

const QString kOk = QStringLiteral(" Ok");
const QString kFalhou = QStringLiteral(" Falhou");

QString descricaoUnidade(int codigo) {
    for (const auto& u : fontesUnidade().unidades())
        if (u.codigo == codigo) return u.descricao;
    return QString();
}
const QString kErroReenvio =
    QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro ao reenviar arquivos defeituosos. ###");

// Loose pre-filter of the listing: a name that passes it is meant as a defect report about an
// own package of the family, so one that then fails the grammar deserves a line of its own.
bool pareceDefeitoProprio(const QString& nome, const QString& vTipo, const QString& codigoProprio) {
    return nome.contains(vTipo) && nome.contains(QLatin1String("DEFEITO")) &&
           nome.endsWith(QLatin1String("TXT")) && nome.mid(2, 2) == codigoProprio;
}

// Marks the transfer's note as changed today, so the next transfer package carries it again.
// The document number comes from a listed name (nine digits by the grammar) and is bound.
bool remarcarTransferencia(Camada_BaseDados& erp, std::int64_t link, int unidade) {
    erp.Erro_Limpar();
    erp.COMANDO_Executar(QStringLiteral("UPDATE TABELA_NOTA1 SET DATA_INCLUSAO = ") +
                             erp.Con_DataHora(Date(), false, true, true) +
                             QStringLiteral(" WHERE LINK = ? AND TABELA_NOTA1.UNIDADE_NEGOCIO = ?"),
                         deskdb::Parametros{QVariant::fromValue<qlonglong>(link), unidade}, false, false,
                         true, 270);
    return erp.ErroNumero == 0;
}

// Deletes the reported package from the server, in whichever archive format it is listed, with a
// problem line. False when a deletion failed (the report then stays, so the next run retries).
bool pApagarPacoteAlheio(const NomePacote& pacote) {
    auto& ftp = moduloFTP();
    for (const QString& extensao : {QStringLiteral("ZIP"), QStringLiteral("TRV")}) {
        const QString nome = pacote.raiz() + extensao;
        if (!ftp.fExisteArquivoFTP(nome)) continue;
        pGravarHistorico(1, 0, 0, true,
                         QStringLiteral("### PENDÊNCIA DO SISTEMA. O arquivo ") + nome +
                             QStringLiteral(" foi recusado por defeito e não há o banco de dados dele nesta "
                                            "unidade para reenviá-lo: ele foi apagado do servidor. ###"));
        if (!ftp.fExcluirArquivoFTP(nome, false)) return false;
    }
    return true;
}

}  // namespace

void pEnviarRespostaDefeito(const QString& vArquivo, const QString& vDescricaoUnidade) {
    auto& ftp = moduloFTP();
    if (!fNomeArquivoValido(vArquivo) || ftp.fExisteArquivoFTP(vArquivo)) return;
    const QString local = pastas().vPastaEnviados + vArquivo;
    pGravarArquivoTexto(local, QStringLiteral("\r\n"));
    pGravarHistorico(1, 0, 0, true,
                     QStringLiteral("Enviando o arquivo resposta defeituoso para a unidade ") +
                         vDescricaoUnidade + QStringLiteral("..."));
    pGravarHistorico(0, 0, 0, false, ftp.fEnviarArquivoFTP(vArquivo, local) ? kOk : kFalhou);
    pExcluirArquivo(local);
}

void pReenviarDefeituosos(const QString& vTipo) {
    auto& ftp = moduloFTP();
    const QString enviados = pastas().vPastaEnviados;
    std::unique_ptr<Camada_BaseDados> erp;
    int encontrados = 0;
    bool falhou = false;
    try {
        erp = fontesUnidade().abrirBaseErp();
        const int propria = fontesUnidade().codigosUnidade().first;
        const QString codigoProprio = fFormatarUnidade(propria);
        // Folder mode does not re-read the listing after a deletion, so reports already handled
        // are remembered rather than relying on the listing to lose them.
        QSet<QString> tratados;
        std::size_t i = 0;
        while (!falhou && i < ftp.vArquivosFTP.size()) {
            const QString nome = ftp.vArquivosFTP[i].Nome;
            if (tratados.contains(nome) || !pareceDefeitoProprio(nome, vTipo, codigoProprio)) {
                ++i;
                continue;
            }
            tratados.insert(nome);
            const auto defeito = fLerNomeDefeito(nome, vTipo);
            if (!defeito) {
                // Left on the server for the operator: a name that does not follow the grammar
                // never reaches a path or a statement.
                pGravarHistorico(
                    1, 0, 0, true,
                    QStringLiteral("### PENDÊNCIA DO SISTEMA. O arquivo ") + nome +
                        QStringLiteral(" não é um relatório de defeito válido e foi ignorado. ###"));
                ++i;
                continue;
            }
            ++encontrados;
            const NomePacote& pacote = defeito->pacote;
            const QString banco = pacote.nomeBanco();
            const QString arquivo = pacote.nomeArquivo();
            const QString descricao = descricaoUnidade(defeito->unidade);
            pExcluirArquivo(enviados + arquivo);

            if (vTipo != QLatin1String("TRAN")) {
                if (!fExisteArquivo(enviados + banco)) {
                    // Every package this unit builds keeps its database here until it leaves the
                    // server, so a reported package without one was not built here (a damaged or
                    // foreign file under this unit's name). Left on the server it would be refused
                    // at every cycle and hold back this unit's later packages (and, with the last
                    // counter, stop this unit sending at all).
                    if (!pApagarPacoteAlheio(pacote)) {
                        falhou = true;
                        break;
                    }
                } else {
                    const bool zipado = fCompactarArquivo(true, enviados + banco, enviados + arquivo, true);
                    pGravarHistorico(1, 0, 1, true,
                                     QStringLiteral("Reenviando o arquivo ") +
                                         QString::number(pacote.numero) + QStringLiteral("..."));
                    if (!zipado || !ftp.fEnviarArquivoFTP(arquivo, enviados + arquivo)) {
                        falhou = true;
                        break;
                    }
                }
            } else {
                pExcluirArquivo(enviados + banco);
                pGravarHistorico(1, 0, 1, true,
                                 QStringLiteral("Reenviando a transferência ") +
                                     QString::number(pacote.numero) + QStringLiteral("..."));
                // When the note could not be marked again, the report stays so the next run
                // retries; removing it would leave the transfer unsent.
                if (!remarcarTransferencia(*erp, pacote.numero, propria)) {
                    falhou = true;
                    break;
                }
                pGravarHistorico(0, 0, 0, false, kOk);
            }

            pGravarHistorico(1, 0, 1, true,
                             QStringLiteral("Deletando o arquivo resposta defeituosa da unidade ") +
                                 descricao + QStringLiteral("..."));
            if (!ftp.fExcluirArquivoFTP(nome, false)) {
                falhou = true;
                break;
            }
            pGravarHistorico(0, 0, 0, false, kOk);
            pExcluirArquivo(enviados + arquivo);
            // The listing may have been re-read without the report (and without a deleted
            // package ahead of it): scan it again from the top; handled names are skipped.
            i = 0;
        }
        if (falhou) {
            pGravarHistorico(0, 0, 0, false, kFalhou);
            pGravarHistorico(1, 0, 0, true, kErroReenvio);
        }
    } catch (const DbError&) {
        falhou = true;
        pGravarHistorico(1, 0, 0, true, kErroReenvio);
    }
    if (encontrados == 0 && !falhou)
        pGravarHistorico(1, 0, 0, true, QStringLiteral("Não há arquivos a reenviar."));
    if (erp) erp->BASE_Fechar();
}

}  // namespace tarvo
