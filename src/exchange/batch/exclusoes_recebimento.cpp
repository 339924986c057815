/*
 * Applies the TABELA_EXCLUSOES rows of a received package to the ERP inside one transaction of the
 * default workspace. Each row gives TIPO, TABELA and ONDE: type 0 deletes by a condition, type 1
 * changes a product code, type 2 merges customers and type 3 merges suppliers. Each is gated by
 * receive switches. ImportadorExclusoes walks the rows in code order, first deleting, when asked,
 * the matching rows from the package's own tables, then applying each row. A row it cannot apply
 * throws Recusa, gets a history line and is skipped, while any DbError rolls back the whole
 * package. Caches of tables, columns and non-empty tables spare repeated questions to the
 * database.
 */
#include "exchange/batch/exclusoes_recebimento.h"

#include <QDate>
#include <QHash>
#include <QStringList>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/datas.h"
#include "common/historico.h"
#include "common/money.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/batch/condicao_exclusao.h"
#include "exchange/batch/estado_lote.h"
#include "exchange/batch/localizacao.h"
#include "exchange/batch/predicados_pasta.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"

namespace tarvo {

namespace {

// Receive switch of a table's deletions; "" for tables outside the list (always applied).
QString codigoRecebimento(const QString& tabelaMaiuscula) {
    // Maps each table to its receive switch code, keyed by the upper-case name; this list also
    // holds TABELA_PROMOCOES, TABELA_FATORCONVERSAO and TABELA_PED1.
    static const QHash<QString, QString> codigos{
        {"TABELA_PRO", "02020100"},
        {"TABELA_PROGRADE", "02020100"},
        {"TABELA_CLI", "02020200"},
        {"TABELA_FOR", "02020300"},
        {"TABELA_FUN", "02020400"},
        {"TABELA_HABILITA", "02020400"},
        {"TABELA_CATEG", "02020500"},
        {"TABELA_GRADE", "02020600"},
        {"TABELA_COR", "02020700"},
        {"TABELA_TRANS", "02020800"},
        {"TABELA_PGTO", "02020900"},
        {"TABELA_NOTAS", "02021000"},
        {"TABELA_OPER", "02021100"},
        {"TABELA_COMISSOES", "02021200"},
        {"TABELA_TABPRECO", "02021300"},
        {"TABELA_PRECOS", "02021300"},
        {"TABELA_CONFIG", "02021400"},
        {"TABELA_COMPOSICAO", "02021500"},
        {"TABELA_CODIGO", "02021600"},
        {"TABELA_PROCOR", "02021700"},
        {"TABELA_PROFOR", "02021800"},
        {"TABELA_FILHOS", "02021900"},
        {"TABELA_DIGITALCLI", "02022000"},
        {"TABELA_DIGITALFUN", "02022100"},
        {"TABELA_CONTA_BANCARIA", "02022200"},
        {"TABELA_UNIDADE_NEGOCIO", "02022300"},
        {"TABELA_PROUF", "02022400"},
        {"TABELA_OCORRENCIAS", "02022500"},
        {"TABELA_PROMOCOES", "02022800"},
        {"TABELA_FATORCONVERSAO", "02022900"},
        {"TABELA_CADERNO", "02040000"},
        {"TABELA_NOTA1", "02050100"},
        {"TABELA_MOV", "02050200"},
        {"TABELA_FLUXO", "02050300"},
        {"TABELA_CHEQUE", "02050400"},
        {"TABELA_MOV_BANCARIA", "02050500"},
        {"TABELA_FLUXO_BANCARIO", "02050500"},
        {"TABELA_USO_SENHA", "02050600"},
        {"TABELA_PED1", "02060000"},
        {"TABELA_CREDITOS", "02070000"},
    };
    return codigos.value(tabelaMaiuscula);
}

// The name is upper-cased before the lookup; a table without a code is always applied.
bool ligado(const QString& tabela) {
    const QString codigo = codigoRecebimento(tabela.toUpper());
    return codigo.isEmpty() || fTransmissaoMarcada(codigo, false);
}

double numero(const QVariant& v) {
    return vazio(v) ? 0.0 : v.toDouble();
}

// A row that cannot be applied safely: skipped, the operator told.
struct Recusa {};

// Holds the ERP and package databases, which the caller owns and which must outlive it, plus
// configuration read once and per-package caches; one instance serves one package.
class ImportadorExclusoes {
  public:
    // This unit counts as the concentrator when the current unit is the matrix unit; hoje_ is
    // today's date without a time.
    ImportadorExclusoes(Camada_BaseDados& erp, deskdb::Database& pacote) : erp_(erp), pacote_(pacote) {
        const ConfigBASETarvo& t = configTarvo();
        unidadeAtual_ = t.vUnidadeAtual;
        concentrador_ = t.vUnidadeAtual == t.vUnidadeMatriz;
        rantel_ = fRegraRantel();
        cornase_ = fRegraCornase();
        hoje_ = dataDeSerial(Date());
    }

