#pragma once
// Errors of the database layer. Numbers are those of the original desktop engine, because callers
// branch on them (3022 duplicate key, 3010 table exists, 3031 bad password, lock errors, ...).

#include <QString>

#include <exception>

#include "common/senhas.h"

namespace tarvo {

struct DbError : std::exception {
    int numero = 0;
    QString descricao;
    QString origem;

    DbError() = default;
    DbError(int n, QString d, QString o = QStringLiteral("DAO.Database"))
        : numero(n), descricao(std::move(d)), origem(std::move(o)) {}
    const char* what() const noexcept override;

  private:
    mutable QByteArray texto_;
};

// Error numbers the callers branch on.
namespace erro {
inline constexpr int TipoIncompativel = 13;
inline constexpr int TabelaExiste = 3010;
inline constexpr int ObjetoExiste = 3012;
inline constexpr int ChaveDuplicada = 3022;
inline constexpr int ArquivoNaoEncontrado = 3024;
inline constexpr int SenhaInvalida = 3031;
inline constexpr int ErroDisco = 3043;
inline constexpr int ArquivoDanificado = 3049;
inline constexpr int SemRegistroAtual = 3021;
inline constexpr int PoucosParametros = 3061;
inline constexpr int TabelaEntradaNaoEncontrada = 3078;
inline constexpr int SintaxeExpressao = 3075;
inline constexpr int SintaxeComando = 3134;
inline constexpr int CaracteresAposFim = 3142;
inline constexpr int ChamadaOdbcFalhou = 3146;
inline constexpr int TabelaEmUso = 3211;
inline constexpr int RegistroBloqueado = 3218;
inline constexpr int TabelaBloqueada = 3262;
inline constexpr int ItemNaoEncontrado = 3265;
inline constexpr int IndicePrimarioExiste = 3283;
inline constexpr int IndiceExiste = 3284;
inline constexpr int FormatoNaoReconhecido = 3343;
inline constexpr int ObjetoNaoEncontrado = 3371;
inline constexpr int IndiceNomeExiste = 3375;
inline constexpr int TabelaNaoExiste = 3376;
inline constexpr int CampoExiste = 3380;
inline constexpr int ObjetoInvalido = 3420;
inline constexpr int OperacaoNaoPermitida = 3001;  // invalid argument / refused operation
inline constexpr int SemTransacao = 3034;
inline constexpr int SemIndiceAtual = 3019;
inline constexpr int SemAddNewOuEdit = 3020;
inline constexpr int SomenteLeitura = 3027;
inline constexpr int SemPermissao = 3033;  // also: a file outside the allowed folders
inline constexpr int ConsultaSelecaoNaoExecuta = 3065;
inline constexpr int FuncaoNaoDefinida = 3085;
inline constexpr int SintaxeDelete = 3128;
inline constexpr int InstrucaoInvalida = 3129;
inline constexpr int SintaxeUpdate = 3144;
inline constexpr int IndicadorInvalido = 3159;
inline constexpr int RegistroExcluido = 3167;
inline constexpr int CampoRepetido = 3191;
inline constexpr int BaseJaExiste = 3204;
inline constexpr int OperacaoNaoSuportada = 3251;
inline constexpr int SintaxeCreateTable = 3290;
inline constexpr int SintaxeAlterTable = 3293;
inline constexpr int CampoNulo = 3314;
inline constexpr int SenhaEmModoCompartilhado = 3621;
inline constexpr int TipoIncompativelCriterio = 3464;
inline constexpr int NaoEhIndice = 3800;
}  // namespace erro

// The engine's standard Portuguese description of an error number ("" when unknown).
QString descricaoErro(int numero);

}  // namespace tarvo
