#pragma once
// deskdb: the desktop database engine of the system, over SQLite.
//
// Every ".mdb" file (OnLine.mdb, package databases, a desktop ERP database) is an SQLite file.
// The engine keeps the behaviour the callers rely on:
//  - dates are REAL automation-date serials (days since 30/12/1899, see common/datas.h) in columns
//    declared DATETIME; text written into a DATETIME column is converted;
//  - booleans are stored -1/0 (declared BIT); readers treat any non-zero as True, Null as False;
//  - text columns compare without regard to case (COLLATE NOCASE);
//  - the original dialect (SELECT ... INTO t IN 'file', [MS Access;DATABASE=f].t, #dates#, TOP n,
//    ISNULL(x), TRUE/FALSE, &, [T]![C], UPDATE ... INNER JOIN ... SET, DELETE t.* FROM ..., Jet
//    CREATE TABLE / CREATE INDEX ... WITH PRIMARY) is rewritten to SQLite, and the VB functions
//    (CVDATE, CDBL, DATEVALUE, DATE, NOW, FORMAT, VAL, MID, INSTR, ...) are registered;
//  - index names are per table (stored as "TABLE$INDEX");
//  - a database password is a salted hash in MSysDbProps: access control, not encryption;
//  - errors are DbError with the original engine's numbers.
// One statement per call; caller SQL may not ATTACH, DETACH, run PRAGMA or load extensions, and
// the files it names must lie under an allowed folder.
// One connection per file per process: every OpenDatabase of the same file shares it, so a helper
// that opens the ERP inside an importer's transaction joins that transaction.

#include "db/dberro.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tarvo::deskdb {

// Values bound to the "?" of a statement, in order. A QVariant of type bool is stored -1/0,
// QDate/QDateTime as a date serial, Money as currency; an invalid QVariant is Null.
using Parametros = QVariantList;

// Field types, numbered as the original object interface numbers them.
enum class TipoCampo {
    Boolean = 1,
    Byte = 2,
    Integer = 3,  // 16-bit
    Long = 4,
    Currency = 5,
    Single = 6,
    Double = 7,
    Date = 8,
    Binary = 9,
    Text = 10,
    LongBinary = 11,
    Memo = 12,
    Guid = 15,
};

// The declared SQLite type of a field type ("TEXT(50) COLLATE NOCASE", "DATETIME", ...).
QString tipoDeclarado(TipoCampo tipo, int tamanho = 0, bool contador = false);
// The field type of a declared type (Jet synonyms accepted: INT, LONG, MEMO, YESNO, VARCHAR ...).
TipoCampo tipoDeDeclarado(const QString& declarado, int* tamanho = nullptr);

// ForwardOnly: a read-only pass over a query's rows in order (MoveNext only), holding one row at a
// time, for reading a big table whole; the statement stays open until the last row or Close.
enum class TipoRecordset { Padrao = 0, Table = 1, Dynaset = 2, Snapshot = 4, ForwardOnly = 8 };
// Option flags accepted by OpenRecordset (kept for the callers; they change nothing here).
inline constexpr int dbSeeChanges = 512;

struct CampoDef {
    QString Name;
    TipoCampo Type = TipoCampo::Text;
    int Size = 0;                // text length; 0 = the type's default (255 for text)
    bool AutoIncrement = false;  // counter: INTEGER PRIMARY KEY AUTOINCREMENT
    bool Required = false;
    bool AllowZeroLength = true;
    QVariant DefaultValue;  // invalid = no default
};

struct IndiceDef {
    QString Name;
    bool Primary = false;
    bool Unique = false;
    bool IgnoreNulls = false;
    QStringList Fields;  // a leading "-" sorts the field descending
};

struct TableDef {
    QString Name;
    QString Connect;          // "" for a local table; a link's connect string otherwise
    QString SourceTableName;  // linked tables only
    int Attributes = 0;
    std::vector<CampoDef> Fields;
    std::vector<IndiceDef> Indexes;
};

struct QueryDef {
    QString Name;
    QString SQL;
    QString Connect;  // "" for a local query; a pass-through query carries the server's string
    bool ReturnsRecords = true;
    int ODBCTimeout = 60;
};

class Conexao;
class Recordset;
class Instrucao;

// Folders whose files SQL text may name (IN '...', [MS Access;DATABASE=...]). The program folder
// and the work folders of common/pastas.h are always allowed; so is the folder of every database
// the program opens itself. Others (a folder the user chose) are registered here.
void registrarPastaPermitida(const QString& pasta);
bool caminhoPermitido(const QString& caminho);

// A file being built under a temporary name, which a crash leaves to be thrown away and which
// takes its final name only once complete: its connections, and attachments of it, commit without
// waiting for the disk and keep their journal in memory. Whoever builds it flushes the finished
// file once before the rename. False ends it (the file renamed or deleted).
void definirEmConstrucao(const QString& caminho, bool emConstrucao);

