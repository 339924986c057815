#pragma once
// The handle on the ERP database of this unit (vLocalBaseTarvo): a database object opened on it,
// ConfigBASETarvo with this unit's code, the concentrator, the ERP version and the list of the
// other units, and small look-ups on the ERP.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "db/camada_basedados.h"
#include "store/unidades.h"

namespace tarvo {

// A new database object after BASE_Definir. With a blank vLocal: the ERP database with the ERP
// password; otherwise that file (relative names are in the program folder) and the connect text
// vSenha (";pwd=..."). Throws DbError when the file cannot be opened.
std::unique_ptr<Camada_BaseDados> fAbrirBaseTarvo(const QString& vLocal = QString(),
                                                  const QString& vSenha = QString());

// True when the configured ERP database file exists; otherwise writes the importers' problem line
// "Banco de dados do Tarvo não foi encontrado." and returns false.
bool fBaseTarvoPresente();

class ConfigBASETarvo {
  public:
    // Reads the ERP database; errors reach the caller. Without a configured or readable ERP file
    // every member keeps its default.
    ConfigBASETarvo();
    // Reads everything again (after an initial load was received).
    void pInicializar();

    int vUnidadeAtual = 0;
    int vUnidadeMatriz = 0;  // 0: no unit is the concentrator
    QString vVersaoTarvo;
    // Every ERP unit except this one, by code. Unset (false) when the ERP is not configured or found.
    std::vector<ConfigBASETarvo_Unidades> TarvoUNEX;
    bool TarvoUNEXDefinido = false;

    // One statement on the ERP database (language setting on, time-out 15 seconds). False on any
    // error, no message.
    bool fExecutaSQL(const QString& vSQL, bool vRodarComoAccess, const deskdb::Parametros& parametros = {});
    // The ERP table has an index of that name (compared without regard to case).
    bool fExisteIndice(const QString& vTabela, const QString& vIndice);
    // Copies the result of a query on the ERP database into a new table "Executar_SQL" & n of the
    // file vArquivo (the first free n). True also when the statement returned no result.
    bool CarregarResultado(const QString& vSQL, const QString& vArquivo);
    // Fills TarvoUNEX from a units result (CODIGO, DESCRICAO) and refreshes the module list.
    void fPegaUNEX(deskdb::Recordset& RSUnidades);
};

// The process-wide ERP handle (created on first use; errors of the creation reach the caller).
ConfigBASETarvo& configTarvo();
bool configTarvoCarregada();
// Releases it (part of pLiberarConfiguracoes).
void liberarConfigTarvo();

// Opens the ERP file and closes it. On failure writes "Ocorreu o erro n - descrição" to the
// history and returns false (the ERP database busy, locked by a backup, missing).
bool fBaseTarvoAcessivel();
// The ERP program's version: from the text file TARVO.VERSAO beside TARVO.EXE in the ERP
// database's folder (digits as 8, shown "D1D2.D3D4.D6D7D8"), else vVersaoTarvo.
QString fVersaoTarvo();
// The version text of an 8-digit rule ("10.03.0.123" → "10.03.123"); "" when it holds no digit.
QString fVersaoDeTexto(const QString& texto);
// Description of a unit of the module list; "" when unknown.
QString fDescricaoUnidade(int vCodigo);
// NOME of an employee of the ERP; "" when there is none (or the code is not a number).
QString fNomeFuncionario(const QString& vCodigo);
// After a search: end of file on the server, no match after a seek on a desktop file.
bool fSemRegistro(const Camada_BaseDados& banco, const deskdb::Recordset& rs);
// The counter as 8 digits followed by this unit's code as 2 digits.
QString fCodigoComUnidade(double vContador);

}  // namespace tarvo
