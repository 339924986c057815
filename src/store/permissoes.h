#pragma once
// Employee rights of the ERP (TABELA_HABILITA) and the employee login that guards receiving a
// transfer into stock and cancelling such a receipt. The login window draws this; the transfers
// screen and menu test vFuncionario after it.

#include <QString>

#include <vector>

namespace tarvo {

// Permission codes (TABELA_HABILITA.CODIGO) of the two guarded operations.
inline constexpr int kPermissaoReceber = 2010300;  // receive a transfer into stock
inline constexpr int kPermissaoExcluir = 3050104;  // cancel a receipt
// The employee code that holds every right.
inline constexpr int kFuncionarioTodosDireitos = -1;

// The code of an operation tag: "EXCLUIR" → 3050104, anything else ("RECEBER") → 2010300.
int fCodigoPermissao(const QString& vOperacao);

// The employee's right vCodigo. -1 has every right. Without a row: vTrue (nothing is written).
// With a row: vAtualizar stores vTrue as the right and answers vTrue; otherwise its HABILITADO.
// Errors of the ERP database reach the caller (DbError).
bool fPermissao(int vCodigo, int vFuncionario, bool vAtualizar, bool vTrue);

struct FuncionarioLogin {
    int codigo = 0;
    QString nome;
};
// Employees who may log in at this unit: managers, sellers, operators and office staff of every
// unit (LOJA -1) or of this one, by name. Only names and codes: the password fields stay in the
// database until one is checked. Errors reach the caller (DbError).
std::vector<FuncionarioLogin> fFuncionariosLogin();

enum class ResultadoLogin {
    Autorizado,
    SenhaInvalida,  // the employee has the right but the password is wrong
    SemPermissao,   // the employee lacks the right (whatever the password)
};
// Checks the typed password of an employee (scrambled, against SENHA or SENHA & SENHA_AUXILIAR)
// and the right of the operation ("RECEBER" or "EXCLUIR"). Errors reach the caller (DbError).
ResultadoLogin fVerificarLogin(int vCodigoFuncionario, const QString& vSenha, const QString& vOperacao);

// The employee the last login authorised; 0 when none (callers stop when it is 0 or less).
int& vFuncionario();

}  // namespace tarvo
