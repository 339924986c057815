#include "exchange/documents/notas_recebimento.h"

#include <QCoreApplication>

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
    explicit ImportadorNotas(const QString& arquivo) : arquivo_(arquivo) {}

    bool importar() {
        const QString local = configOnline().vLocalBaseTarvo;
        if (local.trimmed().isEmpty() || !fExisteArquivo(local)) {
            pGravarHistorico(
                2, 0, 0, false,
                QStringLiteral("### PENDÊNCIA DO SISTEMA. Banco de dados do Tarvo não foi encontrado. ###"));
            return false;
        }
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
                pGravarHistorico(
                    1, 0, 0, true,
                    QStringLiteral(
                        "### PENDÊNCIA DO SISTEMA. Erro ao apagar registros da tabela_nota2. ###"));
                throw ImportacaoFalhou{};
            }
            pulso(++n);
        }
    }

    // Phase 2: the tables in the package's (alphabetical) order.
    void mesclar() {
        itensNoPacote_ = pacote_->ExisteTabela(QStringLiteral("TABELA_NOTA2"));
        // The package's tables come without indexes; the items are read note by note.
        if (itensNoPacote_) {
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
            mesclarTabela(*r, t);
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
    return ImportadorNotas(vArquivo).importar();
}

}  // namespace tarvo
