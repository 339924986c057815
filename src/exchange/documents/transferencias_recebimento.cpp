/*
 * Copies the notes and items of a transfer package database into a target database, either the
 * module database's pending store or the ERP database. ImportadorTransferencia does the row
 * copies, and fReceberTRANSFERENCIAS wraps them in one workspace transaction. The importer's notas
 * must run before itens, because notas collects the LINKs that itens renumbers. In pending mode,
 * novos then adds to the ERP only the products and colours it lacks. fPacoteConfereComNome checks
 * a package against the values read from its name, and fTraduzirCodigosPendentes replays the
 * code-change rows of this unit's unanswered batch packages onto the pending items.
 */
#include "exchange/documents/transferencias_recebimento.h"

#include <QStringList>

#include <memory>
#include <vector>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/documents/transferencias_registros.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"
#include "transport/intake.h"
#include "transport/modulo_ftp.h"
#include "transport/nomes_pacote.h"

namespace tarvo {

namespace {

// Columns a new product never takes from the package, and those among them written as 0.
QString restricoesProduto() {
    // The list starts with a comma and each appended group ends with one, so every column name in
    // the result is enclosed in commas.
    QString r = QStringLiteral(",DATA_ATUALIZADO,QT_ESTOQUE,QT_CONSIGNADA,QT_ENCOMENDADA,DATA_VENDA,");
    static const std::pair<const char*, const char*> kChaves[] = {
        {"02020102", "CUSTO_MEDIO,"},
        {"02020103", "PRECO_COMPRA,"},
        {"02020104", "PRECO_PROMOCAO,INICIO_PROMOCAO,FINAL_PROMOCAO,DIASPROMOCAO,"},
        {"02020105", "QT_COMPRADA,DATA_COMPRA,"},
        {"02020106", "QT_MINIMO,"},
        {"02020107", "QT_MAXIMO,"},
        {"02020108", "LOCALIZACAO,"},
        {"02020109", "ALIQUOTA_PIS,ALIQUOTA_PIS_ENTRADA,"},
        {"02020110", "ALIQUOTA_COFINS,ALIQUOTA_COFINS_ENTRADA,"},
        {"02020111", "ABC,"},
        {"02020112", "UNIDADE,"},
    };
    // A key whose transmission is not marked keeps its columns out of the copy. For example, if
    // only the first key is unmarked, the result ends ",DATA_VENDA,CUSTO_MEDIO,".
    for (const auto& [codigo, campos] : kChaves)
        if (!fTransmissaoMarcada(QLatin1String(codigo), false)) r += QLatin1String(campos);
    return r;
}
const QString kNaoNulosProduto = QStringLiteral(
    ",DATA_ATUALIZADO,QT_ESTOQUE,QT_CONSIGNADA,QT_ENCOMENDADA,PRECO_PROMOCAO,CUSTO_MEDIO,PRECO_COMPRA,QT_"
    "COMPRADA,"
    "QT_MINIMO,QT_MAXIMO,");

// Either of these two error numbers counts as a duplicate key, so the retry in notas works
// whichever one the target reports.
bool chaveDuplicada(const DbError& e) {
    return e.numero == erro::ChaveDuplicada || e.numero == 2601;
}

// The record editor keeps a failed copy's error in its record instead of throwing it.
void copiarRegistro(Camada_BaseDados& alvo, deskdb::Recordset& origem, const QString& restricoes,
                    const QString& naoNulos, const QString& tabela) {
    // Converting the kept error into a DbError lets the single catch in fReceberTRANSFERENCIAS
    // roll back the whole import. The INSERT runs only after the copy succeeded.
    if (!alvo.EDITAR_CopiarRegistros(origem, restricoes, naoNulos, tabela))
        throw DbError(alvo.ErroNumero, alvo.ErroDescricao, QStringLiteral("fReceberTRANSFERENCIAS"));
    alvo.EDITAR_Executar_INSERT(tabela, true, true, false);
}

// Holds references to the package and target, so both must outlive it. links_ gathers every copied
// note's LINK for itens. repetiu_ is never reset, so each importer allows one duplicate-key
// recovery in total.
class ImportadorTransferencia {
  public:
    ImportadorTransferencia(deskdb::Database& pacote, Camada_BaseDados& alvo, bool copiaTarvo)
        : pacote_(pacote), alvo_(alvo), copiaTarvo_(copiaTarvo) {}

