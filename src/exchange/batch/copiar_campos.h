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

    std::vector<Par> pares_;
    QHash<QString, Marcas> marcas_;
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

}  // namespace tarvo
