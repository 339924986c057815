/*
 * Carries re-requests for TABELA_NOTA1, TABELA_FLUXO and TABELA_MOV rows between units through the
 * FTP folder. A sender uploads NN-RESSMOV<12 digits>.TXT, where NN is the target unit, and the
 * file's first line lists the wanted days as DIA BETWEEN terms. The target downloads the files
 * bearing its number, parses the days and re-marks its rows of those days so its next package
 * carries them, then renames the file to .DEL. The sender reads a .DEL as served and drops its
 * pending entry in estadoNotas().ressolicitacoes; until then, further days join the same file.
 * pExcluirRessolicitacoesAtendidas deletes the .DEL files.
 */
#include "exchange/documents/ressolicitacao_notas.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

#include "common/arquivos.h"
#include "common/datas.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/documents/notas_envio.h"
#include "exchange/documents/notas_estado.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"
#include "transport/modulo_ftp.h"

namespace tarvo {

namespace {

// Lines of a re-request file are split and joined on CRLF, and the written file ends with one.
const QString kCrLf = QStringLiteral("\r\n");

QString textoDia(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// The d/M pattern takes one- or two-digit day and month, so the zero-padded text textoDia writes
// reads back, and so do shorter forms.
std::optional<QDate> lerDia(const QString& texto) {
    const QDate d = QDate::fromString(texto, QStringLiteral("d/M/yyyy"));
    if (!d.isValid()) return std::nullopt;
    return d;
}

// "(DIA BETWEEN ? AND ?) OR (...)" and its bound values: each day from 00:00 to 23:59:59.
struct CondicaoDias {
    QString texto;
    deskdb::Parametros parametros;
};
// Two days give "((col BETWEEN ? AND ?) OR (col BETWEEN ? AND ?))" with four values in the same
// order as the placeholders. Both paths in pReceberRessolicitacoes pass at least one day.
CondicaoDias condicaoDias(const std::vector<QDate>& dias, const QString& coluna) {
    CondicaoDias c;
    QStringList termos;
    for (const QDate& d : dias) {
        termos << "(" + coluna + " BETWEEN ? AND ?)";
        c.parametros << QDateTime(d, QTime(0, 0)) << QDateTime(d, QTime(23, 59, 59));
    }
    c.texto = "(" + termos.join(QStringLiteral(" OR ")) + ")";
    return c;
}

// Reads the whole file as UTF-8 and keeps the text before the first CR or LF. A file that cannot
// be opened yields "", which the caller treats as an empty line, meaning the last closing day.
QString primeiraLinha(const QString& caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    QString texto = QString::fromUtf8(bytes);
    const qsizetype fim = texto.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return fim < 0 ? texto : texto.left(fim);
}

// Writes the problem line tagged with the LinhaRessolicitacao step that failed.
void linhaFalha(int vLinha) {
    pGravarHistorico(2, 1, 0, true,
                     QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro ao receber a ressolicitação. ###") +
                         QStringLiteral(" - Linha: %1").arg(vLinha));
}

// The statements of a re-request, numbered for the failure line.
enum LinhaRessolicitacao { kLinhaDownload = 1, kLinhaLeitura = 2, kLinhaRemarcacao = 3, kLinhaRenomear = 4 };

// Re-marks the unit's records of the days with the current time: they go in the next package
// whatever the cut-off, and a mark set later by the ERP is not moved back.
bool remarcar(const std::vector<QDate>& dias, int unidade) {
    std::unique_ptr<Camada_BaseDados> erp = fAbrirBaseTarvo();
    const QDateTime agora = dataHoraDeSerial(Now());
    struct Passo {
        const char* codigo;
        const char* familia;
        QString sql;
        QString colunaDia;
    };
    const QString un = QString::number(unidade);
    // %1 takes the day condition. The FLUXO step skips TIPO 30, the closing rows
    // fDiaUltimoFechamento reads, and rows without CODIGO_FLUXO; the NOTA1 step skips the
    // kTiposNotaFora types.
    const std::vector<Passo> passos{
        {"01050100", "NOTA1",
         "UPDATE TABELA_NOTA1 SET DATA_INCLUSAO = ? WHERE %1 AND TABELA_NOTA1.UNIDADE_NEGOCIO = " + un +
             " AND TABELA_NOTA1.TIPO NOT IN(" + QLatin1String(kTiposNotaFora) + ")",
         QStringLiteral("TABELA_NOTA1.DIA")},
        {"01050300", "FLUXO",
         "UPDATE TABELA_FLUXO SET DATA_INCLUSAO = ? WHERE %1 AND CODIGO_FLUXO IS NOT NULL AND TIPO <> 30 AND "
         "UNIDADE_NEGOCIO = " +
             un,
         QStringLiteral("DIA")},
        {"01050200", "MOV", "UPDATE TABELA_MOV SET DATA_INCLUSAO = ? WHERE %1 AND UNIDADE_NEGOCIO = " + un,
         QStringLiteral("DIA")},
    };
    for (const Passo& p : passos) {
        // A step runs only when its transmission code is marked, so an unmarked family is not
        // re-marked.
        if (!fTransmissaoMarcada(QLatin1String(p.codigo), false)) continue;
        const CondicaoDias c = condicaoDias(dias, p.colunaDia);
        try {
            // agora binds the SET placeholder first, followed by the day pairs in the order the
            // condition lists them.
            erp->COMANDO_Executar(p.sql.arg(c.texto), deskdb::Parametros{agora} + c.parametros, true, false,
                                  true, 15);
        } catch (const DbError& e) {
            pGravarHistorico(
                1, 0, 0, true,
                QStringLiteral("### PENDÊNCIA DO SISTEMA, É NECESSÁRIO COMPACTAR E REPARAR. Erro %1 "
                               "realizar update na tabela TABELA_%2. ###")
                    .arg(e.numero)
                    .arg(QLatin1String(p.familia)));
            erp->BASE_Fechar();
            return false;
        }
    }
    erp->BASE_Fechar();
    return true;
}

}  // namespace

// Each day becomes "DIA BETWEEN CDBL(CVDATE('dd/MM/yyyy')) AND CDBL(CVDATE('dd/MM/yyyy
// 23:59:59'))", and the terms are joined with " OR ". An empty list gives "".
// fLerDiasRessolicitacao accepts exactly this form.
QString fLinhaDiasRessolicitacao(const std::vector<QDate>& vDias) {
    QStringList termos;
    for (const QDate& d : vDias)
        termos << "DIA " + QStringLiteral("BETWEEN CDBL(CVDATE('") + textoDia(d) + "')) AND CDBL(CVDATE('" +
                      textoDia(d) + " 23:59:59'))";
    return termos.join(QStringLiteral(" OR "));
}

// Returns nothing for a blank line, for any term that does not match the whole pattern, for an
// invalid date, or for a term whose two dates differ. Otherwise it returns the days in line order,
// with duplicates kept.
std::optional<std::vector<QDate>> fLerDiasRessolicitacao(const QString& vLinha) {
    static const QRegularExpression termo(
        QStringLiteral(
            R"(^DIA BETWEEN CDBL\(CVDATE\('(\d{1,2}/\d{1,2}/\d{4})'\)\) AND CDBL\(CVDATE\('(\d{1,2}/\d{1,2}/\d{4}) 23:59:59'\)\)$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (vLinha.trimmed().isEmpty()) return std::nullopt;
    std::vector<QDate> dias;
    for (const QString& t :
         vLinha.trimmed().split(QStringLiteral(" OR "), Qt::KeepEmptyParts, Qt::CaseInsensitive)) {
        const QRegularExpressionMatch m = termo.match(t.trimmed());
        if (!m.hasMatch()) return std::nullopt;
        const auto inicio = lerDia(m.captured(1));
        const auto fim = lerDia(m.captured(2));
        if (!inicio || !fim || *inicio != *fim) return std::nullopt;
        dias.push_back(*inicio);
    }
    return dias;
}

// Matches two digits, "-RESSMOV", twelve digits and ".TXT", in any case.
bool fNomeRessolicitacao(const QString& vNome) {
    static const QRegularExpression forma(QStringLiteral(R"(^\d{2}-RESSMOV\d{12}\.TXT$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    return forma.match(vNome).hasMatch();
}

void pEnviarRessolicitacao(int vUnidade, const QString& vConteudo) {
    ModuloFTP& ftp = moduloFTP();
    // Padding to four lines lets the first four always be rewritten; any lines past the fourth are
    // dropped on writing. An unreadable first line sends nothing.
    QStringList linhas = vConteudo.split(kCrLf);
    while (linhas.size() < 4) linhas << QString();
    const auto novos = fLerDiasRessolicitacao(linhas[0]);
    if (!novos) return;

    // The days of a re-request the unit has not taken yet are kept: it goes up again with them.
    auto& pendentes = estadoNotas().ressolicitacoes;
    // If the earlier file of this unit now exists as .DEL on the server, the unit has served it,
    // so the pending entry is dropped and a fresh file name starts.
    auto it = pendentes.find(vUnidade);
    if (it != pendentes.end()) {
        QString atendido = it->second.nome;
        atendido.replace(atendido.size() - 3, 3, QStringLiteral("DEL"));
        if (ftp.fExisteArquivoFTP(atendido)) {
            pendentes.erase(it);
            it = pendentes.end();
        }
    }
    RessolicitacaoPendente r;
    // Reusing the pending name makes the upload replace that file with the union of days: pending
    // {1, 2} plus new {2, 3} gives {1, 2, 3}.
    if (it != pendentes.end())
        r = it->second;
    else
        r.nome = QStringLiteral("%1-RESSMOV").arg(vUnidade, 2, 10, QLatin1Char('0')) +
                 FormatData(Now(), QStringLiteral("DDMMYYYYHHNN")) + QStringLiteral(".TXT");
    for (const QDate& d : *novos)
        if (std::find(r.dias.begin(), r.dias.end(), d) == r.dias.end()) r.dias.push_back(d);
    linhas[0] = fLinhaDiasRessolicitacao(r.dias);

    const QString local = pastas().vPastaEnviados + r.nome;
    pCriarPasta(pastas().vPastaEnviados);
    pGravarArquivoTexto(local, linhas.mid(0, 4).join(kCrLf) + kCrLf);
    pGravarHistorico(1, 0, 1, true,
                     QStringLiteral("Enviando o arquivo ") +
                         QStringLiteral("de ressolicitação para a unidade ") + fDescricaoUnidade(vUnidade) +
                         "...");
    // The pending entry is stored only after a successful upload. The local copy is deleted either
    // way.
    if (ftp.fEnviarArquivoFTP(r.nome, local)) {
        pGravarHistorico(0, 0, 0, false, QStringLiteral(" Ok"));
        pendentes[vUnidade] = r;
    } else {
        pGravarHistorico(0, 0, 0, false, QStringLiteral(" Falhou"));
    }
    pExcluirArquivo(local);
}

// Always returns true. A download, read or rename failure writes its problem line and leaves the
// remaining files for a later cycle. Only files whose first two digits equal this unit are taken.
bool pReceberRessolicitacoes() {
    ModuloFTP& ftp = moduloFTP();
    const int unidade = configTarvo().vUnidadeAtual;
    std::vector<QString> nomes;
    for (const ArquivoFTP& a : ftp.vArquivosFTP)
        if (fNomeRessolicitacao(a.Nome) && a.Nome.left(2).toInt() == unidade) nomes.push_back(a.Nome);

    for (const QString& nome : nomes) {
        const QString local = pastas().vPastaRecebidos + nome;
        pGravarHistorico(1, 0, 0, true,
                         QStringLiteral("Recebendo o arquivo ") + QStringLiteral("de ressolicitação..."));
        pCriarPasta(pastas().vPastaRecebidos);
        if (!ftp.fReceberArquivoFTP(nome, local) || !fExisteArquivo(local)) {
            pGravarHistorico(0, 0, 0, false, QStringLiteral(" Falhou"));
            linhaFalha(kLinhaDownload);
            return true;
        }
        pGravarHistorico(0, 0, 0, false, QStringLiteral(" Ok"));
        const QString linha = primeiraLinha(local);
        pExcluirArquivo(local);
        std::vector<QDate> dias;
        try {
            // An empty first line asks for the day of the unit's last closing.
            if (Trim(linha).isEmpty()) {
                dias.push_back(fDiaUltimoFechamento());
            } else if (auto lidos = fLerDiasRessolicitacao(linha)) {
                dias = *lidos;
            } else {
                // Not a re-request this module writes: it is reported and removed, never run.
                pGravarHistorico(
                    1, 0, 0, true,
                    "### PENDÊNCIA DO SISTEMA. Arquivo de ressolicitação inválido: " + nome + " ###");
                // The file is deleted from the server and is not renamed to .DEL.
                ftp.fExcluirArquivoFTP(nome, false);
                continue;
            }
            pGravarHistorico(1, 0, 1, true, QStringLiteral("Gerando ressolicitações..."));
            // remarcar has already written its own problem line.
            if (!remarcar(dias, unidade)) return true;
            pGravarHistorico(0, 0, 0, false, QStringLiteral(" Ok"));
        } catch (const DbError&) {
            linhaFalha(kLinhaLeitura);
            return true;
        }
        pGravarHistorico(1, 0, 0, true,
                         QStringLiteral("Deletando o arquivo ") + QStringLiteral("de ressolicitação..."));
        // The .DEL name is the sign pEnviarRessolicitacao checks at the sender to know the request
        // was served.
        QString atendido = nome;
        atendido.replace(atendido.size() - 3, 3, QStringLiteral("DEL"));
        if (!ftp.fRenomearArquivoFTP(nome, atendido)) {
            pGravarHistorico(0, 0, 0, false, QStringLiteral(" Falhou"));
            linhaFalha(kLinhaRenomear);
            return true;
        }
        pGravarHistorico(0, 0, 0, false, QStringLiteral(" Ok"));
    }
    return true;
}

// Deletes every .DEL whose .TXT form fits the re-request name, whatever unit it belongs to.
void pExcluirRessolicitacoesAtendidas() {
    ModuloFTP& ftp = moduloFTP();
    std::vector<QString> atendidos;
    for (const ArquivoFTP& a : ftp.vArquivosFTP) {
        if (!a.Nome.endsWith(QLatin1String(".DEL"))) continue;
        QString txt = a.Nome;
        txt.replace(txt.size() - 3, 3, QStringLiteral("TXT"));
        if (fNomeRessolicitacao(txt)) atendidos.push_back(a.Nome);
    }
    for (const QString& nome : atendidos) ftp.fExcluirArquivoFTP(nome, true);
}

// Takes the latest TIPO 30 row of this unit (MinhaUN) dated up to now, reduced to its day. With no
// such row, or a null Dia, it falls back to today.
QDate fDiaUltimoFechamento() {
    std::unique_ptr<Camada_BaseDados> erp = fAbrirBaseTarvo();
    auto rs = erp->CONSULTA_Carregar(
        QStringLiteral(
            "SELECT TOP 1 Dia FROM Tabela_Fluxo WHERE Dia <= ? AND Tipo = 30 AND Unidade_Negocio = ? "
            "ORDER BY DIA DESC"),
        {dataHoraDeSerial(Now()), static_cast<int>(erp->MinhaUN)}, false, true, 270);
    QDate dia = dataDeSerial(Date());
    if (rs && !rs->Eof() && !vazio(rs->valor(QStringLiteral("Dia"))))
        dia = dataDeSerial(fDiaInteiro(rs->valor(QStringLiteral("Dia")).toDouble()));
    rs.reset();
    erp->BASE_Fechar();
    return dia;
}

}  // namespace tarvo
