#pragma once
// Transmission codes: 8-digit switches DDFFGGII (direction, family, group, item) stored in
// TABELA_TRANSMISSOES of the module database, their list and labels from the definition file
// "KELVAR.DLL" of the program folder, and the start-up maintenance of the rows.

#include <QString>

#include <utility>
#include <vector>

#include "store/arvore_transmissoes.h"

namespace tarvo {

class Camada_BaseDados;

inline constexpr const char* kArquivoDefinicoes = "KELVAR.DLL";

// The switch of a code; the caller's default when the code has no row. "01010000" and "1010000"
// are the same code; a code whose value is not above 0 is False. Database errors reach the caller.
bool fTransmissaoMarcada(const QString& vCodigo, bool vPadrao = false);

// Sets the switch of a code (the row is created when missing). Throws DbError.
void pDefinirTransmissao(const QString& vCodigo, bool vMarcado);
// Sets several switches in one transaction: all of them, or none when a statement fails.
void pDefinirTransmissoes(const std::vector<std::pair<QString, bool>>& codigos);

// The deciphered lines of the definition file, in file order (code = characters 1-8, label = from
// character 10). Empty when the file is missing.
std::vector<DefinicaoTransmissao> fLerDefinicoesTransmissao();

// Start-up maintenance. New codes of the definition file get a row with their inherited switch;
// rows that are not 8-digit codes go.
void pIncluirTransmissoesNovas();
// Codes with more than one row become one row, marked when any of them was.
void pRemoverTransmissoesDuplicadas();
// The code tables, product colours and product suppliers travel from the start on which the ERP
// gains their change mark.
void pLigarTransmissoesCadastrosNovos();

// Builds the tree of the configuration screen: the codes of the definition file whose data can
// exist in the ERP database (erp may be null: nothing is filtered), each with its stored switch.
void pCarregaTree(ArvoreTransmissoes& arvore, Camada_BaseDados* erp);
// Stores the check mark of every node (the configuration screen's save). Throws DbError; nothing
// changes when a statement fails.
void pGravarTransmissoes(const ArvoreTransmissoes& arvore);

}  // namespace tarvo