    // The statement being run, for the problem line.
    const QString& comando() const { return comando_; }

    // Only type 0 rows are used here: each one deletes the matching rows from the package's table
    // of the same name, with the condition checked against the package table's columns. A table
    // rejected by fNomeTabelaExclusao, or absent from the package, is skipped without a line.
    void limparPacote(deskdb::Recordset& rs) {
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            if (static_cast<int>(numero(rs.valor("TIPO"))) != 0) continue;
            const QString tabela = rs.valor("TABELA").toString();
            const QString onde = rs.valor("ONDE").toString();
            if (!fNomeTabelaExclusao(tabela) || !pacote_.ExisteTabela(tabela)) continue;
            const auto cond =
                fCondicaoExclusao(onde, [&](const QString& col) { return campoPacote(tabela, col); });
            if (!cond) {
                recusar(tabela, onde);
                continue;
            }
            // The statement is kept in comando_ so that a failure can be reported with it.
            comando_ = "DELETE FROM " + tabela + " WHERE " + cond->sql;
            pacote_.Execute(comando_, cond->parametros);
        }
    }

    // A null or empty TIPO reads as 0 and is handled as a deletion. On the concentrator under
    // fRegraRantel, every TABELA_PRO row is skipped, whatever its type.
    void aplicar(deskdb::Recordset& rs) {
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            const QString tabela = rs.valor("TABELA").toString();
            const QString onde = rs.valor("ONDE").toString();
            if (tabela == QLatin1String("TABELA_PRO") && concentrador_ && rantel_) continue;
            try {
                switch (static_cast<int>(numero(rs.valor("TIPO")))) {
                    case 0:
                        excluir(tabela, onde);
                        break;
                    case 1:
                        // Types 1 to 3 depend on the switch of their own kind of record, not on
                        // the switch of the row's table.
                        if (fTransmissaoMarcada(QStringLiteral("02020100"), false))
                            trocarProduto(tabela, onde);
                        break;
                    case 2:
                        if (fTransmissaoMarcada(QStringLiteral("02020200"), false)) unirCliente(tabela, onde);
                        break;
                    case 3:
                        if (fTransmissaoMarcada(QStringLiteral("02020300"), false))
                            unirFornecedor(tabela, onde);
                        break;
                    default:
                        break;
                }
            } catch (const Recusa&) {
                recusar(tabela, onde);
            }
        }
    }

  private:
    // A refused deletion marks the record with the moment, as the ERP marks its own changes: a mark
    // of today's midnight would not pass a send window that starts today.
    static QVariant agora() { return dataHoraDeSerial(Now()); }

    // The table and condition are cut to 60 and 200 characters in the history line.
    void recusar(const QString& tabela, const QString& onde) {
        pGravarHistorico(1, 0, 0, true,
                         QStringLiteral("### PENDÊNCIA DO SISTEMA. Exclusão recusada (%1: %2). ###")
                             .arg(tabela.left(60), onde.left(200)));
    }

    // The package's columns are scanned on each call, without case, and are not cached.
    bool campoPacote(const QString& tabela, const QString& coluna) {
        for (const auto& f : pacote_.TableDefs(tabela).Fields)
            if (f.Name.compare(coluna, Qt::CaseInsensitive) == 0) return true;
        return false;
    }
    // Table existence is cached under the upper-case name, so each table is asked about once per
    // package.
    bool tabelaErp(const QString& tabela) {
        auto it = tabelas_.find(tabela.toUpper());
        if (it == tabelas_.end()) it = tabelas_.insert(tabela.toUpper(), erp_.Existe_Tabela(tabela));
        return it.value();
    }
    // Whether the ERP table exists and has rows. This importer never adds rows to the tables it
    // renames in (it only deletes and renames there), so a table empty at the first question stays
    // empty for the whole package and its renames can be left out.
    bool comLinhas(const QString& tabela) {
        auto it = comLinhas_.find(tabela.toUpper());
        if (it == comLinhas_.end())
            it = comLinhas_.insert(tabela.toUpper(),
                                   tabelaErp(tabela) && temLinha("SELECT TOP 1 * FROM " + tabela, {}));
        return it.value();
    }
    // The cache key is "TABELA.COLUNA" in upper case.
    bool campoErp(const QString& tabela, const QString& coluna) {
        const QString chave = tabela.toUpper() + '.' + coluna.toUpper();
        auto it = campos_.find(chave);
        if (it == campos_.end()) it = campos_.insert(chave, erp_.Existe_Campo(tabela, coluna));
        return it.value();
    }

