#pragma once
// The server engine: the ERP database on a PostgreSQL server, reached with libpq.
//
// The ERP "file" is then a small front-end SQLite file whose TABELA_CONFIG is a link holding the
// connect string in its key form (ODBC;DRIVER=...;SERVER=host[,port|:port];UID=...;PWD=;DATABASE=...).
// The password never travels in that string: libpq reads it from ~/.pgpass (or PGPASSFILE), and
// a PWD in a link is ignored.
//
// Statements reach the server by two routes:
//  - pass-through texts, written for the original server with its wrapper (SET NOCOUNT, SET
//    LANGUAGE, SET TRANSACTION ISOLATION LEVEL, SET IDENTITY_INSERT, SELECT @@RowCount, TOP n,
//    [brackets]); the wrapper is translated and one statement is sent;
//  - desktop-dialect texts (what would run "through the linked tables": #dates#, TRUE/FALSE,
//    [T]![C], &, ISNULL(x), TOP n, "strings"), translated to PostgreSQL.
// Values from outside always travel as parameters ("?" in the text, $n on the wire).
// Bits are smallint 0/1, currency numeric(19,4), dates timestamp without time zone; results come
// back as the desktop engine's recordsets give them (dates as day serials, currency as double).

#include "db/deskdb.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct pg_conn;

namespace tarvo::servidor {

// The parts of a link's connect string. Keys are found without regard to case; a missing key is "".
struct DadosConexao {
    QString servidor;  // host name, address or socket folder, without the port
    QString porta;     // from "host,port" or "host:port"; "" for the default
    QString usuario;
    QString base;
    QString senha;  // what the link carries in PWD= (never used to connect)
};
DadosConexao lerConexao(const QString& connect);

// Which caller's error numbers a failure must carry: a duplicate key is 3022 for the callers that
// run desktop-dialect statements and 2601 (the server's own number) for pass-through callers.
enum class Rota { Passagem, Desktop };

// A pass-through text without its wrapper.
struct Passagem {
    QString corpo;                 // the one statement for the server, in PostgreSQL
    QStringList identidades;       // tables named by SET IDENTITY_INSERT ... ON (in order)
    bool contarRegistros = false;  // the text asked for @@RowCount
};
Passagem traduzirPassagem(const QString& texto);
// A desktop-dialect statement in PostgreSQL.
QString traduzirDesktop(const QString& texto);
// "?" outside literals and quoted names becomes $1, $2, ...
QString numerarParametros(const QString& texto, int* quantidade = nullptr);
// A parameter's text as the server reads it for a parameter of the given type (the server's type
// number; 0 when unknown); nullopt is Null. A date serial becomes a timestamp, True (bool or -1)
// becomes 1 in a smallint, Money numeric text. Binary values go in binary form.
std::optional<QByteArray> textoParametro(const QVariant& valor, unsigned int tipo, bool& binario);

// A desktop-dialect copy into a package file: SELECT <lista> INTO <tabela> IN '<arquivo>' FROM <resto>.
struct CopiaParaPacote {
    QString lista;
    QString tabela;   // without brackets
    QString arquivo;  // apostrophes undoubled
    QString resto;    // what follows FROM
};
std::optional<CopiaParaPacote> lerCopiaParaPacote(const QString& sql);

// A table of a desktop file named in a statement: [MS Access;DATABASE=<arquivo>].<tabela> [AS apelido].
struct ReferenciaPacote {
    int inicio = 0;  // the reference's text (alias included) is sql.mid(inicio, fim - inicio)
    int fim = 0;
    QString arquivo;
    QString senha;
    QString tabela;
    QString apelido;       // "" when the reference has none
    bool destino = false;  // written to (after INTO, or in an UPDATE/DELETE statement)
};
std::vector<ReferenciaPacote> lerReferenciasPacote(const QString& sql);

// The number a SQLSTATE stands for on the given route (10054 for a lost connection, 1205 for a
// deadlock, the size-limit number, 2601/3022 for a duplicate key, 3146 otherwise).
int numeroDeSqlstate(const QByteArray& sqlstate, Rota rota);
inline constexpr int kErroLimiteTamanho = 1105;
inline constexpr int kErroConexaoFalhou = 3151;
inline constexpr int kErroConexaoPerdida = 10054;
inline constexpr int kErroDuplicadoServidor = 2601;
inline constexpr int kErroVitimaImpasse = 1205;
QString textoLimiteTamanho();

// One entry of the engine's error list (what Func_Get_Error_DAO shows).
struct ErroServidor {
    int numero = 0;
    QString descricao;
};

class ServidorPg {
  public:
    // The connection for a link (one per connect string per process, so a helper that opens the
    // ERP inside an importer's transaction joins it). A connection found broken is made again.
    // Raises 3151 when the server cannot be reached.
    static std::shared_ptr<ServidorPg> abrir(const QString& connect);

