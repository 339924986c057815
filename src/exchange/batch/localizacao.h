#pragma once
// Hand-off of newly received products to the product-location program of the network (a sibling
// program this module only starts): their codes, twenty at a time, with the ERP database's folder.

#include <QString>

namespace tarvo {

class Camada_BaseDados;

// Name of the location program in the program folder (looked up without regard to case).
inline constexpr const char* kProgramaLocalizacao = "locus";

// pEnviarCodigosLocalizacao: for each batch of twenty codes of vProdutosNovos, a command-line log
// file "LOG_MySql<time>.TXT" in the program folder, a history line, and the program started with
// one argument (the ERP folder, ";GRAVAR_CODIGOS;" and the codes), never through a shell. Nothing
// happens when the program is not in the program folder.
void pEnviarCodigosLocalizacao();

// pTrocarCodigoLocalizacao (vAntigo, vNovo): tells the location program that a product changed its
// code (argument: the ERP folder, ";TROCAR;", old, new and the product's description), with its
// command-line log file and history line, started the same way. vBanco: the ERP database the
// caller holds open (an importer inside its transaction, where the new code already stands).
void pTrocarCodigoLocalizacao(const QString& vAntigo, const QString& vNovo, Camada_BaseDados& vBanco);

}  // namespace tarvo
