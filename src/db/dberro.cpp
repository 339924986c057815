/*
 * Turns the engine's error numbers into text. descricaoErro looks a number up in one fixed table
 * of Portuguese descriptions, and DbError::what joins the number and the description into the
 * message that standard exception handlers print. Descriptions that hold %1 are templates: callers
 * such as deskdb's lancar and erroSqlite fill them with a table, field or file name through
 * QString::arg before throwing.
 */
#include "db/dberro.h"

#include <QHash>

namespace tarvo {

// The text is rebuilt on every call and kept in the mutable texto_ member, so the returned pointer
// stays valid until the next what() call on the same object or its destruction. For example, an
// error with numero 3022 yields "3022 - As alterações solicitadas ...", with the description
// exactly as stored, %1 included if it was never filled.
const char* DbError::what() const noexcept {
    texto_ = (QString::number(numero) + " - " + descricao).toUtf8();
    return texto_.constData();
}

QString descricaoErro(int numero) {
    // Built once, on the first call; the function-local static is initialised in a thread-safe
    // way. The order of the entries does not matter, and each number appears once.
    static const QHash<int, QString> textos = {
        {13, QStringLiteral("Tipo incompatível")},
        {3001, QStringLiteral("Argumento inválido.")},
        {3010, QStringLiteral("A tabela '%1' já existe.")},
        {3012, QStringLiteral("O objeto '%1' já existe.")},
        {3021, QStringLiteral("Nenhum registro atual.")},
        {3022,
         QStringLiteral("As alterações solicitadas para a tabela não tiveram êxito porque criariam valores "
                        "duplicados no índice, chave primária ou relação.")},
        {3024, QStringLiteral("Não foi possível encontrar o arquivo '%1'.")},
        {3027, QStringLiteral("Não é possível atualizar. Banco de dados ou objeto somente leitura.")},
        {3031, QStringLiteral("Senha inválida.")},
        {3033, QStringLiteral("Você não tem as permissões necessárias para usar o objeto '%1'.")},
        {3034, QStringLiteral("Você tentou confirmar ou reverter uma transação sem antes iniciá-la.")},
        {3043, QStringLiteral("Erro de disco ou de rede.")},
        {3049,
         QStringLiteral("Não é possível abrir o banco de dados '%1'. O arquivo pode estar danificado.")},
        {3061, QStringLiteral("Parâmetros insuficientes. Eram esperados 1.")},
        {3075, QStringLiteral("Erro de sintaxe na expressão de consulta '%1'.")},
        {3078,
         QStringLiteral("O mecanismo de banco de dados não pôde encontrar a tabela ou consulta de entrada "
                        "'%1'. Verifique se ela existe e se o nome está digitado corretamente.")},
        {3085, QStringLiteral("Função '%1' não definida na expressão.")},
        {3128, QStringLiteral("Erro de sintaxe na instrução DELETE.")},
        {3129,
         QStringLiteral("Instrução SQL inválida; era esperado 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT' ou "
                        "'UPDATE'.")},
        {3134, QStringLiteral("Erro de sintaxe na instrução INSERT INTO.")},
        {3142, QStringLiteral("Caracteres encontrados após o final da instrução SQL.")},
        {3144, QStringLiteral("Erro de sintaxe na instrução UPDATE.")},
        {3146, QStringLiteral("Falha na chamada ODBC.")},
        {3019, QStringLiteral("Operação inválida sem um índice atual.")},
        {3020, QStringLiteral("Update ou CancelUpdate sem AddNew ou Edit.")},
        {3065, QStringLiteral("Não é possível executar uma consulta seleção.")},
        {3159, QStringLiteral("Indicador inválido.")},
        {3251, QStringLiteral("A operação não é suportada para este tipo de objeto.")},
        {3621,
         QStringLiteral("Não é possível alterar a senha de um banco de dados aberto no modo compartilhado.")},
        {3167, QStringLiteral("O registro foi excluído.")},
        {3191, QStringLiteral("Não é possível definir o campo '%1' mais de uma vez.")},
        {3204, QStringLiteral("O banco de dados já existe.")},
        {3211,
         QStringLiteral("O mecanismo de banco de dados não pôde bloquear a tabela '%1' porque ela já está em "
                        "uso por outra pessoa ou processo.")},
        {3218, QStringLiteral("Não foi possível atualizar; bloqueado atualmente.")},
        {3262, QStringLiteral("Não foi possível bloquear a tabela '%1'; em uso por outro usuário.")},
        {3265, QStringLiteral("Item não encontrado nesta coleção.")},
        {3283, QStringLiteral("A chave primária já existe.")},
        {3284, QStringLiteral("O índice já existe.")},
        {3290, QStringLiteral("Erro de sintaxe na instrução CREATE TABLE.")},
        {3293, QStringLiteral("Erro de sintaxe na instrução ALTER TABLE.")},
        {3314, QStringLiteral("O campo '%1' não pode conter um valor nulo.")},
        {3343, QStringLiteral("Formato de banco de dados '%1' não reconhecido.")},
        {3371, QStringLiteral("Não foi possível encontrar a tabela ou o índice.")},
        {3375, QStringLiteral("A tabela já possui um índice chamado '%1'.")},
        {3376, QStringLiteral("A tabela '%1' não existe.")},
        {3380, QStringLiteral("O campo '%1' já existe na tabela.")},
        {3420, QStringLiteral("O objeto é inválido ou não está mais definido.")},
        {3464, QStringLiteral("Tipo de dados incompatível na expressão de critério.")},
        {3800, QStringLiteral("'%1' não é um índice nesta tabela.")},
    };
    // QHash::value returns an empty QString for a number that is not in the table, so
    // descricaoErro(9999) is "". lancar then uses its argument as the whole description.
    return textos.value(numero);
}

}  // namespace tarvo