    // The condition of a row, checked against the columns of the ERP table it is run on.
    CondicaoVinculada condicao(const QString& tabela, const QString& onde) {
        // A missing ERP table, or a condition that cannot be built against its columns, refuses
        // the row.
        if (!tabelaErp(tabela)) throw Recusa{};
        auto c = fCondicaoExclusao(onde, [&](const QString& col) { return campoErp(tabela, col); });
        if (!c) throw Recusa{};
        return *c;
    }
    // Reads the single value that ONDE names; ONDE values that give none are refused.
    static QVariant valor(const QString& onde) {
        const auto v = fValorExclusao(onde);
        if (!v) throw Recusa{};
        return *v;
    }

    // The statement is recorded before it runs, so the problem line of a failing statement names
    // it.
    void executar(const QString& sql, const deskdb::Parametros& p = {}) {
        comando_ = sql;
        erp_.COMANDO_Executar(sql, p, true, false, true, 270);
    }
    bool temLinha(const QString& sql, const deskdb::Parametros& p) {
        comando_ = sql;
        auto rs = erp_.CONSULTA_Carregar(sql, p, false, true, 270);
        return rs && !rs->Eof();
    }
    void apagarOnde(const QString& tabela, const CondicaoVinculada& c) {
        executar("DELETE FROM " + tabela + " WHERE " + c.sql, c.parametros);
    }

    // ---- Tipo 0 -------------------------------------------------------------------------------
    void excluir(const QString& tabela, const QString& onde) {
        // A table name rejected by fNomeTabelaExclusao is refused outright, before any switch is
        // read.
        if (!fNomeTabelaExclusao(tabela)) throw Recusa{};
        const bool lig = ligado(tabela);
        if (tabela == QLatin1String("TABELA_CADERNO")) {
            if (lig) excluirCaderno(onde);
        } else if (tabela == QLatin1String("TABELA_FUN")) {
            if (lig) excluirFuncionario(onde);
        } else if (tabela == QLatin1String("TABELA_TABPRECO")) {
            if (!lig) return;
            // Both conditions are built before either delete, so a refusal on TABELA_PRECOS leaves
            // TABELA_TABPRECO untouched too.
            const CondicaoVinculada tab = condicao(tabela, onde);
            const CondicaoVinculada precos = condicao(QStringLiteral("TABELA_PRECOS"), onde);
            apagarOnde(tabela, tab);
            apagarOnde(QStringLiteral("TABELA_PRECOS"), precos);
        } else if (tabela == QLatin1String("TABELA_PRO")) {
            if (lig) excluirProduto(onde);
        } else if (tabela == QLatin1String("TABELA_NOTA1")) {
            if (!lig) return;
            // Both conditions are built first here as well, so the note header and its items are
            // deleted together or not at all.
            const CondicaoVinculada n1 = condicao(tabela, onde);
            const CondicaoVinculada n2 = condicao(QStringLiteral("TABELA_NOTA2"), onde);
            apagarOnde(tabela, n1);
            apagarOnde(QStringLiteral("TABELA_NOTA2"), n2);
        } else if (tabela == QLatin1String("TABELA_PED1")) {
            if (!lig) return;
            // A missing handler or a false result raises a DbError without number or text: the
            // package rolls back and no error line is written.
            comando_ = QStringLiteral("fDesfazerPedido");
            const auto& desfazer = estadoLote().fDesfazerPedido;
            if (!desfazer || !desfazer(static_cast<long>(Val(onde))))
                throw DbError(0, QString(), QStringLiteral("fDesfazerPedido"));
        } else if (tabela == QLatin1String("TABELA_CLI")) {
            if (!lig) return;
            const CondicaoVinculada c = condicao(tabela, onde);
            // A customer with a balance or with notes is kept, with no refusal line.
            if (fClienteSemPendencias(erp_, onde)) apagarOnde(tabela, c);
        } else if (tabela == QLatin1String("TABELA_CONTA_BANCARIA")) {
            if (lig) excluirConta(onde);
        } else if (tabelaErp(tabela) && lig) {
            apagarOnde(tabela, condicao(tabela, onde));
        }
    }

