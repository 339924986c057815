/*
 * Imports the notebook, credit and used-coupon parts of a received batch package into the ERP
 * database. Importacao runs each import inside one transaction of the default workspace, opens the
 * password-protected package and the ERP, runs the body, then commits; a refused copy or a DbError
 * rolls back and returns false. On a server engine new records go through
 * fInserirRegistroServidor; on the desktop engine they go through cached table recordsets and
 * fCopiarCampos. Notebook rows are matched on origin, LINK and DUPLICATA, overwritten by date and
 * amount paid, and move the customer's SALDO by what was applied. Credits are insert-only and add
 * to CREDITO; coupons are insert-only.
 */
#include "exchange/batch/caderno_recebimento.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cmath>
#include <map>
#include <memory>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/datas.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/batch/copiar_campos.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"

namespace tarvo {

namespace {

// Received customers never bring their balances: SALDO and CREDITO here are this unit's own
// account of what the notebook and credit rows applied.
const QString kClienteNaoCopiado = QStringLiteral(",DATA_ATUALIZADO,SALDO,DATA_COMPRA,CREDITO,");

// A copy refused by the field copier (its own lines already explain it).
struct CopiaFalhou {};

// An empty value counts as zero, so missing amounts add nothing to the sums below.
double numero(const QVariant& v) {
    return vazio(v) ? 0.0 : v.toDouble();
}
Money dinheiro(const QVariant& v) {
    return Money::deDouble(numero(v));
}
// Rounded to cents, half to even, as the original's Round.
Money centavos(Money m) {
    // Example: 0.125 becomes 12.5 cents, which nearbyint rounds to the even 12, giving 0.12.
    return Money::deDouble(std::nearbyint(m.paraDouble() * 100.0) / 100.0);
}
// A date serial of a package as a parameter of either engine.
QVariant dataParametro(const QVariant& v) {
    // An empty value becomes a null QVariant, so the column is written as NULL.
    return vazio(v) ? QVariant() : QVariant(dataHoraDeSerial(v.toDouble()));
}

// What every importer of this file shares: the transaction, the package, the ERP database and the
// ending with the problem line.
class Importacao {
  public:
    Importacao(const QString& vArquivo, const QString& tag) : arquivo_(vArquivo), tag_(tag) {}

    template <typename F>
    bool executar(F&& corpo) {
        // Without the ERP database the import returns false at once: no transaction, no problem
        // line.
        if (!fBaseTarvoPresente()) return false;
        deskdb::Workspace& ws = deskdb::workspace();
        // The transaction starts before either database opens, so every write of corpo is covered
        // by the one commit or rollback.
        ws.BeginTrans();
        try {
            pacote = deskdb::Database::OpenDatabase(arquivo_, false, false, ";pwd=" + ajustes().senhaModulo);
            erp = fAbrirBaseTarvo();
            // A nonzero TipoBancoDados selects the server paths (single statements) over the
            // desktop recordsets.
            servidor = erp->TipoBancoDados != 0;
            // Today's date, written as DATA_ZEP whenever a customer's balance or credit changes.
            hoje = dataDeSerial(Date());
            corpo();
            ws.CommitTrans();
            fechar();
            return true;
        } catch (const CopiaFalhou&) {
        } catch (const DbError& e) {
            // Errors numbered zero or below, and a refused copy, roll back without a problem line
            // of their own.
            if (e.numero > 0)
                pGravarHistorico(1, 0, 0, true,
                                 QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro %1 - %2(%3) (%4). ###")
                                     .arg(e.numero)
                                     .arg(e.descricao, e.origem, tag_));
        }
        // A failing rollback is swallowed so the databases are still closed and false is returned.
        try {
            ws.Rollback();
        } catch (const DbError&) {
        }
        fechar();
        return false;
    }

    bool pacoteTem(const QString& tabela) { return pacote->ExisteTabela(tabela); }

    std::unique_ptr<deskdb::Recordset> consulta(const QString& sql, const deskdb::Parametros& p = {}) {
        return erp->CONSULTA_Carregar(sql, p, false, true, 270);
    }
    bool existe(const QString& sql, const deskdb::Parametros& p) {
        auto rs = consulta(sql, p);
        // A null recordset counts as no match, the same as an empty one.
        return rs && !rs->Eof();
    }
    void executarSql(const QString& sql, const deskdb::Parametros& p) {
        erp->COMANDO_Executar(sql, p, true, false, true, 270);
    }

