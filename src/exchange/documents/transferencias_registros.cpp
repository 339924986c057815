/*
 * Reads and writes the module's transfer registers and its response queue. The read helpers open
 * their own connection with fAbrirBaseOnLineDireto, run one parameterised snapshot query, and
 * close the recordset and then the database before returning. The public readers turn a DbError
 * into false or an empty result. Every write goes through pRegistrarTransferencia to the
 * configuration's fExecutaSQL. fTextoResposta only reshapes text and touches no database.
 */
#include "exchange/documents/transferencias_registros.h"

#include "common/cp1252.h"
#include "common/historico.h"
#include "store/base_online.h"
#include "store/config_online.h"

namespace tarvo {

namespace {

// Returns the value of the first column of the first row. When there is no row the QVariant stays
// invalid, which callers read as absent.
QVariant primeiro(const QString& sql, const deskdb::Parametros& p) {
    auto banco = fAbrirBaseOnLineDireto();
    QVariant v;
    {
        auto rs = banco->OpenRecordset(sql, deskdb::TipoRecordset::Snapshot, 0, p);
        if (!rs->Eof()) v = rs->Fields(0).Value();
        rs->Close();
    }
    banco->Close();
    return v;
}

// True when the query yields at least one row; the row's content is not read.
bool existeLinha(const QString& sql, const deskdb::Parametros& p) {
    auto banco = fAbrirBaseOnLineDireto();
    bool existe = false;
    {
        auto rs = banco->OpenRecordset(sql, deskdb::TipoRecordset::Snapshot, 0, p);
        existe = !rs->Eof();
        rs->Close();
    }
    banco->Close();
    return existe;
}

}  // namespace

bool fExisteTransferencia(const QString& vTabela, std::int64_t vLink, bool vExcluida) {
    const deskdb::Parametros link{QVariant::fromValue<qlonglong>(vLink)};
    try {
        if (vTabela == QLatin1String("TABELA_NOTA1"))
            return existeLinha(QStringLiteral("SELECT LINK FROM TABELA_NOTA1 WHERE LINK = ?"), link);
        // The table name is one of the registers, never a text from outside.
        if (vTabela != QLatin1String("TABELA_TRANSF_ENVIADAS") &&
            vTabela != QLatin1String("TABELA_TRANSF_RECEBIDAS") &&
            vTabela != QLatin1String("TABELA_TRANSF_FILIAIS"))
            return false;
        // With vExcluida false this builds "... AND TRA_DEL IS NULL" (active rows); with true it
        // builds "... AND NOT TRA_DEL IS NULL" (rows whose deletion date is set).
        return existeLinha("SELECT TRA_LINK FROM " + vTabela + " WHERE TRA_LINK = ? AND" +
                               (vExcluida ? " NOT" : "") + " TRA_DEL IS NULL ",
                           link);
    } catch (const DbError&) {
        return false;
    }
}

bool fRespostaRegistrada(const QString& vArquivo) {
    try {
        return existeLinha(
            QStringLiteral("SELECT TRA_ARQUIVO FROM TABELA_TRANSF_RESPOSTAS WHERE TRA_ARQUIVO = ?"),
            {vArquivo});
    } catch (const DbError&) {
        return false;
    }
}

QString fErroTransferenciaRecebida(std::int64_t vLink) {
    try {
        const QVariant v =
            primeiro(QStringLiteral("SELECT TRA_ERRO FROM TABELA_TRANSF_RECEBIDAS WHERE TRA_LINK = ?"),
                     {QVariant::fromValue<qlonglong>(vLink)});
        // No row gives an invalid QVariant and a null TRA_ERRO gives a null one; both come back as
        // an empty string.
        return v.isValid() && !v.isNull() ? v.toString() : QString();
    } catch (const DbError&) {
        return {};
    }
}

QStringList fListaRespostas(bool vDeletar) {
    QStringList nomes;
    try {
        auto banco = fAbrirBaseOnLineDireto();
        {
            auto rs = banco->OpenRecordset(
                QStringLiteral("SELECT TRA_ARQUIVO FROM TABELA_TRANSF_RESPOSTAS GROUP BY TRA_ARQUIVO"),
                deskdb::TipoRecordset::Snapshot);
            for (; !rs->Eof(); rs->MoveNext()) {
                const QString nome = rs->Fields(0).Value().toString();
                // Queued deletions carry the "DELETAR " prefix. mid(8) drops those eight
                // characters, so "DELETAR a.txt" is returned as "a.txt".
                const bool deletar = nome.contains(QLatin1String("DELETAR"));
                if (deletar != vDeletar) continue;
                nomes << (deletar ? nome.mid(8) : nome);
            }
            rs->Close();
        }
        banco->Close();
    } catch (const DbError&) {
    }
    // A DbError part-way through leaves the names already collected in the list.
    return nomes;
}

void pEnfileirarResposta(const QString& vArquivo) {
    pRegistrarTransferencia(QStringLiteral("INSERT INTO TABELA_TRANSF_RESPOSTAS (TRA_ARQUIVO) VALUES (?)"),
                            {vArquivo});
}

void pRetirarResposta(const QString& vArquivo) {
    pRegistrarTransferencia(QStringLiteral("DELETE FROM TABELA_TRANSF_RESPOSTAS WHERE TRA_ARQUIVO = ?"),
                            {vArquivo});
}

void pRegistrarTransferencia(const QString& vSQL, const deskdb::Parametros& vParametros) {
    configOnline().fExecutaSQL(vSQL, vParametros);
}

void pGravarErroDocumento(const DbError& vErro, const QString& vArea) {
    // With numero 3022, descricao "x", origem "y" and vArea "NF" the line reads "### PENDÊNCIA DO
    // SISTEMA. Erro 3022 - x(y) (NF). ###".
    pGravarHistorico(1, 0, 0, true,
                     QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro %1 - %2(%3) (%4). ###")
                         .arg(vErro.numero)
                         .arg(vErro.descricao, vErro.origem, vArea));
}

QString fTextoResposta(const QByteArray& vConteudo) {
    QString texto;
    bool inicio = true;
    // Lines are split on LF and any trailing CR is removed, so CR LF and bare LF input read alike.
    // For example "\n\nA\r\nB\r\n" skips its two leading blank lines, builds "A\r\nB\r\n\r\n", and
    // the final chop leaves "A\r\nB\r\n".
    for (QString linha : decodificarTextoRecebido(vConteudo).split(QLatin1Char('\n'))) {
        if (linha.endsWith(QLatin1Char('\r'))) linha.chop(1);
        if (inicio && linha.trimmed().isEmpty()) continue;
        inicio = false;
        texto += linha + QStringLiteral("\r\n");
    }
    // The last line break of the file ends the last line; it does not start an empty one.
    if (texto.endsWith(QStringLiteral("\r\n\r\n"))) texto.chop(2);
    return texto;
}

}  // namespace tarvo
