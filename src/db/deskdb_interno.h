#pragma once
// Inner pieces of deskdb shared by its source files (not for callers).

#include "db/deskdb.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sqlite3.h>

#include <memory>
#include <vector>

namespace tarvo::deskdb {

// A DbError from the connection's last SQLite error, with the engine's number.
DbError erroSqlite(sqlite3* db, int rc, const QString& sql = QString());
[[noreturn]] void lancar(int numero, const QString& argumento = QString());

// Registers the dialect's functions on a connection.
void registrarFuncoes(sqlite3* db);

// Value conversions between QVariant and SQLite, by the field type when known.
void vincular(sqlite3_stmt* st, int indice, const QVariant& v, TipoCampo tipo, bool tipoConhecido);
// A value in the form it is bound: its storage class (SQLITE_NULL, SQLITE_INTEGER, SQLITE_FLOAT,
// SQLITE_TEXT, SQLITE_BLOB) and its content. vincular is paraLigar and ligar in one.
struct Ligavel {
    int classe = SQLITE_NULL;
    qint64 inteiro = 0;
    double real = 0;
    QByteArray bytes;  // text as UTF-8, or the blob
};
Ligavel paraLigar(const QVariant& v, TipoCampo tipo, bool tipoConhecido);
// copiar false: the statement reads the bytes where they are, so the value must outlive its step.
void ligar(sqlite3_stmt* st, int indice, const Ligavel& v, bool copiar);
QVariant lerColuna(sqlite3_stmt* st, int indice, TipoCampo tipo, bool tipoConhecido);
// The value as the field type stores it (text into DATETIME becomes a serial; 13 when it is not a date).
QVariant converterParaTipo(const QVariant& v, TipoCampo tipo);

// A prepared statement that is reset (not finalized) when the holder goes away: statements come
// from the connection's cache.
class Comando {
  public:
    Comando() = default;
    explicit Comando(sqlite3_stmt* st, bool proprio = false) : st_(st), proprio_(proprio) {}
    Comando(Comando&& o) noexcept : st_(o.st_), proprio_(o.proprio_) { o.st_ = nullptr; }
    Comando& operator=(Comando&& o) noexcept {
        std::swap(st_, o.st_);
        std::swap(proprio_, o.proprio_);
        return *this;
    }
    ~Comando() {
        if (!st_) return;
        if (proprio_) {
            sqlite3_finalize(st_);
        } else {
            sqlite3_reset(st_);
            sqlite3_clear_bindings(st_);
        }
    }
    sqlite3_stmt* get() const { return st_; }
    // Hands a statement of the caller's own over to another holder, who finalizes it.
    sqlite3_stmt* soltar() {
        sqlite3_stmt* st = st_;
        st_ = nullptr;
        return st;
    }
    operator sqlite3_stmt*() const { return st_; }

  private:
    sqlite3_stmt* st_ = nullptr;
    bool proprio_ = false;
};

// A savepoint around one engine operation on a connection (inside or outside a transaction):
// rolled back to and released unless confirmed.
class PontoSalvamento {
  public:
    PontoSalvamento(sqlite3* db, const char* nome) : db_(db), nome_(nome) { executar("SAVEPOINT " + nome_); }
    ~PontoSalvamento() {
        if (db_) executar("ROLLBACK TO " + nome_ + "; RELEASE " + nome_);
    }
    PontoSalvamento(const PontoSalvamento&) = delete;
    PontoSalvamento& operator=(const PontoSalvamento&) = delete;

    void confirmar() {
        executar("RELEASE " + nome_);
        db_ = nullptr;
    }

  private:
    void executar(const QByteArray& sql) { sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr); }

    sqlite3* db_;
    QByteArray nome_;
};

struct InfoColuna {
    QString nome;
    QString declarado;
    TipoCampo tipo = TipoCampo::Text;
    int tamanho = 0;
    bool pk = false;
};

class Conexao {
  public:
    Conexao(sqlite3* db, QString caminho, bool somenteLeitura, bool exclusivo);
    ~Conexao();

    sqlite3* db = nullptr;
    QString caminho;  // canonical path
    bool somenteLeitura = false;
    bool exclusivo = false;
    // While true the authorizer lets the engine's own ATTACH/DETACH/PRAGMA and MSys writes through.
    int interno = 0;
    // Transaction level this connection has joined (lazy: BEGIN happens before its first statement).
    int nivel = 0;
    // Files attached for the running transaction (alias by canonical path), detached after it.
    QHash<QString, QString> anexados;
    int proximoAlias = 0;

