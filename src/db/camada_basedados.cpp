// Camada_BaseDados: opening, commands, queries, probes and the error record. The dialect
// expressions live in camada_con.cpp and the record editor in camada_editar.cpp.

#include "db/camada_basedados.h"

#include "common/arquivos.h"
#include "common/prompt.h"
#include "common/vb.h"
#include "db/servidor_pg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tarvo {

namespace {

// The two values TipoBancoDados takes here; Erro_Tratar returns 0 at once for any other value.
constexpr int kDesktop = 0;
constexpr int kServidor = 1;
const QString kCrLf = QStringLiteral("\r\n");

// Engine error numbers that Erro_Tratar treats as a busy database: it offers Retry/Cancel instead
// of the plain message, even when vMostrarErro is false.
bool ehErroBloqueio(int n) {
    static const int lista[] = {3008, 3046, 3072, 3158, 3186, 3187, 3188, 3189, 3197, 3218, 3260, 3261, 3263};
    for (int x : lista)
        if (x == n) return true;
    return false;
}

// Builds the connect suffix from a password. Empty stays empty, and text already holding "pwd=" in
// any case passes unchanged. For example, "abc" becomes ";pwd=abc" and ";PWD=abc" stays
// ";PWD=abc".
QString connectDeSenha(const QString& vSenha) {
    if (vSenha.isEmpty() || vSenha.contains(QLatin1String("pwd="), Qt::CaseInsensitive)) return vSenha;
    return ";pwd=" + vSenha;
}

}  // namespace

Camada_BaseDados::Camada_BaseDados() = default;

// Closing here means a destroyed object never keeps the file or the server connection open.
Camada_BaseDados::~Camada_BaseDados() {
    BASE_Fechar();
}

// Drops the pass-through cache and the copy-column cache along with the handles, so the next
// opening writes its query objects again and looks columns up afresh. A second call finds
// BancoDados null and only resets empty members.
void Camada_BaseDados::BASE_Fechar() {
    try {
        if (BancoDados) BancoDados->Close();
    } catch (const DbError&) {
        // Closing goes on: the handles below are dropped whatever the file says.
    }
    BancoDados.reset();
    servidor_.reset();
    consultasPassagemProntas_.clear();
    colunasCopia_ = {};
}

void Camada_BaseDados::abrirArquivo(const QString& vLocal, const QString& vSenha) {
    BancoDados = deskdb::Database::OpenDatabase(vLocal, false, false, connectDeSenha(vSenha));
}

// Order matters: clear the record, close the old database, open the new one, classify it by
// TABELA_CONFIG's link, then connect and read the configuration. A caught error leaves whatever
// was set before it failed.
void Camada_BaseDados::BASE_Definir(QString vLocal, const QString& vSenha,
                                    bool vRotinaQueChamaTemTratamentoErro, bool vCopiarSQLParaTemp,
                                    bool vTenhoDadosBancoOriginal, bool /*vTrocarSenha*/,
                                    bool vSQLServerNaoExcluirTemporario,
                                    bool vForcarUtilizacaoSQLServerLocal) {
    Erro_Limpar();
    try {
        BASE_Fechar();
        if (vForcarUtilizacaoSQLServerLocal) {
            // Forcing the local copy redirects the path to a fixed folder under the home
            // directory, keeping only the file name. For example, "C:\dados\erp.mdb" becomes home
            // + "/Temp/Online/erp.mdb". It also keeps the link stored by an earlier call.
            vCopiarSQLParaTemp = false;
            vTenhoDadosBancoOriginal = true;
            vLocal = QDir::homePath() + "/Temp/Online/" + Outros_Arquivos_RetornaBanco(vLocal);
        }
        BancoDados_Local = vLocal;
        BancoDados_Senha = vSenha;
        abrirArquivo(vLocal, vSenha);
        TipoBancoDados = kDesktop;
        // Without TABELA_CONFIG the file stays desktop. servidor_ was reset by BASE_Fechar, so
        // this asks the file's own table definitions.
        if (Existe_Tabela(QStringLiteral("TABELA_CONFIG"))) {
            const QString conexao = BancoDados->TableDefs(QStringLiteral("TABELA_CONFIG")).Connect;
            TipoBancoDados = conexao.trimmed().isEmpty() ? kDesktop : kServidor;
            // With vTenhoDadosBancoOriginal the origin path and link from an earlier call are
            // kept. The server credentials below are then read from that kept link, not from this
            // file's.
            if (!vTenhoDadosBancoOriginal) {
                caminhoOrigem_ = vLocal;
                vBancoOriginal_Conexao = conexao;
            }
            if (TipoBancoDados == kServidor) {
                SQL_Servidor = valorChave(vBancoOriginal_Conexao, QStringLiteral("SERVER="));
                SQL_User = valorChave(vBancoOriginal_Conexao, QStringLiteral("UID="));
                SQL_Base = valorChave(vBancoOriginal_Conexao, QStringLiteral("DATABASE="));
                SQL_Password = valorChave(vBancoOriginal_Conexao, QStringLiteral("PWD="));
            }
        }
        if (TipoBancoDados == kServidor) {
            // Each workstation works on its own copy of the front-end file; the object is then
            // defined again on that copy.
            if (vCopiarSQLParaTemp && usarCopiaDeTrabalho(vLocal, vSenha, vRotinaQueChamaTemTratamentoErro,
                                                          vSQLServerNaoExcluirTemporario))
                return;
            conectarServidor();
        }
        // Read after connecting, because on a server database Existe_Campo and the query go
        // through servidor_.
        Outros_Buscar_Dados_CFG();
        MinhaMaquina = Outros_BuscarNumeroMaquinas();
    } catch (const DbError& e) {
        // With caller handling, the DbError leaves unchanged; otherwise it is recorded and shown,
        // and the method returns normally.
        if (vRotinaQueChamaTemTratamentoErro) throw;
        Erro_Definir(e);
        Erro_Carregar();
        Erro_Tratar(true, QStringLiteral("Camada_BaseDados.BASE_Definir"), QString(), false, false, false,
                    QString());
    }
}

