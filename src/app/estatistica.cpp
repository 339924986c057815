/*
 * Counts how passes ended, per day and connection, in the module database's statistics table, and
 * answers statistics requests found in the server listing. A request file holds one condition
 * line. fLerCondicaoEstatistica rebuilds that line as SQL with bound values over a fixed list of
 * fields. pResponderEstatistica copies the matching rows into a new database, sets its password,
 * compresses it and uploads it under a response name. pLigarEstatisticas installs the two
 * recorders used outside the cycle; both drop database errors.
 */
#include "app/estatistica.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>

#include "app/motor.h"
#include "app/servicos.h"
#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/datas.h"
#include "common/pastas.h"
#include "common/vb.h"
#include "db/dberro.h"
#include "exchange/documents/notas_estado.h"
#include "store/base_online.h"
#include "store/config_tarvo.h"
#include "transport/intake.h"
#include "transport/modulo_ftp.h"
#include "transport/pacote_banco.h"

namespace tarvo {

namespace {

// Maps an event kind to its counter column. Kind 2, negative kinds and kinds above 6 give nullptr,
// which pGravarEstatistica treats as not counted. Kind 1 picks its column by whether the server
// listing answered.
const char* campoDoTipo(int vTipo, bool listou) {
    switch (vTipo) {
        case 0:
            return "EST_CERTOS";
        case 1:
            return listou ? "EST_PENDENTES" : "EST_CAIU";
        case 3:
            return "EST_ERRADOS";
        case 4:
            return "EST_DEFARQ";
        case 5:
            return "EST_DEFSEG";
        case 6:
            return "EST_CAIXAERRADO";
        default:
            return nullptr;
    }
}

// The only columns a request may name; any other field rejects the whole condition.
const QStringList& camposEstatistica() {
    static const QStringList c{"EST_DATA",    "EST_CONEXAO", "EST_CERTOS", "EST_PENDENTES",  "EST_CAIU",
                               "EST_ERRADOS", "EST_DEFARQ",  "EST_DEFSEG", "EST_CAIXAERRADO"};
    return c;
}

// Accepts a signed integer of up to nine digits, or a date between two '#' or two quote marks. A
// four-digit first part is read as year/month/day, otherwise as day/month/year, so '#2026/12/01#'
// and '#01/12/2026#' both give 1 December 2026. Invalid dates and years before 1900 give nullopt;
// accepted dates are passed on as the serial from serialDeData.
std::optional<QVariant> lerValor(const QString& texto) {
    static const QRegularExpression numero(QStringLiteral(R"(^-?\d{1,9}$)"));
    static const QRegularExpression data(QStringLiteral(R"(^[#'](\d{1,4})/(\d{1,2})/(\d{1,4})[#']$)"));
    if (numero.match(texto).hasMatch()) return QVariant(texto.toLongLong());
    const QRegularExpressionMatch m = data.match(texto);
    // The pattern alone would accept mixed delimiters such as "#01/12/2026'"; the first and last
    // characters must match.
    if (!m.hasMatch() || texto.front() != texto.back()) return std::nullopt;
    // "#yyyy/mm/dd#" or day first.
    QDate d = m.captured(1).size() == 4
                  ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
                  : QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid() || d.year() < 1900) return std::nullopt;
    return QVariant(serialDeData(d));
}

}  // namespace

void pGravarEstatistica(int vConexao, int vTipo, double vData) {
    if (!campoDoTipo(vTipo, true)) return;
    // The time of day in vData is dropped. A whole day of zero or less falls back to Date().
    const double dia = std::floor(vData) > 0 ? std::floor(vData) : Date();
    // A pass that ended pending: whether the server still answers tells a drop from a pending pass.
    const bool listou = vTipo == kEstatisticaPendente ? servicos().fListarArquivosFTP() : true;
    const QString campo = QLatin1String(campoDoTipo(vTipo, listou));
    auto online = fAbrirBaseOnLineDireto();
    auto rs = online->OpenRecordset(
        QStringLiteral("SELECT * FROM TABELA_ESTATISTICA WHERE EST_DATA = ? AND EST_CONEXAO = ?"),
        deskdb::TipoRecordset::Dynaset, 0, {dia, vConexao});
    // With no row yet for this day and connection, a new row gets its two key columns and its
    // counter starts empty.
    if (rs->Eof()) {
        rs->AddNew();
        rs->definir(QStringLiteral("EST_DATA"), dia);
        rs->definir(QStringLiteral("EST_CONEXAO"), vConexao);
    } else {
        rs->Edit();
    }
    const QVariant atual = rs->valor(campo);
    // An empty counter counts as 0, so the first event of a kind writes 1.
    rs->definir(campo, (vazio(atual) ? 0 : atual.toLongLong()) + 1);
    rs->Update();
    // The recordset is released before the database is closed.
    rs.reset();
    online->Close();
}

