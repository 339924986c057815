/*
 * Runs after a package has been sent and clears the export mark (DATA_ATUALIZADO or DATA_INCLUSAO)
 * on each ERP record the package carried, as long as that record is still equal to its packed
 * copy. For each handled table of the package, Limpeza reads the package rows forward and finds
 * each one's ERP counterpart. On a local database it seeks the table's index. On a server
 * (TipoBancoDados 1) it runs one keyed query and one keyed UPDATE per row. Three tables are found
 * by a built condition instead of a key. Everything runs in one workspace transaction, and any
 * record whose counterpart is missing, changed or failing keeps its mark and travels again.
 */
#include "exchange/batch/limpar_marcas.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>
#include <vector>

#include "common/ajustes.h"
#include "common/pastas.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/batch/copiar_campos.h"
#include "exchange/batch/leitor_pacote.h"
#include "exchange/batch/predicados_pasta.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"

namespace tarvo {

namespace {

// The columns fRegistroInalterado skips, so the mark and date stamps alone do not make an
// unchanged record look changed.
const QString kIgnorar = QStringLiteral(",DATA_ATUALIZADO,DATA_ZEP,DATA_WEB,DATA_INCLUSAO,");

bool tratada(const QString& t) {
    static const QStringList fora{"TABELA_CLI2",  "TABELA_HABILITA", "TABELA_PRECOS",
                                  "TABELA_NOTA2", "TABELA_ESTOQUE",  "TABELA_ESTOQUE_UN"};
    // Only names containing TABELA_ and not in the list are walked: TABELA_PRO is walked, while
    // TABELA_ESTOQUE is left with its marks.
    return t.contains(QLatin1String("TABELA_")) && !fora.contains(t);
}

QString colunaMarca(const QString& t) {
    static const QStringList inclusao{
        "TABELA_FLUXO",     "TABELA_CHEQUE",       "TABELA_NOTA1",          "TABELA_MOV",
        "TABELA_EXCLUSOES", "TABELA_MOV_BANCARIA", "TABELA_FLUXO_BANCARIO", "TABELA_FLUXO_CREDITOS",
        "TABELA_USO_SENHA", "TABELA_REDUCAOZ"};
    // Tables in the list keep their mark in DATA_INCLUSAO, and every other table keeps it in
    // DATA_ATUALIZADO.
    return inclusao.contains(t) ? QStringLiteral("DATA_INCLUSAO") : QStringLiteral("DATA_ATUALIZADO");
}

// indice is the ERP index used by the local Seek, and campos are the package columns whose values
// are its seek values, in index order.
struct Chave {
    QString indice;
    QStringList campos;
};

// The ERP index and the seek values of a package table's records.
Chave chaveDe(const QString& t) {
    static const QHash<QString, Chave> chaves{
        {"TABELA_NOTA1", {"LINK", {"LINK"}}},
        {"TABELA_MOV", {"ID_MOV", {"CODIGO_CONTADOR"}}},
        {"TABELA_FLUXO", {"ID_FLUXO", {"CODIGO_FLUXO"}}},
        {"TABELA_MOV_BANCARIA", {"ID_MOV_BANCARIA", {"CODIGO_MOV_BANCARIA"}}},
        {"TABELA_FLUXO_BANCARIO", {"ID_FLUXO_BANCARIO", {"CODIGO_MOV_BANCARIA", "CODIGO_FLUXO"}}},
        {"TABELA_TABPRECO", {"ID_TABPRECO", {"CODTABPRE"}}},
        {"TABELA_COMPOSICAO", {"ID_COMPOSICAO", {"ORIGEM", "CODIGO"}}},
        {"TABELA_PROCOR", {"ID_PROCOR", {"CODPRO", "CODCOR"}}},
        {"TABELA_PROFOR", {"ID_PRO_FOR", {"CONTADOR"}}},
        {"TABELA_PROUF", {"ID_PROUF", {"CODIGO", "UF", "REGIME_TRIBUTARIO"}}},
        {"TABELA_CODIGO", {"ID_COD", {"BARRAS"}}},
        {"TABELA_PROGRADE", {"ID_PROGRADE", {"CODIGO", "TAMANHO", "COR"}}},
        {"TABELA_DIGITALCLI", {"ID_DIGITALCLI", {"CLIENTE", "DEDO", "AUTORIZADO"}}},
        {"TABELA_DIGITALFUN", {"ID_DIGITALFUN", {"FUNCIONARIO", "DEDO", "QUALSENHA"}}},
        {"TABELA_CONTA_BANCARIA", {"ID_CODIGOCONTA", {"CODIGOCONTA"}}},
        {"TABELA_CREDITOS", {"ID_CREDITOS", {"CODIGO_CONTADOR"}}},
        {"TABELA_FLUXO_CREDITOS", {"ID_FLUXO_CREDITOS", {"CODIGO_CONTADOR", "CODIGO_FLUXO"}}},
        {"TABELA_USO_SENHA", {"ID_USO_SENHA", {"CODIGO_CONTADOR"}}},
        {"TABELA_REDUCAOZ", {"ID_REDUCAO", {"IDREDUCAO"}}},
        // Located by CODIGO, as the importer locates it.
        {"TABELA_OCORRENCIAS", {"ID_OCORRENCIAS", {"CODIGO"}}},
        {"TABELA_USO_CUPONS", {"ID_CONTADOR", {"CODIGO_CONTADOR"}}},
        {"TABELA_CUPONS", {"ID_CUPOM", {"CODIGO"}}},
        {"TABELA_UNIDADE_NEGOCIO", {"ID_UN", {"CODIGO"}}},
        {"TABELA_PROMOCOES", {"ID_CODIGO", {"CODIGO"}}},
        {"TABELA_FATORCONVERSAO", {"ID_FATORCONVERSAO", {"CODIGO"}}},
    };
    auto it = chaves.find(t);
    if (it != chaves.end()) return it.value();
    // Tables not listed fall back to the ID_ index on CODIGO: TABELA_CLIENTES gives index
    // ID_CLIENTES, because mid(7) drops the seven letters of "TABELA_".
    return {"ID_" + t.mid(QStringLiteral("TABELA_").size()), {"CODIGO"}};
}

// Numbers and yes/no values compare as numbers.
bool numerico(const QVariant& v) {
    return v.typeId() == QMetaType::Bool || ehNumerico(v);
}

double comoNumero(const QVariant& v) {
    // -1 matches how a package stores True, so a package True and a stored -1 compare equal.
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? -1.0 : 0.0;
    return v.toDouble();
}

// Two stored values are the same; empty text and Null read as 0. A yes/no column compares as
// yes/no: True is -1 in a package and 1 on a database server.
bool mesmoValor(const QVariant& a, const QVariant& b, bool simNao) {
    // Null and empty text become 0 first, so a Null on one side equals a 0 or an empty value on
    // the other.
    const QVariant x = vazio(a) ? QVariant(0) : a;
    const QVariant y = vazio(b) ? QVariant(0) : b;
    if (numerico(x) && numerico(y)) {
        // Only zero versus non-zero counts here: a package True (-1) against a server True (1)
        // gives non-zero on both sides, so they are equal.
        if (simNao) return (comoNumero(x) != 0) == (comoNumero(y) != 0);
        return comoNumero(x) == comoNumero(y);
    }
    // When either side is not numeric, the values are compared as text.
    return x.toString() == y.toString();
}

// Query-located tables: the condition with its bound values. False when the record cannot give one.
bool condicaoConsulta(const QString& t, deskdb::Recordset& r, QString* onde, deskdb::Parametros* valores) {
    auto v = [&r](const char* c) { return r.valor(QLatin1String(c)); };
    if (t == QLatin1String("TABELA_COMISSOES")) {
        *onde = QStringLiteral(" WHERE (FUNCIONARIO = ? AND CATEGORIA = ? AND TIPO = ?)");
        *valores = {v("FUNCIONARIO"), v("CATEGORIA"), v("TIPO")};
        return true;
    }
    // onde stays empty, so the query reads the whole table and its first row becomes the
    // counterpart.
    if (t == QLatin1String("TABELA_CONFIG")) return true;
    // TABELA_CADERNO
    const QVariant link = v("LINK");
    // An empty LINK needs IS NULL because "= ?" bound to Null matches no row, and it adds no
    // value, so pl stays aligned with the placeholders.
    const QString l = vazio(link) ? QStringLiteral("LINK IS NULL") : QStringLiteral("LINK = ?");
    deskdb::Parametros pl;
    if (!vazio(link)) pl << link;
    const QVariant origem = v("UNIDADE_ORIGEM");
    const QVariant duplicata = v("DUPLICATA");
    // The most specific key available is used: origin with duplicate, then origin with due date
    // and day, then due date and day alone. Values are appended in the same order as the ? marks.
    if (!vazio(duplicata) && !vazio(origem)) {
        *onde = " WHERE ((UNIDADE_ORIGEM = ?) AND " + l + " AND (DUPLICATA = ?))";
        *valores = deskdb::Parametros{origem} + pl + deskdb::Parametros{duplicata};
    } else if (!vazio(origem)) {
        *onde = " WHERE ((UNIDADE_ORIGEM = ?) AND " + l + " AND VENCIMENTO = ? AND DIA = ?)";
        *valores = deskdb::Parametros{origem} + pl + deskdb::Parametros{v("VENCIMENTO"), v("DIA")};
    } else {
        *onde = " WHERE (" + l + " AND VENCIMENTO = ? AND DIA = ?)";
        *valores = pl + deskdb::Parametros{v("VENCIMENTO"), v("DIA")};
    }
    return true;
}

class Limpeza {
  public:
    Limpeza(deskdb::Database& pacote, Camada_BaseDados& erp, const std::function<void()>& pulso)
        : pacote_(pacote), erp_(erp), pulso_(pulso) {}