    void notas(const QString& filtro) {
        // In pending mode the filter is ignored and every note of the package is copied.
        const QString onde = copiaTarvo_ ? " WHERE " + filtro : QString();
        auto rs = pacote_.OpenRecordset("SELECT * FROM TABELA_NOTA1" + onde, deskdb::TipoRecordset::Snapshot);
        // The note in the ERP keeps its own change mark and invoice bookkeeping.
        const QString restricoes =
            copiaTarvo_ ? QStringLiteral(",DATA_INCLUSAO,MARCAVOLUMES,PROTOCOLONFE,ERRONFE") : QString();
        for (; !rs->Eof(); rs->MoveNext()) {
            const qlonglong link = rs->valor(QStringLiteral("LINK")).toLongLong();
            links_.push_back(link);
            // A package received again replaces the pending note.
            if (!copiaTarvo_) excluirNota(link, QVariant());
            try {
                copiarRegistro(alvo_, *rs, restricoes, QString(), QStringLiteral("TABELA_NOTA1"));
            } catch (const DbError& e) {
                // Any other error, or a second duplicate key in the same import, propagates and
                // aborts the transaction.
                if (!chaveDuplicada(e) || repetiu_) throw;
                repetiu_ = true;
                // Only a note of the same kind is replaced: a request or transfer never takes the
                // place of another document that happens to share its LINK.
                if (!excluirNota(link, rs->valor(QStringLiteral("TIPO")))) throw;
                copiarRegistro(alvo_, *rs, restricoes, QString(), QStringLiteral("TABELA_NOTA1"));
            }
            // Runs after each note is in place, so even a note replaced after a duplicate gets its
            // blank texts.
            pPreencherTextosNota(alvo_, link);
        }
        rs->Close();
    }

    void itens(const QString& filtro) {
        const QString onde = copiaTarvo_ ? " WHERE " + filtro : QString();
        auto rs = pacote_.OpenRecordset("SELECT * FROM TABELA_NOTA2" + onde, deskdb::TipoRecordset::Snapshot);
        // UNIDADENANOTA is withheld from every item copy.
        for (; !rs->Eof(); rs->MoveNext())
            copiarRegistro(alvo_, *rs, QStringLiteral(",UNIDADENANOTA,"), QString(),
                           QStringLiteral("TABELA_NOTA2"));
        // Each collected LINK then has its TIPO 35 rows below 1000 shifted. For example, ITEM 3
        // becomes 1003, while a row already at 1003 is left alone, so a repeated run does not
        // shift it twice.
        rs->Close();
        // Detail rows are numbered from 1000 on at the receiver, apart from the product rows.
        for (const qlonglong link : links_)
            alvo_.COMANDO_Executar(QStringLiteral("UPDATE TABELA_NOTA2 SET ITEM = ITEM + 1000 WHERE LINK = ? "
                                                  "AND TIPO = 35 AND ITEM < 1000"),
                                   {link}, true, false, true, 15);
    }

    // Rows of the package table the ERP does not know yet, looked up by CODIGO.
    void novos(Camada_BaseDados& erp, const QString& tabela, const QString& restricoes,
               const QString& naoNulos) {
        // A package without this table simply contributes nothing.
        if (!pacote_.ExisteTabela(tabela)) return;
        auto rs = pacote_.OpenRecordset(tabela, deskdb::TipoRecordset::Snapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            const QVariant codigo = rs->valor(QStringLiteral("CODIGO"));
            // Rows without a CODIGO cannot be looked up and are skipped.
            if (codigo.isNull() || !codigo.isValid()) continue;
            auto existe = erp.CONSULTA_Carregar("SELECT CODIGO FROM " + tabela + " WHERE CODIGO = ?",
                                                {codigo}, false, true, 270);
            // One query per package row. Any existing row with that CODIGO blocks the copy
            // entirely; no columns are merged.
            if (existe && !existe->Eof()) continue;
            copiarRegistro(erp, *rs, restricoes, naoNulos, tabela);
        }
        rs->Close();
    }

