/*
 * Moves one received record into an ERP record, either field by field on desktop recordsets or on
 * a server through the record editor's list of column and value pairs. PlanoCopia pairs the
 * columns by name once, when it is built, and keeps the exclusion marks of each pair of lists it
 * has seen. Each copiar call then writes the paired values, puts 0 in excluded columns that may
 * not be null, and stamps DATA_ZEP, DATA_WEB and the entry-tax calculation columns. The server
 * path lets the editor gather the record, replaces the stamped pairs with this unit's values, then
 * runs the INSERT.
 */
#include "exchange/batch/copiar_campos.h"

#include <QDate>
#include <QStringList>

#include "common/datas.h"
#include "common/historico.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"

namespace tarvo {

// An empty name is never an item, even though a list such as ",,A," has empty items between its
// commas. Items are trimmed and upper-cased, so " codigo" matches "CODIGO".
bool fCampoNaLista(const QString& vLista, const QString& vCampo) {
    if (vCampo.isEmpty()) return false;
    const QString alvo = vCampo.toUpper();
    for (const QString& item : vLista.split(','))
        if (item.trimmed().toUpper() == alvo) return true;
    return false;
}

bool fTabelaComDataZEP(const QString& vTabela) {
    static const QStringList tabelas{
        "TABELA_CATEG",    "TABELA_CLI",        "TABELA_CODIGO",     "TABELA_COMISSOES", "TABELA_COMPOSICAO",
        "TABELA_COR",      "TABELA_DIGITALCLI", "TABELA_DIGITALFUN", "TABELA_EXCLUSOES", "TABELA_FUN",
        "TABELA_GRADE",    "TABELA_PGTO",       "TABELA_PRO",        "TABELA_PROCOR",    "TABELA_PROGRADE",
        "TABELA_TABPRECO", "TABELA_VASILHAMES", "TABELA_PROMOCOES",  "TABELA_CUPONS"};
    return tabelas.contains(vTabela.toUpper());
}

namespace {

QStringList nomesCampos(deskdb::Recordset& rs) {
    QStringList r;
    for (int i = 0; i < rs.FieldCount(); ++i) r << rs.Fields(i).Name().toUpper();
    return r;
}

// Both layouts usually hold a column at the same position, so that position is tried before the
// linear search. The answer is -1 when the name is absent.
int acharPar(const QStringList& outros, const QString& nome, int mesmaPosicao) {
    if (mesmaPosicao < outros.size() && outros[mesmaPosicao] == nome) return mesmaPosicao;
    return outros.indexOf(nome);
}

}  // namespace

PlanoCopia::PlanoCopia(deskdb::Recordset& vOrigem, deskdb::Recordset& vDestino) {
    const QStringList origem = nomesCampos(vOrigem);
    const QStringList destino = nomesCampos(vDestino);
    // The smaller side is walked; a column without partner on the other side is ignored.
    const bool andarOrigem = origem.size() < destino.size();
    const QStringList& andado = andarOrigem ? origem : destino;
    const QStringList& outro = andarOrigem ? destino : origem;
    for (int i = 0; i < andado.size(); ++i) {
        const int j = acharPar(outro, andado[i], i);
        if (j < 0) continue;
        pares_.push_back(andarOrigem ? Par{i, j, andado[i]} : Par{j, i, andado[i]});
    }
    // Only a recordset opened on the table itself carries the table's name; one opened from a
    // query carries the query text and never matches.
    hoje_ = Date();
    const QString tabela = vDestino.Name().toUpper();
    // Both the recordset kind and the list must agree. iDataZep_ stays -1 when the table lacks the
    // column, and copiar checks for that.
    dataZep_ = vDestino.Type() == deskdb::TipoRecordset::Table && fTabelaComDataZEP(tabela);
    iDataZep_ = destino.indexOf(QStringLiteral("DATA_ZEP"));
    produto_ = vDestino.Type() == deskdb::TipoRecordset::Table && tabela == QLatin1String("TABELA_PRO");
    if (produto_) {
        // Only the calculation columns the destination actually has are remembered, by position.
        for (const char* c : {"CALCULO_IPI_ENTRADA", "CALCULO_PIS_ENTRADA", "CALCULO_COFINS_ENTRADA"}) {
            const int i = destino.indexOf(QLatin1String(c));
            if (i >= 0) calculos_.push_back(i);
        }
        iDataWeb_ = destino.indexOf(QStringLiteral("DATA_WEB"));
    }
}

const PlanoCopia::Marcas& PlanoCopia::marcas(const QString& vExcluir, const QString& vNaoNulos) {
    // Importers pass the same list objects record after record: the last pair is known by the
    // text it shares (held here, so it cannot change), without hashing lists of a hundred columns
    // at every record.
    const auto mesma = [](const QString& a, const QString& b) {
        // Comparing data pointers relies on Qt's implicit sharing: the stored copy shares the
        // caller's buffer until either one is modified. Equal text in another buffer misses here
        // and falls through to the hash lookup, which gives the same marks, only more slowly.
        return a.size() == b.size() && a.constData() == b.constData();
    };
    if (ultimas_ && mesma(vExcluir, ultimoExcluir_) && mesma(vNaoNulos, ultimoNaoNulos_)) return *ultimas_;
    ultimoExcluir_ = vExcluir;
    ultimoNaoNulos_ = vNaoNulos;
    ultimas_ = &marcasDaChave(vExcluir, vNaoNulos);
    return *ultimas_;
}

const PlanoCopia::Marcas& PlanoCopia::marcasDaChave(const QString& vExcluir, const QString& vNaoNulos) {
    // The 0x1F separator keeps the pair ("A,", "B") apart from ("A,B", "").
    const QString chave = vExcluir + QChar(0x1F) + vNaoNulos;
    auto it = marcas_.find(chave);
    if (it != marcas_.end()) return it.value();
    Marcas m;
    // Both vectors run parallel to pares_, one entry per pair. zerar is set only where the column
    // is both excluded and listed in vNaoNulos.
    for (const Par& p : pares_) {
        const bool excluir = fCampoNaLista(vExcluir, p.nome);
        m.excluir.push_back(excluir);
        m.zerar.push_back(excluir && fCampoNaLista(vNaoNulos, p.nome));
    }
    return marcas_.insert(chave, std::move(m)).value();
}

bool PlanoCopia::copiar(deskdb::Recordset& vOrigem, deskdb::Recordset& vDestino, const QString& vExcluir,
                        const QString& vNaoNulos) {
    // Example: with vExcluir ",DATA_ATUALIZADO," and vNaoNulos ",DATA_ATUALIZADO,", that column
    // gets 0 instead of the source's value. An excluded column missing from vNaoNulos is left
    // untouched.
    const Marcas& m = marcas(vExcluir, vNaoNulos);
    const Par* atual = nullptr;
    try {
        for (size_t k = 0; k < pares_.size(); ++k) {
            // atual names the pair being written, so that the catch can report the column.
            atual = &pares_[k];
            if (!m.excluir[k])
                vDestino.Fields(atual->destino).copiarDe(vOrigem.Fields(atual->origem));
            else if (m.zerar[k])
                vDestino.Fields(atual->destino).setValue(0);
        }
        // Cleared before the stamps, so an error while stamping is logged without a column line.
        atual = nullptr;
        // hoje_ is read once, when the plan is built, so every record copied through one plan gets
        // the same day.
        if (dataZep_ && iDataZep_ >= 0) vDestino.Fields(iDataZep_).setValue(hoje_);
        if (produto_) {
            for (int i : calculos_)
                if (vazio(vDestino.Fields(i).Value())) vDestino.Fields(i).setValue(QStringLiteral("P"));
            if (iDataWeb_ >= 0 && vazio(vDestino.Fields(iDataWeb_).Value()))
                vDestino.Fields(iDataWeb_).setValue(hoje_);
        }
        return true;
    } catch (const DbError& e) {
        pGravarHistorico(2, 0, 0, false,
                         QStringLiteral("### PENDÊNCIA DO SISTEMA. Ocorreu o erro %1.###").arg(e.numero));
        if (atual) {
            pGravarHistorico(1, 0, 0, false,
                             QStringLiteral("Erro no campo ") + vOrigem.Fields(atual->origem).Name() +
                                 " da " + vOrigem.Name());
            pGravarHistorico(1, 0, 0, false,
                             QStringLiteral("Erro no campo ") + vDestino.Fields(atual->destino).Name() +
                                 " da " + vOrigem.Name());
        }
        return false;
    }
}

bool fCopiarCampos(deskdb::Recordset& vOrigem, deskdb::Recordset& vDestino, const QString& vExcluir,
                   const QString& vNaoNulos) {
    // Pairing and marks are rebuilt on every call. A loop over many records with the same layouts
    // spends less holding one PlanoCopia.
    PlanoCopia plano(vOrigem, vDestino);
    return plano.copiar(vOrigem, vDestino, vExcluir, vNaoNulos);
}

QString fListaCompleta(const QString& vLista) {
    // Example: "CODIGO,COR," becomes ",CODIGO,COR,", and an empty list becomes ",".
    return vLista.startsWith(',') ? vLista : QLatin1Char(',') + vLista;
}

QString fListaSemItem(const QString& vLista, const QString& vItem) {
    const QString marca = QLatin1Char(',') + vItem + QLatin1Char(',');
    QString lista = fListaCompleta(vLista);
    // This loops because neighbouring items share a comma, so one replace pass can miss a repeat.
    // Example: ",A,A," becomes ",A," after the first pass and "," after the second.
    while (lista.contains(marca, Qt::CaseInsensitive))
        lista.replace(marca, QStringLiteral(","), Qt::CaseInsensitive);
    return lista;
}

void fPrepararCopiaServidor(Camada_BaseDados& vBanco, deskdb::Recordset& vOrigem, const QString& vTabela,
                            const QString& vExcluir, const QString& vNaoNulos) {
    // Both lists get a leading comma so that the editor reads their first item. When the layer
    // reports error number 0, erro::ChamadaOdbcFalhou is thrown in its place.
    if (!vBanco.EDITAR_CopiarRegistros(vOrigem, fListaCompleta(vExcluir), fListaCompleta(vNaoNulos), vTabela))
        throw DbError(vBanco.ErroNumero ? vBanco.ErroNumero : erro::ChamadaOdbcFalhou, vBanco.ErroDescricao,
                      QStringLiteral("fPrepararCopiaServidor"));
}

void pDefinirValorEditor(Camada_BaseDados& vBanco, const QString& vCampo, const QVariant& vValor, int vTipo) {
    auto& pares = vBanco.EditarCampoValor;
    // The walk runs backwards so that removeAt does not shift pairs not yet visited. Every pair
    // for the column is dropped, case ignored, which leaves the added one as the only pair.
    for (qsizetype i = pares.size() - 1; i >= 0; --i)
        if (pares[i].comCampo.compare(vCampo, Qt::CaseInsensitive) == 0) pares.removeAt(i);
    vBanco.EDITAR_CampoValor(vCampo, vValor, vTipo);
}

void fInserirRegistroServidor(Camada_BaseDados& vBanco, deskdb::Recordset& vOrigem, const QString& vTabela,
                              QString vExcluir, const QString& vNaoNulos, bool vIdentidade) {
    const bool zep = vBanco.Existe_Campo(vTabela, QStringLiteral("DATA_ZEP"));
    const bool web = vBanco.Existe_Campo(vTabela, QStringLiteral("DATA_WEB"));
    // The stamped columns are taken off the exclusion list, so they enter the editor's list. Their
    // pairs are then replaced with today, which must happen after fPrepararCopiaServidor has
    // filled the list.
    if (zep) vExcluir = fListaSemItem(vExcluir, QStringLiteral("DATA_ZEP"));
    if (web) vExcluir = fListaSemItem(vExcluir, QStringLiteral("DATA_WEB"));
    fPrepararCopiaServidor(vBanco, vOrigem, vTabela, vExcluir, vNaoNulos);
    const QDate hoje = dataDeSerial(Date());
    if (zep) pDefinirValorEditor(vBanco, QStringLiteral("DATA_ZEP"), hoje, 3);
    if (web) pDefinirValorEditor(vBanco, QStringLiteral("DATA_WEB"), hoje, 3);
    if (vTabela.compare(QLatin1String("TABELA_PRO"), Qt::CaseInsensitive) == 0)
        for (const char* calculo : {"CALCULO_IPI_ENTRADA", "CALCULO_PIS_ENTRADA", "CALCULO_COFINS_ENTRADA"}) {
            // A calculation column that the source lacks (i < 0) also gets "P", provided the table
            // has it.
            const int i = vOrigem.indiceCampo(QLatin1String(calculo));
            if (vBanco.Existe_Campo(vTabela, QLatin1String(calculo)) &&
                (i < 0 || vazio(vOrigem.Fields(i).Value())))
                pDefinirValorEditor(vBanco, QLatin1String(calculo), QStringLiteral("P"), 0);
        }
    // The INSERT runs last, once every pair of the list holds its final value.
    vBanco.EDITAR_Executar_INSERT(vTabela, true, true, vIdentidade);
}

}  // namespace tarvo