    // A new ERP record from the current package record: the listed columns are not copied.
    void inserir(deskdb::Recordset& r, const QString& tabela, const QString& naoCopiados, bool identidade) {
        // On a server the record is written by one insert statement; identidade is passed through
        // unchanged.
        if (servidor) {
            fInserirRegistroServidor(*erp, r, tabela, naoCopiados, QString(), identidade);
            return;
        }
        // On the desktop engine the table's recordset is opened once and reused for every later
        // insert into it.
        auto& destino = tabelaDesktop(tabela);
        destino.AddNew();
        if (!fCopiarCampos(r, destino, naoCopiados, QString())) {
            // Cancelling drops the half-filled record; CopiaFalhou then rolls back the whole
            // import without adding another problem line.
            destino.CancelUpdate();
            throw CopiaFalhou{};
        }
        destino.Update();
    }

    // The customers of the package that are missing here (the first copy of a repeated one wins).
    void inserirClientes(const QString& filtro) {
        if (!pacoteTem(QStringLiteral("TABELA_CLI2"))) return;
        auto rs =
            pacote->OpenRecordset("SELECT * FROM TABELA_CLI2" + filtro, deskdb::TipoRecordset::Snapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            const QVariant codigo = rs->valor(QStringLiteral("CODIGO"));
            // Rows without a code cannot be matched and are skipped; a code already in TABELA_CLI
            // is never overwritten.
            if (vazio(codigo)) continue;
            if (existe(QStringLiteral("SELECT Codigo FROM TABELA_CLI WHERE Codigo = ?"), {codigo})) continue;
            inserir(*rs, QStringLiteral("TABELA_CLI"), kClienteNaoCopiado, true);
        }
    }

    std::shared_ptr<deskdb::Database> pacote;
    std::unique_ptr<Camada_BaseDados> erp;
    bool servidor = false;
    QDate hoje;

  private:
    // The recordset stays open in tabelas_ until fechar, keyed by the table name exactly as
    // callers pass it.
    deskdb::Recordset& tabelaDesktop(const QString& tabela) {
        auto& rs = tabelas_[tabela];
        if (!rs) rs = erp->BancoDados->OpenRecordset(tabela, deskdb::TipoRecordset::Table);
        return *rs;
    }
    void fechar() {
        try {
            // The cached recordsets are released before the databases they belong to are closed.
            tabelas_.clear();
            if (pacote) pacote->Close();
            if (erp) erp->BASE_Fechar();
        } catch (const DbError&) {
            // After the commit or the rollback closing is best effort.
        }
    }

    QString arquivo_;
    QString tag_;
    std::map<QString, std::unique_ptr<deskdb::Recordset>> tabelas_;
};

// The part of a notebook row that identifies it: origin unit, note LINK and DUPLICATA (an empty
// origin or LINK is matched as empty, so a row sent again is found again).
struct ChaveCaderno {
    QString onde;
    deskdb::Parametros parametros;
};
// Example: origin 3, LINK "12", DUPLICATA "A1" give ((UNIDADE_ORIGEM = ?) AND LINK = ? AND
// (DUPLICATA = ?)) with parameters 3, 12 and "A1"; an empty origin becomes IS NULL and adds no
// parameter, so the parameters always line up with the placeholders.
ChaveCaderno chaveCaderno(deskdb::Recordset& r) {
    ChaveCaderno c;
    const QVariant origem = r.valor(QStringLiteral("UNIDADE_ORIGEM"));
    const QVariant link = r.valor(QStringLiteral("LINK"));
    c.onde = QStringLiteral("((UNIDADE_ORIGEM");
    if (vazio(origem)) {
        c.onde += " IS NULL) AND ";
    } else {
        c.onde += " = ?) AND ";
        c.parametros << static_cast<qint64>(numero(origem));
    }
    if (vazio(link)) {
        c.onde += "LINK IS NULL";
    } else {
        c.onde += "LINK = ?";
        c.parametros << static_cast<qint64>(Val(link.toString()));
    }
    c.onde += " AND (DUPLICATA = ?))";
    c.parametros << r.valor(QStringLiteral("DUPLICATA")).toString();
    return c;
}

bool ligado(const char* codigo) {
    return fTransmissaoMarcada(QLatin1String(codigo), false);
}

class ImportadorCaderno {
  public:
    ImportadorCaderno(Importacao& im, const QString& lote) : im_(im), lote_(lote) {
        const ConfigBASETarvo& t = configTarvo();
        unidade_ = t.vUnidadeAtual;
        // This unit is the concentrator when it is also the configured vUnidadeMatriz; baixarFluxo
        // then settles sales of every origin.
        concentrador_ = t.vUnidadeAtual == t.vUnidadeMatriz;
    }

