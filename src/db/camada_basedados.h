#pragma once
// Camada_BaseDados: the one object interface over the ERP database (and any other database file a
// caller needs): opening, commands, queries, the error record, dialect expressions (Con_*) and the
// record editor (EDITAR_*).
//
// Error mode: with vRotinaQueChamaTemTratamentoErro True a method lets the engine's DbError reach
// the caller unchanged; with False it catches it, fills ErroNumero/ErroDescricao, reports through
// Erro_Tratar and returns.

#include "db/deskdb.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvo {

namespace servidor {
class ServidorPg;
}

// One queued field/value pair of the record editor.
struct Camada_BaseDados_Estrutura {
    QString comCampo;
    QString comValor;  // the value as SQL text (what messages show)
    // The typed value and its vTipo, kept so values that came from outside can be bound as
    // parameters instead of being spliced into the statement.
    QVariant valor;
    int tipo = -1;
    // A bound value's text is written only when a message needs it: until then comValor is empty
    // and this holds the value as the caller gave it.
    QVariant original;
};

class Camada_BaseDados {
  public:
    Camada_BaseDados();
    ~Camada_BaseDados();
    Camada_BaseDados(const Camada_BaseDados&) = delete;
    Camada_BaseDados& operator=(const Camada_BaseDados&) = delete;

    // ---- public members, in the documented order ----
    std::shared_ptr<deskdb::Database> BancoDados;  // null when none is open
    QString BancoDados_Local;
    QString BancoDados_Senha;  // ";pwd=" + password
    std::int32_t RegistrosAfetados = 0;
    std::int32_t ErroNumero = 0;
    QString ErroDescricao;
    std::int32_t TipoBancoDados = 0;  // 0 desktop file, 1 server through linked tables
    QString SQL_Servidor;
    QString SQL_User;
    QString SQL_Base;
    QString SQL_Password;
    QString cConsultaExecutar;
    QString cConsultaPadrao;
    QList<Camada_BaseDados_Estrutura> EditarCampoValor;
    QString CodigoFluxoTemp;
    QString CodigoMovTemp;
    QString CodigoMovBancariaTemp;
    QString CodigoChequeTemp;
    QString CodigoCreditoTemp;
    QString CodigoSenhaTemp;
    QString CodigoCupomTemp;
    std::int16_t MinhaUN = 1;
    QString MinhaMaquina = QStringLiteral("99");
    QString VersaoBase;
    QString VersaoCompletaBase;
    bool EmTransacao = false;
    QString vBancoOriginal_Conexao;

    // ---- opening ----
    void BASE_Definir(QString vLocal, const QString& vSenha, bool vRotinaQueChamaTemTratamentoErro = true,
                      bool vCopiarSQLParaTemp = false, bool vTenhoDadosBancoOriginal = false,
                      bool vTrocarSenha = false, bool vSQLServerNaoExcluirTemporario = false,
                      bool vForcarUtilizacaoSQLServerLocal = false);
    // Closes the database (errors ignored).
    void BASE_Fechar();

    // ---- commands and queries ----
    // Runs one action statement and sets RegistrosAfetados. The statement as finally sent
    // (rewritten on the server path) is kept in UltimoComando().
    void COMANDO_Executar(const QString& vSQL, bool vRotinaQueChamaTemTratamentoErro = false,
                          bool vRodarComoAccess = false, bool vDefinirIdioma = false,
                          std::int16_t vTimeOut = 60);
    // The same with values bound to the "?" of the statement (for every value from outside).
    void COMANDO_Executar(const QString& vSQL, const deskdb::Parametros& vParametros,
                          bool vRotinaQueChamaTemTratamentoErro = false, bool vRodarComoAccess = false,
                          bool vDefinirIdioma = false, std::int16_t vTimeOut = 60);
    const QString& UltimoComando() const { return ultimoComando_; }
    // Server database only (elsewhere nothing changes): while vAoFalhar is set, the pass-through
    // action statements whose errors reach the caller are deferred to the connection's next window
    // (ServidorPg::adiarPassagem) with RegistrosAfetados 0; a deferred statement's failure is handed
    // to the vAoFalhar set when it was queued, which may raise it. An empty function ends the mode
    // (what is queued still goes before the next statement); COMANDO_EnviarAdiados sends it now.
    void COMANDO_Adiar(std::function<void(const DbError&)> vAoFalhar);
    void COMANDO_EnviarAdiados();
    // Server database only: streams the rows of a query on a desktop file (its columns in the order
    // of vColunas) into the server table vTabela (vColunas). Date serials become timestamps, -1/0
    // become 1/0 in bit columns. Joins the workspace's transaction like every server statement.
    // Sets and returns RegistrosAfetados; errors reach the caller as DbError (a duplicate key is
    // 3022). An empty source copies nothing and is no error.
    int COMANDO_CopiarParaServidor(deskdb::Database& vOrigem, const QString& vConsultaOrigem,
                                   const QString& vTabela, const QStringList& vColunas,
                                   std::int16_t vTimeOut = 270);

