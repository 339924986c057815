/*
 * Exchanges per-day totals of notes, note items, movements and cash flow so that the matrix and a
 * store can find days whose records differ. The sending unit's pGerarTotais adds a TOTAIS table to
 * its package for each day it closed its cash. The receiving unit's pConferirTotais recounts those
 * days in its own ERP for that sending unit and collects the days that differ together with the
 * key ranges it holds. It then removes duplicate cash-flow rows and sends a re-request for those
 * days. Both sides count through fContarDia, so the numbers come from the same conditions.
 */
#include "exchange/documents/totais_notas.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/datas.h"
#include "common/historico.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/documents/notas_envio.h"
#include "exchange/documents/notas_estado.h"
#include "exchange/documents/ressolicitacao_notas.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"

namespace tarvo {

namespace {

// Line separator of the re-request's content.
const QString kCrLf = QStringLiteral("\r\n");

// Parameters for the whole day, 00:00:00 to 23:59:59, followed by the unit. This order matches the
// "DIA BETWEEN ? AND ? ... UNIDADE_NEGOCIO = ?" placeholders.
deskdb::Parametros faixa(const QDate& d, int unidade) {
    return {QDateTime(d, QTime(0, 0)), QDateTime(d, QTime(23, 59, 59)), unidade};
}

// Returns the first column of the first row, and 0 when there is no row or the value is Null.
qint64 contar(Camada_BaseDados& erp, const QString& sql, const deskdb::Parametros& p) {
    auto rs = erp.CONSULTA_Carregar(sql, p, false, true, 270);
    if (!rs || rs->Eof()) return 0;
    const QVariant v = rs->Fields(0).Value();
    return vazio(v) ? 0 : v.toLongLong();
}

// Returns the first column of each row in query order, with Null values left out.
std::vector<qint64> chaves(Camada_BaseDados& erp, const QString& sql, const deskdb::Parametros& p) {
    std::vector<qint64> r;
    auto rs = erp.CONSULTA_Carregar(sql, p, false, true, 270);
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        const QVariant v = rs->Fields(0).Value();
        if (!vazio(v)) r.push_back(v.toLongLong());
    }
    return r;
}

// Asks fTransmissaoMarcada for the given transmission code, passing false as its second argument.
bool ligado(const char* codigo) {
    return fTransmissaoMarcada(QLatin1String(codigo), false);
}

}  // namespace

// Collapses runs of consecutive values into "a-b". For example, [3,4,5,8,10,11] gives
// "3-5,8,10-11": i=0 runs to j=2, then 8 stands alone, then 10 to 11. Runs are only found in
// ascending input. Empty input gives "".
QString fListaIntervalos(const std::vector<qint64>& vValores) {
    QStringList itens;
    size_t i = 0;
    while (i < vValores.size()) {
        size_t j = i;
        while (j + 1 < vValores.size() && vValores[j + 1] == vValores[j] + 1) ++j;
        itens << (j > i ? QStringLiteral("%1-%2").arg(vValores[i]).arg(vValores[j])
                        : QString::number(vValores[i]));
        i = j + 1;
    }
    return itens.join(QLatin1Char(','));
}

// With vChaves, each count is the size of its key list, read in key order for the ranges. Without
// it, the counts are plain COUNT(*) queries.
TotaisDia fContarDia(Camada_BaseDados& vErp, int vUnidade, const QDate& vDia, bool vChaves) {
    TotaisDia t;
    const deskdb::Parametros p = faixa(vDia, vUnidade);
    // The note condition leaves out the kTiposNotaFora types. The cash-flow condition adds
    // fFiltroFluxoEnviado.
    const QString n =
        "((TABELA_NOTA1.DIA BETWEEN ? AND ?) AND TABELA_NOTA1.UNIDADE_NEGOCIO = ? AND "
        "TABELA_NOTA1.TIPO NOT IN(" +
        QLatin1String(kTiposNotaFora) + "))";
    const QString fluxo = "FROM TABELA_FLUXO WHERE ((DIA BETWEEN ? AND ?) AND UNIDADE_NEGOCIO = ?" +
                          fFiltroFluxoEnviado() + ")";
    const QString mov = QStringLiteral("FROM TABELA_MOV WHERE (DIA BETWEEN ? AND ?) AND UNIDADE_NEGOCIO = ?");
    // A note without items counts one row of the join on both sides.
    t.nota2 = contar(vErp,
                     "SELECT COUNT(*) AS TOTALREGISTROS FROM TABELA_NOTA1 LEFT JOIN TABELA_NOTA2 ON "
                     "TABELA_NOTA1.LINK = TABELA_NOTA2.LINK WHERE " +
                         n,
                     p);
    if (vChaves) {
        t.links = chaves(
            vErp, "SELECT TABELA_NOTA1.LINK FROM TABELA_NOTA1 WHERE " + n + " ORDER BY TABELA_NOTA1.LINK", p);
        t.fluxos = chaves(vErp, "SELECT CODIGO_FLUXO " + fluxo + " ORDER BY CODIGO_FLUXO", p);
        t.movs = chaves(vErp, "SELECT CODIGO_CONTADOR " + mov + " ORDER BY CODIGO_CONTADOR", p);
        t.nota1 = static_cast<qint64>(t.links.size());
        t.fluxo = static_cast<qint64>(t.fluxos.size());
        t.mov = static_cast<qint64>(t.movs.size());
    } else {
        t.nota1 = contar(vErp, "SELECT COUNT(*) AS TOTALREGISTROS FROM TABELA_NOTA1 WHERE " + n, p);
        t.fluxo = contar(vErp, "SELECT COUNT(*) AS TOTALREGISTROS " + fluxo, p);
        t.mov = contar(vErp, "SELECT COUNT(*) AS TOTALREGISTROS " + mov, p);
    }
    return t;
}