    void tabela(const QString& nomePacote) {
        const QString t = nomePacote.toUpper();
        const QString marca = colunaMarca(t);
        // Tables this ERP lacks, or that lack the mark column, are left alone.
        if (!erp_.Existe_Tabela(t) || !erp_.Existe_Campo(t, marca)) return;
        const bool porConsulta = t == QLatin1String("TABELA_COMISSOES") ||
                                 t == QLatin1String("TABELA_CONFIG") || t == QLatin1String("TABELA_CADERNO");
        if (erp_.TipoBancoDados == 1) {
            tabelaServidor(nomePacote, t, marca, porConsulta);
            return;
        }
        std::unique_ptr<deskdb::Recordset> e;
        Chave chave;
        // The table and its index are opened once per table and reused for every package row.
        if (!porConsulta) {
            chave = chaveDe(t);
            e = erp_.BancoDados->OpenRecordset(t, deskdb::TipoRecordset::Table);
            e->setIndex(chave.indice);
        }
        LeitorPacote l(pacote_, nomePacote);
        while (l.proximo()) {
            deskdb::Recordset& r = l.atual();
            try {
                std::unique_ptr<deskdb::Recordset> consulta;
                deskdb::Recordset* contraparte = nullptr;
                if (porConsulta) {
                    QString onde;
                    deskdb::Parametros valores;
                    if (!condicaoConsulta(t, r, &onde, &valores)) continue;
                    consulta = erp_.CONSULTA_Carregar("SELECT * FROM " + t + onde, valores, true, true, 270);
                    if (!consulta || consulta->Eof()) continue;
                    contraparte = consulta.get();
                } else {
                    QVariantList valores;
                    for (const QString& c : chave.campos) valores << r.valor(c);
                    e->Seek(QStringLiteral("="), valores);
                    // No ERP record carries this key, so there is no mark to clear.
                    if (e->NoMatch()) continue;
                    contraparte = e.get();
                }
                // Changed again after it was packed: the mark stays for the next package.
                if (!fRegistroInalterado(r, *contraparte, kIgnorar)) continue;
                // A Null mark is what keeps the record out of the next package, until it is marked
                // again.
                contraparte->Edit();
                contraparte->definir(marca, QVariant());
                contraparte->Update();
                // pulso_ fires every 100 cleared records; processEvents keeps the interface
                // responsive during long tables.
                if (++contados_ % 100 == 0 && pulso_) pulso_();
                QCoreApplication::processEvents();
            } catch (const DbError&) {
                // This record keeps its mark; it travels again in the next package.
            }
        }
    }