  private:
    // Deletes the target's note of that LINK with its items; with a kind given, only a note of that
    // kind. False when no note was deleted.
    bool excluirNota(qlonglong link, const QVariant& tipo) {
        if (tipo.isValid() && !tipo.isNull())
            alvo_.COMANDO_Executar(QStringLiteral("DELETE FROM TABELA_NOTA1 WHERE LINK = ? AND TIPO = ?"),
                                   {link, tipo}, true, false, true, 270);
        else
            alvo_.COMANDO_Executar(QStringLiteral("DELETE FROM TABELA_NOTA1 WHERE LINK = ?"), {link}, true,
                                   false, true, 15);
        // Read immediately after the note delete, before the item delete can change the count.
        const bool excluiu = alvo_.RegistrosAfetados > 0;
        // With no kind given, items of the LINK are cleared even when no note existed. With a kind
        // given and no note deleted, the items are kept, since they may belong to the other
        // document sharing the LINK.
        if (excluiu || !tipo.isValid())
            alvo_.COMANDO_Executar(QStringLiteral("DELETE FROM TABELA_NOTA2 WHERE LINK = ?"), {link}, true,
                                   false, true, 15);
        return excluiu;
    }

    deskdb::Database& pacote_;
    Camada_BaseDados& alvo_;
    bool copiaTarvo_;
    bool repetiu_ = false;
    std::vector<qlonglong> links_;
};

}  // namespace

bool fReceberTRANSFERENCIAS(const QString& vArquivo, bool vCopiaTarvo, const QString& vFiltro) {
    deskdb::Workspace& ws = deskdb::workspace();
    std::shared_ptr<deskdb::Database> pacote;
    std::unique_ptr<Camada_BaseDados> alvo;
    std::unique_ptr<Camada_BaseDados> erp;
    // The transaction begins before any database is opened, so every open below falls under it.
    ws.BeginTrans();
    try {
        pacote = deskdb::Database::OpenDatabase(vArquivo, false, false, ";pwd=" + ajustes().senhaModulo);
        // Copy mode targets the ERP database; pending mode targets the module database at its
        // online path.
        alvo = vCopiaTarvo ? fAbrirBaseTarvo() : fAbrirBaseTarvo(fCaminhoBaseOnLine(), fConnectModulo());
        ImportadorTransferencia imp(*pacote, *alvo, vCopiaTarvo);
        imp.notas(vFiltro);
        imp.itens(vFiltro);
        if (!vCopiaTarvo) {
            // Only what the ERP lacks goes there at once, so the pending note can be shown and
            // posted later; known products and colours stay as this unit keeps them.
            erp = fAbrirBaseTarvo();
            // Only the pending mode reaches here, so erp stays null in copy mode and the closes
            // below check it.
            imp.novos(*erp, QStringLiteral("TABELA_PRO"), restricoesProduto(), kNaoNulosProduto);
            imp.novos(*erp, QStringLiteral("TABELA_COR"), QStringLiteral(",DATA_ATUALIZADO,"), QString());
        }
        // Committed while every handle is held: a shared connection must not close under it.
        ws.CommitTrans();
        if (erp) erp->BASE_Fechar();
        alvo->BASE_Fechar();
        pacote->Close();
        return true;
    } catch (const DbError& e) {
        // Errors numbered 0 reach the caller as false without being recorded.
        if (e.numero != 0) pGravarErroDocumento(e, QStringLiteral("TRANSFERÊNCIAS"));
        try {
            // A failing rollback is swallowed so the closes still run. However, one failing close
            // skips the closes after it.
            ws.Rollback();
        } catch (const DbError&) {
        }
        try {
            if (erp) erp->BASE_Fechar();
            if (alvo) alvo->BASE_Fechar();
            if (pacote) pacote->Close();
        } catch (const DbError&) {
        }
        return false;
    }
}

// Columns absent from TABELA_NOTA1 are skipped, so a table lacking some of them still works. The
// names inserted into the SQL come only from this fixed list.
void pPreencherTextosNota(Camada_BaseDados& vBanco, qlonglong vLink) {
    static const char* const kCampos[] = {
        "QuantidadeVolumes", "EspecieVolumes",   "DadosAdicionais", "ChaveNFe",  "ProtocoloNFe",
        "MarcaVolumes",      "NumeracaoVolumes", "PlacaVeiculo",    "UfVeiculo", "CodigoANTT"};
    for (const char* campo : kCampos) {
        const QString c = QLatin1String(campo);
        if (!vBanco.Existe_Campo(QStringLiteral("TABELA_NOTA1"), c)) continue;
        vBanco.COMANDO_Executar("UPDATE TABELA_NOTA1 SET " + c + " = ' ' WHERE LINK = ? AND (" + c +
                                    " IS NULL OR " + c + " = '')",
                                {vLink}, true, false, true, 15);
    }
}

bool fCopiarTransferenciaServidor(const QString& vArquivo, const QString& vFiltro) {
    return fReceberTRANSFERENCIAS(vArquivo, true, vFiltro);
}

bool fPacoteConfereComNome(const QString& vArquivo, std::int64_t vLink, int vTipo, int vOrigem, int vDestino,
                           bool vEmQualquerOrdem) {
    try {
        auto pacote = deskdb::Database::OpenDatabase(vArquivo, false, true, ";pwd=" + ajustes().senhaModulo);
        bool confere = true;
        int notas = 0;
        {
            auto rs = pacote->OpenRecordset(
                QStringLiteral("SELECT LINK, TIPO, UNIDADE_NEGOCIO, CLIENTE FROM TABELA_NOTA1"),
                deskdb::TipoRecordset::Snapshot);
            // The loop stops at the first mismatching note. For example, with origin 3 and
            // destination 5, a note with UNIDADE_NEGOCIO 5 and CLIENTE 3 passes only when
            // vEmQualquerOrdem is set.
            for (; !rs->Eof() && confere; rs->MoveNext()) {
                ++notas;
                const int un = rs->valor(QStringLiteral("UNIDADE_NEGOCIO")).toInt();
                const int cliente = rs->valor(QStringLiteral("CLIENTE")).toInt();
                const bool unidades = (un == vOrigem && cliente == vDestino) ||
                                      (vEmQualquerOrdem && un == vDestino && cliente == vOrigem);
                confere = rs->valor(QStringLiteral("LINK")).toLongLong() == vLink &&
                          rs->valor(QStringLiteral("TIPO")).toInt() == vTipo && unidades;
            }
            rs->Close();
        }
        pacote->Close();
        // A package with no notes fails here, and any DbError raised while opening or reading also
        // yields false.
        return confere && notas > 0;
    } catch (const DbError&) {
        return false;
    }
}

// Considers only listed LOTE names issued by this unit that are not deletion notices. A package is
// skipped when vUnidade's answer is already on the server or its local database is gone.
bool fTraduzirCodigosPendentes(int vUnidade) {
    const int atual = configTarvo().vUnidadeAtual;
    for (const QString& nome : fNomesListados()) {
        const auto p = fLerNomePacote(nome, QStringLiteral("LOTE"));
        if (!p || p->origem != atual || p->exclusao()) continue;
        const QString banco = pastas().vPastaEnviados + p->nomeBanco();
        if (moduloFTP().fExisteArquivoFTP(fNomeResposta(vUnidade, nome)) || !fExisteArquivo(banco)) continue;
        try {
            auto lote = deskdb::Database::OpenDatabase(banco, false, true, ";pwd=" + ajustes().senhaModulo);
            if (lote->ExisteTabela(QStringLiteral("TABELA_EXCLUSOES"))) {
                auto rs =
                    lote->OpenRecordset(QStringLiteral("SELECT ONDE FROM TABELA_EXCLUSOES WHERE TIPO = 1"),
                                        deskdb::TipoRecordset::Snapshot);
                for (; !rs->Eof(); rs->MoveNext()) {
                    const QString onde = rs->valor(QStringLiteral("ONDE")).toString();
                    // ONDE holds the old code, a comma, and the new one. For example, "100,200"
                    // sets CODIGO to 200 on items whose CODIGO is 100. Rows without a comma are
                    // ignored.
                    const int virgula = onde.indexOf(QLatin1Char(','));
                    if (virgula < 0) continue;
                    // A failed update closes both handles and ends the whole pass with false,
                    // leaving any later packages unprocessed.
                    if (!configOnline().fExecutaSQL(
                            QStringLiteral("UPDATE TABELA_NOTA2 SET [CODIGO] = ? WHERE CODIGO = ?"),
                            {onde.mid(virgula + 1), onde.left(virgula)})) {
                        rs->Close();
                        lote->Close();
                        return false;
                    }
                }
                rs->Close();
            }
            lote->Close();
        } catch (const DbError&) {
            return false;
        }
    }
    // Also true when no package qualified.
    return true;
}

}  // namespace tarvo
