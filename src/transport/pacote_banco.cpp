/*
 * Builds, seals and checks the database files that travel as packages. A package is built under a
 * ".parcial" name and moved into place by fConcluirBanco. fGravarSeguranca records each data
 * table's row count in a SEGURANCA table and stamps date columns. On receipt, fPacoteComDefeito
 * retries fConferirPacote, which opens the file with the module password and compares the live row
 * counts with SEGURANCA, and records a statistic when every attempt fails.
 */
#include "transport/pacote_banco.h"

#include <QHash>
#include <QStringList>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/eventos.h"
#include "common/historico.h"
#include "db/deskdb.h"
#include "transport/estado_transporte.h"

namespace tarvo {

namespace {

using deskdb::Database;
using deskdb::TipoRecordset;

// The recorder lives in the shared transport state, so definirGravadorEstatistica replaces it for
// every caller; while it is empty, statistics are dropped.
GravadorEstatistica& gravador() {
    return estadoTransporte().gravadorEstatistica;
}

void gravarEstatistica(int tipo) {
    if (const auto& g = gravador()) g(tipo, 0);
}

// The engine's own tables (and the password table) carry "MSYS" in their names.
bool tabelaDoSistema(const QString& maiusculo) {
    return maiusculo.contains(QLatin1String("MSYS"));
}

// SEGURANCA is excluded too, so the check table never counts itself.
bool tabelaDeDados(const QString& maiusculo) {
    return !tabelaDoSistema(maiusculo) && !maiusculo.contains(QLatin1String("SEGURANCA"));
}

// Table names come from the file itself; a received file may carry any text there, so they are
// always quoted, and a name that cannot be quoted is refused.
QString identificador(const QString& tabela) {
    // The brackets keep any other text a single identifier. A "]" would end it early and a NUL is
    // refused as well; both throw a DbError that the callers catch like any database failure.
    if (tabela.contains(QLatin1Char(']')) || tabela.contains(QChar(0)))
        throw DbError(erro::OperacaoNaoPermitida, QStringLiteral("Nome de tabela inválido."),
                      QStringLiteral("fGravarSeguranca"));
    return QLatin1Char('[') + tabela + QLatin1Char(']');
}

int contarLinhas(Database& banco, const QString& tabela) {
    auto rs = banco.OpenRecordset(tabela, TipoRecordset::Table);
    const int n = rs->RecordCount();
    rs->Close();
    return n;
}

bool temCampo(const deskdb::TableDef& def, const QString& campo) {
    for (const auto& c : def.Fields)
        if (c.Name.compare(campo, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Errors from Close are swallowed so they cannot replace the caller's result, and the reset makes
// a second call do nothing.
void fechar(std::shared_ptr<Database>& banco) {
    if (!banco) return;
    try {
        banco->Close();
    } catch (const DbError&) {
    }
    banco.reset();
}

QString linhaPendencia(const DbError& e) {
    return QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro %1 - %2(%3) (GERAL). ###")
        .arg(e.numero)
        .arg(fOcultarSenhas(e.descricao), e.origem);
}

}  // namespace

ConferenciaPacote fConferirPacote(const QString& arquivo) {
    using Tentativa = ConferenciaPacote;
    std::shared_ptr<Database> banco;
    try {
        // A file that cannot be opened is FalhaAbertura, which fPacoteComDefeito keeps apart from
        // a file that opened but failed the content checks.
        banco =
            Database::OpenDatabase(arquivo, false, false, QStringLiteral(";pwd=") + ajustes().senhaModulo);
    } catch (const DbError&) {
        fechar(banco);
        return Tentativa::FalhaAbertura;
    }
    Tentativa resultado = Tentativa::FalhaConteudo;
    try {
        // An empty TABELA_CONTROLE_PRO_UN is dropped first; it counts as a data table, and its
        // zero rows would otherwise fail the linhas > 0 test below.
        pDescartarControleVazio(*banco);
        const QStringList tabelas = banco->TableNames();
        QHash<QString, qint64> seguranca;  // SEG_TABELA → SEG_QTD of its first row
        bool segurancaExiste = false;
        for (const auto& t : tabelas)
            if (t.compare(QLatin1String("SEGURANCA"), Qt::CaseInsensitive) == 0) segurancaExiste = true;
        int linhasSeguranca = 0;
        if (segurancaExiste) {
            auto rs = banco->OpenRecordset(QStringLiteral("SEGURANCA"), TipoRecordset::Snapshot);
            for (; !rs->Eof(); rs->MoveNext()) {
                ++linhasSeguranca;
                const QVariant nome = rs->valor(QStringLiteral("SEG_TABELA"));
                const QVariant qtd = rs->valor(QStringLiteral("SEG_QTD"));
                const QString chave = nome.toString().toUpper();
                // Only the first row for a table name is kept, and a null SEG_QTD becomes -1,
                // which no row count can match.
                if (!seguranca.contains(chave)) seguranca.insert(chave, qtd.isNull() ? -1 : qtd.toLongLong());
            }
            rs->Close();
        }
        // A package with no SEGURANCA rows fails, and so does one whose SEGURANCA names a table
        // the file lacks (compared in upper case).
        bool ok = linhasSeguranca > 0;
        if (ok) {
            for (auto it = seguranca.cbegin(); ok && it != seguranca.cend(); ++it) {
                bool achou = false;
                for (const auto& t : tabelas)
                    if (t.toUpper() == it.key()) achou = true;
                ok = achou;
            }
        }
        // Every data table must have rows, appear in SEGURANCA and hold exactly the recorded
        // count; a table recorded as 120 rows that now has 119 fails.
        for (int i = 0; ok && i < tabelas.size(); ++i) {
            const QString maiusculo = tabelas.at(i).toUpper();
            if (!tabelaDeDados(maiusculo)) continue;
            const int linhas = contarLinhas(*banco, tabelas.at(i));
            const auto it = seguranca.constFind(maiusculo);
            ok = linhas > 0 && it != seguranca.cend() && it.value() == linhas;
        }
        if (ok) resultado = Tentativa::Aprovada;
    } catch (const DbError&) {
        resultado = Tentativa::FalhaConteudo;
    }
    fechar(banco);
    return resultado;
}

void definirGravadorEstatistica(GravadorEstatistica g) {
    gravador() = std::move(g);
}

QString fBancoEmConstrucao(const QString& vArquivo) {
    const QString emConstrucao = vArquivo + QStringLiteral(".parcial");
    pExcluirBanco(emConstrucao);  // what an interrupted build left
    // Until it is complete the file is worth nothing, and a crash leaves it to the clean start:
    // its commits need not wait for the disk, the one flush before the rename is enough.
    deskdb::definirEmConstrucao(emConstrucao, true);
    return emConstrucao;
}

void pExcluirBanco(const QString& vArquivo) {
    deskdb::definirEmConstrucao(vArquivo, false);
    // The flag is cleared before the deletion, and the "-journal" companion goes too, so nothing
    // of an earlier file is left beside a new one of the same name.
    pExcluirArquivo(vArquivo + QStringLiteral("-journal"));
    pExcluirArquivo(vArquivo);
}

bool fConcluirBanco(const QString& vEmConstrucao, const QString& vArquivo) {
    // Any file already at the target is removed first; if the rename still fails, false is
    // returned and the ".parcial" file stays where it is.
    pExcluirBanco(vArquivo);
    deskdb::definirEmConstrucao(vEmConstrucao, false);
    // The finished package must not vanish with a power cut either: the re-send relies on it.
    // This is also the flush its unsynchronised commits left to the end.
    pSincronizarArquivo(vEmConstrucao);
    if (!pRenomearArquivo(vEmConstrucao, vArquivo)) return false;
    pSincronizarPasta(vArquivo);
    return true;
}

void pCriarBanco(const QString& vArquivo) {
    auto banco = Database::CreateDatabase(vArquivo);
    banco->Close();
}

bool fPacoteComDados(const QString& vArquivo) {
    std::shared_ptr<Database> banco;
    bool resultado = false;
    try {
        banco = Database::OpenDatabase(vArquivo);
        for (const auto& t : banco->TableNames()) {
            if (tabelaDoSistema(t.toUpper())) continue;
            // Only MSYS tables are skipped, so a SEGURANCA with rows is enough for true. Any open
            // or read error gives false.
            if (contarLinhas(*banco, t) > 0) {
                resultado = true;
                break;
            }
        }
    } catch (const DbError&) {
        resultado = false;
    }
    fechar(banco);
    return resultado;
}

void pDescartarControleVazio(Database& vBanco) {
    try {
        // If the table is missing the query throws and the error is swallowed, so the table is
        // dropped only when it exists with zero rows.
        auto rs = vBanco.OpenRecordset(QStringLiteral("SELECT COUNT(*) AS Total FROM TABELA_CONTROLE_PRO_UN"),
                                       TipoRecordset::Snapshot);
        const bool vazia = !rs->Eof() && rs->valor(QStringLiteral("Total")).toLongLong() == 0;
        rs->Close();
        if (vazia) vBanco.Execute(QStringLiteral("DROP TABLE TABELA_CONTROLE_PRO_UN"));
    } catch (const DbError&) {
    }
}

bool fGravarSeguranca(const QString& vArquivo) {
    std::shared_ptr<Database> banco;
    try {
        banco = Database::OpenDatabase(vArquivo);
        // A file that already has a SEGURANCA table fails here and ends in the catch below, with a
        // pending line in the history.
        banco->Execute(QStringLiteral(
            "CREATE TABLE SEGURANCA (SEG_TABELA TEXT(50), SEG_QTD INTEGER, SEG_QTD_IND INTEGER)"));
        QStringList vazias;
        for (const auto& tabela : banco->TableNames()) {
            const QString maiusculo = tabela.toUpper();
            if (tabelaDeDados(maiusculo)) {
                const int linhas = contarLinhas(*banco, tabela);
                // Empty data tables are not recorded but collected; after the loop they make the
                // call return false, since fConferirPacote would reject a zero count anyway.
                if (linhas == 0) {
                    vazias << maiusculo;
                } else {
                    const auto indices = static_cast<int>(banco->TableDefs(tabela).Indexes.size());
                    banco->Execute(
                        QStringLiteral(
                            "INSERT INTO SEGURANCA (SEG_TABELA, SEG_QTD, SEG_QTD_IND) VALUES (?, ?, ?)"),
                        {maiusculo, linhas, indices});
                }
            }
            // Stamping covers every table whose name starts with TABELA_, counted or not. A
            // DATA_ZEP of 2 (the 01/01/1900 marker) is kept, while null, 0, 1 or anything from 3
            // up becomes today.
            if (maiusculo.startsWith(QLatin1String("TABELA_"))) {
                const auto def = banco->TableDefs(tabela);
                // Products the sender chose not to price carry DATA_ZEP = 01/01/1900 (serial 2);
                // receivers keep their own price for them, so the sending-day stamp leaves that
                // marker alone.
                if (temCampo(def, QStringLiteral("DATA_ZEP")))
                    banco->Execute(
                        QStringLiteral("UPDATE ") + identificador(tabela) +
                        QStringLiteral(" SET DATA_ZEP = DATE() WHERE DATA_ZEP IS NULL OR DATA_ZEP < 2 "
                                       "OR DATA_ZEP >= 3"));
                if (temCampo(def, QStringLiteral("DATA_WEB")))
                    banco->Execute(QStringLiteral("UPDATE ") + identificador(tabela) +
                                   QStringLiteral(" SET DATA_WEB = DATE()"));
            }
        }
        fechar(banco);
        // The SEGURANCA rows and date stamps already written stay in the file even when the result
        // is false.
        if (!vazias.isEmpty()) {
            pGravarHistorico(2, 1, 0, true,
                             QStringLiteral("Tabelas vazias no Lote: ") + vazias.join(QLatin1Char(',')));
            return false;
        }
        return true;
    } catch (const DbError& e) {
        fechar(banco);
        // Without this line the family would abort with no reason in the history.
        pGravarHistorico(1, 0, 0, true, linhaPendencia(e));
        return false;
    }
}

void pDefinirSenhaPacote(const QString& vArquivo, const QString& vSenha) {
    auto banco = Database::OpenDatabase(vArquivo, true);
    try {
        banco->NewPassword(QString(), vSenha);
    } catch (const std::exception&) {  // undo on any error, then let it go on
        banco->Close();
        throw;
    }
    banco->Close();
}

bool fPacoteComDefeito(const QString& vArquivo, bool vVerificar) {
    bool algumaAbriu = false;
    // Up to three attempts, each after pAguardar(1). A missing file is reported defective at once,
    // and with vVerificar false an existing file passes unchecked. If all attempts fail, the
    // statistic is the file one when none opened, and the security one when any opened but failed
    // its counts.
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
        if (!fExisteArquivo(vArquivo)) return true;
        if (!vVerificar) return false;
        // The file was just unpacked; give the disk a moment before each attempt.
        pAguardar(1);
        const ConferenciaPacote r = fConferirPacote(vArquivo);
        if (r == ConferenciaPacote::Aprovada) return false;
        if (r == ConferenciaPacote::FalhaConteudo) algumaAbriu = true;
    }
    gravarEstatistica(algumaAbriu ? kEstatisticaDefeitoSeguranca : kEstatisticaDefeitoArquivo);
    return true;
}

}  // namespace tarvo
