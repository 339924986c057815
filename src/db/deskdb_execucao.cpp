// Opening, creating and compacting files; executing statements.

#include "db/deskdb.h"

#include "common/arquivos.h"
#include "db/deskdb_interno.h"
#include "db/reescritor.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

namespace tarvo::deskdb {

// ---------------------------------------------------------------- database

namespace {

// Opens a bare connection with no caching or registry. sqlite3_open_v2 can hand back a handle even
// when it fails, so that handle is closed before throwing. SQLITE_CANTOPEN is reported as a
// missing file; any other failure is reported as an unrecognised format.
sqlite3* abrirBruto(const QString& caminho, bool somenteLeitura, bool criar) {
    sqlite3* db = nullptr;
    const int flags = (somenteLeitura ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      (criar ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOFOLLOW |
                      // The engine runs on one thread: the per-call mutex of a serialized
                      // connection was a visible share of every row read and written.
                      SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(caminho.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        lancar(rc == SQLITE_CANTOPEN ? erro::ArquivoNaoEncontrado : erro::FormatoNaoReconhecido, caminho);
    }
    // Extended result codes must be on because OpenDatabase masks rc with 0xff to get the base
    // code. The busy timeout makes a lock held by another process wait up to 5000 ms before
    // SQLITE_BUSY.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    return db;
}

// The stored password hash ("" when the file has none).
QString senhaGuardada(Conexao& c) {
    // When MSysDbProps is missing, no password was ever set. AcessoInterno raises `interno` so
    // that the authorizer lets this read of an MSys table through. Only the first 'Senha' row
    // counts.
    if (c.nomeTabela(QStringLiteral("MSysDbProps")).isEmpty()) return {};
    AcessoInterno acesso(c);
    Comando q = c.preparar(QStringLiteral("SELECT Value FROM MSysDbProps WHERE Name = 'Senha'"));
    if (sqlite3_step(q) == SQLITE_ROW)
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
    return {};
}

}  // namespace

void conferirSenhaConexao(Conexao& c, const QString& connect) {
    const QString guardado = senhaGuardada(c);
    // An empty stored hash means the file has no password, so any connect string passes.
    if (!guardado.isEmpty() && !conferirSenha(senhaDoConnect(connect), guardado)) lancar(erro::SenhaInvalida);
}

// Returns true only when the first row of quick_check is exactly "ok". A failed open, a failed
// prepare or any other first row all give false.
bool verificarIntegridade(const QString& caminho) {
    sqlite3* db = nullptr;
    bool integra = false;
    // Read-write: a write interrupted by a kill or a power cut leaves a hot journal, which only a
    // connection that may write rolls back. Opened read-only, the file would look damaged for ever
    // and the unit would never start again. Nothing is written to a file without such a journal.
    if (sqlite3_open_v2(QFile::encodeName(caminho).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
        // Comando owns st (proprio = true) and finalizes it when this block ends, before
        // sqlite3_close runs. Otherwise close would find an unfinalized statement and return
        // SQLITE_BUSY.
        const Comando verificacao(st, true);
        if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            const auto* r = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            integra = r && QByteArray(r) == "ok";
        }
    }
    // Runs in both outcomes, because a failed open may still have produced a handle.
    sqlite3_close(db);
    return integra;
}

Database::Database(std::shared_ptr<Conexao> c, QString nome)
    : conexao_(std::move(c)), nome_(std::move(nome)) {}
Database::~Database() = default;

std::shared_ptr<Database> Database::OpenDatabase(const QString& caminho, bool exclusivo, bool somenteLeitura,
                                                 const QString& connect) {
    // The canonical path is the registry key. Every Database opened on one file shares a single
    // Conexao. lock() returns null once no Database or Instrucao still holds the connection, and
    // then the file is opened afresh.
    const QString c = canonico(caminho);
    if (!QFileInfo(c).isFile()) lancar(erro::ArquivoNaoEncontrado, caminho);
    std::shared_ptr<Conexao> con = estado().conexoes.value(c).lock();
    if (!con) {
        sqlite3* db = abrirBruto(c, somenteLeitura, false);
        con = std::make_shared<Conexao>(db, c, somenteLeitura, exclusivo);
        char* msg = nullptr;
        // Reading sqlite_master forces the header and schema to be read. A file that is not a
        // database, or is damaged or locked, therefore fails here and not at its first statement.
        int rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &msg);
        sqlite3_free(msg);
        if (rc != SQLITE_OK) {
            // A disk that cannot be written (full, or an interrupted write whose journal cannot be
            // rolled back now) is a disk error, not a damaged file: the callers repair or rebuild
            // a file they are told is damaged, which would throw away a sound one.
            const int base = rc & 0xff;
            if (base == SQLITE_IOERR || base == SQLITE_FULL) lancar(erro::ErroDisco);
            const int n = base == SQLITE_BUSY      ? erro::TabelaBloqueada
                          : base == SQLITE_CORRUPT ? erro::ArquivoDanificado
                                                   : erro::FormatoNaoReconhecido;
            lancar(n, QFileInfo(c).fileName());
        }
        {
            AcessoInterno acesso(*con);
            if (!somenteLeitura) definirDurabilidade(db, c);
            if (exclusivo) {
                sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
                rc = sqlite3_exec(db, "BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr, nullptr);
                if (rc != SQLITE_OK) lancar(erro::TabelaBloqueada, QFileInfo(c).fileName());
            }
        }
        // The functions are registered before any caller statement can run. The password is
        // checked before registration, so a wrong password throws and the connection never enters
        // the registry.
        registrarFuncoes(db);
        conferirSenhaConexao(*con, connect);
        // The registry keeps only a weak_ptr. The returned Database holds the strong reference.
        estado().conexoes.insert(c, con);
    } else {
        // A file that is already open keeps the read-only and exclusive modes of its first
        // opening. Those arguments are not applied here, but the password is still checked for
        // every caller.
        conferirSenhaConexao(*con, connect);
    }
    registrarPastaPermitida(QFileInfo(c).absolutePath());
    // Name() returns the path as the caller gave it, not the canonical one.
    return std::shared_ptr<Database>(new Database(con, caminho));
}

// Refuses an existing path. The metadata and properties are written through a short-lived Conexao
// inside a block, which closes before OpenDatabase reopens the file through the registry. The
// stored Localidade has the pwd part removed: "pt-BR;pwd=abc" is stored as "pt-BR". Only the
// password's hash is stored.
std::shared_ptr<Database> Database::CreateDatabase(const QString& caminho, const QString& localidade) {
    if (QFileInfo::exists(caminho)) lancar(erro::BaseJaExiste);
    {
        sqlite3* db = abrirBruto(caminho, false, true);
        Conexao con(db, canonico(caminho), false, false);
        AcessoInterno acesso(con);
        definirDurabilidade(db, caminho);
        // One commit for the whole new file rather than one per table and row.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        // Any throw between BEGIN and COMMIT, including a failed COMMIT, rolls back. The guard is
        // dismissed only after a successful commit.
        auto desfazer = qScopeGuard([db] { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); });
        char* msg = nullptr;
        const int rc = sqlite3_exec(db, criarMetadados, nullptr, nullptr, &msg);
        sqlite3_free(msg);
        if (rc != SQLITE_OK) throw erroSqlite(db, rc);
        QString semSenha = localidade;
        semSenha.remove(
            QRegularExpression(QStringLiteral(";?\\s*pwd=[^;]*"), QRegularExpression::CaseInsensitiveOption));
        con.executarInterno(
            QStringLiteral("INSERT OR REPLACE INTO MSysDbProps (Name, Value) VALUES ('Localidade', ?)"),
            {semSenha});
        const QString senha = senhaDoConnect(localidade);
        if (!senha.isEmpty())
            con.executarInterno(
                QStringLiteral("INSERT OR REPLACE INTO MSysDbProps (Name, Value) VALUES ('Senha', ?)"),
                {hashSenha(senha)});
        const int fim = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (fim != SQLITE_OK) throw erroSqlite(db, fim);
        desfazer.dismiss();
    }
    // Leaves the new file readable and writable by its owner only. Reopening with localidade as
    // the connect string lets its pwd pass the new password check.
    QFile::setPermissions(caminho, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return OpenDatabase(caminho, false, false, localidade);
}

// Uses its own read-only connection, outside the registry. The password carried by destinoConnect
// must match the one stored in origem. VACUUM INTO writes the compacted copy to destino, and the
// copy includes the MSysDbProps rows.
void Database::CompactDatabase(const QString& origem, const QString& destino, const QString& destinoConnect) {
    if (!QFileInfo::exists(origem)) lancar(erro::ArquivoNaoEncontrado, origem);
    if (QFileInfo::exists(destino)) lancar(erro::BaseJaExiste);
    sqlite3* db = abrirBruto(canonico(origem), true, false);
    Conexao con(db, canonico(origem), true, false);
    conferirSenhaConexao(con, destinoConnect);
    AcessoInterno acesso(con);
    Comando c = con.preparar(QStringLiteral("VACUUM INTO ?"));
    con.executar(c, {destino}, QStringLiteral("VACUUM INTO"));
}

// Any leftover ".compactando" file is removed before VACUUM INTO writes there. The inner block
// closes the connection before the renames. The current file then becomes the .BAK, so
// "/d/vendas.mdb" is kept as "/d/vendas.BAK", and the compacted copy takes the original name with
// the old permissions.
void Database::CompactarNoLugar(const QString& caminho) {
    const QString temporario = caminho + ".compactando";
    QFile::remove(temporario);
    {
        sqlite3* db = abrirBruto(canonico(caminho), true, false);
        Conexao con(db, canonico(caminho), true, false);
        AcessoInterno acesso(con);
        Comando c = con.preparar(QStringLiteral("VACUUM INTO ?"));
        con.executar(c, {temporario}, QStringLiteral("VACUUM INTO"));
    }
    const QString bak = QFileInfo(caminho).path() + "/" + QFileInfo(caminho).completeBaseName() + ".BAK";
    QFile::remove(bak);
    if (!QFile::rename(caminho, bak) || !QFile::rename(temporario, caminho)) lancar(erro::ErroDisco);
    QFile::setPermissions(caminho, QFile::permissions(bak));
}

void Database::Close() {
    // Drops only this object's reference. The connection stays open while another Database or
    // Instrucao still holds it.
    conexao_.reset();
}
bool Database::aberto() const {
    return conexao_ != nullptr;
}
QString Database::Name() const {
    return nome_;
}
sqlite3* Database::handle() const {
    return conexao_ ? conexao_->db : nullptr;
}

Conexao& viva(const std::shared_ptr<Conexao>& c) {
    if (!c) lancar(erro::ObjetoInvalido);
    return *c;
}

// The lambdas capture c by reference, so the context must not outlive the connection. ehData
// compares column names without regard to case and gives false when the table or column is absent.
ContextoReescrita contextoReescrita(Conexao& c) {
    ContextoReescrita ctx;
    ctx.anexar = [&c](const QString& arquivo, const QString& senha) { return c.anexar(arquivo, senha); };
    ctx.ehData = [&c](const QString& esquema, const QString& tabela, const QString& coluna) {
        for (const auto& ic : c.colunas(tabela, esquema))
            if (ic.nome.compare(coluna, Qt::CaseInsensitive) == 0) return ic.tipo == TipoCampo::Date;
        return false;
    };
    ctx.colunas = [&c](const QString& esquema, const QString& tabela) {
        QStringList r;
        for (const auto& ic : c.colunas(tabela, esquema)) r << ic.nome;
        return r;
    };
    return ctx;
}

void garantirMetadados(Conexao& c) {
    AcessoInterno acesso(c);
    char* msg = nullptr;
    // Runs the metadata script with the authorizer open. A failure is thrown as the SQLite error.
    const int rc = sqlite3_exec(c.db, criarMetadados, nullptr, nullptr, &msg);
    sqlite3_free(msg);
    if (rc != SQLITE_OK) throw erroSqlite(c.db, rc);
}

namespace {

// Detaches what a statement attached once it is over, unless a transaction still needs it.
struct FimInstrucao {
    Conexao& c;
    ~FimInstrucao() {
        // Level 0 means no transaction has joined, so the files attached for this statement are
        // detached whether the statement returned or threw.
        if (c.nivel == 0) c.desanexarTodos();
    }
};

// The SELECT is prepared only to read its column names and declared types, and it is never
// stepped. A repeated name, compared without regard to case, gets "1" appended until it is new.
// For example, Id, id, ID become Id, id1, ID11. A column with no declared type, such as an
// expression, is created with no type.
int selectInto(Conexao& c, const Reescrita& r, const Parametros& p) {
    if (!c.nomeTabela(r.intoTabela, r.intoEsquema).isEmpty()) lancar(erro::TabelaExiste, r.intoTabela);
    Comando sel = c.preparar(r.sql);
    const int n = sqlite3_column_count(sel);
    QStringList defs;
    QStringList nomes;
    for (int i = 0; i < n; ++i) {
        QString nome = QString::fromUtf8(sqlite3_column_name(sel, i));
        while (nomes.contains(nome, Qt::CaseInsensitive)) nome += "1";
        nomes << nome;
        const char* d = sqlite3_column_decltype(sel, i);
        QString tipo;
        if (d) {
            int tamanho = 0;
            const TipoCampo t = tipoDeDeclarado(QString::fromUtf8(d), &tamanho);
            tipo = tipoDeclarado(t, tamanho);
        }
        defs << (citar(nome) + (tipo.isEmpty() ? QString() : " " + tipo));
    }
    // Returns the cached statement to its start, because it was only inspected.
    sqlite3_reset(sel);
    const QString alvo = citar(r.intoEsquema) + "." + citar(r.intoTabela);
    // The new table goes again when its rows cannot be copied.
    PontoSalvamento ponto(c.db, "deskdb_into");
    // The schema cache is invalidated on every exit, whether or not the savepoint rolled the table
    // back.
    const auto esquemaMudou = qScopeGuard([&c] { c.invalidarEsquema(); });
    {
        Comando criar = c.preparar("CREATE TABLE " + alvo + " (" + defs.join(", ") + ")");
        c.executar(criar, {}, r.intoTabela);
    }
    // The caller's parameters bind to the SELECT part. The change count becomes the number of rows
    // copied.
    Comando ins = c.preparar("INSERT INTO " + alvo + " " + r.sql);
    const int afetados = c.executar(ins, p, r.sql);
    ponto.confirmar();
    return afetados;
}

}  // namespace

// The counter is cleared first, so a throw leaves it at 0. FimInstrucao is declared before
// rewriting so that files attached by the rewriter are detached even when rewriting throws. The
// connection joins the workspace transaction before any statement runs. Index statements go to
// CreateIndex and DeleteIndex and return 0.
int Database::Execute(const QString& sql, const Parametros& parametros) {
    Conexao& c = viva(conexao_);
    registrosAfetados_ = 0;
    FimInstrucao fim{c};
    const Reescrita r = reescrever(sql, contextoReescrita(c));
    c.sincronizarTransacao();
    switch (r.tipo) {
        case Reescrita::Tipo::CriarIndice:
            CreateIndex(r.indiceTabela, r.indice);
            return 0;
        case Reescrita::Tipo::ApagarIndice:
            DeleteIndex(r.indiceTabela, r.indice.Name);
            return 0;
        case Reescrita::Tipo::SelectInto:
            registrosAfetados_ = selectInto(c, r, parametros);
            return registrosAfetados_;
        default:
            break;
    }
    if (r.retornaLinhas) lancar(erro::ConsultaSelecaoNaoExecuta);
    Comando st = c.preparar(r.sql);
    try {
        registrosAfetados_ = c.executar(st, parametros, sql);
    } catch (DbError& e) {
        // A failed DDL statement still invalidates the schema cache. For syntax-range and
        // too-few-parameter errors the description passes through fOcultarSenhas. The same object
        // is rethrown, with any change made here.
        if (r.tipo == Reescrita::Tipo::Ddl) c.invalidarEsquema();
        if (e.numero == erro::PoucosParametros ||
            (e.numero >= erro::SintaxeExpressao && e.numero <= erro::SintaxeAlterTable))
            e.descricao = fOcultarSenhas(e.descricao);
        throw;
    }
    if (r.tipo == Reescrita::Tipo::Ddl) {
        c.invalidarEsquema();
        // DDL reports 0 records instead of the engine's change count.
        registrosAfetados_ = 0;
        // A dropped table takes its index names with it.
        static const QRegularExpression drop(QStringLiteral("^\\s*DROP\\s+TABLE\\s+(.+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
        // The match runs on the caller's text, not the rewritten text. Brackets are stripped, so
        // "DROP TABLE [Clientes]" deletes the MSysIndexes rows whose TableName is Clientes. This
        // happens only when MSysIndexes exists.
        const auto m = drop.match(sql.trimmed());
        if (m.hasMatch() && !c.nomeTabela(QStringLiteral("MSysIndexes")).isEmpty()) {
            QString t = m.captured(1).trimmed();
            if (t.startsWith('[')) t = t.mid(1, t.size() - 2);
            c.executarInterno(QStringLiteral("DELETE FROM MSysIndexes WHERE TableName = ?"), {t});
        }
    }
    return registrosAfetados_;
}

std::unique_ptr<Instrucao> Database::Preparar(const QString& sql) {
    Conexao& c = viva(conexao_);
    ContextoReescrita ctx = contextoReescrita(c);
    // A statement kept compiled must not depend on a file joined for one statement only.
    ctx.anexar = [](const QString&, const QString&) -> QString { lancar(erro::OperacaoNaoPermitida); };
    const Reescrita r = reescrever(sql, ctx);
    // Only ordinary statements that return no rows are accepted. The error carries at most the
    // first 80 characters.
    if (r.tipo != Reescrita::Tipo::Comum || r.retornaLinhas) lancar(erro::OperacaoNaoPermitida, sql.left(80));
    Comando st = c.prepararProprio(r.sql);
    // soltar passes ownership to the Instrucao, which finalizes the statement in its destructor.
    // Its shared_ptr keeps the connection open after Database::Close.
    return std::unique_ptr<Instrucao>(new Instrucao(conexao_, sql, st.soltar()));
}

Instrucao::Instrucao(std::shared_ptr<Conexao> c, QString sql, sqlite3_stmt* st)
    : conexao_(std::move(c)), sql_(std::move(sql)), st_(st) {}

Instrucao::~Instrucao() {
    sqlite3_finalize(st_);
}

int Instrucao::Execute(const Parametros& parametros) {
    Conexao& c = viva(conexao_);
    c.sincronizarTransacao();
    // The statement is not cached, so every run reuses the same compiled statement.
    const int n = c.executar(st_, parametros, sql_);
    // Reset at once: between runs the statement holds nothing and takes new values.
    sqlite3_reset(st_);
    return n;
}

QString Database::AnexarBanco(const QString& caminho, const QString& connect) {
    // Only the pwd value of the connect string is passed on.
    return viva(conexao_).anexar(caminho, senhaDoConnect(connect));
}

void Database::NewPassword(const QString& senhaAntiga, const QString& senhaNova) {
    Conexao& c = viva(conexao_);
    // The password can be changed only on a connection opened exclusive.
    if (!c.exclusivo) lancar(erro::SenhaEmModoCompartilhado);
    const QString guardado = senhaGuardada(c);
    // When no password is stored, any old password is accepted.
    if (!guardado.isEmpty() && !conferirSenha(senhaAntiga, guardado)) lancar(erro::SenhaInvalida);
    // The metadata tables are created if absent before the password row is written. An empty new
    // password deletes the row, so the file no longer asks for one.
    garantirMetadados(c);
    if (senhaNova.isEmpty())
        c.executarInterno(QStringLiteral("DELETE FROM MSysDbProps WHERE Name = 'Senha'"));
    else
        c.executarInterno(
            QStringLiteral("INSERT OR REPLACE INTO MSysDbProps (Name, Value) VALUES ('Senha', ?)"),
            {hashSenha(senhaNova)});
}

}  // namespace tarvo::deskdb