  private:
    // On a server: one keyed query per record, and the mark cleared with one keyed UPDATE.
    void tabelaServidor(const QString& nomePacote, const QString& t, const QString& marca, bool porConsulta) {
        QStringList campos;
        if (!porConsulta) {
            // On the server the seek columns become the WHERE clause, because there is no index to
            // seek.
            campos = chaveDe(t).campos;
            // The server finds coupons by their counter.
            if (t == QLatin1String("TABELA_CUPONS")) campos = QStringList{QStringLiteral("CONTADOR")};
        }
        LeitorPacote l(pacote_, nomePacote);
        while (l.proximo()) {
            deskdb::Recordset& r = l.atual();
            try {
                QString onde;
                deskdb::Parametros valores;
                if (porConsulta) {
                    if (!condicaoConsulta(t, r, &onde, &valores)) continue;
                } else {
                    QStringList partes;
                    for (const QString& c : campos) {
                        const QVariant v = r.valor(c);
                        // An empty value becomes IS NULL and binds nothing, which keeps valores in
                        // step with the ? marks.
                        if (vazio(v)) {
                            partes << c + QStringLiteral(" IS NULL");
                        } else {
                            partes << c + QStringLiteral(" = ?");
                            valores << v;
                        }
                    }
                    onde = QStringLiteral(" WHERE ") + partes.join(QStringLiteral(" AND "));
                }
                auto contraparte =
                    erp_.CONSULTA_Carregar("SELECT * FROM " + t + onde, valores, false, true, 270);
                if (!contraparte || contraparte->Eof()) continue;
                if (!fRegistroInalterado(r, *contraparte, kIgnorar)) continue;
                contraparte.reset();
                // Reusing onde and valores makes the UPDATE hit exactly the rows the query
                // matched.
                erp_.COMANDO_Executar("UPDATE " + t + " SET " + marca + " = NULL " + onde, valores, true,
                                      false, true, 270);
                if (++contados_ % 100 == 0 && pulso_) pulso_();
                QCoreApplication::processEvents();
            } catch (const DbError&) {
                // This record keeps its mark; it travels again in the next package.
            }
        }
    }