    void importar() {
        // Customers are created before the notebook rows that refer to them; rows named CONSUMIDOR
        // FINAL are never created.
        im_.inserirClientes(QStringLiteral(" WHERE Nome <> 'CONSUMIDOR FINAL'"));
        if (!im_.pacoteTem(QStringLiteral("TABELA_CADERNO"))) return;
        const QString un = QString::number(unidade_);
        // Rows without DUPLICATA are never read, since the match key needs it; only one of the two
        // switches set limits the origin to this unit or to the others.
        QString w = QStringLiteral(" WHERE NOT DUPLICATA IS NULL");
        if (ligado("02040100") && !ligado("01040200"))
            w = " WHERE (UNIDADE_ORIGEM=" + un + ") AND NOT DUPLICATA IS NULL";
        else if (!ligado("02040100") && ligado("01040200"))
            w = " WHERE (UNIDADE_ORIGEM<>" + un + ") AND NOT DUPLICATA IS NULL";
        auto rs =
            im_.pacote->OpenRecordset("SELECT * FROM TABELA_CADERNO" + w, deskdb::TipoRecordset::Snapshot);
        // Only a desktop ERP with an empty notebook takes the bulk load; a server always goes row
        // by row.
        if (!im_.servidor && !im_.existe(QStringLiteral("SELECT TOP 1 DUPLICATA FROM TABELA_CADERNO"), {})) {
            cargaInicial(*rs);
            return;
        }
        for (; !rs->Eof(); rs->MoveNext()) linha(*rs);
    }

  private:
    // An empty notebook here takes the whole filtered notebook as it comes: no balance changes.
    void cargaInicial(deskdb::Recordset& rs) {
        // The bulk load changes no balance and settles no cash flow.
        for (; !rs.Eof(); rs.MoveNext())
            im_.inserir(rs, QStringLiteral("TABELA_CADERNO"), QStringLiteral(",DATA_ATUALIZADO,"), false);
        // The whole bulk load writes a single log line.
        pGravarLogCaderno(lote_, QStringLiteral("INSERT ALL"), QStringLiteral("[TODAS]"), 0, Money(),
                          Money());
    }

