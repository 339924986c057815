#include "exchange/documents/notas_recebimento.h"

#include <QCoreApplication>
#include <QSet>

#include <map>
#include <memory>
#include <vector>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/datas.h"
#include "common/historico.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "db/servidor_pg.h"
#include "exchange/batch/copiar_campos.h"
#include "exchange/batch/leitor_pacote.h"
#include "exchange/documents/notas_estado.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"

namespace tarvo {

namespace {

const QString kTag = QStringLiteral("NOTAS E MOVIMENTAÇÕES");

// How one package table is merged: its switch, the columns never copied (the change mark and the
// matrix's own counter) and its natural key.
struct Regra {
    const char* tabela;
    const char* codigo;  // "" = no switch
    const char* naoCopiados;
    std::vector<const char*> chave;
    bool exigeTabela;    // considered only when the ERP has the table
    const char* indice;  // the ERP's index over the key (desktop database)
};

const std::vector<Regra>& regras() {
    static const std::vector<Regra> r{
        {"TABELA_CHEQUE", "02050400", ",DATA_INCLUSAO,CONTADOR,", {"CODIGO"}, false, "ID_CHEQUE"},
        {"TABELA_FLUXO", "02050300", ",DATA_INCLUSAO,CODIGO,", {"CODIGO_FLUXO"}, false, "ID_FLUXO"},
        {"TABELA_FLUXO_BANCARIO",
         "02050500",
         ",DATA_INCLUSAO,",
         {"CODIGO_MOV_BANCARIA", "CODIGO_FLUXO"},
         true,
         "ID_FLUXO_BANCARIO"},
        {"TABELA_MOV", "02050200", ",DATA_INCLUSAO,CONTADOR,", {"CODIGO_CONTADOR"}, false, "ID_MOV"},
        {"TABELA_MOV_BANCARIA",
         "02050500",
         ",DATA_INCLUSAO,CODIGO,",
         {"CODIGO_MOV_BANCARIA"},
         true,
         "ID_MOV_BANCARIA"},
        {"TABELA_NOTA1", "02050100", ",DATA_INCLUSAO,NUMEROOS,", {"LINK"}, false, "LINK"},
        {"TABELA_REDUCAOZ",
         "",
         ",DATA_INCLUSAO,IDREDUCAO,",
         {"NUMSERIE", "NUMECF", "DATAMOVIMENTO"},
         true,
         "ID_REDUCAODATA"},
        {"TABELA_USO_SENHA",
         "02050600",
         ",DATA_INCLUSAO,CONTADOR,",
         {"CODIGO_CONTADOR"},
         true,
         "ID_USO_SENHA"},
    };
    return r;
}

const Regra* regraDe(const QString& tabela) {
    for (const Regra& r : regras())
        if (tabela.compare(QLatin1String(r.tabela), Qt::CaseInsensitive) == 0) return &r;
    return nullptr;
}

double numero(const QVariant& v) {
    return vazio(v) ? 0.0 : v.toDouble();
}

void pDispararEnvioHistorico() {
    if (estadoNotas().envioHistorico) estadoNotas().envioHistorico();
}

// A failure already written to the history.
struct ImportacaoFalhou {};

class ImportadorNotas {
  public:
    ImportadorNotas(const QString& arquivo, bool emConjunto) : arquivo_(arquivo), emConjunto_(emConjunto) {}

    bool importar() {
        if (!fBaseTarvoPresente()) return false;
        try {
            fase(&ImportadorNotas::apagarItens);
            fase(&ImportadorNotas::mesclar);
            return true;
        } catch (const ImportacaoFalhou&) {
            return false;
        }
    }