    deskdb::Database& pacote_;
    Camada_BaseDados& erp_;
    // Only a reference is held, so the caller's function must outlive the Limpeza; here it is
    // vPulso, which lives for the whole of fLimparDataAtualizado.
    const std::function<void()>& pulso_;
    long contados_ = 0;
};

}  // namespace

// Walks the ERP record's columns and finds each one by name in the package record. Columns in
// vIgnorar, or absent from the package, are not compared. The first difference returns false, and
// so does any DbError, so a record that cannot be read keeps its mark.
bool fRegistroInalterado(deskdb::Recordset& vPacote, deskdb::Recordset& vTarvo, const QString& vIgnorar) {
    try {
        const ConfigBASETarvo& t = configTarvo();
        // The concentrator of the Rantel network rewrites two tax columns in its packages.
        const bool r = t.vUnidadeAtual == t.vUnidadeMatriz && fRegraRantel() &&
                       vTarvo.Type() == deskdb::TipoRecordset::Table &&
                       vTarvo.Name().toUpper() == QLatin1String("TABELA_PRO");
        for (int i = 0; i < vTarvo.FieldCount(); ++i) {
            deskdb::Field campo = vTarvo.Fields(i);
            const QString nome = campo.Name().toUpper();
            if (fCampoNaLista(vIgnorar, nome)) continue;
            const QVariant valor = campo.Value();
            if (r && (nome == QLatin1String("BASE_ICM_SAIDA_NE") ||
                      (nome == QLatin1String("SITUACAO_TRIBUTARIA_ICM_SAIDA_NE") && !vazio(valor) &&
                       valor.toDouble() == 51)))
                continue;
            const int j = vPacote.indiceCampo(nome);
            if (j < 0) continue;
            deskdb::Field doPacote = vPacote.Fields(j);
            // The yes/no comparison applies when either side is Boolean, because a server column
            // may not report that type.
            const bool simNao =
                doPacote.Type() == deskdb::TipoCampo::Boolean || campo.Type() == deskdb::TipoCampo::Boolean;
            if (!mesmoValor(valor, doPacote.Value(), simNao)) return false;
        }
        return true;
    } catch (const DbError&) {
        return false;
    }
}

bool fLimparDataAtualizado(const QString& vArquivo, const std::function<void()>& vPulso) {
    deskdb::Workspace& ws = deskdb::workspace();
    // One transaction spans the reads of the package and all the ERP updates.
    ws.BeginTrans();
    std::shared_ptr<deskdb::Database> pacote;
    std::unique_ptr<Camada_BaseDados> erp;
    try {
        pacote = deskdb::Database::OpenDatabase(pastas().vPastaEnviados + vArquivo, false, false,
                                                ";pwd=" + ajustes().senhaModulo);
        erp = fAbrirBaseTarvo();
        Limpeza limpeza(*pacote, *erp, vPulso);
        for (const QString& nome : pacote->TableNames()) {
            // The filter uses the upper-cased name, but tabela receives the name as the package
            // has it, for reading the package.
            if (!tratada(nome.toUpper())) continue;
            // A failure is caught per table, so one table that cannot be walked does not stop the
            // others.
            try {
                limpeza.tabela(nome);
            } catch (const DbError&) {
                // A table that cannot be walked (no such index in this ERP) keeps its marks.
            }
        }
        // Only in the Pelinor folder: for every Tipo 23 note in the package, the ERP note gets
        // this unit's code in UNIDADE_NEGOCIO.
        if (Trim(configOnline().vPasta).compare(QLatin1String("Pelinor"), Qt::CaseInsensitive) == 0 &&
            pacote->ExisteTabela(QStringLiteral("TABELA_NOTA1"))) {
            const int unidade = configTarvo().vUnidadeAtual;
            auto notas =
                pacote->OpenRecordset(QStringLiteral("SELECT Link FROM TABELA_NOTA1 WHERE Tipo = 23"),
                                      deskdb::TipoRecordset::Snapshot);
            for (; !notas->Eof(); notas->MoveNext())
                erp->COMANDO_Executar(
                    QStringLiteral("UPDATE TABELA_NOTA1 SET UNIDADE_NEGOCIO = ? WHERE Link = ?"),
                    {unidade, notas->valor(QStringLiteral("Link"))}, true, false, true, 270);
        }
        ws.CommitTrans();
        // The databases are closed only after the commit.
        pacote->Close();
        erp->BASE_Fechar();
    } catch (const DbError&) {
        // What was cleared stays cleared; the rest keeps its marks and travels again.
        try {
            // Commits what was already cleared; if the commit itself fails, the work is rolled
            // back.
            ws.CommitTrans();
        } catch (const DbError&) {
            try {
                ws.Rollback();
            } catch (const DbError&) {
            }
        }
    }
    return true;
}

}  // namespace tarvo
