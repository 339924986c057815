#pragma once
// The text report of the module configuration, as the configuration screen prints or saves it.
// The screen fills the data from its fields; the command line fills it from the stored values.

#include <QString>

#include <vector>

#include "store/arvore_transmissoes.h"

namespace tarvo {

struct DadosRelatorio {
    QString intervalo;  // as shown in the fields
    QString tempo;      // "Minuto(s)" or "Hora(s)"
    QString periodo;
    QString espera;
    QString pasta;
    QString baseTarvo;
    struct Unidade {
        QString entrada;  // the list entry: description padded to 150 characters, then the code as "00"
        bool marcada = false;
    };
    std::vector<Unidade> unidades;
    bool passivo = false;
    bool iniciarAberto = false;
    ArvoreTransmissoes arvore;
};

// The list entry of a unit: trimmed description padded with blanks to 150 characters, then the
// code as two digits (outside the visible part of the list).
QString fEntradaListaUnidade(const QString& descricao, int codigo);

// The report text, each line ending in CR LF.
QString fTextoRelatorioConfiguracao(const DadosRelatorio& d);
// "Configuração On-line (LOJA5 - 7).txt", or "(Local - 7)" for a folder path.
QString fNomeArquivoRelatorio(const QString& vPasta, int vUnidade);

// The data of the stored configuration: the fields with the screen's defaults (1, 10 and 30 for
// zero), the ERP's units (the module's list when the ERP cannot be read) with their switches,
// and the transmission tree.
DadosRelatorio fDadosRelatorioGravados();

}  // namespace tarvo