    void linha(deskdb::Recordset& r) {
        const Money vt = dinheiro(r.valor(QStringLiteral("VALOR_TOTAL")));
        const Money vp = dinheiro(r.valor(QStringLiteral("VALOR_PAGO")));
        const Money fc = dinheiro(r.valor(QStringLiteral("FICOU_CREDITO")));
        const Money cu = dinheiro(r.valor(QStringLiteral("CREDITO_USADO")));
        const int status = static_cast<int>(numero(r.valor(QStringLiteral("STATUS"))));
        const QString duplicata = r.valor(QStringLiteral("DUPLICATA")).toString();
        const QVariant origem = r.valor(QStringLiteral("UNIDADE_ORIGEM"));
        const ChaveCaderno chave = chaveCaderno(r);
        const QString consulta = "SELECT * FROM TABELA_CADERNO WHERE " + chave.onde;

        Money d;
        QString acao;
        bool aplicado = false;
        std::unique_ptr<deskdb::Recordset> e =
            im_.servidor ? im_.consulta(consulta, chave.parametros)
                         : im_.erp->BancoDados->OpenRecordset(consulta, deskdb::TipoRecordset::Dynaset, 0,
                                                              chave.parametros);
        if (!e || e->Eof()) {
            // A new row moves the balance by its own amounts. Example: VALOR_TOTAL 100, VALOR_PAGO
            // 30, nothing left as credit or used gives d = -70.
            d = fc + vp - vt - cu;
            acao = QStringLiteral("INSERT");
            e.reset();
            im_.inserir(r, QStringLiteral("TABELA_CADERNO"), QStringLiteral(",DATA_ATUALIZADO,"), false);
            aplicado = true;
        } else {
            // An existing row moves the balance only by what changed. Example: VALOR_PAGO 30 here
            // and 100 received, other amounts equal, gives d = +70.
            d = (vp - dinheiro(e->valor(QStringLiteral("VALOR_PAGO")))) +
                (fc - dinheiro(e->valor(QStringLiteral("FICOU_CREDITO")))) -
                (cu - dinheiro(e->valor(QStringLiteral("CREDITO_USADO"))));
            const QVariant dataE = e->valor(QStringLiteral("DATA_ATUALIZADO"));
            const QVariant dataR = r.valor(QStringLiteral("DATA_ATUALIZADO"));
            bool sobrescrever;
            // A missing date on either side means overwrite; a different day means the later day
            // wins; the same day means overwrite only when the package paid more.
            if (vazio(dataE) || vazio(dataR))
                sobrescrever = true;
            else if (fDiaInteiro(dataE.toDouble()) != fDiaInteiro(dataR.toDouble()))
                sobrescrever = fDiaInteiro(dataE.toDouble()) < fDiaInteiro(dataR.toDouble());
            else
                sobrescrever = vp > dinheiro(e->valor(QStringLiteral("VALOR_PAGO")));
            acao = QStringLiteral("IGNORADO");
            const int statusE = static_cast<int>(numero(e->valor(QStringLiteral("STATUS"))));
            // A row paid here (STATUS 1) is not reopened by a received open row (STATUS 0) unless
            // its comment contains "Reaberto".
            if (sobrescrever && statusE == 1 && status == 0 &&
                !r.valor(QStringLiteral("COMENTARIO")).toString().contains(QLatin1String("Reaberto"))) {
                // A paid row stays paid: marked changed instead, it travels back to the others.
                acao = QStringLiteral("UPDATE");
                if (im_.servidor) {
                    e.reset();
                    im_.executarSql(
                        QStringLiteral("UPDATE Tabela_Caderno SET Data_Atualizado = ? WHERE Duplicata = ?"),
                        {dataHoraDeSerial(Now()), duplicata});
                } else {
                    e->Edit();
                    e->definir(QStringLiteral("DATA_ATUALIZADO"), Now());
                    e->Update();
                }
                // aplicado stays false here, so this case leaves the customer's balance unchanged.
                sobrescrever = false;
            }
            if (sobrescrever) {
                acao = QStringLiteral("UPDATE");
                aplicado = true;
                if (im_.servidor) {
                    e.reset();
                    // The server update reuses the match key built for the lookup, so exactly the
                    // matched notebook row is rewritten.
                    fPrepararCopiaServidor(*im_.erp, r, QStringLiteral("TABELA_CADERNO"),
                                           QStringLiteral(",DATA_ATUALIZADO,"), QString());
                    im_.erp->EDITAR_Executar_UPDATE(QStringLiteral("TABELA_CADERNO"), chave.onde,
                                                    chave.parametros, true, false, 3);
                } else {
                    e->Edit();
                    if (!fCopiarCampos(r, *e, QStringLiteral(",DATA_ATUALIZADO,"), QString())) {
                        e->CancelUpdate();
                        throw CopiaFalhou{};
                    }
                    e->Update();
                }
            }
        }
        e.reset();
        // Cash-flow settlement runs for every row that has an origin, applied or not, with the
        // received VALOR_PAGO.
        if (!vazio(origem)) baixarFluxo(r, vp, static_cast<int>(numero(origem)));

        // The balance follows only what was applied: a row kept as it was moves nothing.
        d = centavos(d);
        const QVariant cliente = r.valor(QStringLiteral("CLIENTE"));
        // A missing customer leaves no balance to change; an applied row also stamps the
        // customer's DATA_ZEP with today.
        if (aplicado && !vazio(cliente)) {
            auto c = im_.consulta(QStringLiteral("SELECT SALDO FROM TABELA_CLI WHERE Codigo = ?"), {cliente});
            if (c && !c->Eof()) {
                const Money saldo = dinheiro(c->valor(QStringLiteral("SALDO"))) + d;
                c.reset();
                im_.executarSql(
                    QStringLiteral("UPDATE TABELA_CLI SET SALDO = ?, DATA_ZEP = ? WHERE Codigo = ?"),
                    {saldo.paraDouble(), im_.hoje, cliente});
            }
        }
        // Every row logs its action (INSERT, UPDATE or IGNORADO) with the received total and
        // amount paid.
        pGravarLogCaderno(lote_, acao, duplicata, status, vt, vp);
    }