class Database : public std::enable_shared_from_this<Database> {
  public:
    // Opens a file. connect is ";pwd=..." (or ""); a wrong password is 3031, a missing file 3024,
    // a file that is not a database 3343. Opening the same file again returns a handle on the same
    // connection.
    static std::shared_ptr<Database> OpenDatabase(const QString& caminho, bool exclusivo = false,
                                                  bool somenteLeitura = false,
                                                  const QString& connect = QString());
    // Creates a new file (3204 when it exists). The locale string is kept as a property; a
    // ";pwd=" item in it sets the password.
    static std::shared_ptr<Database> CreateDatabase(
        const QString& caminho,
        const QString& localidade = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"));
    // Copies a closed file into a new compacted one (VACUUM INTO); the password goes along, or
    // is replaced when destinoConnect carries ";pwd=".
    static void CompactDatabase(const QString& origem, const QString& destino,
                                const QString& destinoConnect = QString());
    // Compacts a file in place: the old file is kept as ".BAK" beside it.
    static void CompactarNoLugar(const QString& caminho);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Releases this handle; the connection closes when its last handle does.
    void Close();
    bool aberto() const;
    QString Name() const;  // the path as opened

    // Runs one action statement; returns and records the rows it touched.
    int Execute(const QString& sql, const Parametros& parametros = {});
    // One action statement (INSERT, UPDATE, DELETE on this database's own tables) rewritten and
    // compiled once, to be run many times with other values; 3001 for any other statement.
    std::unique_ptr<Instrucao> Preparar(const QString& sql);
    int RecordsAffected() const { return registrosAfetados_; }

    // A table name gives a table recordset by default, any other text a dynaset. A stored
    // query's name runs its SQL.
    std::unique_ptr<Recordset> OpenRecordset(const QString& origem,
                                             TipoRecordset tipo = TipoRecordset::Padrao, int opcoes = 0,
                                             const Parametros& parametros = {});

    // Joins another database file to this connection (its password checked as OpenDatabase does,
    // connect ";pwd=..."), so that statements on this connection can name its tables as
    // ALIAS.TABLE; returns the alias. Inside a transaction the file stays joined until it ends.
    QString AnexarBanco(const QString& caminho, const QString& connect = QString());

    // Changes the password; the file must be open exclusively. "" removes it.
    void NewPassword(const QString& senhaAntiga, const QString& senhaNova);

    // Table definitions (system tables "MSys..." and SQLite's own are left out; the order is
    // alphabetical, without regard to case).
    QStringList TableNames();
    bool ExisteTabela(const QString& tabela);
    // 3265 when the table does not exist.
    TableDef TableDefs(const QString& tabela);
    void CreateTableDef(const TableDef& definicao);                  // 3010 when it exists
    void DeleteTableDef(const QString& tabela);                      // 3265 when it does not exist
    void AppendField(const QString& tabela, const CampoDef& campo);  // 3191 when the field exists
    void DeleteField(const QString& tabela, const QString& campo);
    void CreateIndex(const QString& tabela, const IndiceDef& indice);  // 3375 / 3283 as the engine
    void DeleteIndex(const QString& tabela, const QString& indice);
    // Records a link (the server engine creates the table behind it).
    void DefinirVinculo(const QString& tabela, const QString& connect, const QString& tabelaOrigem);

    // Stored queries.
    QStringList QueryNames();
    std::optional<QueryDef> QueryDefs(const QString& nome);
    void CreateQueryDef(const QueryDef& consulta);  // 3012 when one of that name exists
    void SaveQueryDef(const QueryDef& consulta);    // creates or replaces
    void DeleteQueryDef(const QString& nome);

    // The raw SQLite handle (benchmarks, the server engine's bridge). Do not close it.
    sqlite3* handle() const;
    std::shared_ptr<Conexao> conexao() const { return conexao_; }

    // The definition of a table on a connection (recordsets use it for their indexes).
    static TableDef definicao(const std::shared_ptr<Conexao>& c, const QString& tabela);

  private:
    explicit Database(std::shared_ptr<Conexao> c, QString nome);
    std::shared_ptr<Conexao> conexao_;
    QString nome_;
    int registrosAfetados_ = 0;
};

// A prepared action statement (Database::Preparar): a loop that writes thousands of rows one at a
// time, by rowid, pays the rewriting and compiling once. Each run joins the workspace's
// transaction as Execute does. It keeps its connection open while it lives.
class Instrucao {
  public:
    ~Instrucao();
    Instrucao(const Instrucao&) = delete;
    Instrucao& operator=(const Instrucao&) = delete;
    // Runs the statement with these values; returns the rows it touched.
    int Execute(const Parametros& parametros);