    // A statement or a table name. Null on a caught error or without an open database.
    std::unique_ptr<deskdb::Recordset> CONSULTA_Carregar(const QString& vSQL, bool vEdit = false,
                                                         bool vRotinaQueChamaTemTratamentoErro = false,
                                                         std::int16_t vTimeOut = 60);
    std::unique_ptr<deskdb::Recordset> CONSULTA_Carregar(const QString& vSQL,
                                                         const deskdb::Parametros& vParametros,
                                                         bool vEdit = false,
                                                         bool vRotinaQueChamaTemTratamentoErro = false,
                                                         std::int16_t vTimeOut = 60);
    void CONSULTA_CriarConsultaPassagem(bool vExecutar);

    // ---- probes ----
    bool Existe_Tabela(const QString& vTabela);
    bool Existe_Campo(const QString& vTabela, const QString& vCampo);
    bool Outros_Arquivos_ExisteDiretorio(const QString& vDiretorio) const;
    bool Outros_Arquivos_ExisteArquivo(const QString& vPath) const;
    QString Outros_Arquivos_RetornaBanco(const QString& vLocalBanco) const;
    void pExcluirArquivoLocal(const QString& vArquivo) const;
    void Outros_Buscar_Dados_CFG();
    QString Outros_BuscarNumeroMaquinas() const { return QStringLiteral("99"); }

    // ---- the error record ----
    void Erro_Limpar();
    void Erro_Carregar();
    // Loads a caught engine error as the pending error (then Erro_Carregar fills the record).
    void Erro_Definir(const DbError& e);
    int Erro_Tratar(bool vMostrarErro, const QString& vRotinaErro, const QString& vDetalhe, bool vAtualizacao,
                    bool vLinkDuplicado, bool vMsgMovimentacao, const QString& sSql);
    QString Func_Get_Error_DAO();

    // ---- dialect expressions (pure text functions of their arguments and TipoBancoDados) ----
    QString Con_DataHora(const QVariant& vExpressao, bool vComHora = false, bool vComFormatacao = true,
                         bool vComApostrofe = true, bool vSoHora = false) const;
    QString Con_Texto(const QVariant& vExpressao) const;
    QString Con_Boolean(bool vTrue) const;
    QString Con_Valor(const QVariant& vValor, bool vDivisao = false) const;
    QString Con_IsNull(const QString& vExpressao, bool vNot = false) const;
    QString Con_IIf(const QString& vExpressao, const QString& vParteVerdadeira, const QString& vParteFalsa,
                    bool vNaoFinalizar = false) const;
    QString Con_Idioma() const;

