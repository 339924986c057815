#pragma once
// The field copier every importer uses to move one received record into an ERP record, and the
// column lists that govern it.
//
// A column list is upper-case column names each followed by a comma (",DATA_ATUALIZADO,CODIGO,").
// Lists are joined by plain concatenation, so an item may also stand at the very start of the
// text without a leading comma ("PRECO_VENDA," & Pu): membership is decided item by item.

#include <QHash>
#include <QString>

#include <vector>

#include "db/deskdb.h"

namespace tarvo {

class Camada_BaseDados;

// A column list as the record editor reads it: every item between commas, the first included.
QString fListaCompleta(const QString& vLista);
// A list without one of its items.
QString fListaSemItem(const QString& vLista, const QString& vItem);

// True when the column is an item of the list (case ignored).
bool fCampoNaLista(const QString& vLista, const QString& vCampo);

// Tables whose records carry DATA_ZEP, the mark of the web shop's consumer: a record written by an
// import gets today in it.
bool fTabelaComDataZEP(const QString& vTabela);

// How the columns of a source and a destination pair up; made once per pair of column layouts and
// reused for every record (the pairing by name is the costly part of a copy).
class PlanoCopia {
  public:
    PlanoCopia(deskdb::Recordset& vOrigem, deskdb::Recordset& vDestino);
    // Copies the current source record into the destination record being added or edited.
    // False after the copier's problem lines when a value cannot be written.
    bool copiar(deskdb::Recordset& vOrigem, deskdb::Recordset& vDestino, const QString& vExcluir,
                const QString& vNaoNulos);

  private:
    struct Par {
        int origem;
        int destino;
        QString nome;  // upper case
    };
    struct Marcas {
        std::vector<char> excluir;
        std::vector<char> zerar;
    };
    const Marcas& marcas(const QString& vExcluir, const QString& vNaoNulos);
    const Marcas& marcasDaChave(const QString& vExcluir, const QString& vNaoNulos);

    std::vector<Par> pares_;
    QHash<QString, Marcas> marcas_;
    QString ultimoExcluir_;
    QString ultimoNaoNulos_;
    const Marcas* ultimas_ = nullptr;
    bool dataZep_ = false;  // destination is a table that stamps Data_ZEP
    int iDataZep_ = -1;
    bool produto_ = false;       // destination is TABELA_PRO
    std::vector<int> calculos_;  // CALCULO_*_ENTRADA of TABELA_PRO
    int iDataWeb_ = -1;
    double hoje_ = 0;  // the day of the import (one clock reading per plan)
};

// fCopiarCampos (vOrigem, vDestino, vExcluir, vNaoNulos): one record, pairing made on the spot.
bool fCopiarCampos(deskdb::Recordset& vOrigem, deskdb::Recordset& vDestino, const QString& vExcluir,
                   const QString& vNaoNulos);

// ---- the same on a database server, through the record editor ----

// fPrepararCopiaServidor: the record's columns into the editor's list (less vExcluir); a value the
// editor refuses ends the caller's import like any other error (DbError).
void fPrepararCopiaServidor(Camada_BaseDados& vBanco, deskdb::Recordset& vOrigem, const QString& vTabela,
                            const QString& vExcluir, const QString& vNaoNulos);
// One pair of the editor's list replaced (or added) by the value this unit writes.
void pDefinirValorEditor(Camada_BaseDados& vBanco, const QString& vCampo, const QVariant& vValor, int vTipo);
// fInserirRegistroServidor: a new record of vTabela from the current source record, stamped with
// today's Data_ZEP and Data_WEB (when the table has them) and, for a product, "P" in its empty
// entry-tax calculation columns. vIdentidade: explicit values of the identity column.
void fInserirRegistroServidor(Camada_BaseDados& vBanco, deskdb::Recordset& vOrigem, const QString& vTabela,
                              QString vExcluir, const QString& vNaoNulos, bool vIdentidade);

}  // namespace tarvo