std::optional<CondicaoEstatistica> fLerCondicaoEstatistica(const QString& vTexto) {
    static const QRegularExpression comparacao(
        QStringLiteral(R"(^\s*\(?\s*([A-Z_]+)\s*(<=|>=|<>|=|<|>)\s*([#'0-9/-]+)\s*\)?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression entre(
        QStringLiteral(R"(^\s*\(?\s*([A-Z_]+)\s+BETWEEN\s+([#'0-9/-]+)\s+AND\s+([#'0-9/-]+)\s*\)?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression conector(QStringLiteral(R"(\s+(AND|OR)\s+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QString texto = vTexto.trimmed();
    if (texto.isEmpty()) return std::nullopt;
    // Split on the connectors, keeping the AND of a BETWEEN with its term.
    QStringList termos, conectores;
    qsizetype inicio = 0;
    bool dentroEntre = false;
    // Take "EST_DATA BETWEEN #a# AND #b# OR EST_CONEXAO = 1". The first AND follows text that
    // holds BETWEEN with no AND after it, so it is skipped and inicio stays put. At OR,
    // dentroEntre is reset and the text is cut there. The result is two terms and one connector,
    // OR.
    for (auto it = conector.globalMatch(texto); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString antes = texto.mid(inicio, m.capturedStart() - inicio);
        const QString op = m.captured(1).toUpper();
        if (!dentroEntre && op == QLatin1String("AND") &&
            antes.contains(QRegularExpression(QStringLiteral(R"(\sBETWEEN\s)"),
                                              QRegularExpression::CaseInsensitiveOption)) &&
            !antes.contains(QRegularExpression(QStringLiteral(R"(\sBETWEEN\s.+\sAND\s)"),
                                               QRegularExpression::CaseInsensitiveOption))) {
            dentroEntre = true;
            continue;
        }
        dentroEntre = false;
        termos << texto.mid(inicio, m.capturedStart() - inicio);
        conectores << op;
        inicio = m.capturedEnd();
    }
    // The text after the last connector is the final term; with no connector the whole text is one
    // term.
    termos << texto.mid(inicio);
    CondicaoEstatistica c;
    for (int i = 0; i < termos.size(); ++i) {
        QString parte;
        // Each term must be a whole BETWEEN or a single comparison. An unknown field or an
        // unreadable value rejects the entire condition rather than dropping only that term.
        if (auto m = entre.match(termos[i]); m.hasMatch()) {
            const QString campo = m.captured(1).toUpper();
            const auto a = lerValor(m.captured(2)), b = lerValor(m.captured(3));
            if (!camposEstatistica().contains(campo) || !a || !b) return std::nullopt;
            parte = campo + " BETWEEN ? AND ?";
            c.parametros << *a << *b;
        } else if (auto m2 = comparacao.match(termos[i]); m2.hasMatch()) {
            const QString campo = m2.captured(1).toUpper();
            const auto v = lerValor(m2.captured(3));
            if (!camposEstatistica().contains(campo) || !v) return std::nullopt;
            // Only the upper-cased field name and an operator from the pattern's fixed set reach
            // the SQL text; the value goes in as a parameter.
            parte = campo + " " + m2.captured(2) + " ?";
            c.parametros << *v;
        } else {
            return std::nullopt;
        }
        // Each term is wrapped in parentheses and joined by its connector. The example above gives
        // "(EST_DATA BETWEEN ? AND ?) OR (EST_CONEXAO = ?)" with three parameters.
        c.sql += (i > 0 ? " " + conectores[i - 1] + " " : QString()) + "(" + parte + ")";
    }
    return c;
}

void pResponderEstatistica() {
    try {
        const int unidade = configTarvo().vUnidadeAtual;
        std::vector<QString> nomes;
        for (const ArquivoFTP& a : moduloFTP().vArquivosFTP) nomes.push_back(a.Nome);
        for (const QString& n : nomes) {
            // Only names holding "ESTA" whose first two characters give this unit's number are
            // handled here.
            if (!n.contains(QLatin1String("ESTA")) || Val(n.left(2)) != unidade) continue;
            // Names from the listing reach local paths only in the validated form.
            if (n.size() < 15 || n.contains(QLatin1Char('/')) || n.contains(QLatin1Char('\\'))) continue;
            // The answer names keep characters 0 to 6 and characters 10 to 14 of the request name.
            // RES goes in between, and ZIP or MDB is appended in place of anything after character
            // 14.
            const QString r = n.left(7) + "RES" + n.mid(10, 5) + "ZIP";
            const QString m = n.left(7) + "RES" + n.mid(10, 5) + "MDB";
            // A request whose answer is already on the server is skipped, so each request is
            // answered once.
            if (servicos().fExisteArquivoFTP(r)) continue;
            const QString local = pastas().vPastaRecebidos + n;
            pCriarPasta(pastas().vPastaRecebidos);
            // A failed download ends the whole pass; the remaining requests wait for a later call.
            if (!servicos().fReceberArquivoFTP(n, local) || !fExisteArquivo(local)) return;
            QString linha;
            {
                QFile f(local);
                if (f.open(QIODevice::ReadOnly)) linha = QString::fromUtf8(f.readLine()).trimmed();
            }
            // Only the first line of the request file is used, and the local copy is deleted as
            // soon as that line is read.
            pExcluirArquivo(local);
            const auto condicao = fLerCondicaoEstatistica(linha);
            // An unreadable condition ends the pass without an answer, and the request stays on
            // the server.
            if (!condicao) return;
            const QString banco = pastas().vPastaEnviados + m;
            const QString zip = pastas().vPastaEnviados + r;
            pCriarPasta(pastas().vPastaEnviados);
            // Any older database of the same name is removed first, so the answer holds only this
            // request's rows.
            pExcluirArquivo(banco);
            pCriarBanco(banco);
            auto online = fAbrirBaseOnLineDireto();
            // The target path goes in with its single quotes doubled. The condition reaches the
            // SQL only as the rebuilt text, with its values bound.
            online->Execute("SELECT * INTO TABELA_ESTATISTICA IN '" + QString(banco).replace('\'', "''") +
                                "' FROM TABELA_ESTATISTICA WHERE " + condicao->sql,
                            condicao->parametros);
            online->Close();
            pDefinirSenhaPacote(banco, ajustes().senhaModulo);
            fCompactarArquivo(true, banco, zip, false);
            // If the upload fails, the local zip is left and the pass stops. No answer is then on
            // the server, so the request is taken again on a later call.
            if (!servicos().fEnviarArquivoFTP(r, zip)) return;
            pExcluirArquivo(zip);
        }
    } catch (const DbError&) {
        // The request stays on the server; the operator sees no answer.
    }
}

void pLigarEstatisticas() {
    // The package check ignores a failure to record.
    definirGravadorEstatistica([](int vTipo, double vData) {
        try {
            // The connection is read from the engine state at each event, not fixed when the
            // recorder is bound.
            pGravarEstatistica(motor().vEstConexao, vTipo, vData);
        } catch (const DbError&) {
        }
    });
    // Records the wrong-till kind on the day given by the totals comparison; database errors are
    // dropped here too.
    estadoNotas().caixaErrado = [](double vDia) {
        try {
            pGravarEstatistica(motor().vEstConexao, kEstatisticaCaixaErrado, vDia);
        } catch (const DbError&) {
        }
    };
}

}  // namespace tarvo