  private:
    // One phase in a transaction of its own (nested in the caller's), rolled back on failure.
    void fase(void (ImportadorNotas::*corpo)()) {
        deskdb::Workspace& ws = deskdb::workspace();
        ws.BeginTrans();
        try {
            pacote_ = deskdb::Database::OpenDatabase(arquivo_, false, false, ";pwd=" + ajustes().senhaModulo);
            erp_ = fAbrirBaseTarvo();
            servidor_ = erp_->TipoBancoDados != 0;
            // The set-based merge reads the package through the ERP's own connection.
            // Temporary tables go with the transaction that made them.
            anexo_.clear();
            encenadas_.clear();
            pg_.reset();
            if (emConjunto_ && servidor_)
                pg_ = servidor::ServidorPg::abrir(erp_->vBancoOriginal_Conexao);
            else if (emConjunto_)
                anexo_ = erp_->BancoDados->AnexarBanco(arquivo_, ";pwd=" + ajustes().senhaModulo);
            (this->*corpo)();
            ws.CommitTrans();
            fechar();
            return;
        } catch (const ImportacaoFalhou&) {
        } catch (const DbError& e) {
            erroInesperado(e);
        }
        try {
            ws.Rollback();
        } catch (const DbError&) {
        }
        fechar();
        throw ImportacaoFalhou{};
    }

    void erroInesperado(const DbError& e) {
        QString origem = e.origem;
        if (!tabela_.isEmpty()) origem += " - " + tabela_;
        QString texto = QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro %1 - %2(%3)")
                            .arg(e.numero)
                            .arg(e.descricao, origem);
        if (servidor_ && e.numero == 3146 && erp_) texto += " (" + erp_->UltimoComando() + ")";
        pGravarHistorico(1, 0, 0, true, texto + " (" + kTag + "). ###");
    }

    void fechar() {
        try {
            tabelasErp_.clear();
            if (pacote_) pacote_->Close();
            if (erp_) erp_->BASE_Fechar();
        } catch (const DbError&) {
            // After the commit or the rollback closing is best effort.
        }
        pacote_.reset();
        erp_.reset();
    }