  private:
    friend class Database;
    Instrucao(std::shared_ptr<Conexao> c, QString sql, sqlite3_stmt* st);
    std::shared_ptr<Conexao> conexao_;
    QString sql_;  // the caller's text, for errors
    sqlite3_stmt* st_;
};

class Recordset;

// One field of the current row of a recordset (a light handle; valid while the recordset is).
class Field {
  public:
    Field(Recordset* rs, int indice) : rs_(rs), indice_(indice) {}
    QString Name() const;
    TipoCampo Type() const;
    int Size() const;
    // Null is an invalid QVariant. Dates come back as a double serial, booleans as bool,
    // currency as double (4 decimals), integers as qlonglong, text as QString.
    QVariant Value() const;
    // Only between AddNew/Edit and Update.
    void setValue(const QVariant& valor);
    // setValue(origem.Value()), with the same result; a value of a forward-only row mostly goes
    // across without being made a QVariant.
    void copiarDe(const Field& origem);
    bool isNull() const { return !Value().isValid() || Value().isNull(); }
    int indice() const { return indice_; }

  private:
    Recordset* rs_;
    int indice_;
};

class Recordset {
  public:
    virtual ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    TipoRecordset Type() const { return tipo_; }
    // The text the recordset was opened with (a table name or an SQL statement).
    QString Name() const { return origem_; }

    int FieldCount() const;
    Field Fields(int indice);
    Field Fields(const QString& nome);           // 3265 for an unknown name
    int indiceCampo(const QString& nome) const;  // -1 when absent
    // Shortcuts: the value of a field of the current row, and setting it during AddNew/Edit.
    QVariant valor(const QString& nome) { return Fields(nome).Value(); }
    void definir(const QString& nome, const QVariant& v) { Fields(nome).setValue(v); }

    // Forward-only recordsets: the field of the current row as the number Value() gives, read
    // straight from the row without building a value, where it is stored as a number in a column
    // of a floating kind (double, single, currency, date) or of no declared type. False otherwise
    // (Null, text, other kinds, other recordsets): Value() then.
    bool numero(int indice, double* valor);

    bool Eof() const;
    bool Bof() const;
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    // Exact number of rows (the original engine needed MoveLast; here it is always exact).
    int RecordCount();

    void AddNew();
    void Edit();
    void Update();  // writes the pending row; 3022 on a duplicate key
    void CancelUpdate();
    void Delete();  // deletes the current row; the position stays until the next move

    // Bookmarks are the row's position in this recordset.
    QVariant Bookmark() const;
    void setBookmark(const QVariant& marca);

    // Table recordsets: choose an index by its name and seek a key ("=", ">=", ">", "<=", "<").
    void setIndex(const QString& indice);
    QString Index() const { return indice_; }
    void Seek(const QString& comparacao, const QVariantList& chaves);
    void Seek(const QString& comparacao, const QVariant& chave) { Seek(comparacao, QVariantList{chave}); }
    // FindFirst / FindNext with a criteria text in the dialect (a WHERE expression).
    void FindFirst(const QString& criterio);
    void FindNext(const QString& criterio);
    bool NoMatch() const { return noMatch_; }

    void Close();

    // A read-only snapshot over rows produced elsewhere (the server engine's results).
    static std::unique_ptr<Recordset> deLinhas(const QString& origem, std::vector<CampoDef> campos,
                                               std::vector<std::vector<QVariant>> linhas);

    struct Impl;

  protected:
    Recordset() = default;
    friend class Field;
    friend class Database;
    std::unique_ptr<Impl> d_;
    TipoRecordset tipo_ = TipoRecordset::Snapshot;
    QString origem_;
    QString indice_;
    bool noMatch_ = false;
};

// The default workspace: transactions over every open database of the process.
// BeginTrans nests (SAVEPOINT); a database opened inside a transaction joins it.
class Workspace {
  public:
    void BeginTrans();
    void CommitTrans();  // 3034 without a transaction
    void Rollback();     // 3034 without a transaction
    int nivel() const { return nivel_; }

  private:
    friend class Conexao;
    int nivel_ = 0;
};

Workspace& workspace();

// Another engine that takes part in the workspace's transactions (the server engine): told, after
// the files, when a level is committed (confirmar) or rolled back.
using ParticipanteTransacao = std::function<void(int nivel, bool confirmar)>;
int registrarParticipante(ParticipanteTransacao participante);  // returns an id for removal
void removerParticipante(int id);

// Back to a fresh engine (tests): forgets the connection registry (connections still held stay
// open for their holders), the workspace's level, the transaction participants, the folders
// registered as allowed and the files under construction. Call it with no transaction open.
void reiniciarEstado();

// SQLite's quick check of a file, opened on its own (outside the registry), after SQLite has
// rolled back an interrupted write from its journal: true when the file opens and the check
// answers "ok".
bool verificarIntegridade(const QString& caminho);

}  // namespace tarvo::deskdb