// ---------------------------------------------------------------- commands

void Camada_BaseDados::COMANDO_Executar(const QString& vSQL, bool vRotina, bool vRodarComoAccess,
                                        bool vDefinirIdioma, std::int16_t vTimeOut) {
    executarComando(vSQL, nullptr, vRotina, vRodarComoAccess, vDefinirIdioma, vTimeOut);
}

void Camada_BaseDados::COMANDO_Executar(const QString& vSQL, const deskdb::Parametros& vParametros,
                                        bool vRotina, bool vRodarComoAccess, bool vDefinirIdioma,
                                        std::int16_t vTimeOut) {
    executarComando(vSQL, &vParametros, vRotina, vRodarComoAccess, vDefinirIdioma, vTimeOut);
}

// Only an INSERT reporting 0 rows is refused. For example, "insert into T select ... where 0=1"
// throws, while an UPDATE touching no rows, or an INSERT naming another Access file, returns
// quietly.
void Camada_BaseDados::recusarInsercaoVazia(const QString& vSQL, int registros) {
    // An append into another file that copies no rows there is normal. The test ignores case:
    // callers write "[MS Access;DATABASE=".
    if (registros != 0 || vSQL.trimmed().left(6).compare(QLatin1String("INSERT"), Qt::CaseInsensitive) != 0 ||
        vSQL.contains(QLatin1String("MS ACCESS;DATABASE"), Qt::CaseInsensitive))
        return;
    // The editor queue is emptied before the throw, so a refused editor insert leaves no pairs
    // behind for the next statement.
    EDITAR_Limpar();
    throw DbError(erro::ChaveDuplicada,
                  descricaoErro(erro::ChaveDuplicada) + kCrLf + kCrLf + "RecordsAffected = 0" + kCrLf +
                      "Comando: " + fOcultarSenhas(vSQL),
                  QStringLiteral("DAO.Database"));
}