    [[noreturn]] static void falhaAoApagarItens() {
        pGravarHistorico(
            1, 0, 0, true,
            QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro ao apagar registros da tabela_nota2. ###"));
        throw ImportacaoFalhou{};
    }

    // Phase 1: the items of every note of the package go; phase 2 brings them back as sent.
    void apagarItens() {
        quantidadeSeguranca_ = 0;
        if (pacote_->ExisteTabela(QStringLiteral("SEGURANCA"))) {
            auto s = pacote_->OpenRecordset(
                QStringLiteral("SELECT SEG_QTD FROM SEGURANCA WHERE UCASE(SEG_TABELA) = 'TABELA_FLUXO'"),
                deskdb::TipoRecordset::Snapshot);
            if (!s->Eof())
                quantidadeSeguranca_ = static_cast<long>(numero(s->valor(QStringLiteral("SEG_QTD"))));
        }
        // With the notes switched off here the merge never puts items back: they stay as they are.
        if (!fTransmissaoMarcada(QStringLiteral("02050100"), false)) return;
        if (!pacote_->ExisteTabela(QStringLiteral("TABELA_NOTA1"))) return;
        if (emConjunto_) {
            try {
                const QString nota1 = QStringLiteral("TABELA_NOTA1");
                const QString notas = doPacote(nota1, nomesColunas(*pacote_, nota1), colunasDoErp(nota1));
                executarConjunto("DELETE FROM TABELA_NOTA2 WHERE LINK IN (SELECT LINK FROM " + notas +
                                 ") AND EXISTS (SELECT 1 FROM " + notas +
                                 " N WHERE N.LINK = TABELA_NOTA2.LINK AND N.UNIDADE_NEGOCIO = "
                                 "TABELA_NOTA2.UNIDADE_NEGOCIO)");
            } catch (const DbError&) {
                falhaAoApagarItens();
            }
            return;
        }
        LeitorPacote l(*pacote_, QStringLiteral("TABELA_NOTA1"));
        long n = 0;
        while (l.proximo()) {
            deskdb::Recordset& r = l.atual();
            try {
                erp_->COMANDO_Executar(
                    QStringLiteral("DELETE FROM TABELA_NOTA2 WHERE (LINK=? AND UNIDADE_NEGOCIO=?)"),
                    {r.valor(QStringLiteral("LINK")), r.valor(QStringLiteral("UNIDADE_NEGOCIO"))}, true,
                    false, true, 15);
            } catch (const DbError&) {
                falhaAoApagarItens();
            }
            pulso(++n);
        }
    }

    // Phase 2: the tables in the package's (alphabetical) order.
    void mesclar() {
        itensNoPacote_ = pacote_->ExisteTabela(QStringLiteral("TABELA_NOTA2"));
        // The package's tables come without indexes; the items are read note by note. (The
        // set-based merge leaves the package untouched: the ERP's connection holds it open.)
        if (itensNoPacote_ && !emConjunto_) {
            try {
                pacote_->Execute(QStringLiteral("CREATE INDEX ID_ITENS_NOTA ON TABELA_NOTA2 (LINK)"));
            } catch (const DbError&) {
                // Already there (the same package received again): it serves as it is.
            }
        }
        for (const QString& t : pacote_->TableNames()) {
            const Regra* r = regraDe(t);
            if (!r) continue;
            if (*r->codigo && !fTransmissaoMarcada(QLatin1String(r->codigo), false)) continue;
            const QString tabela = QLatin1String(r->tabela);
            if (r->exigeTabela && !erp_->Existe_Tabela(tabela)) continue;
            if (tabela == QLatin1String("TABELA_REDUCAOZ") &&
                !erp_->Existe_Campo(tabela, QStringLiteral("DATA_INCLUSAO")))
                continue;
            tabela_ = tabela;
            if (!emConjunto_ || !mesclarEmConjunto(*r, t)) mesclarTabela(*r, t);
            tabela_.clear();
        }
    }

    void mesclarTabela(const Regra& r, const QString& tabelaPacote) {
        const bool fluxo = tabela_ == QLatin1String("TABELA_FLUXO");
        const bool notas = tabela_ == QLatin1String("TABELA_NOTA1");
        const QString naoCopiados = QLatin1String(r.naoCopiados);
        LeitorPacote l(*pacote_, tabelaPacote);
        std::unique_ptr<PlanoCopia> plano;
        std::vector<int> iChave;
        int iData = -2;
        long contados = 0;
        deskdb::Recordset* indexada = nullptr;
        if (!servidor_) {
            try {
                deskdb::Recordset& t = tabelaErp(tabela_);
                t.setIndex(QLatin1String(r.indice));
                indexada = &t;
            } catch (const DbError&) {
                // An ERP without the index: every record is found by its key condition.
            }
        }
        while (l.proximo()) {
            deskdb::Recordset& p = l.atual();
            if (iData == -2) {
                iData = p.indiceCampo(QStringLiteral("DATA_INCLUSAO"));
                for (const char* k : r.chave) iChave.push_back(p.indiceCampo(QLatin1String(k)));
            }
            // More cash-flow rows than the sender counted: the package is suspect, the rest of the
            // table stays out and the operator is told at once.
            ++contados;
            if (fluxo && contados > quantidadeSeguranca_) {
                pGravarHistorico(1, 0, 0, true,
                                 "### PENDÊNCIA DO SISTEMA. Erro " +
                                     QStringLiteral("recebendo quantidade a mais de registros no fluxo) (") +
                                     kTag + "). ###");
                pGravarHistorico(1, 1, 0, true,
                                 QStringLiteral("### Qtd Segurança = %1, Qtd Percorrida = %2 ###")
                                     .arg(quantidadeSeguranca_)
                                     .arg(contados));
                pDispararEnvioHistorico();
                break;
            }
            QStringList condicao;
            deskdb::Parametros valores;
            bool chaveVazia = true;
            for (size_t k = 0; k < r.chave.size(); ++k) {
                const QVariant v = iChave[k] >= 0 ? p.Fields(iChave[k]).Value() : QVariant();
                const QString nome = QLatin1String(r.chave[k]);
                if (vazio(v)) {
                    condicao << nome + " IS NULL";
                } else {
                    chaveVazia = false;
                    condicao << nome + " = ?";
                    valores << v;
                }
            }
            // A record without any key (the all-null item row of an itemless note) is not merged.
            if (chaveVazia) continue;
            const QVariant dataR = iData >= 0 ? p.Fields(iData).Value() : QVariant();
            // On a desktop database the key's index finds the record (a key with a null part is
            // looked up by its condition instead).
            if (indexada && valores.size() == static_cast<qsizetype>(r.chave.size())) {
                mesclarPorIndice(p, *indexada, valores, dataR, naoCopiados, plano);
                if (notas) depoisDaNota(p);
                pulso(contados);
                continue;
            }
            const QString onde = condicao.join(QStringLiteral(" AND "));
            auto e = erp_->CONSULTA_Carregar("SELECT * FROM " + tabela_ + " WHERE " + onde, valores,
                                             !servidor_, true, 270);
            if (servidor_) {
                if (e->Eof()) {
                    fInserirRegistroServidor(*erp_, p, tabela_, naoCopiados, QString(), false);
                } else if (sobrescrever(*e, dataR)) {
                    fPrepararCopiaServidor(*erp_, p, tabela_, naoCopiados, QString());
                    erp_->EDITAR_Executar_UPDATE(tabela_, onde, valores, true, false, 3);
                }
            } else {
                if (!plano) plano = std::make_unique<PlanoCopia>(p, *e);
                if (e->Eof()) {
                    e->AddNew();
                    if (!plano->copiar(p, *e, naoCopiados, QString())) copiaFalhou(*e);
                    e->Update();
                } else if (sobrescrever(*e, dataR)) {
                    e->Edit();
                    if (!plano->copiar(p, *e, naoCopiados, QString())) copiaFalhou(*e);
                    e->Update();
                }
            }
            e.reset();
            if (notas) depoisDaNota(p);
            pulso(contados);
        }
    }

    // ---- the set-based merge ----
    //
    // The same decisions as the record-by-record merge, taken for the whole table by a few
    // statements. It answers false, having changed nothing, where the two could differ: a key
    // with an empty part, a key the package repeats or the ERP holds twice, more cash-flow rows
    // than the sender counted; the record-by-record merge then takes the table. On a desktop ERP
    // the package file is read in place through the ERP's connection; on a server its tables are
    // streamed first into temporary tables of the session, in the package's row order.
    bool mesclarEmConjunto(const Regra& r, const QString& tabelaPacote) {
        const QStringList colunasPacote = nomesColunas(*pacote_, tabelaPacote);
        const QStringList colunasErp = colunasDoErp(tabela_);
        QStringList algumVazio, todosVazios, igualdade, agrupar;
        for (const char* k : r.chave) {
            const QString c = QLatin1String(k);
            if (!colunasPacote.contains(c) || !colunasErp.contains(c)) return false;
            algumVazio << "(" + c + " IS NULL OR " + c + " = '')";
            agrupar << c + " COLLATE NOCASE";
            todosVazios << vazioSql("P." + c);
            igualdade << "E." + c + " = P." + c;
        }
        {
            // The package's side of the conditions, read on the package itself.
            auto rs =
                pacote_->OpenRecordset("SELECT COUNT(*), SUM(CASE WHEN " + algumVazio.join(" OR ") +
                                           " THEN 1 ELSE 0 END), SUM(CASE WHEN " + algumVazio.join(" AND ") +
                                           " THEN 1 ELSE 0 END) FROM [" + tabelaPacote + "]",
                                       deskdb::TipoRecordset::Snapshot);
            const qint64 total = rs->Fields(0).Value().toLongLong();
            if (tabela_ == QLatin1String("TABELA_FLUXO") && total > quantidadeSeguranca_) return false;
            if (rs->Fields(1).Value().toLongLong() != rs->Fields(2).Value().toLongLong()) return false;
            auto repetida = pacote_->OpenRecordset("SELECT 1 FROM [" + tabelaPacote + "] WHERE NOT (" +
                                                       algumVazio.join(" AND ") + ") GROUP BY " +
                                                       agrupar.join(", ") + " HAVING COUNT(*) > 1 LIMIT 1",
                                                   deskdb::TipoRecordset::Snapshot);
            if (!repetida->Eof()) return false;
        }
        const QString p = doPacote(tabelaPacote, colunasPacote, colunasErp);
        const QString comChave = " WHERE NOT (" + todosVazios.join(" AND ") + ")";
        const QString mesmaChave = igualdade.join(QStringLiteral(" AND "));
        if (!temIndiceUnico(r) &&
            existe("SELECT 1 FROM " + p + " P INNER JOIN " + tabela_ + " E ON " + mesmaChave + comChave +
                   " GROUP BY P." + ordem() + " HAVING COUNT(*) > 1"))
            return false;

        QStringList copiadas;
        for (const QString& c : colunasPacote)
            if (colunasErp.contains(c) && !fCampoNaLista(QLatin1String(r.naoCopiados), c)) copiadas << c;
        if (!copiadas.isEmpty()) {
            QStringList sets;
            for (const QString& c : copiadas) sets << c + " = P." + c;
            const QString recebida = colunasPacote.contains(QStringLiteral("DATA_INCLUSAO"))
                                         ? diaSql(QStringLiteral("P.DATA_INCLUSAO"))
                                         : QStringLiteral("0");
            const QString condicao = colunasErp.contains(QStringLiteral("DATA_INCLUSAO"))
                                         ? "(" + vazioSql(QStringLiteral("E.DATA_INCLUSAO")) + " OR " +
                                               diaSql(QStringLiteral("E.DATA_INCLUSAO")) + " < " + recebida +
                                               ")"
                                         : QStringLiteral("1 = 1");
            executarConjunto("UPDATE " + tabela_ + " AS E SET " + sets.join(", ") + " FROM " + p + " AS P" +
                             comChave + " AND " + mesmaChave + " AND " + condicao);
            executarConjunto("INSERT INTO " + tabela_ + " (" + copiadas.join(", ") + ") SELECT P." +
                             copiadas.join(", P.") + " FROM " + p + " P" + comChave +
                             " AND NOT EXISTS (SELECT 1 FROM " + tabela_ + " E WHERE " + mesmaChave +
                             ") ORDER BY P." + ordem());
        }
        if (tabela_ == QLatin1String("TABELA_NOTA1")) depoisDasNotas(p, colunasPacote);
        return true;
    }

    // What depoisDaNota does for every note of the package at once.
    void depoisDasNotas(const QString& notas, const QStringList& colunasNotas) {
        if (itensNoPacote_) {
            const QString itens = QStringLiteral("TABELA_NOTA2");
            const QStringList colunasErp = colunasDoErp(itens);
            const QStringList colunasPacote = nomesColunas(*pacote_, itens);
            QStringList colunas, valores;
            for (const QString& c : colunasPacote) {
                if (!colunasErp.contains(c)) continue;
                colunas << c;
                valores << (c == QLatin1String("ITEM")
                                ? QStringLiteral("CASE WHEN I.TIPO = 35 THEN CAST(COALESCE(I.ITEM, 0) AS "
                                                 "INTEGER) + 1000 ELSE I.ITEM END")
                                : "I." + c);
            }
            executarConjunto(
                "INSERT INTO " + itens + " (" + colunas.join(", ") + ") SELECT " + valores.join(", ") +
                " FROM " + notas + " N INNER JOIN " + doPacote(itens, colunasPacote, colunasErp) +
                " I ON I.LINK = N.LINK AND I.UNIDADE_NEGOCIO = N.UNIDADE_NEGOCIO WHERE NOT " +
                vazioSql(QStringLiteral("N.LINK")) + " ORDER BY N." + ordem() + ", I." + ordem());
        }
        if (colunasNotas.contains(QStringLiteral("SITUACAO")))
            executarConjunto("DELETE FROM TABELA_FLUXO WHERE LINK IN (SELECT N.LINK FROM " + notas +
                             " N WHERE NOT " + vazioSql(QStringLiteral("N.LINK")) + " AND NOT " +
                             vazioSql(QStringLiteral("N.SITUACAO")) + " AND " +
                             (servidor_ ? QStringLiteral("N.SITUACAO <> 0")
                                        : QStringLiteral("CAST(N.SITUACAO AS REAL) <> 0")) +
                             ")");
    }

    // The package's table as the ERP's statements name it.
    QString doPacote(const QString& tabela, const QStringList& colunasPacote, const QStringList& colunasErp) {
        if (!servidor_) return anexo_ + "." + tabela;
        const QString nome = "tarvo_pacote_" + tabela.toLower();
        if (encenadas_.contains(nome)) return nome;
        // Typed as the ERP's table (defaults included: they tell the bit columns), every column
        // nullable, and a column keeping the package's row order.
        // (Dropped only when there: the server's notice of a missing table would reach the output.)
        if (existe("SELECT 1 WHERE to_regclass('pg_temp." + nome + "') IS NOT NULL"))
            pg_->executar("DROP TABLE " + nome, {}, 0, servidor::Rota::Desktop);
        pg_->executar(
            "CREATE TEMPORARY TABLE " + nome + " (LIKE " + tabela + " INCLUDING DEFAULTS) ON COMMIT DROP", {},
            0, servidor::Rota::Desktop);
        auto obrigatorias = pg_->consultar(
            "SELECT attname FROM pg_attribute WHERE attrelid = to_regclass(?) AND attnum > 0 AND attnotnull "
            "AND NOT attisdropped",
            {nome}, 0, servidor::Rota::Desktop, QString());
        QStringList soltar;
        for (; !obrigatorias->Eof(); obrigatorias->MoveNext())
            soltar << obrigatorias->Fields(0).Value().toString();
        obrigatorias.reset();
        for (const QString& c : soltar)
            pg_->executar("ALTER TABLE " + nome + " ALTER COLUMN " + c + " DROP NOT NULL", {}, 0,
                          servidor::Rota::Desktop);
        pg_->executar("ALTER TABLE " + nome + " ADD COLUMN tarvo_ordem BIGSERIAL", {}, 0,
                      servidor::Rota::Desktop);
        QStringList copiadas;
        for (const QString& c : colunasPacote)
            if (colunasErp.contains(c)) copiadas << c;
        pg_->copiarDoDesktop(*pacote_,
                             "SELECT [" + copiadas.join("], [") + "] FROM [" + tabela + "] ORDER BY ROWID",
                             nome, copiadas, 0);
        encenadas_.insert(nome);
        return nome;
    }

    QString ordem() const { return servidor_ ? QStringLiteral("tarvo_ordem") : QStringLiteral("ROWID"); }

    void executarConjunto(const QString& sql) {
        if (servidor_)
            pg_->executar(sql, {}, 0, servidor::Rota::Desktop);
        else
            erp_->BancoDados->Execute(sql);
    }

    bool existe(const QString& sql) {
        if (servidor_)
            return !pg_->consultar(sql + " LIMIT 1", {}, 0, servidor::Rota::Desktop, QString())->Eof();
        return !erp_->BancoDados->OpenRecordset(sql + " LIMIT 1", deskdb::TipoRecordset::Snapshot)->Eof();
    }

    QStringList colunasDoErp(const QString& tabela) {
        if (!servidor_) return nomesColunas(*erp_->BancoDados, tabela);
        QStringList r;
        auto rs = pg_->consultar(
            "SELECT upper(attname) FROM pg_attribute WHERE attrelid = to_regclass(?) AND attnum > 0 AND NOT "
            "attisdropped ORDER BY attnum",
            {tabela.toLower()}, 0, servidor::Rota::Desktop, QString());
        for (; !rs->Eof(); rs->MoveNext()) r << rs->Fields(0).Value().toString();
        return r;
    }

    static QStringList nomesColunas(deskdb::Database& banco, const QString& tabela) {
        QStringList r;
        for (const deskdb::CampoDef& f : banco.TableDefs(tabela).Fields) r << f.Name.toUpper();
        return r;
    }

    // A unique index over exactly the key: the ERP cannot hold a key twice.
    bool temIndiceUnico(const Regra& r) {
        if (servidor_) {
            QStringList chave;
            for (const char* k : r.chave) chave << QString::fromLatin1(k).toLower();
            return existe(
                "SELECT 1 FROM pg_index i WHERE i.indrelid = to_regclass('" + tabela_.toLower() +
                "') AND i.indisunique AND i.indexprs IS NULL AND (SELECT string_agg(lower(a.attname), ',' "
                "ORDER BY k.n) FROM unnest(i.indkey) WITH ORDINALITY AS k(att, n) JOIN pg_attribute a ON "
                "a.attrelid = i.indrelid AND a.attnum = k.att) = '" +
                chave.join(',') + "'");
        }
        for (const deskdb::IndiceDef& i : erp_->BancoDados->TableDefs(tabela_).Indexes) {
            if (!(i.Unique || i.Primary) || i.Fields.size() != static_cast<qsizetype>(r.chave.size()))
                continue;
            bool igual = true;
            for (size_t k = 0; k < r.chave.size(); ++k)
                igual = igual && i.Fields[k].compare(QLatin1String(r.chave[k]), Qt::CaseInsensitive) == 0;
            if (igual) return true;
        }
        return false;
    }

    // vazio() in SQL: Null, or an empty text.
    QString vazioSql(const QString& campo) const {
        return servidor_ ? "(" + campo + " IS NULL OR CAST(" + campo + " AS TEXT) = '')"
                         : "(" + campo + " IS NULL OR " + campo + " = '')";
    }

    // fDiaInteiro in SQL: the moment taken to whole seconds, noon going to the even day (Null
    // counts 0, as numero() reads it). Desktop dates are serials; the server's are timestamps.
    QString diaSql(const QString& campo) const {
        if (servidor_) {
            const QString dia = "(CAST(" + campo + " AS DATE) - DATE '1899-12-30')";
            const QString hora = "CAST(" + campo + " AS TIME)";
            return "(CASE WHEN " + campo + " IS NULL THEN 0 ELSE " + dia + " + (CASE WHEN " + hora +
                   " > TIME '12:00' THEN 1 WHEN " + hora + " < TIME '12:00' THEN 0 ELSE " + dia +
                   " % 2 END) END)";
        }
        const QString x = "CAST(COALESCE(" + campo + ", 0) AS REAL)";
        const QString s = "CAST(ROUND(" + x + " * 86400) AS INTEGER)";
        const QString t = "CAST(" + x + " AS INTEGER)";
        return "(CASE WHEN " + x + " < 0 THEN (CASE WHEN " + x + " - " + t + " = -0.5 THEN " + t + " - (" +
               t + " % 2 <> 0) ELSE ROUND(" + x + ") END) WHEN " + s + " % 86400 < 43200 THEN " + s +
               " / 86400 WHEN " + s + " % 86400 > 43200 THEN " + s + " / 86400 + 1 ELSE " + s +
               " / 86400 + (" + s + " / 86400) % 2 END)";
    }

    void mesclarPorIndice(deskdb::Recordset& p, deskdb::Recordset& t, const deskdb::Parametros& chave,
                          const QVariant& dataR, const QString& naoCopiados,
                          std::unique_ptr<PlanoCopia>& plano) {
        if (!plano) plano = std::make_unique<PlanoCopia>(p, t);
        t.Seek(QStringLiteral("="), chave);
        if (t.NoMatch()) {
            t.AddNew();
        } else if (sobrescrever(t, dataR)) {
            t.Edit();
        } else {
            return;
        }
        if (!plano->copiar(p, t, naoCopiados, QString())) copiaFalhou(t);
        t.Update();
    }

    [[noreturn]] void copiaFalhou(deskdb::Recordset& e) {
        e.CancelUpdate();
        throw ImportacaoFalhou{};
    }

    // Overwritten only when the incoming mark is of a later day (marks rounded to whole days).
    bool sobrescrever(deskdb::Recordset& e, const QVariant& dataR) {
        const int i = e.indiceCampo(QStringLiteral("DATA_INCLUSAO"));
        const QVariant dataE = i >= 0 ? e.Fields(i).Value() : QVariant();
        return vazio(dataE) || fDiaInteiro(numero(dataE)) < fDiaInteiro(numero(dataR));
    }

    // The note's items exactly as the package carries them, and no cash flow for a cancelled note.
    void depoisDaNota(deskdb::Recordset& nota) {
        const QVariant link = nota.valor(QStringLiteral("LINK"));
        if (itensNoPacote_) {
            auto itens = pacote_->OpenRecordset(
                QStringLiteral("SELECT * FROM TABELA_NOTA2 WHERE (LINK=? AND UNIDADE_NEGOCIO=?)"),
                deskdb::TipoRecordset::Snapshot, 0, {link, nota.valor(QStringLiteral("UNIDADE_NEGOCIO"))});
            for (; !itens->Eof(); itens->MoveNext()) inserirItem(*itens);
        }
        const QVariant situacao = nota.valor(QStringLiteral("SITUACAO"));
        if (!vazio(situacao) && situacao.toDouble() != 0)
            erp_->COMANDO_Executar(QStringLiteral("DELETE FROM TABELA_FLUXO WHERE LINK = ?"), {link}, true,
                                   false, true, 15);
    }

    // An item of type 35 is stored with its number raised by 1000 (the package is left as it is).
    void inserirItem(deskdb::Recordset& item) {
        const QString tabela = QStringLiteral("TABELA_NOTA2");
        const bool tipo35 = numero(item.valor(QStringLiteral("TIPO"))) == 35;
        const QVariant numeroItem = item.valor(QStringLiteral("ITEM"));
        if (servidor_) {
            fPrepararCopiaServidor(*erp_, item, tabela, QString(), QString());
            if (tipo35)
                pDefinirValorEditor(*erp_, QStringLiteral("ITEM"),
                                    static_cast<qint64>(numero(numeroItem)) + 1000, 1);
            erp_->EDITAR_Executar_INSERT(tabela, true, true, false);
            return;
        }
        auto& destino = tabelaErp(tabela);
        if (!planoItens_) planoItens_ = std::make_unique<PlanoCopia>(item, destino);
        destino.AddNew();
        if (!planoItens_->copiar(item, destino, QString(), QString())) copiaFalhou(destino);
        if (tipo35) destino.definir(QStringLiteral("ITEM"), static_cast<qint64>(numero(numeroItem)) + 1000);
        destino.Update();
    }

    deskdb::Recordset& tabelaErp(const QString& tabela) {
        auto& rs = tabelasErp_[tabela];
        if (!rs) rs = erp_->BancoDados->OpenRecordset(tabela, deskdb::TipoRecordset::Table);
        return *rs;
    }

    static void pulso(long n) {
        if (n % 64 == 0) QCoreApplication::processEvents();
    }

    QString arquivo_;
    bool emConjunto_;
    QString anexo_;  // the package's alias on a desktop ERP's connection (set-based merge)
    std::shared_ptr<servidor::ServidorPg> pg_;  // the server ERP's connection (set-based merge)
    QSet<QString> encenadas_;                   // the package's tables already on the server
    std::shared_ptr<deskdb::Database> pacote_;
    std::unique_ptr<Camada_BaseDados> erp_;
    std::map<QString, std::unique_ptr<deskdb::Recordset>> tabelasErp_;
    std::unique_ptr<PlanoCopia> planoItens_;
    bool servidor_ = false;
    bool itensNoPacote_ = false;
    long quantidadeSeguranca_ = 0;
    QString tabela_;
};

}  // namespace

bool fReceberNOTAS(const QString& vArquivo) {
    return ImportadorNotas(vArquivo, true).importar();
}

bool fReceberNOTASPorRegistro(const QString& vArquivo) {
    return ImportadorNotas(vArquivo, false).importar();
}

}  // namespace tarvo