    // ---- record editor ----
    void EDITAR_CampoValor(const QString& vCampo, const QVariant& vValor, std::int32_t vTipo);
    void EDITAR_Executar_INSERT(const QString& vTabela, bool vRotinaQueChamaTemTratamentoErro = false,
                                bool vCopiandoRegistro = false, bool bInsert_Key_Unidade_Negocio = false);
    void EDITAR_Executar_UPDATE(const QString& vTabela, const QString& vWhere,
                                bool vRotinaQueChamaTemTratamentoErro = false, bool vRodarComoAccess = false,
                                std::int16_t vTimeOut = 60);
    // The same with values bound to the "?" of vWhere (a key taken from a received record).
    void EDITAR_Executar_UPDATE(const QString& vTabela, const QString& vWhere,
                                const deskdb::Parametros& vParametrosWhere,
                                bool vRotinaQueChamaTemTratamentoErro = false, bool vRodarComoAccess = false,
                                std::int16_t vTimeOut = 60);
    void EDITAR_Limpar();
    bool EDITAR_CopiarRegistros(deskdb::Recordset& RSTabelaOrigem, const QString& vRestricoes,
                                const QString& vNaoNulos, const QString& vTabelaRecebidaDireto);

    QString Editar_Buscar_CodigoFluxo();
    QString Editar_Buscar_CodigoMov();
    QString Editar_Buscar_CodigoMovBancaria();
    QString Editar_Buscar_CodigoCheque();
    QString Editar_Buscar_CodigoCredito();
    QString Editar_Buscar_CodigoSenha();
    QString Editar_Buscar_CodigoCupom();
    void Editar_Trocar_CodigoFluxo();
    void Editar_Trocar_CodigoMov();
    void Editar_Trocar_CodigoMovBancaria();
    void Editar_Trocar_CodigoCheque();
    void Editar_Trocar_CodigoCredito();
    void Editar_Trocar_CodigoSenha();
    void Editar_Trocar_CodigoCupom();

  private:
    // One pair of the editor's queue; a bound value's text only with vComTexto.
    Camada_BaseDados_Estrutura montarPar(const QString& vCampo, const QVariant& vValor, std::int32_t vTipo,
                                         bool vComTexto) const;
    // A pair's value as SQL text (what messages show).
    QString textoDoPar(const Camada_BaseDados_Estrutura& par) const;
    void executarComando(const QString& vSQL, const deskdb::Parametros* parametros, bool vRotina,
                         bool vRodarComoAccess, bool vDefinirIdioma, std::int16_t vTimeOut);
    std::unique_ptr<deskdb::Recordset> carregarConsulta(const QString& vSQL,
                                                        const deskdb::Parametros* parametros, bool vEdit,
                                                        bool vRotina, std::int16_t vTimeOut);
    void abrirArquivo(const QString& vLocal, const QString& vSenha);
    // The desktop engine's rule on both kinds of database: an INSERT that inserts nothing fails
    // (error 3022, the queue cleared), unless it writes into another file.
    void recusarInsercaoVazia(const QString& vSQL, int registros);

    // Server path (camada_servidor.cpp): the working copy of the front-end file, the connection,
    // statements and queries on the server.
    bool usarCopiaDeTrabalho(const QString& vLocal, const QString& vSenha, bool vRotina,
                             bool vSQLServerNaoExcluirTemporario);
    void conectarServidor();
    int executarNoServidor(const QString& vSQL, const deskdb::Parametros* parametros, bool vRodarComoAccess,
                           bool vDefinirIdioma, std::int16_t vTimeOut, bool vAdiar = false);
    std::unique_ptr<deskdb::Recordset> consultarNoServidor(const QString& vSQL,
                                                           const deskdb::Parametros* parametros, bool vEdit,
                                                           std::int16_t vTimeOut);

    std::function<void(const DbError&)> aoFalharAdiado_;
    std::optional<DbError> erroPendente_;
    QString ultimoComando_;
    // Server case: the source file of a working copy and the link recorded when it was made.
    QString caminhoOrigem_;
    QString conexaoCopia_;
    QString caminhoCopia_;
    std::shared_ptr<servidor::ServidorPg> servidor_;
    // Pass-through query objects already made in the open file with its current link: they are
    // written once per opening, not before every statement.
    QStringList consultasPassagemProntas_;
    // The destination columns of the last record copy (EDITAR_CopiarRegistros): which source
    // columns the destination table has, kept while the table and the source's columns stay.
    struct ColunasCopia {
        QString tabela;
        QStringList origem;
        std::vector<char> presentes;
    };
    ColunasCopia colunasCopia_;
};

}  // namespace tarvo