    ~ServidorPg();
    ServidorPg(const ServidorPg&) = delete;
    ServidorPg& operator=(const ServidorPg&) = delete;

    // Runs one action statement (already in PostgreSQL, "?" for the parameters); returns the rows
    // it touched. vTimeOut in seconds, 0 without limit.
    int executar(const QString& sql, const deskdb::Parametros& parametros, int vTimeOut, Rota rota);
    // A pass-through text: translated, run, and, when it had SET IDENTITY_INSERT, the identity of
    // each named table is moved past the keys written explicitly.
    int executarPassagem(const QString& texto, const deskdb::Parametros& parametros, int vTimeOut);
    // A read-only snapshot of a query's rows; at most limiteLinhas of them (0: all), `cortado`
    // telling that more existed.
    std::unique_ptr<deskdb::Recordset> consultar(const QString& sql, const deskdb::Parametros& parametros,
                                                 int vTimeOut, Rota rota, const QString& origem,
                                                 int limiteLinhas = 0, bool* cortado = nullptr);
    // A query whose text came from outside, in a read-only transaction of its own (one
    // statement: the extended protocol refuses a second). At most limiteLinhas rows (0: all);
    // `cortado` tells that more existed. Refused (3001) inside a workspace transaction.
    std::unique_ptr<deskdb::Recordset> consultarSomenteLeitura(const QString& sql, int limiteLinhas,
                                                               int vTimeOut, bool& cortado);
    // Moves the identity of a table past its largest key (after explicit keys were inserted).
    void ajustarIdentidade(const QString& tabela);

    // Table and column probes; the column list of a table is remembered per connection until the
    // catalog changes through it (DDL, a rollback).
    bool existeTabela(const QString& tabela);
    bool existeCampo(const QString& tabela, const QString& campo);

    // A desktop-dialect statement "through the linked tables". SELECT ... INTO t IN 'file' is a
    // streaming copy of the server's rows into the package file; a [MS Access;DATABASE=f].t read by
    // the statement is streamed into a temporary table of this session first.
    int executarDesktop(const QString& sql, const deskdb::Parametros& parametros, int vTimeOut);
    // Streams the server query's rows into a table of a package file, created when absent with the
    // desktop engine's declared types (dates as serials, bits -1/0, currency). Returns the rows copied.
    int copiarParaPacote(const CopiaParaPacote& copia, const deskdb::Parametros& parametros, int vTimeOut);
    // Streams the rows of a desktop query (its columns in the order of `colunas`) into a server
    // table: serials become timestamps, -1/0 become 1/0 in bit columns. Returns the rows copied.
    int copiarDoDesktop(deskdb::Database& origem, const QString& consulta, const QString& tabela,
                        const QStringList& colunas, int vTimeOut);
    // Forgets the prepared statements and the remembered catalog.
    void limparCaches();
    int preparadosEmCache() const { return static_cast<int>(preparados_.size()); }

    // Deferred writes (an importer's fast path). Inside a workspace transaction a pass-through
    // action statement is queued instead of run; the queue goes to the server in pipeline mode, a
    // window of statements per round trip inside one savepoint, before any other statement of this
    // connection, at the workspace's commit, or when enviarAdiados() is called. A statement that
    // fails takes the window back to its savepoint, its error goes to its own aoFalhar (which may
    // raise it: the queue is then dropped), and the rest of the window is sent again, so every
    // statement ends as it would have run alone, in the same order. Outside a transaction, or with
    // identity inserts, the statement simply runs. A statement the server cannot prepare fails here.
    using AoFalhar = std::function<void(const DbError&)>;
    void adiarPassagem(const QString& texto, const deskdb::Parametros& parametros, int vTimeOut,
                       AoFalhar aoFalhar);
    void enviarAdiados();
    int adiadosPendentes() const { return static_cast<int>(adiados_.size()); }

