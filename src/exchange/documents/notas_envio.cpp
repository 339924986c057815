/*
 * Builds the notes part of an outgoing package. For each table whose send switch is on, a test
 * query against the ERP decides whether the table is copied into the package file. A Copia carries
 * the same condition twice: once with the ERP's date literal for the test, and once with the
 * package's literal for pCopiarParaPacote. After the copies, and only once the ERP is closed,
 * Pelinor networks have their type-23 notes stamped with the current unit. Any DbError records a
 * pending-send line and returns false.
 */
#include "exchange/documents/notas_envio.h"

#include <memory>

#include "common/datas.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/batch/copia_pacote.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"

namespace tarvo {

namespace {

// Networks of the Pelinor folder send their type-23 notes without a unit whatever their date;
// the package stamps them with the sending unit.
bool pastaPelinor() {
    // The folder name is compared trimmed and case-insensitively, so " pelinor " also matches.
    return Trim(configOnline().vPasta).compare(QLatin1String("Pelinor"), Qt::CaseInsensitive) == 0;
}

// d is an already formatted date literal. For Pelinor, every type-23 note without a unit is added
// whatever its date, although 23 is among the kTiposNotaFora types the dated branch excludes.
QString filtroNotas(const QString& d, bool pelinor) {
    const QString fora = QLatin1String(kTiposNotaFora);
    if (pelinor)
        return "WHERE ((TABELA_NOTA1.DATA_INCLUSAO > " + d + " AND TABELA_NOTA1.TIPO NOT IN(" + fora +
               ")) OR (TABELA_NOTA1.TIPO = 23 AND TABELA_NOTA1.UNIDADE_NEGOCIO IS NULL))";
    return "WHERE ((TABELA_NOTA1.DATA_INCLUSAO) > " + d + " AND TABELA_NOTA1.TIPO NOT IN(" + fora + "))";
}

// One table of the package: the test query on the ERP, then the copy when it found a row.
struct Copia {
    QString tabela;
    QString lista;  // columns copied
    QString teste;  // "FROM ..." with the ERP's date literal
    QString copia;  // "FROM ..." with the package's date literal
};

// The test selects the copied columns under the ERP's condition. With no rows the table is not
// copied, so it never appears in the package.
void copiar(Camada_BaseDados& erp, const QString& vArquivo, const Copia& c) {
    if (!fTemLinhas(erp, "SELECT " + c.lista + " " + c.teste)) return;
    pCopiarParaPacote(erp, vArquivo, c.tabela, c.lista, c.copia, false);
}

// Runs on the finished package. Each note table is stamped only if the package contains it, since
// copiar leaves out tables without qualifying rows.
void carimbarPelinor(const QString& vArquivo) {
    auto p = deskdb::Database::OpenDatabase(vArquivo);
    const QVariant unidade = configTarvo().vUnidadeAtual;
    for (const char* t : {"TABELA_NOTA1", "TABELA_NOTA2"})
        if (p->ExisteTabela(QLatin1String(t)))
            p->Execute("UPDATE " + QLatin1String(t) + " SET UNIDADE_NEGOCIO = ? WHERE TIPO = 23", {unidade});
    p->Close();
}

}  // namespace

// The leading AND lets it be appended to a WHERE; the caller closes any parenthesis it opened.
QString fFiltroFluxoEnviado() {
    return " AND (TIPO IN (" + QLatin1String(kTiposFluxo) + ") OR TIPO >= 1000) AND CODIGO_FLUXO > 0";
}

bool fEnviarNOTAS(const QString& vArquivo, double vDataReferencia) {
    std::unique_ptr<Camada_BaseDados> erp;
    try {
        erp = fAbrirBaseTarvo();
        const bool pelinor = pastaPelinor();
        // The ERP's own literal for the cut-off day, used by the test queries; dc is the package's
        // literal used by the copies.
        const QString dq = erp->Con_DataHora(FormatData(vDataReferencia, QStringLiteral("dd/mm/yyyy")), false,
                                             true, true, false);
        const QString dc = fDataPacote(vDataReferencia);
        // f closes the outer parenthesis of the cash-flow condition, giving "WHERE
        // ((DATA_INCLUSAO) > d AND (TIPO IN (...) OR TIPO >= 1000) AND CODIGO_FLUXO > 0)".
        const QString f = fFiltroFluxoEnviado() + ")";
        auto marcado = [](const char* codigo) { return fTransmissaoMarcada(QLatin1String(codigo), false); };
        auto existe = [&](const char* t) { return erp->Existe_Tabela(QLatin1String(t)); };

        std::vector<Copia> copias;
        if (marcado("01050100")) {
            copias.push_back({QStringLiteral("TABELA_NOTA1"), QStringLiteral("*"),
                              "FROM TABELA_NOTA1 " + filtroNotas(dq, pelinor),
                              "FROM TABELA_NOTA1 " + filtroNotas(dc, pelinor)});
            // A note without items gives one all-null row (left join); the receiver never selects it.
            const QString juncao = QStringLiteral(
                "FROM TABELA_NOTA1 LEFT JOIN TABELA_NOTA2 ON TABELA_NOTA1.LINK = TABELA_NOTA2.LINK ");
            // Items are selected through their notes, so the items copied are those of the notes
            // selected by the same filter.
            copias.push_back({QStringLiteral("TABELA_NOTA2"), QStringLiteral("TABELA_NOTA2.*"),
                              juncao + filtroNotas(dq, pelinor), juncao + filtroNotas(dc, pelinor)});
        }
        if (marcado("01050300"))
            copias.push_back({QStringLiteral("TABELA_FLUXO"), QStringLiteral("*"),
                              "FROM TABELA_FLUXO WHERE ((DATA_INCLUSAO) > " + dq + f,
                              "FROM TABELA_FLUXO WHERE ((DATA_INCLUSAO)> " + dc + f});
        if (marcado("01050400"))
            copias.push_back(
                {QStringLiteral("TABELA_CHEQUE"), QStringLiteral("*"),
                 "FROM TABELA_CHEQUE WHERE ((DATA_INCLUSAO)> " + dq + " AND CODIGO IS NOT NULL)",
                 "FROM TABELA_CHEQUE WHERE ((DATA_INCLUSAO) > " + dc + " AND CODIGO IS NOT NULL)"});
        if (marcado("01050200"))
            copias.push_back({QStringLiteral("TABELA_MOV"), QStringLiteral("*"),
                              "FROM TABELA_MOV WHERE DATA_INCLUSAO > " + dq,
                              "FROM TABELA_MOV WHERE ((DATA_INCLUSAO)> " + dc + ")"});
        // Bank movements and bank cash flow share one switch, and each is copied only where the
        // ERP has the table.
        if (marcado("01050500")) {
            if (existe("TABELA_MOV_BANCARIA"))
                copias.push_back({QStringLiteral("TABELA_MOV_BANCARIA"), QStringLiteral("*"),
                                  "FROM TABELA_MOV_BANCARIA WHERE (DATA_INCLUSAO) > " + dq,
                                  "FROM TABELA_MOV_BANCARIA WHERE ((DATA_INCLUSAO) > " + dc + ")"});
            if (existe("TABELA_FLUXO_BANCARIO"))
                copias.push_back({QStringLiteral("TABELA_FLUXO_BANCARIO"), QStringLiteral("*"),
                                  "FROM TABELA_FLUXO_BANCARIO WHERE DATA_INCLUSAO > " + dq,
                                  "FROM TABELA_FLUXO_BANCARIO WHERE ((DATA_INCLUSAO) > " + dc + ")"});
        }
        if (marcado("01050600") && existe("TABELA_USO_SENHA"))
            copias.push_back({QStringLiteral("TABELA_USO_SENHA"), QStringLiteral("*"),
                              "FROM TABELA_USO_SENHA WHERE DATA_INCLUSAO > " + dq,
                              "FROM TABELA_USO_SENHA WHERE (DATA_INCLUSAO > " + dc + ")"});
        // Reductions are not bound to the cut-off: a set mark travels until the upload clears it.
        if (existe("TABELA_REDUCAOZ") &&
            erp->Existe_Campo(QStringLiteral("TABELA_REDUCAOZ"), QStringLiteral("DATA_INCLUSAO")))
            copias.push_back({QStringLiteral("TABELA_REDUCAOZ"), QStringLiteral("*"),
                              QStringLiteral("FROM TABELA_REDUCAOZ WHERE DATA_INCLUSAO IS NOT NULL"),
                              QStringLiteral("FROM TABELA_REDUCAOZ WHERE DATA_INCLUSAO IS NOT NULL")});

        // Copies run in the order built above; a DbError in any of them skips the rest and goes to
        // the catch.
        for (const Copia& c : copias) copiar(*erp, vArquivo, c);
        erp->BASE_Fechar();
        // The ERP is released before the package is reopened for stamping.
        erp.reset();
        if (pelinor) carimbarPelinor(vArquivo);
        return true;
    } catch (const DbError& e) {
        // The failure is recorded under the section name, and the ERP is closed if it was opened.
        pGravarPendenciaEnvio(e.numero, e.descricao, e.origem, QStringLiteral("NOTAS E MOVIMENTAÇÕES"));
        if (erp) erp->BASE_Fechar();
        return false;
    }
}

}  // namespace tarvo
