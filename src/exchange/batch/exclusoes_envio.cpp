/*
 * Copies into a package the TABELA_EXCLUSOES rows recorded after the reference date. One query
 * gathers the codes of the rows whose table falls on the requested side (movement tables or all
 * others) and whose send switch is marked. The codes are then copied in batches of kPorComando
 * through pCopiarParaPacote; only the first call passes false as the batch flag. A DbError becomes
 * a pending line named "EXCLUSÕES", the database is closed and false is returned.
 */
#include "exchange/batch/exclusoes_envio.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <vector>

#include "common/datas.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/batch/copia_pacote.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"

namespace tarvo {

namespace {

// Send switch of a table's deletions; "" for tables outside the list (always sent).
QString codigoEnvio(const QString& tabelaMaiuscula) {
    // Maps each table to its send switch code, keyed by the upper-case name; tables sharing a code
    // share a switch. value() gives an empty string for a table missing from the map.
    static const QHash<QString, QString> codigos{
        {"TABELA_PRO", "01020100"},
        {"TABELA_PROGRADE", "01020100"},
        {"TABELA_CLI", "01020200"},
        {"TABELA_FOR", "01020300"},
        {"TABELA_FUN", "01020400"},
        {"TABELA_HABILITA", "01020400"},
        {"TABELA_CATEG", "01020500"},
        {"TABELA_GRADE", "01020600"},
        {"TABELA_COR", "01020700"},
        {"TABELA_TRANS", "01020800"},
        {"TABELA_PGTO", "01020900"},
        {"TABELA_NOTAS", "01021000"},
        {"TABELA_OPER", "01021100"},
        {"TABELA_COMISSOES", "01021200"},
        {"TABELA_TABPRECO", "01021300"},
        {"TABELA_PRECOS", "01021300"},
        {"TABELA_CONFIG", "01021400"},
        {"TABELA_COMPOSICAO", "01021500"},
        {"TABELA_CODIGO", "01021600"},
        {"TABELA_PROCOR", "01021700"},
        {"TABELA_PROFOR", "01021800"},
        {"TABELA_FILHOS", "01021900"},
        {"TABELA_DIGITALCLI", "01022000"},
        {"TABELA_DIGITALFUN", "01022100"},
        {"TABELA_CONTA_BANCARIA", "01022200"},
        {"TABELA_UNIDADE_NEGOCIO", "01022300"},
        {"TABELA_PROUF", "01022400"},
        {"TABELA_OCORRENCIAS", "01022500"},
        {"TABELA_CADERNO", "01040000"},
        {"TABELA_NOTA1", "01050100"},
        {"TABELA_MOV", "01050200"},
        {"TABELA_FLUXO", "01050300"},
        {"TABELA_CHEQUE", "01050400"},
        {"TABELA_MOV_BANCARIA", "01050500"},
        {"TABELA_FLUXO_BANCARIO", "01050500"},
        {"TABELA_USO_SENHA", "01050600"},
        {"TABELA_CREDITOS", "01070000"},
    };
    return codigos.value(tabelaMaiuscula);
}

// Rows copied per statement: few statements, and a parameter list well inside every engine's limit.
constexpr int kPorComando = 200;

}  // namespace

bool fTabelaMovimento(const QString& vTabela) {
    static const QStringList movimento{"TABELA_NOTA1",    "TABELA_FLUXO",        "TABELA_MOV",
                                       "TABELA_CHEQUE",   "TABELA_MOV_BANCARIA", "TABELA_FLUXO_BANCARIO",
                                       "TABELA_USO_SENHA"};
    // The name is trimmed and compared without case, so " tabela_mov " counts as a movement table.
    return movimento.contains(vTabela.trimmed(), Qt::CaseInsensitive);
}

bool fEnviarEXCLUSOES(const QString& vArquivo, bool vMovimento, double vDataReferencia) {
    std::unique_ptr<Camada_BaseDados> erp;
    try {
        erp = fAbrirBaseTarvo();
        // The reference date is formatted as dd/mm/yyyy and turned by Con_DataHora into the
        // literal used in the query's strict ">" comparison.
        const QString d1 = erp->Con_DataHora(FormatData(vDataReferencia, QStringLiteral("dd/mm/yyyy")), false,
                                             true, true, false);
        // The split between the two packages is made here, on the upper-case name, so that it does
        // not depend on how the database compares texts.
        std::vector<qint64> codigos;
        {
            auto rs =
                erp->CONSULTA_Carregar("SELECT CODIGO, TABELA FROM TABELA_EXCLUSOES WHERE (DATA_INCLUSAO > " +
                                           d1 + ") ORDER BY CODIGO",
                                       false, true, 270);
            // The switch result is cached per table, so fTransmissaoMarcada is asked once per
            // table however many rows that table has.
            QHash<QString, bool> ligado;
            for (; rs && !rs->Eof(); rs->MoveNext()) {
                const QString tabela = rs->valor(QStringLiteral("TABELA")).toString().toUpper();
                // A row on the other side belongs to the other package.
                if (fTabelaMovimento(tabela) != vMovimento) continue;
                auto it = ligado.find(tabela);
                if (it == ligado.end()) {
                    const QString codigo = codigoEnvio(tabela);
                    // A table with no switch code always travels.
                    it = ligado.insert(tabela, codigo.isEmpty() || fTransmissaoMarcada(codigo, false));
                }
                if (it.value()) codigos.push_back(rs->valor(QStringLiteral("CODIGO")).toLongLong());
            }
        }
        // Example: 450 codes are copied in batches of 200, 200 and 50.
        for (size_t i = 0; i < codigos.size(); i += kPorComando) {
            const size_t fim = std::min(codigos.size(), i + kPorComando);
            deskdb::Parametros p;
            for (size_t k = i; k < fim; ++k) p << codigos[k];
            // There is one placeholder per code of this batch.
            const QString lista = QString("?, ").repeated(static_cast<qsizetype>(fim - i)).chopped(2);
            pCopiarParaPacote(*erp, vArquivo, QStringLiteral("TABELA_EXCLUSOES"), QStringLiteral("*"),
                              "FROM TABELA_EXCLUSOES WHERE CODIGO IN (" + lista + ")", i > 0, p);
        }
        erp->BASE_Fechar();
        return true;
    } catch (const DbError& e) {
        pGravarPendenciaEnvio(e.numero, e.descricao, e.origem, QStringLiteral("EXCLUSÕES"));
        // erp is null when opening the database itself failed.
        if (erp) erp->BASE_Fechar();
        return false;
    }
}

}  // namespace tarvo