    // Deleted notebook entries give their unpaid part back to their customers.
    void excluirCaderno(const QString& onde) {
        // The entries are read with the same condition that later deletes them.
        const CondicaoVinculada c = condicao(QStringLiteral("TABELA_CADERNO"), onde);
        comando_ = "SELECT * FROM TABELA_CADERNO WHERE " + c.sql;
        auto rs = erp_.CONSULTA_Carregar(comando_, c.parametros, false, true, 270);
        // Summed per customer: a condition that spans several customers gives each one back what
        // was theirs.
        std::map<qint64, Money> porCliente;
        // An entry paid with credit gives back its whole total; any other entry gives back its
        // total minus what was paid. For example, a total of 100 with 30 paid gives back 70, or
        // 100 when paid with credit.
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            const QVariant usou = rs->valor(QStringLiteral("USOU_CREDITO"));
            const bool credito = !vazio(usou) && usou.toDouble() != 0;
            Money s = Money::deDouble(numero(rs->valor(QStringLiteral("VALOR_TOTAL"))));
            if (!credito) s -= Money::deDouble(numero(rs->valor(QStringLiteral("VALOR_PAGO"))));
            porCliente[static_cast<qint64>(numero(rs->valor(QStringLiteral("CLIENTE"))))] += s;
        }
        rs.reset();
        for (const auto& [cliente, soma] : porCliente) {
            // A sum of zero or less changes no balance.
            if (soma.unidades() <= 0) continue;
            comando_ = QStringLiteral("SELECT SALDO FROM TABELA_CLI WHERE CODIGO = ?");
            auto cli = erp_.CONSULTA_Carregar(comando_, {cliente}, false, true, 270);
            // A customer missing here is skipped, while its entries are still deleted below.
            if (!cli || cli->Eof()) continue;
            const Money saldo = Money::deDouble(numero(cli->valor(QStringLiteral("SALDO")))) + soma;
            cli.reset();
            executar(QStringLiteral("UPDATE TABELA_CLI SET SALDO = ?, DATA_ZEP = ? WHERE CODIGO = ?"),
                     {saldo.paraDouble(), hoje_, cliente});
        }
        // The entries are deleted only after every balance has been updated.
        apagarOnde(QStringLiteral("TABELA_CADERNO"), c);
    }

    void excluirFuncionario(const QString& onde) {
        const QVariant codigo = valor(onde);
        // When the employee has no notes, their commissions and permissions are deleted with them.
        if (fFuncionarioSemNotas(erp_, codigo)) {
            executar(QStringLiteral("DELETE FROM TABELA_FUN WHERE CODIGO = ?"), {codigo});
            executar(QStringLiteral("DELETE FROM TABELA_COMISSOES WHERE FUNCIONARIO = ?"), {codigo});
            executar(QStringLiteral("DELETE FROM TABELA_HABILITA WHERE FUNCIONARIO = ?"), {codigo});
        } else {
            // Refused: marked changed, so the employee travels back to the other units.
            executar(QStringLiteral("UPDATE TABELA_FUN SET DATA_ATUALIZADO = ? WHERE CODIGO = ?"),
                     {agora(), codigo});
        }
    }

    void excluirProduto(const QString& onde) {
        const QVariant codigo = valor(onde);
        // Any row in TABELA_MOV or TABELA_NOTA2 counts as movement.
        if (!fProdutoSemMovimento(erp_, codigo)) {
            // Refused: the product still has movements here; it travels back to the others.
            executar(QStringLiteral("UPDATE TABELA_PRO SET DATA_ATUALIZADO = ? WHERE CODIGO = ?"),
                     {agora(), codigo});
            return;
        }
        // The product leaves every table that refers to it; composition rows go both where it is
        // the origin and where it is a component.
        for (const char* sql :
             {"DELETE FROM TABELA_PRO WHERE CODIGO = ?", "DELETE FROM TABELA_ESTOQUE WHERE CODIGO = ?",
              "DELETE FROM TABELA_ESTOQUE_UN WHERE CODIGO = ?", "DELETE FROM TABELA_PRECOS WHERE CODPRO = ?",
              "DELETE FROM TABELA_COMPOSICAO WHERE ORIGEM = ?",
              "DELETE FROM TABELA_COMPOSICAO WHERE CODIGO = ?", "DELETE FROM TABELA_PROCOR WHERE CODPRO = ?",
              "DELETE FROM TABELA_PROFOR WHERE CODPRO = ?", "DELETE FROM TABELA_PROUF WHERE CODIGO = ?",
              "DELETE FROM TABELA_CODIGO WHERE CODIGO = ?"})
            executar(QLatin1String(sql), {codigo});
        // TABELA_FILA_PRECOS is optional, so it is cleaned only where it exists.
        if (tabelaErp(QStringLiteral("TABELA_FILA_PRECOS")))
            executar(QStringLiteral("DELETE FROM TABELA_FILA_PRECOS WHERE CODIGO = ?"), {codigo});
    }

    void excluirConta(const QString& onde) {
        if (!fVersaoTarvo().startsWith(QLatin1String("10"))) {
            // Other versions delete the account rows that match the condition.
            apagarOnde(QStringLiteral("TABELA_CONTA_BANCARIA"),
                       condicao(QStringLiteral("TABELA_CONTA_BANCARIA"), onde));
            return;
        }
        // The ERP's version 10 keeps the account and removes its bank movements instead (and those
        // of the placeholder account -1), with the bank flows left without a movement.
        const QVariant conta = valor(onde);
        executar(
            QStringLiteral("DELETE FROM TABELA_MOV_BANCARIA WHERE (CodigoConta = ? OR CodigoConta = -1)"),
            {conta});
        // This deletes every bank flow left without a movement, not only those of this account.
        executar(QStringLiteral(
            "DELETE FROM TABELA_FLUXO_BANCARIO WHERE NOT EXISTS (SELECT 1 FROM TABELA_MOV_BANCARIA WHERE "
            "TABELA_MOV_BANCARIA.Codigo_Mov_Bancaria = TABELA_FLUXO_BANCARIO.Codigo_Mov_Bancaria)"));
    }

    // ---- "old,new" of Tipo 1 to 3 -------------------------------------------------------------
    static std::pair<QString, QString> antigoNovo(const QString& onde) {
        // Splits at the first comma without trimming: "A1,B2" gives ("A1", "B2"), "A1,B,2" gives
        // ("A1", "B,2"), and ",B2" is refused.
        const qsizetype virgula = onde.indexOf(',');
        if (virgula < 0) throw Recusa{};
        const QString antigo = onde.left(virgula);
        const QString novo = onde.mid(virgula + 1);
        if (antigo.isEmpty() || novo.isEmpty()) throw Recusa{};
        return {antigo, novo};
    }
    // Both parts are trimmed and read as integers: " 12, 34" gives 12 and 34. Text that is not an
    // integer, or an old code equal to the new one, is refused.
    static std::pair<qint64, qint64> codigosInteiros(const QString& onde) {
        const auto [a, n] = antigoNovo(onde);
        bool okA = false, okN = false;
        const qint64 antigo = a.trimmed().toLongLong(&okA);
        const qint64 novo = n.trimmed().toLongLong(&okN);
        if (!okA || !okN || antigo == novo) throw Recusa{};
        return {antigo, novo};
    }

    // ---- Tipo 1: product code change ----------------------------------------------------------
    void trocarProduto(const QString& tabela, const QString& onde) {
        Q_UNUSED(tabela);
        const auto [antigo, novo] = antigoNovo(onde);
        // The same code in other letters is the same product here: "deleting the new code" would
        // delete the product itself.
        if (antigo.compare(novo, Qt::CaseInsensitive) == 0) throw Recusa{};
        // Deleting the new code first frees it for the renamed product. When the old code is not
        // here any more (the same package delivered again), the product already carries the new
        // code and must stay.
        const bool existe =
            temLinha(QStringLiteral("SELECT CODIGO FROM TABELA_PRO WHERE CODIGO = ?"), {antigo});
        if (existe) {
            // Any row already holding the new code is deleted before the old product takes that
            // code.
            executar(QStringLiteral("DELETE FROM TABELA_PRO WHERE CODIGO = ?"), {novo});
            executar(QStringLiteral("UPDATE TABELA_PRO SET CODIGO = ?, DATA_ZEP = ? WHERE CODIGO = ?"),
                     {novo, hoje_, antigo});
        }
        // Each listed column is renamed. Entries whose required table is missing are skipped, and
        // so are tables with no rows. Tables flagged apagarNovo lose their rows of the new code
        // first, but only when the old product was still here, so a package delivered twice keeps
        // the renamed rows.
        for (const RenomeacaoProduto& r : fRenomeacoesProduto()) {
            // An empty required-table name means the entry has no requirement.
            if (*r.exige && !tabelaErp(QLatin1String(r.exige))) continue;
            if (!comLinhas(QLatin1String(r.tabela))) continue;
            const QString t = QLatin1String(r.tabela);
            const QString c = QLatin1String(r.coluna);
            if (r.apagarNovo && existe) executar("DELETE FROM " + t + " WHERE " + c + " = ?", {novo});
            executar("UPDATE " + t + " SET " + c + " = ? WHERE " + c + " = ?", {novo, antigo});
        }
        // The module's pending notes refer to products too; what cannot be renamed there stays.
        configOnline().fExecutaSQL(QStringLiteral("UPDATE TABELA_NOTA2 SET CODIGO = ? WHERE CODIGO = ?"),
                                   {novo, antigo});
        // The old code's stock rows of other units are deleted, leaving only this unit's row to
        // carry over.
        for (const char* t : {"TABELA_ESTOQUE", "TABELA_ESTOQUE_UN"})
            if (comLinhas(QLatin1String(t)))
                executar(QStringLiteral("DELETE FROM %1 WHERE CODIGO = ? AND UNIDADE_NEGOCIO <> ?")
                             .arg(QLatin1String(t)),
                         {antigo, unidadeAtual_});
        for (const char* t : {"TABELA_ESTOQUE_UN", "TABELA_ESTOQUE"}) {
            const QString tab = QLatin1String(t);
            if (!comLinhas(tab)) continue;
            // When this unit already has a stock row for the new code, the old row is dropped;
            // otherwise the old row is renamed to the new code.
            if (fEstoqueNaUnidade(erp_, novo, tab))
                executar("DELETE FROM " + tab + " WHERE CODIGO = ?", {antigo});
            else
                executar("UPDATE " + tab + " SET CODIGO = ? WHERE CODIGO = ?", {novo, antigo});
        }
        // Under fRegraCornase the product's location codes follow the rename.
        if (cornase_) pTrocarCodigoLocalizacao(antigo, novo, erp_);
        if (comLinhas(QStringLiteral("TABELA_PROMOCOES")))
            for (const char* c : {"CODIGOPROA", "CODIGOPROB", "CODIGOPROC"})
                executar(
                    QStringLiteral("UPDATE TABELA_PROMOCOES SET %1 = ? WHERE %1 = ?").arg(QLatin1String(c)),
                    {novo, antigo});
    }

    // Adds the old record's balances to the new one, creating it as "TEMP" when it is missing.
    void somarSaldos(const QString& tabela, qint64 antigo, qint64 novo, bool comCredito) {
        // A missing old record adds zero. For example, an old SALDO of 10 and CREDITO of 5 added
        // to a new 3 and 0 give 13 and 5.
        const QString colunas = comCredito ? QStringLiteral("SALDO, CREDITO") : QStringLiteral("SALDO");
        Money s, k;
        comando_ = "SELECT " + colunas + " FROM " + tabela + " WHERE CODIGO = ?";
        if (auto rs = erp_.CONSULTA_Carregar(comando_, {antigo}, false, true, 270); rs && !rs->Eof()) {
            s = Money::deDouble(numero(rs->valor(QStringLiteral("SALDO"))));
            if (comCredito) k = Money::deDouble(numero(rs->valor(QStringLiteral("CREDITO"))));
        }
        Money saldo, credito;
        auto rs = erp_.CONSULTA_Carregar(comando_, {novo}, false, true, 270);
        // A missing new record is inserted with only CODIGO and NOME "TEMP", so its balances start
        // from zero.
        if (!rs || rs->Eof()) {
            rs.reset();
            comando_ = "INSERT INTO " + tabela;
            erp_.EDITAR_Limpar();
            erp_.EDITAR_CampoValor(QStringLiteral("CODIGO"), novo, 1);
            erp_.EDITAR_CampoValor(QStringLiteral("NOME"), QStringLiteral("TEMP"), 0);
            erp_.EDITAR_Executar_INSERT(tabela, true, false, true);
        } else {
            saldo = Money::deDouble(numero(rs->valor(QStringLiteral("SALDO"))));
            if (comCredito) credito = Money::deDouble(numero(rs->valor(QStringLiteral("CREDITO"))));
            rs.reset();
        }
        // Customers get SALDO, CREDITO and DATA_ZEP; suppliers get only SALDO.
        if (comCredito)
            executar("UPDATE " + tabela + " SET SALDO = ?, CREDITO = ?, DATA_ZEP = ? WHERE CODIGO = ?",
                     {(saldo + s).paraDouble(), (credito + k).paraDouble(), hoje_, novo});
        else
            executar("UPDATE " + tabela + " SET SALDO = ? WHERE CODIGO = ?",
                     {(saldo + s).paraDouble(), novo});
    }

    // ---- Tipo 2: customer merge ---------------------------------------------------------------
    void unirCliente(const QString& tabela, const QString& onde) {
        Q_UNUSED(tabela);
        // Balances are summed first, then every reference moves to the new code, and only then is
        // the old customer deleted.
        const auto [antigo, novo] = codigosInteiros(onde);
        somarSaldos(QStringLiteral("TABELA_CLI"), antigo, novo, true);
        for (const char* t : {"TABELA_CADERNO", "TABELA_CREDITOS", "TABELA_CHEQUE", "TABELA_FLUXO",
                              "TABELA_MOV", "TABELA_NOTA1", "TABELA_OS"}) {
            const QString tab = QLatin1String(t);
            // TABELA_OS is optional, so it is updated only where it exists; the other tables are
            // updated without checking.
            if (tab == QLatin1String("TABELA_OS") && !tabelaErp(tab)) continue;
            executar("UPDATE " + tab + " SET CLIENTE = ? WHERE CLIENTE = ?", {novo, antigo});
        }
        executar(QStringLiteral("DELETE FROM TABELA_CLI WHERE CODIGO = ?"), {antigo});
    }

    // ---- Tipo 3: supplier merge ---------------------------------------------------------------
    void unirFornecedor(const QString& tabela, const QString& onde) {
        Q_UNUSED(tabela);
        // The same order is kept as for customers: balances are summed, references move, then the
        // old supplier is deleted.
        const auto [antigo, novo] = codigosInteiros(onde);
        somarSaldos(QStringLiteral("TABELA_FOR"), antigo, novo, false);
        for (const char* t :
             {"TABELA_CONSIGNADO", "TABELA_FLUXO", "TABELA_MOV", "TABELA_NOTA1", "TABELA_PED1", "TABELA_PRO"})
            executar(
                QStringLiteral("UPDATE %1 SET FORNECEDOR = ? WHERE FORNECEDOR = ?").arg(QLatin1String(t)),
                {novo, antigo});
        executar(QStringLiteral("UPDATE TABELA_PROFOR SET CODFOR = ? WHERE CODFOR = ?"), {novo, antigo});
        // TABELA_OS and TABELA_OS_PRODUTOS are updated only when TABELA_OS exists.
        if (tabelaErp(QStringLiteral("TABELA_OS")))
            for (const char* t : {"TABELA_OS", "TABELA_OS_PRODUTOS"})
                executar(QStringLiteral("UPDATE %1 SET GARANTIAFORNECEDOR = ? WHERE GARANTIAFORNECEDOR = ?")
                             .arg(QLatin1String(t)),
                         {novo, antigo});
        executar(QStringLiteral("DELETE FROM TABELA_FOR WHERE CODIGO = ?"), {antigo});
    }

    Camada_BaseDados& erp_;
    deskdb::Database& pacote_;
    // The fields up to hoje_ come from configuration read once in the constructor.
    int unidadeAtual_ = 0;
    bool concentrador_ = false;
    bool rantel_ = false;
    bool cornase_ = false;
    QDate hoje_;
    // The last statement started, which is read by comando() for the error line.
    QString comando_;
    // These caches live for one package; they are keyed by upper-case table name, and by
    // "TABELA.COLUNA" for columns.
    QHash<QString, bool> tabelas_;
    QHash<QString, bool> campos_;
    QHash<QString, bool> comLinhas_;
};

}  // namespace