void pGerarTotais(const QString& vArquivo) {
    std::shared_ptr<deskdb::Database> pacote;
    std::unique_ptr<Camada_BaseDados> erp;
    try {
        pacote = deskdb::Database::OpenDatabase(vArquivo);
        // A package without TABELA_FLUXO gets no TOTAIS, so the receiver compares nothing.
        if (!pacote->ExisteTabela(QStringLiteral("TABELA_FLUXO"))) {
            pacote->Close();
            return;
        }
        const int unidade = configTarvo().vUnidadeAtual;
        // The days of the package with a cash closing of this unit.
        std::set<double> dias;
        {
            auto rs = pacote->OpenRecordset(
                QStringLiteral("SELECT DIA FROM TABELA_FLUXO WHERE UNIDADE_NEGOCIO = ? AND TIPO = 30"),
                deskdb::TipoRecordset::Snapshot, 0, {unidade});
            for (; !rs->Eof(); rs->MoveNext()) {
                const QVariant d = rs->valor(QStringLiteral("DIA"));
                // floor drops the time of day, so the set holds each day once, in ascending order.
                // For example, 100.25 and 100.75 both become 100.
                if (!vazio(d)) dias.insert(std::floor(d.toDouble()));
            }
        }
        bool criada = false;
        for (double dia : dias) {
            // When the ERP base is absent the loop stops. The rows already inserted stay in the
            // package.
            if (!fBaseTarvoPresente()) break;
            if (!erp) erp = fAbrirBaseTarvo();
            const TotaisDia t = fContarDia(*erp, unidade, dataDeSerial(dia), false);
            // TOTAIS is created only at the first counted day, so a package with no closing day
            // carries no table at all.
            if (!criada) {
                pacote->Execute(
                    QStringLiteral("CREATE TABLE TOTAIS (TOT_DIA DATETIME, TOT_FLUXO LONG, TOT_MOV LONG, "
                                   "TOT_NOTA1 LONG, TOT_NOTA2 LONG)"));
                criada = true;
            }
            // A count whose transmission is not marked goes as 0. Both note counts follow the same
            // code.
            pacote->Execute(QStringLiteral("INSERT INTO TOTAIS (TOT_DIA, TOT_FLUXO, TOT_MOV, TOT_NOTA1, "
                                           "TOT_NOTA2) VALUES (?, ?, ?, ?, ?)"),
                            {dia, ligado("01050300") ? t.fluxo : 0, ligado("01050200") ? t.mov : 0,
                             ligado("01050100") ? t.nota1 : 0, ligado("01050100") ? t.nota2 : 0});
        }
    } catch (const DbError&) {
        // The package goes on with the rows written so far; SEGURANCA counts them.
    }
    if (erp) erp->BASE_Fechar();
    if (pacote) pacote->Close();
}