    // A sale paid at another unit settles its cash-flow entry at the unit that made it and at the
    // concentrator.
    void baixarFluxo(deskdb::Recordset& r, Money vp, int origem) {
        // Returns at once when vp.unidades() is zero.
        if (vp.unidades() == 0) return;
        const QVariant pgto = r.valor(QStringLiteral("UNIDADE_PGTO"));
        // A sale paid at the unit that made it has no entry to settle here.
        if (!vazio(pgto) && static_cast<int>(numero(pgto)) == origem) return;
        // Only the origin unit and the concentrator settle the entry; other units skip it.
        if (origem != unidade_ && !concentrador_) return;
        const QVariant link = r.valor(QStringLiteral("LINK"));
        deskdb::Parametros p{r.valor(QStringLiteral("DUPLICATA")).toString()};
        QString sql = QStringLiteral("SELECT TOP 1 CODIGO FROM TABELA_FLUXO WHERE DUPLICATA = ? AND LINK ");
        if (vazio(link)) {
            sql += "IS NULL";
        } else {
            sql += "= ?";
            p << static_cast<qint64>(Val(link.toString()));
        }
        // Flow entries of TIPO 21 and 22 are never settled; among the rest, the lowest CODIGO is
        // taken.
        sql += " AND TIPO NOT IN (21,22) ORDER BY CODIGO";
        auto f = im_.consulta(sql, p);
        if (!f || f->Eof()) return;
        const QVariant codigo = f->valor(QStringLiteral("CODIGO"));
        f.reset();
        // Settling clears VENCIMENTO and sets DATA_BAIXA to the received DATA_PGTO, or NULL when
        // that is empty.
        im_.executarSql(
            QStringLiteral("UPDATE TABELA_FLUXO SET VENCIMENTO = NULL, DATA_BAIXA = ? WHERE CODIGO = ?"),
            {dataParametro(r.valor(QStringLiteral("DATA_PGTO"))), codigo});
    }