// Each entry gives the table, the column holding a product code, whether rows of the new code are
// deleted first, and a table that must exist (empty for none). TABELA_COMPOSICAO appears twice,
// once for ORIGEM and once for CODIGO.
const std::vector<RenomeacaoProduto>& fRenomeacoesProduto() {
    static const std::vector<RenomeacaoProduto> r{
        {"TABELA_NOTA2", "CODIGO", false, ""},
        {"TABELA_MOV", "CODIGO", false, ""},
        {"TABELA_PED2", "CODIGO", false, ""},
        {"TABELA_NAO_CONF", "CODIGO", false, ""},
        {"TABELA_COMPOSICAO", "ORIGEM", false, ""},
        {"TABELA_COMPOSICAO", "CODIGO", false, ""},
        {"TABELA_CONSIGNADO", "CODIGO", false, ""},
        {"TABELA_PRECOS", "CODPRO", true, ""},
        {"TABELA_CODIGO", "CODIGO", true, ""},
        {"TABELA_PROCOR", "CODPRO", true, ""},
        {"TABELA_PROFOR", "CODPRO", true, ""},
        {"TABELA_PROUF", "CODIGO", false, "TABELA_PROUF"},
        {"TABELA_PROGRADE", "CODIGO", false, ""},
        {"TABELA_FILA_PRECOS", "CODIGO", false, "TABELA_FILA_PRECOS"},
        {"TABELA_OS_PRODUTOS", "CODIGO", false, "TABELA_OS"},
        {"TABELA_VASILHAMES", "CODIGO_VASILHAME", false, "TABELA_VASILHAMES"},
        {"TABELA_PRO", "CODIGO_VASILHAME", false, "TABELA_VASILHAMES"},
        {"TABELA_ENC_PRODUTOS_ENCOMENDA", "CODIGO_PRODUTO", false, "TABELA_ENC_PRODUTOS_ENCOMENDA"},
        {"TABELA_ENC_PRODUTOS_LISTA", "CODIGO_PRODUTO", false, "TABELA_ENC_PRODUTOS_LISTA"},
    };
    return r;
}