    // Prepared statement from the cache (compiled once per text). Statements prepared while
    // `interno` is set are never cached, so caller text cannot reuse what the authorizer let through.
    Comando preparar(const QString& sql);
    // A statement of the caller's own, outside the cache (finalized with its Comando): for one that
    // is run once per row of a long loop, or stays open while others run.
    Comando prepararProprio(const QString& sql);
    // Binds the parameters (3061 when the statement wants more) and steps to the end; returns changes.
    int executar(sqlite3_stmt* st, const Parametros& p, const QString& sqlOriginal);
    void vincularTodos(sqlite3_stmt* st, const Parametros& p, const QString& sqlOriginal);
    // Runs an internal statement (authorizer open) without results.
    void executarInterno(const QString& sql, const Parametros& p = {});
    // Brings this connection to the workspace's transaction level before a statement.
    void sincronizarTransacao();
    void invalidarEsquema();
    // Columns of a table of a schema ("main" or an alias); empty when the table does not exist.
    const std::vector<InfoColuna>& colunas(const QString& tabela,
                                           const QString& esquema = QStringLiteral("main"));
    // Real name of a table (case as stored), "" when absent.
    QString nomeTabela(const QString& tabela, const QString& esquema = QStringLiteral("main"));

    // Attaches an external file for a statement; checks the folder rule and the password.
    QString anexar(const QString& arquivo, const QString& senha);
    void desanexarTodos();

  private:
    sqlite3_stmt* compilar(const QString& sql);
    QHash<QString, sqlite3_stmt*> cache_;
    QHash<QString, std::vector<InfoColuna>> colunas_;
};

// The engine's process-wide state, in one place so tests can start from a clean one.
struct EstadoDeskdb {
    // The connection registry: one connection per file per process, by canonical path.
    QHash<QString, std::weak_ptr<Conexao>> conexoes;
    Workspace workspace;
    // Other engines told of the workspace's commits and rollbacks, by id.
    std::vector<std::pair<int, ParticipanteTransacao>> participantes;
    // Ids are never reused (not even after a reset): a participant that outlives a reset
    // removes itself by its own id and must not take a newer one with it.
    int proximoParticipante = 0;
    // Folders external files may lie in besides the work folders (canonical, ending in "/").
    QStringList pastasPermitidas;
    // Files being built under a temporary name (definirEmConstrucao), by chaveConstrucao.
    QSet<QString> emConstrucao;
};
EstadoDeskdb& estado();

// The key of a file in EstadoDeskdb::emConstrucao: its canonical folder and its name, the same
// before the file exists and after.
QString chaveConstrucao(const QString& caminho);
bool emConstrucao(const QString& caminho);
// The pragmas of a connection that writes: a full sync at every commit, or none for a file under
// construction; esquema names an attached file ("" for the main one).
void definirDurabilidade(sqlite3* db, const QString& caminho, const QString& esquema = QString());

std::vector<std::shared_ptr<Conexao>> conexoesAbertas();
// Canonical form of a file path (the registry's key and the folder rule's form).
QString canonico(const QString& caminho);

// The engine's metadata tables (MSysDbProps, MSysIndexes, MSysLinks, MSysQueries).
extern const char* const criarMetadados;
void garantirMetadados(Conexao& c);
// What the rewriter asks of a connection: attaching files, the date columns and column lists.
struct ContextoReescrita;
ContextoReescrita contextoReescrita(Conexao& c);
// The connection of an open Database; 3420 when it was closed.
Conexao& viva(const std::shared_ptr<Conexao>& c);

class AcessoInterno {
  public:
    explicit AcessoInterno(Conexao& c) : c_(c) { ++c_.interno; }
    ~AcessoInterno() { --c_.interno; }

  private:
    Conexao& c_;
};

// Password hashing for MSysDbProps.
QString hashSenha(const QString& senha, const QByteArray& sal = QByteArray());
bool conferirSenha(const QString& senha, const QString& guardado);
// 3031 when the file has a password and the connect string does not carry it.
void conferirSenhaConexao(Conexao& c, const QString& connect);
// The value of ";pwd=" in a connect string.
QString senhaDoConnect(const QString& connect);

}  // namespace tarvo::deskdb