void pConferirTotais(const QString& vArquivo) {
    // The sender: the two digits before "-NOTA" of the package's name.
    const QString nome = QFileInfo(vArquivo).fileName().toUpper();
    const qsizetype i = nome.indexOf(QLatin1String("-NOTA"));
    bool ok = false;
    // The sender's number is the two digits before "-NOTA" in the upper-cased name. For example,
    // "…07-NOTA…" gives 7. Names without those digits, or outside 1..99, are left alone.
    const int unidade = i >= 2 ? nome.mid(i - 2, 2).toInt(&ok) : 0;
    if (!ok || unidade < 1 || unidade > 99) return;

    std::shared_ptr<deskdb::Database> pacote;
    std::unique_ptr<Camada_BaseDados> erp;
    std::vector<QDate> diferentes;
    QString linhaNota, linhaMov, linhaFluxo;
    bool completo = false;
    try {
        pacote = deskdb::Database::OpenDatabase(vArquivo, false, false, ";pwd=" + ajustes().senhaModulo);
        if (pacote->ExisteTabela(QStringLiteral("TOTAIS"))) {
            // The receiver's own transmission codes decide which of the counts are compared.
            const bool notas = ligado("02050100"), fluxo = ligado("02050300"), mov = ligado("02050200");
            auto rs = pacote->OpenRecordset(QStringLiteral("SELECT * FROM TOTAIS"),
                                            deskdb::TipoRecordset::Snapshot);
            bool encontrado = true;
            for (; !rs->Eof(); rs->MoveNext()) {
                // Without the ERP base the comparison stops, and encontrado false skips the
                // cleanup. Then completo stays false and no re-request goes out.
                if (!fBaseTarvoPresente()) {
                    encontrado = false;
                    break;
                }
                const QVariant d = rs->valor(QStringLiteral("TOT_DIA"));
                // A day that is not a date in a peer's package is not compared.
                if (vazio(d) || d.toDouble() < 1) continue;
                const QDate dia = dataDeSerial(std::floor(d.toDouble()));
                if (!erp) erp = fAbrirBaseTarvo();
                // Recounts the sending unit's records held here for that day, with their keys.
                const TotaisDia t = fContarDia(*erp, unidade, dia, true);
                auto valor = [&](const char* c) {
                    const QVariant v = rs->valor(QLatin1String(c));
                    return vazio(v) ? qint64{0} : v.toLongLong();
                };
                if (notas && !t.links.empty()) linhaNota = "NOTA:" + fListaIntervalos(t.links);
                if (mov && !t.movs.empty()) linhaMov = "MOV:" + fListaIntervalos(t.movs);
                if (fluxo && !t.fluxos.empty()) linhaFluxo = "FLUXO:" + fListaIntervalos(t.fluxos);
                // The day differs when any enabled count differs. For notes, both the header count
                // and the joined item count are compared.
                const bool difere =
                    (fluxo && t.fluxo != valor("TOT_FLUXO")) || (mov && t.mov != valor("TOT_MOV")) ||
                    (notas && (t.nota1 != valor("TOT_NOTA1") || t.nota2 != valor("TOT_NOTA2")));
                if (!difere) continue;
                diferentes.push_back(dia);
                // The optional caixaErrado callback receives the day as a serial.
                if (estadoNotas().caixaErrado) estadoNotas().caixaErrado(serialDeData(dia));
            }
            // The TOTAIS recordset is released before the ERP is changed below.
            rs.reset();
            if (encontrado) {
                if (!erp) erp = fAbrirBaseTarvo();
                // Copies of one cash-flow code on one day: the newest goes, one per package. Rows
                // without a code of their own (0) are not copies of one another.
                std::vector<qint64> repetidos = chaves(
                    *erp,
                    QStringLiteral("SELECT MAX(TABELA_FLUXO.CODIGO) AS MAXDECODIGO FROM TABELA_FLUXO WHERE "
                                   "TABELA_FLUXO.DIA >= ? AND TABELA_FLUXO.CODIGO_FLUXO > 0 GROUP BY "
                                   "TABELA_FLUXO.CODIGO_FLUXO, TABELA_FLUXO.DIA HAVING "
                                   "COUNT(TABELA_FLUXO.CODIGO_FLUXO)>1"),
                    {QDateTime(dataDeSerial(Date() - 7), QTime(0, 0))});
                for (qint64 codigo : repetidos)
                    erp->COMANDO_Executar(QStringLiteral("DELETE FROM TABELA_FLUXO WHERE CODIGO = ?"),
                                          {codigo}, true, false, true, 15);
                // The Ostrag network: paid instalments lose their due date.
                if (Trim(configOnline().vPasta).compare(QLatin1String("Ostrag"), Qt::CaseInsensitive) == 0)
                    erp->COMANDO_Executar(
                        QStringLiteral(
                            "UPDATE TABELA_FLUXO SET VENCIMENTO = NULL WHERE VENCIMENTO IS NOT NULL AND "
                            "TIPO = 2 AND DIA BETWEEN ? AND ? AND DUPLICATA IN (SELECT DUPLICATA FROM "
                            "TABELA_CADERNO WHERE STATUS = 1)"),
                        {QDateTime(dataDeSerial(Date() - configOnline().vPeriodo), QTime(0, 0)),
                         QDateTime(dataDeSerial(Date()), QTime(23, 59, 59))},
                        true, false, true, 270);
                completo = true;
            }
        }
    } catch (const DbError&) {
        // Any database error cancels the re-request, even when differing days were found.
        completo = false;
    }
    // Closing errors are ignored, so the decision below still runs.
    try {
        if (erp) erp->BASE_Fechar();
        if (pacote) pacote->Close();
    } catch (const DbError&) {
    }
    // A re-request goes out only when the comparison and the cleanup both finished and at least
    // one day differed.
    if (!completo || diferentes.empty()) return;
    // The content is the day line followed by the NOTA, MOV and FLUXO lines, joined by CRLF. A
    // line whose list is empty stays as an empty line, so each line keeps its place.
    pEnviarRessolicitacao(unidade, fLinhaDiasRessolicitacao(diferentes) + kCrLf + linhaNota + kCrLf +
                                       linhaMov + kCrLf + linhaFluxo);
}

}  // namespace tarvo