    Importacao& im_;
    QString lote_;
    int unidade_ = 0;
    bool concentrador_ = false;
};

}  // namespace

void pGravarLogCaderno(const QString& vLote, const QString& vAcao, const QString& vDuplicata, int vStatus,
                       Money vValor, Money vPago) {
    // One tab-separated file per day in the LOGs folder; if the file cannot be opened for
    // appending, the line is silently dropped.
    const QString pasta = pastas().vPastaSistema + "LOGs/";
    QDir().mkpath(pasta);
    QFile f(pasta + "Log_Caderno_" + FormatData(Date(), QStringLiteral("dd-mm-yyyy")) + ".txt");
    const bool novo = !f.exists();
    if (!f.open(QIODevice::Append)) return;
    QString texto;
    // The column header is written only when the file did not exist before this call.
    if (novo)
        texto = QString(19, ' ') +
                QStringList{"LOTE", "AÇAO", "Duplicata", "Status", "Valor", "Pago"}.join('\t') + "\r\n";
    texto += QStringList{FormatData(Now(), QStringLiteral("yyyy/mm/dd hh:nn:ss")),
                         vLote,
                         vAcao,
                         vDuplicata,
                         QString::number(vStatus),
                         FormatNumero(vValor.paraDouble(), QStringLiteral("###,###0.00")),
                         FormatNumero(vPago.paraDouble(), QStringLiteral("###,###0.00"))}
                 .join('\t') +
             "\r\n";
    f.write(texto.toUtf8());
}

bool fReceberCADERNO(const QString& vArquivo) {
    Importacao im(vArquivo, QStringLiteral("CADERNO"));
    // The package's file name is the batch name written to every notebook log line.
    return im.executar([&] { ImportadorCaderno(im, QFileInfo(vArquivo).fileName()).importar(); });
}

bool fReceberCREDITOS(const QString& vArquivo) {
    Importacao im(vArquivo, QStringLiteral("CREDITO"));
    return im.executar([&] {
        // In the package's (alphabetical) order: the customers come before their credits.
        for (const QString& nome : im.pacote->TableNames()) {
            const QString t = nome.toUpper();
            if (t == QLatin1String("TABELA_CLI2")) {
                im.inserirClientes(QString());
                continue;
            }
            const bool creditos = t == QLatin1String("TABELA_CREDITOS");
            if (!creditos && t != QLatin1String("TABELA_FLUXO_CREDITOS")) continue;
            const QString chave = creditos ? QStringLiteral("CODIGO_CONTADOR = ?")
                                           : QStringLiteral("CODIGO_CONTADOR = ? AND CODIGO_FLUXO = ?");
            auto rs = im.pacote->OpenRecordset("SELECT * FROM " + t, deskdb::TipoRecordset::Snapshot);
            for (; !rs->Eof(); rs->MoveNext()) {
                deskdb::Parametros p{rs->valor(QStringLiteral("CODIGO_CONTADOR"))};
                if (!creditos) p << rs->valor(QStringLiteral("CODIGO_FLUXO"));
                // A row with an empty CODIGO_CONTADOR cannot be matched and is skipped.
                if (vazio(p.front())) continue;
                // Insert only: a credit already here changes nothing, its customer's total included.
                if (im.existe("SELECT * FROM " + t + " WHERE " + chave, p)) continue;
                if (creditos)
                    im.inserir(*rs, t, QStringLiteral(",DATA_ATUALIZADO,"), true);
                else
                    im.inserir(*rs, t, QStringLiteral(",DATA_INCLUSAO,"), false);
                if (!creditos) continue;
                // Only inserted credits add to the customer's CREDITO. Example: VALOR 12.125 adds
                // 12.12.
                const Money v = centavos(dinheiro(rs->valor(QStringLiteral("VALOR"))));
                const QVariant cliente = rs->valor(QStringLiteral("CLIENTE"));
                if (v.unidades() == 0 || vazio(cliente)) continue;
                auto c = im.consulta(
                    QStringLiteral("SELECT CODIGO, CREDITO FROM TABELA_CLI WHERE CODIGO = ?"), {cliente});
                // A credit whose customer is missing stays inserted, but no total changes.
                if (!c || c->Eof()) continue;
                const Money credito = dinheiro(c->valor(QStringLiteral("CREDITO"))) + v;
                c.reset();
                im.executarSql(
                    QStringLiteral("UPDATE TABELA_CLI SET CREDITO = ?, DATA_ZEP = ? WHERE CODIGO = ?"),
                    {credito.paraDouble(), im.hoje, cliente});
            }
        }
    });
}

bool fReceberCUPONS(const QString& vArquivo) {
    Importacao im(vArquivo, QStringLiteral("USO CUPONS"));
    return im.executar([&] {
        if (!im.pacoteTem(QStringLiteral("TABELA_USO_CUPONS"))) return;
        auto rs = im.pacote->OpenRecordset(QStringLiteral("SELECT * FROM TABELA_USO_CUPONS"),
                                           deskdb::TipoRecordset::Snapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            const QVariant contador = rs->valor(QStringLiteral("CODIGO_CONTADOR"));
            // A row with an empty CODIGO_CONTADOR cannot be matched and is skipped; an existing
            // one is never overwritten.
            if (vazio(contador)) continue;
            if (im.existe(QStringLiteral("SELECT * FROM TABELA_USO_CUPONS WHERE CODIGO_CONTADOR = ?"),
                          {contador}))
                continue;
            // The automatic number is this database's own: a peer's value would collide.
            im.inserir(*rs, QStringLiteral("TABELA_USO_CUPONS"), QStringLiteral(",DATA_ATUALIZADO,CONTADOR,"),
                       false);
        }
    });
}

}  // namespace tarvo