bool fProdutoSemMovimento(Camada_BaseDados& vBanco, const QVariant& vCodigo) {
    // Stops at the first row found in either table.
    for (const char* sql : {"SELECT TOP 1 CODIGO FROM TABELA_MOV WHERE CODIGO = ?",
                            "SELECT TOP 1 CODIGO FROM TABELA_NOTA2 WHERE CODIGO = ?"}) {
        auto rs = vBanco.CONSULTA_Carregar(QLatin1String(sql), {vCodigo}, false, true, 270);
        if (rs && !rs->Eof()) return false;
    }
    return true;
}

bool fFuncionarioSemNotas(Camada_BaseDados& vBanco, const QVariant& vCodigo) {
    auto rs =
        vBanco.CONSULTA_Carregar(QStringLiteral("SELECT TOP 1 LINK FROM TABELA_NOTA1 WHERE FUNCIONARIO = ?"),
                                 {vCodigo}, false, true, 270);
    // A null recordset counts as no notes.
    return !rs || rs->Eof();
}

bool fClienteSemPendencias(Camada_BaseDados& vBanco, const QString& vOnde) {
    // Every digit of ONDE is read as one code: "CODIGO = 42" gives 42. More than 18 digits cannot
    // be read as a qint64, so such a condition is rejected.
    const QString digitos = fSomenteNumeros(vOnde);
    // Without digits no customer can be named: nothing is safe to delete.
    if (digitos.isEmpty() || digitos.size() > 18) return false;
    const qint64 c = digitos.toLongLong();
    {
        auto rs = vBanco.CONSULTA_Carregar(QStringLiteral("SELECT SALDO FROM TABELA_CLI WHERE CODIGO = ?"),
                                           {c}, false, true, 270);
        // A customer that is not found passes this check; only a nonzero balance fails it.
        if (rs && !rs->Eof() && numero(rs->valor(QStringLiteral("SALDO"))) != 0) return false;
    }
    auto rs = vBanco.CONSULTA_Carregar(
        QStringLiteral("SELECT TOP 1 LINK FROM TABELA_NOTA1 WHERE CLIENTE = ?"), {c}, false, true, 270);
    return !rs || rs->Eof();
}