    // Transactions follow the desktop engine's default workspace: a statement inside a workspace
    // transaction begins one here first; the workspace's commit and rollback reach this connection.
    void sincronizarTransacao();
    void concluirTransacao(int nivel, bool confirmar);

    const std::vector<ErroServidor>& erros() const { return erros_; }
    void limparErros() { erros_.clear(); }
    QString connect() const { return connect_; }
    bool conectado() const;
    pg_conn* handle() const { return con_; }

  private:
    explicit ServidorPg(QString connect);
    struct Resultado;
    struct Preparado {
        QByteArray nome;
        std::vector<unsigned int> tipos;  // the server's type of each parameter
        std::list<QByteArray>::iterator posicao;
    };
    static constexpr size_t kMaximoPreparados = 256;
    // guardar = false: a statement of the engine's own that must neither be kept prepared nor
    // clear the caches (a temporary table of a copy).
    Resultado rodar(const QString& sql, const deskdb::Parametros& parametros, int vTimeOut, Rota rota,
                    bool guardar = true);
    const Preparado* preparado(const QByteArray& texto, Resultado& falha);
    // A prepared statement in one round trip with the time-out (when it changes), the statement's
    // savepoint and its release. False when the connection cannot pipeline (nothing was sent).
    bool executarEmLinha(const Preparado& p, int quantidade, const char* const* valores, const int* tamanhos,
                         const int* formatos, bool protegido, int tempo, Resultado& r);
    void esquecerPreparado(const QByteArray& texto);
    const QSet<QString>* colunasTabela(const QString& tabela);
    QSet<int> colunasBit(unsigned int tabela);
    void definirTempoLimite(int segundos);
    [[noreturn]] void falhar(Resultado& r, Rota rota, const QString& sql);
    // Streaming copy pieces (servidor_copia.cpp).
    class LeitorLinhas;
    int copiarLinhas(const QString& tabela, const QStringList& colunas,
                     const std::vector<unsigned int>& tipos, const std::vector<bool>& bits,
                     LeitorLinhas& leitor, int vTimeOut);
    struct Adiado {
        QByteArray texto;  // numbered and prepared
        deskdb::Parametros parametros;
        int quantidade = 0;
        int tempo = 0;
        AoFalhar aoFalhar;
    };
    // The queue as one window in pipeline mode: the index of the statement that failed (its result in
    // `falha`), -1 when none did, -2 when the window itself could not run.
    int enviarJanela(Resultado& falha);
    std::vector<Adiado> adiados_;
    std::vector<QByteArray> textosAdiados_;  // the distinct texts of the queue
    // A queued pass-through text as it is sent, kept by text: translating and numbering a statement
    // of some seventy columns cost more than sending it.
    struct FormaAdiada {
        QString corpo;
        QByteArray bytes;  // numbered
        int esperados = 0;
        bool adiavel = false;  // no identity insert, DDL or SELECT ... INTO, and preparable
    };
    QHash<QString, FormaAdiada> formasAdiadas_;
    QString trazerTabelaPacote(const ReferenciaPacote& ref, int vTimeOut);
    int despejarNoPacote(const QString& consulta, const CopiaParaPacote& copia,
                         const deskdb::Parametros& parametros, int vTimeOut);
    void descartarTemporaria(const QString& nome);

    QString connect_;
    pg_conn* con_ = nullptr;
    int tempoLimite_ = -1;
    int nivel_ = 0;
    int participante_ = -1;  // registration with the workspace's transactions
    std::vector<ErroServidor> erros_;
    std::unordered_map<QByteArray, Preparado> preparados_;  // by the statement's text
    std::list<QByteArray> ordem_;                           // most recently used first
    int contadorPreparados_ = 0;
    int contadorTemporarias_ = 0;
    QHash<QString, QSet<QString>> colunas_;  // lower-case table -> lower-case columns
    QHash<unsigned int, QSet<int>> bits_;    // table -> its bit columns (attribute numbers)
};

// Creates the front-end file of a server ERP database: a new SQLite file whose TABELA_CONFIG is a
// link with the connect string. Refuses a connect string that carries a password (error 3001) or
// an existing file (3204); checks that the server answers and holds TABELA_CONFIG.
void pCriarBaseVinculada(const QString& arquivo, const QString& connect);

// Back to a fresh engine (tests): forgets the registry of open connections (connections still
// held stay open for their holders) and the translations already made.
void reiniciarEstado();

}  // namespace tarvo::servidor