void Camada_BaseDados::executarComando(const QString& vSQL, const deskdb::Parametros* parametros,
                                       bool vRotina, bool vRodarComoAccess, bool vDefinirIdioma,
                                       std::int16_t vTimeOut) {
    // Without a database nothing runs and nothing is reported (callers read ErroNumero as it was).
    if (!BancoDados) return;
    // Cleared before running, so a success leaves ErroNumero 0 and RegistrosAfetados 0 until the
    // engine reports a count.
    Erro_Limpar();
    RegistrosAfetados = 0;
    ultimoComando_ = vSQL;
    // A change of a table's columns: the copier looks them up again.
    static const QRegularExpression ddl(QStringLiteral(R"(^\s*(ALTER|CREATE|DROP)\s)"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Matches only statements beginning with ALTER, CREATE or DROP followed by whitespace. "CREATE
    // TABLE X" clears the cache; "SELECT ... DROP" does not.
    if (ddl.match(vSQL).hasMatch()) colunasCopia_ = {};
    try {
        if (TipoBancoDados == kServidor) {
            // Only statements whose errors reach the caller, and that are not run as desktop SQL,
            // are eligible for deferral.
            RegistrosAfetados = executarNoServidor(vSQL, parametros, vRodarComoAccess, vDefinirIdioma,
                                                   vTimeOut, vRotina && !vRodarComoAccess);
        } else {
            const int n = BancoDados->Execute(vSQL, parametros ? *parametros : deskdb::Parametros{});
            // Checked before RegistrosAfetados is set, so a refused insert leaves it at 0.
            recusarInsercaoVazia(vSQL, n);
            RegistrosAfetados = n;
        }
    } catch (const DbError& e) {
        if (vRotina) throw;
        Erro_Definir(e);
        Erro_Carregar();
        // The server's error list is appended as detail, and the message tells the user to redo
        // the operation.
        Erro_Tratar(true, QStringLiteral("Camada_BaseDados.COMANDO_Executar"), Func_Get_Error_DAO(), false,
                    false, true, " SQL = " + fOcultarSenhas(vSQL));
    }
}

// ---------------------------------------------------------------- queries

std::unique_ptr<deskdb::Recordset> Camada_BaseDados::CONSULTA_Carregar(const QString& vSQL, bool vEdit,
                                                                       bool vRotina, std::int16_t vTimeOut) {
    return carregarConsulta(vSQL, nullptr, vEdit, vRotina, vTimeOut);
}

std::unique_ptr<deskdb::Recordset> Camada_BaseDados::CONSULTA_Carregar(const QString& vSQL,
                                                                       const deskdb::Parametros& vParametros,
                                                                       bool vEdit, bool vRotina,
                                                                       std::int16_t vTimeOut) {
    return carregarConsulta(vSQL, &vParametros, vEdit, vRotina, vTimeOut);
}

std::unique_ptr<deskdb::Recordset> Camada_BaseDados::carregarConsulta(const QString& vSQL,
                                                                      const deskdb::Parametros* parametros,
                                                                      bool vEdit, bool vRotina,
                                                                      std::int16_t vTimeOut) {
    if (!BancoDados) return nullptr;
    Erro_Limpar();
    // Inside a transaction every query waits 3 seconds at most, whatever the caller passed.
    if (EmTransacao) vTimeOut = 3;
    QString texto = vSQL;
    try {
        // On the server a bare table name becomes a statement: "TABELA_CONFIG" is sent as "SELECT
        // * FROM TABELA_CONFIG". The desktop engine opens the name directly.
        if (TipoBancoDados == kServidor &&
            texto.trimmed().startsWith(QLatin1String("TABELA_"), Qt::CaseInsensitive))
            texto = "SELECT * FROM " + texto;
        if (TipoBancoDados == kServidor) return consultarNoServidor(texto, parametros, vEdit, vTimeOut);
        const deskdb::Parametros p = parametros ? *parametros : deskdb::Parametros{};
        // vEdit picks an editable recordset; otherwise a read-only snapshot is opened.
        return BancoDados->OpenRecordset(
            texto, vEdit ? deskdb::TipoRecordset::Padrao : deskdb::TipoRecordset::Snapshot, 0, p);
    } catch (const DbError& e) {
        if (vRotina) throw;
        Erro_Definir(e);
        Erro_Carregar();
        Erro_Tratar(true, QStringLiteral("Camada_BaseDados.CONSULTA_Carregar"), QString(), false, false, true,
                    " SQL = " + fOcultarSenhas(texto));
        return nullptr;
    }
}

// Names default to the executable's base name plus a suffix: a program "tarvo" uses
// "tarvoConsultaExecutar" and "tarvoConsultaPadrao". Names set by the caller are kept.
void Camada_BaseDados::CONSULTA_CriarConsultaPassagem(bool vExecutar) {
    if (!BancoDados) return;
    // The program's path is looked up (a file probe) only while a name is still missing: this runs
    // before every pass-through statement.
    if (cConsultaExecutar.isEmpty() || cConsultaPadrao.isEmpty()) {
        const QString executavel = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        if (cConsultaExecutar.isEmpty()) cConsultaExecutar = executavel + "ConsultaExecutar";
        if (cConsultaPadrao.isEmpty()) cConsultaPadrao = executavel + "ConsultaPadrao";
    }
    const QString nome = vExecutar ? cConsultaExecutar : cConsultaPadrao;
    // Already written during this opening with the current link, so nothing is touched.
    if (consultasPassagemProntas_.contains(nome)) return;
    try {
        const QString conexao = BancoDados->TableDefs(QStringLiteral("TABELA_CONFIG")).Connect;
        deskdb::QueryDef q;
        q.Name = nome;
        q.SQL = QStringLiteral("SELECT VERSAO FROM TABELA_CONFIG");
        q.Connect = conexao;
        q.ReturnsRecords = true;
        try {
            // An existing object is rewritten only when its link differs from TABELA_CONFIG's. Any
            // other creation error goes to the outer handler.
            BancoDados->CreateQueryDef(q);
        } catch (const DbError& e) {
            if (e.numero != erro::ObjetoExiste) throw;
            auto atual = BancoDados->QueryDefs(nome);
            if (atual && atual->Connect != conexao) {
                atual->Connect = conexao;
                atual->ReturnsRecords = true;
                BancoDados->SaveQueryDef(*atual);
            }
        }
        // Cached only on success; after a reported error the next call tries again.
        consultasPassagemProntas_ << nome;
    } catch (const DbError& e) {
        // Errors here are always recorded and shown; this method has no mode that lets them reach
        // the caller.
        Erro_Definir(e);
        Erro_Carregar();
        Erro_Tratar(true, QStringLiteral("Camada_BaseDados.CONSULTA_CriarConsultaPassagem"), QString(), false,
                    false, true, QString());
    }
}

// ---------------------------------------------------------------- probes

bool Camada_BaseDados::Existe_Tabela(const QString& vTabela) {
    if (!BancoDados) return false;
    // Any DbError from the desktop lookup counts as a missing table.
    if (servidor_) return servidor_->existeTabela(vTabela);
    try {
        BancoDados->TableDefs(vTabela);
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// Field names are compared ignoring case. A missing table, or any lookup error, gives false.
bool Camada_BaseDados::Existe_Campo(const QString& vTabela, const QString& vCampo) {
    if (!BancoDados) return false;
    if (servidor_) return servidor_->existeCampo(vTabela, vCampo);
    try {
        for (const auto& f : BancoDados->TableDefs(vTabela).Fields)
            if (f.Name.compare(vCampo, Qt::CaseInsensitive) == 0) return true;
    } catch (const DbError&) {
    }
    return false;
}

bool Camada_BaseDados::Outros_Arquivos_ExisteDiretorio(const QString& vDiretorio) const {
    // Backslashes are turned into slashes before probing: "C:\a\b" is checked as "C:/a/b".
    return QFileInfo(QString(vDiretorio).replace('\\', '/')).isDir();
}

bool Camada_BaseDados::Outros_Arquivos_ExisteArquivo(const QString& vPath) const {
    return fExisteArquivo(QString(vPath).replace('\\', '/'));
}

QString Camada_BaseDados::Outros_Arquivos_RetornaBanco(const QString& vLocalBanco) const {
    // Takes the text after the last separator of either kind. For example, "C:\x/y\erp.mdb" gives
    // "erp.mdb", a string with no separator comes back whole, and a trailing separator gives "".
    const int i = std::max(vLocalBanco.lastIndexOf('\\'), vLocalBanco.lastIndexOf('/'));
    return i < 0 ? vLocalBanco : vLocalBanco.mid(i + 1);
}

void Camada_BaseDados::pExcluirArquivoLocal(const QString& vArquivo) const {
    // Whether the removal succeeded is not reported.
    QFile::remove(QString(vArquivo).replace('\\', '/'));
}

void Camada_BaseDados::Outros_Buscar_Dados_CFG() {
    // Defaults come first, so a file without both fields, or with an empty table, leaves MinhaUN 1
    // and both versions empty.
    MinhaUN = 1;
    VersaoBase.clear();
    VersaoCompletaBase.clear();
    if (!Existe_Campo(QStringLiteral("TABELA_CONFIG"), QStringLiteral("MINHA_UN")) ||
        !Existe_Campo(QStringLiteral("TABELA_CONFIG"), QStringLiteral("VERSAO")))
        return;
    // Caller-handling mode: a query error leaves this method as DbError, which inside BASE_Definir
    // lands in its catch.
    auto rs = CONSULTA_Carregar(QStringLiteral("TABELA_CONFIG"), false, true, 10);
    if (!rs || rs->Eof()) return;
    const QVariant un = rs->valor(QStringLiteral("MINHA_UN"));
    MinhaUN = (!un.isValid() || un.isNull()) ? 1 : static_cast<std::int16_t>(un.toInt());
    const QVariant versao = rs->valor(QStringLiteral("VERSAO"));
    VersaoCompletaBase = (!versao.isValid() || versao.isNull()) ? QString() : versao.toString();
    // The base's major version from the first two characters. For example, "3.01.07" gives "3."
    // and then "3", while "12.04" gives "12".
    VersaoBase = VersaoCompletaBase.left(2);
    if (VersaoBase.size() == 2 && VersaoBase[1] == '.') VersaoBase = VersaoBase.left(1);
}

// ---------------------------------------------------------------- error record

void Camada_BaseDados::Erro_Limpar() {
    erroPendente_.reset();
    ErroNumero = 0;
    ErroDescricao.clear();
}

void Camada_BaseDados::Erro_Definir(const DbError& e) {
    erroPendente_ = e;
}

// Copies the pending error into the public record with passwords hidden. It empties the editor
// queue even when nothing is pending.
void Camada_BaseDados::Erro_Carregar() {
    if (erroPendente_) {
        ErroNumero = erroPendente_->numero;
        ErroDescricao = fOcultarSenhas(erroPendente_->descricao);
    }
    EDITAR_Limpar();
}

// Each server error becomes a new line "(number-description)". For example, error 5 with text "x"
// adds CRLF + "(5-x)".
QString Camada_BaseDados::Func_Get_Error_DAO() {
    // The desktop engine has no separate error list.
    if (TipoBancoDados != kServidor || !servidor_) return QString();
    QString texto;
    for (const auto& e : servidor_->erros())
        texto += kCrLf + "(" + QString::number(e.numero) + "-" + fOcultarSenhas(e.descricao) + ")";
    return texto;
}

// Returns 4 when the operation should be retried: a busy base answered Repeat, a duplicate key
// with vLinkDuplicado, or the server's kErroVitimaImpasse. It returns 2 otherwise, and 0 for an
// unknown database type. ErroDescricao is replaced by the full built message.
int Camada_BaseDados::Erro_Tratar(bool vMostrarErro, const QString& vRotinaErro, const QString& vDetalhe,
                                  bool vAtualizacao, bool vLinkDuplicado, bool vMsgMovimentacao,
                                  const QString& sSql) {
    Q_UNUSED(sSql);
    if (TipoBancoDados != kDesktop && TipoBancoDados != kServidor) return 0;
    const bool servidor = TipoBancoDados == kServidor;
    QString texto = "Ocorreu o erro " + QString::number(ErroNumero) +
                    (vAtualizacao ? " na ATUALIZAÇÃO da" : " na") + " base de dados " +
                    (servidor ? "(SQL Server)." : "(Access).") + " " + ErroDescricao;
    if (!vDetalhe.trimmed().isEmpty()) texto += kCrLf + kCrLf + vDetalhe;
    const bool conexaoPerdida = ErroNumero == tarvo::servidor::kErroConexaoFalhou ||
                                ErroNumero == tarvo::servidor::kErroConexaoPerdida;
    // A lost connection never gets the "redo the operation" note; on the server it gets the
    // connection line instead.
    if (!conexaoPerdida && vMsgMovimentacao) {
        texto += kCrLf + kCrLf + "A movimentação não foi efetuada. Você deve refazer a operação.";
    } else {
        texto += kCrLf;
        if (servidor && conexaoPerdida)
            texto += QStringLiteral("Não foi possível se conectar ao SQL Server.");
    }
    if (!vRotinaErro.trimmed().isEmpty()) texto += kCrLf + "(" + vRotinaErro + ")";
    ErroDescricao = fOcultarSenhas(texto);

    // The busy prompt comes before every other case, so those numbers never reach the duplicate or
    // plain-message branches.
    if (ehErroBloqueio(ErroNumero)) {
        const Resposta r =
            prompt().mensagem(ErroDescricao + kCrLf + kCrLf +
                                  "A movimentação não pode ser efetuada pois a base de dados está ocupada!",
                              Botoes::RepetirCancelar, Icone::Exclamacao);
        return r == Resposta::Repetir ? 4 : 2;
    }
    if (vLinkDuplicado && (ErroNumero == erro::ChaveDuplicada ||
                           (servidor && ErroNumero == tarvo::servidor::kErroDuplicadoServidor)))
        return 4;
    if (servidor && ErroNumero == tarvo::servidor::kErroVitimaImpasse) return 4;
    // A lost server connection shows a final message and asks the event loop to exit with code 2;
    // the method still returns 2 to its caller.
    if (servidor && conexaoPerdida) {
        prompt().mensagem(ErroDescricao + kCrLf + kCrLf + "O programa será encerrado!", Botoes::Ok,
                          Icone::Critico, QStringLiteral("A T E N Ç Ã O"));
        QCoreApplication::exit(2);
        return 2;
    }
    // vMostrarErro governs only this last, plain message.
    if (vMostrarErro) prompt().mensagem(ErroDescricao, Botoes::Ok, Icone::Critico);
    return 2;
}

}  // namespace tarvo
