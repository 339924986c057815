/*
 * Keeps the pending log TABELA_LOG of OnLine.mdb and uploads the leftover history file of an
 * interrupted cycle. Each public function opens OnLine.mdb through abrirBase and closes it before
 * returning. pTransmitirLog either inserts a new entry or appends a run to the entry named by
 * vCodigoLog. fLogPendenteMaisNovo, fLerEntradaLog and fQuantidadeEntradasLog only read, and
 * lerLinha turns the current row into an EntradaLog. pTransmitirLog and pEnviarLogTemp use the
 * engine flags vLogPendenteGravado and vLogTempEnviado, so each acts at most once until its flag
 * is cleared.
 */
#include "app/log_pendente.h"

#include <QFile>
#include <QStringList>

#include "app/motor.h"
#include "app/servicos.h"
#include "common/arquivos.h"
#include "common/datas.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/prompt.h"
#include "common/vb.h"
#include "db/deskdb.h"

namespace tarvo {

namespace {

// CR LF pair: the appended histories and the kept lines of the log file use Windows line ends.
const QString kCrLf = QStringLiteral("\r\n");

// Reads the current row of rs, so callers test Eof first. A Null LOG_TRANSMISSAO becomes 0.
EntradaLog lerLinha(deskdb::Recordset& rs) {
    EntradaLog e;
    e.LOG_COD = rs.valor("LOG_COD").toLongLong();
    e.LOG_DATAHORA = rs.valor("LOG_DATAHORA").toDouble();
    e.LOG_HISTORICO = rs.valor("LOG_HISTORICO").toString();
    e.LOG_ESTAPENDENTE = rs.valor("LOG_ESTAPENDENTE").toBool();
    e.LOG_PENDENCIAS = rs.valor("LOG_PENDENCIAS").toLongLong();
    const QVariant t = rs.valor("LOG_TRANSMISSAO");
    e.LOG_TRANSMISSAO = (t.isValid() && !t.isNull()) ? t.toInt() : 0;
    return e;
}

// A database the services cannot open becomes a DbError (file not found) instead of a null
// pointer, so no caller tests for null.
std::shared_ptr<deskdb::Database> abrirBase() {
    auto db = servicos().abrirBaseOnLine();
    if (!db) throw DbError(erro::ArquivoNaoEncontrado, "OnLine.mdb", "TarvoOn");
    return db;
}

// CON_LOG of TABELA_CONFIG: a cycle started and never reached its closing.
bool fCicloInterrompido() {
    // Any database error, a missing OnLine.mdb included, counts as no interrupted cycle, so
    // pEnviarLogTemp then deletes the file without sending it.
    try {
        auto db = abrirBase();
        auto rs = db->OpenRecordset("SELECT CON_LOG FROM TABELA_CONFIG", deskdb::TipoRecordset::Snapshot);
        // An empty TABELA_CONFIG also answers false.
        const bool marcado = !rs->Eof() && rs->valor("CON_LOG").toBool();
        rs->Close();
        db->Close();
        return marcado;
    } catch (const DbError&) {
        return false;
    }
}

}  // namespace

// Two blank lines around a fixed marker line keep the runs appended to one LOG_HISTORICO apart.
QString fSeparadorLog() {
    return kCrLf + kCrLf + QStringLiteral("===#===#===#===#===#===#===#===") + kCrLf + kCrLf;
}

void pTransmitirLog(long vCodigoLog, bool vFicouPendente, const QString& vHistorico, int vTransmissao,
                    long vErro) {
    if (vFicouPendente) {
        // A listing that still works means the connection is up: a re-run would fail the same way,
        // so the failure is only reported, never stored.
        const bool listou = servicos().fListarArquivosFTP();
        if (listou) {
            if (vErro > 0)
                pGravarHistorico(2, 1, 1, false,
                                 QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro %1. ###").arg(vErro));
            return;
        }
        // One entry per cycle: the first family that failed after the connection dropped.
        if (motor().vLogPendenteGravado) return;
        motor().vLogPendenteGravado = true;
    }

    // Reached for a resolved run (vFicouPendente false), or for the first pending failure of the
    // cycle once the listing failed.
    auto db = abrirBase();
    std::unique_ptr<deskdb::Recordset> rs;
    // A vCodigoLog of 0 or less names no entry yet, so rs stays null and a new entry is inserted.
    if (vCodigoLog > 0) {
        rs = db->OpenRecordset("SELECT * FROM TABELA_LOG WHERE LOG_COD = ?", deskdb::TipoRecordset::Dynaset,
                               0, {QVariant::fromValue<qlonglong>(vCodigoLog)});
    }
    // A code that finds no row also starts a new entry, so the history is not lost.
    if (!rs || rs->Eof()) {
        // A pending run starts with one pending count. A successful run is stored already
        // resolved, with count 0.
        db->Execute(
            "INSERT INTO TABELA_LOG (LOG_DATAHORA, LOG_HISTORICO, LOG_ESTAPENDENTE, LOG_PENDENCIAS, "
            "LOG_TRANSMISSAO) "
            "VALUES (?, ?, ?, ?, ?)",
            {Now(), vHistorico, vFicouPendente, vFicouPendente ? 1 : 0, vTransmissao});
    } else {
        const EntradaLog atual = lerLinha(*rs);
        // Old history, separator, then new history. For example, "A" and "B" give "A", the
        // separator block, then "B".
        const QString texto = atual.LOG_HISTORICO + fSeparadorLog() + vHistorico;
        // A further failure keeps the entry pending and counts it, so LOG_PENDENCIAS 1 becomes 2.
        // A success clears LOG_ESTAPENDENTE and leaves the count as it was.
        if (vFicouPendente) {
            db->Execute("UPDATE TABELA_LOG SET LOG_HISTORICO = ?, LOG_PENDENCIAS = ? WHERE LOG_COD = ?",
                        {texto, QVariant::fromValue<qlonglong>(atual.LOG_PENDENCIAS + 1),
                         QVariant::fromValue<qlonglong>(vCodigoLog)});
        } else {
            db->Execute("UPDATE TABELA_LOG SET LOG_HISTORICO = ?, LOG_ESTAPENDENTE = ? WHERE LOG_COD = ?",
                        {texto, false, QVariant::fromValue<qlonglong>(vCodigoLog)});
        }
    }
    // rs is null when no code was given.
    if (rs) rs->Close();
    db->Close();
}

std::optional<EntradaLog> fLogPendenteMaisNovo() {
    auto db = abrirBase();
    // Newest date first, and the higher code among entries with the same date, so the first row is
    // the one to re-run.
    auto rs = db->OpenRecordset(
        "SELECT * FROM TABELA_LOG WHERE LOG_ESTAPENDENTE=TRUE ORDER BY TABELA_LOG.LOG_DATAHORA DESC, LOG_COD "
        "DESC",
        deskdb::TipoRecordset::Snapshot);
    std::optional<EntradaLog> e;
    if (!rs->Eof()) e = lerLinha(*rs);
    rs->Close();
    db->Close();
    return e;
}

std::optional<EntradaLog> fLerEntradaLog(long vCodigo) {
    auto db = abrirBase();
    auto rs = db->OpenRecordset("SELECT * FROM TABELA_LOG WHERE LOG_COD = ?", deskdb::TipoRecordset::Snapshot,
                                0, {QVariant::fromValue<qlonglong>(vCodigo)});
    std::optional<EntradaLog> e;
    if (!rs->Eof()) e = lerLinha(*rs);
    rs->Close();
    db->Close();
    return e;
}

int fQuantidadeEntradasLog() {
    auto db = abrirBase();
    auto rs = db->OpenRecordset("SELECT COUNT(*) AS N FROM TABELA_LOG", deskdb::TipoRecordset::Snapshot);
    // COUNT(*) yields one row; the Eof test only guards the read.
    const int n = rs->Eof() ? 0 : rs->valor("N").toInt();
    rs->Close();
    db->Close();
    return n;
}

// For example, unit 7 gives "07-LOGTEMP", then the date and time as DDMMYYYYHHNN, then ".TXT".
QString fNomeLogTemp(int vUnidade, double vDataHora) {
    return FormatNumero(vUnidade, "00") + QStringLiteral("-LOGTEMP") + FormatData(vDataHora, "DDMMYYYYHHNN") +
           QStringLiteral(".TXT");
}

void pEnviarLogTemp() {
    const QString arquivo = fLocalizarArquivo(pastas().vPastaSistema, QLatin1String(kArquivoLogTemp));
    // The flag is set before anything is tried, so a failure below is not retried on later cycles
    // of this run.
    if (!fExisteArquivo(arquivo) || motor().vLogTempEnviado) return;
    motor().vLogTempEnviado = true;

    QString copia;
    try {
        QFile f(arquivo);
        QString mantido;
        if (f.open(QIODevice::ReadOnly)) {
            // Blank lines are dropped, and every kept line ends in CR LF.
            const QStringList linhas = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
            for (QString linha : linhas) {
                linha.remove(QLatin1Char('\r'));
                if (!linha.trimmed().isEmpty()) mantido += linha + kCrLf;
            }
        }
        // Sent only when more than 20 non-blank characters remain and TABELA_CONFIG still marks
        // the cycle as unfinished; otherwise the file is only deleted below.
        if (mantido.trimmed().size() > 20 && fCicloInterrompido()) {
            const ConfigMotor cfg = servicos().lerConfiguracao();
            const QString nome = fNomeLogTemp(cfg.vUnidadeAtual, Now());
            // The copy under the unit-and-time name in the sent folder is what goes out. It is
            // deleted whether or not the upload worked.
            copia = pastas().vPastaEnviados + nome;
            pCriarPasta(pastas().vPastaEnviados);
            bool enviado = pCopiarArquivo(arquivo, copia);
            if (enviado) {
                // 0: the primary connection first, then the secondary.
                enviado = servicos().fConectarFTP(0, cfg.vPasta) > 0;
                if (enviado) {
                    servicos().fListarArquivosFTP();
                    enviado = servicos().fEnviarArquivoFTP(nome, copia);
                }
            }
            pExcluirArquivo(copia);
            if (enviado) {
                // The session is closed only after a successful upload.
                servicos().pDesconectarFTP();
            } else {
                prompt().mensagem(
                    QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro ao enviar arquivo Log do On-Line. ###"),
                    Botoes::Ok, Icone::Critico, motor().vTituloPrograma);
            }
        }
    } catch (const std::exception&) {
        // The exception may come before the copy is named, so only a copy name that was set is
        // deleted.
        if (!copia.isEmpty()) pExcluirArquivo(copia);
        prompt().mensagem(
            QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro ao enviar arquivo Log do On-Line. ###"),
            Botoes::Ok, Icone::Critico, motor().vTituloPrograma);
    }
    // The file is removed once the attempt ends normally or with a std::exception, whether it was
    // sent or not.
    pExcluirArquivo(arquivo);
}

}  // namespace tarvo
