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
}  // namespace erro

// The engine's standard Portuguese description of an error number ("" when unknown).
QString descricaoErro(int numero);

}  // namespace tarvo
