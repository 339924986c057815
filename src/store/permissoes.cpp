/*
 * Checks employee rights and logins against the ERP database. The login list reads only names and
 * codes. The login check reads the stored password pair, scrambles the typed text for comparison,
 * and then asks fPermissao for the operation's right. Each function opens its own ERP database
 * object. The authorised employee is kept in the shared store state through vFuncionario.
 */
#include "store/permissoes.h"

#include "common/cifra.h"
#include "db/camada_basedados.h"
#include "store/config_tarvo.h"
#include "store/estado_loja.h"
#include "store/valores.h"

namespace tarvo {

int fCodigoPermissao(const QString& vOperacao) {
    // The tag is trimmed and upper-cased, so " excluir " also maps to the cancel code. Any other
    // text, including an empty one, gives the receive code.
    return vOperacao.trimmed().toUpper() == QLatin1String("EXCLUIR") ? kPermissaoExcluir : kPermissaoReceber;
}

bool fPermissao(int vCodigo, int vFuncionario, bool vAtualizar, bool vTrue) {
    // This returns before any database is opened.
    if (vFuncionario == kFuncionarioTodosDireitos) return true;
    auto banco = fAbrirBaseTarvo();
    auto rs = banco->CONSULTA_Carregar("SELECT * FROM TABELA_HABILITA WHERE CODIGO=? AND FUNCIONARIO=?",
                                       deskdb::Parametros{vCodigo, vFuncionario}, false, true, 270);
    // A null recordset counts as a missing row, so the caller's vTrue is the answer.
    if (!rs || rs->Eof()) return vTrue;
    if (!vAtualizar) return lerBooleano(*rs, "HABILITADO");
    rs->Close();
    banco->COMANDO_Executar("UPDATE TABELA_HABILITA SET HABILITADO=? WHERE CODIGO=? AND FUNCIONARIO=?",
                            deskdb::Parametros{vTrue, vCodigo, vFuncionario}, true, false, true, 15);
    return vTrue;
}

std::vector<FuncionarioLogin> fFuncionariosLogin() {
    auto banco = fAbrirBaseTarvo();
    // The true literal comes from the database layer and is spliced into the text. Only the unit
    // is passed as a parameter.
    const QString t = banco->Con_Boolean(true);
    const int unidade = configTarvo().vUnidadeAtual;
    auto rs = banco->CONSULTA_Carregar(
        "SELECT NOME, CODIGO FROM TABELA_FUN WHERE (GERENTE = " + t + " OR VENDEDOR = " + t +
            " OR OPERADOR = " + t + " OR ADMINISTRATIVO = " + t + ") AND (LOJA IN (-1, ?)) ORDER BY NOME",
        deskdb::Parametros{unidade}, false, true, 270);
    std::vector<FuncionarioLogin> lista;
    for (; rs && !rs->Eof(); rs->MoveNext())
        lista.push_back({lerInteiro(*rs, "CODIGO"), lerTexto(*rs, "NOME")});
    return lista;
}

ResultadoLogin fVerificarLogin(int vCodigoFuncionario, const QString& vSenha, const QString& vOperacao) {
    QString senha, auxiliar;
    {
        // The inner block ends this database object before fPermissao opens another one.
        auto banco = fAbrirBaseTarvo();
        auto rs = banco->CONSULTA_Carregar("SELECT SENHA, SENHA_AUXILIAR FROM TABELA_FUN WHERE CODIGO=?",
                                           deskdb::Parametros{vCodigoFuncionario}, false, true, 270);
        if (rs && !rs->Eof()) {
            senha = lerTexto(*rs, "SENHA");
            auxiliar = lerTexto(*rs, "SENHA_AUXILIAR");
        }
    }
    const QString cifrada = fCifrarSenha(vSenha);
    // Long passwords are stored split over the two fields; such a password must be typed whole (its
    // first part alone matching SENHA would let a shorter text in).
    const bool senhaCerta =
        !senha.isEmpty() && (auxiliar.isEmpty() ? cifrada == senha : cifrada == senha + auxiliar);
    // The login never grants a right that has no row (vTrue False).
    const bool permitido = fPermissao(fCodigoPermissao(vOperacao), vCodigoFuncionario, false, false);
    if (senhaCerta && permitido) return ResultadoLogin::Autorizado;
    // The password decides between the two failures only when the right exists.
    return permitido ? ResultadoLogin::SenhaInvalida : ResultadoLogin::SemPermissao;
}

// This is a reference into the shared state, so an assignment changes what later callers read.
// reiniciarEstadoLoja sets it back to 0.
int& vFuncionario() {
    return estadoLoja().vFuncionario;
}

}  // namespace tarvo