bool fEstoqueNaUnidade(Camada_BaseDados& vBanco, const QString& vCodigo, const QString& vTabela) {
    // Only the two stock tables are ever asked about; the name is never outside data.
    if (vTabela != QLatin1String("TABELA_ESTOQUE") && vTabela != QLatin1String("TABELA_ESTOQUE_UN"))
        return false;
    // Only this unit's row of the given stock table is looked for.
    auto rs = vBanco.CONSULTA_Carregar(
        "SELECT CODIGO FROM " + vTabela + " WHERE CODIGO = ? AND UNIDADE_NEGOCIO = ?",
        {vCodigo, configTarvo().vUnidadeAtual}, false, true, 270);
    return rs && !rs->Eof();
}

bool fReceberEXCLUSOES(const QString& vArquivo, bool vLimparPacote) {
    // Without the ERP database the result is false, with no history line.
    if (!fBaseTarvoPresente()) return false;
    // The module database takes part too (the pending notes' code changes): held open until the
    // end, since closing its last holder would end its part of the transaction.
    std::shared_ptr<deskdb::Database> online;
    try {
        // A failure to open the module database is ignored and the import goes on.
        online = fAbrirBaseOnLineDireto();
    } catch (const DbError&) {
        // Without a module database its pending notes have nothing to rename.
    }
    deskdb::Workspace& ws = deskdb::workspace();
    // The transaction starts before the package and the ERP are opened, so both of them join it.
    ws.BeginTrans();
    std::shared_ptr<deskdb::Database> pacote;
    std::unique_ptr<Camada_BaseDados> erp;
    QString comando;
    try {
        pacote = deskdb::Database::OpenDatabase(vArquivo, false, false, ";pwd=" + ajustes().senhaModulo);
        erp = fAbrirBaseTarvo();
        // A package without the table commits nothing and returns true.
        if (pacote->ExisteTabela(QStringLiteral("TABELA_EXCLUSOES"))) {
            ImportadorExclusoes imp(*erp, *pacote);
            auto rs = pacote->OpenRecordset(QStringLiteral("SELECT * FROM TABELA_EXCLUSOES ORDER BY CODIGO"),
                                            deskdb::TipoRecordset::Snapshot);
            try {
                // Both passes read the same recordset; each one rewinds it with MoveFirst.
                if (vLimparPacote) imp.limparPacote(*rs);
                imp.aplicar(*rs);
            } catch (const DbError&) {
                // The failing statement is kept for the error line before the exception is thrown
                // again.
                comando = imp.comando();
                throw;
            }
        }
        ws.CommitTrans();
        pacote->Close();
        erp->BASE_Fechar();
        return true;
    } catch (const DbError& e) {
        // An error with neither number nor text, such as a failed fDesfazerPedido, gets no history
        // line.
        if (e.numero > 0 || !e.descricao.isEmpty())
            pGravarHistorico(
                1, 0, 0, true,
                QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro %1 - %2(%3) (EXCLUSÕES - %4). ###")
                    .arg(e.numero)
                    .arg(e.descricao, e.origem, comando));
        try {
            // A failed rollback is ignored, so the function still closes its databases and returns
            // false.
            ws.Rollback();
        } catch (const DbError&) {
        }
        try {
            if (erp) erp->BASE_Fechar();
            if (pacote) pacote->Close();
        } catch (const DbError&) {
            // The failure above is what counts; closing is best effort.
        }
        return false;
    }
}

}  // namespace tarvo
