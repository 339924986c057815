// Connections: passwords, allowed folders, the per-file connection and its registry.

#include "db/deskdb.h"

#include "common/arquivos.h"
#include "common/pastas.h"
#include "db/deskdb_interno.h"
#include "db/reescritor.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <sodium.h>

namespace tarvo::deskdb {

// ---------------------------------------------------------------- passwords

QString hashSenha(const QString& senha, const QByteArray& salDado) {
    // Builds the stored form "salt$hash": a 16-byte random salt is drawn only when none is given,
    // and libsodium's generic hash gives 32 bytes of the UTF-8 password keyed by that salt. Both
    // parts are lowercase hex, so a new value is 32 hex digits, "$", then 64 hex digits.
    QByteArray sal = salDado;
    if (sal.isEmpty()) {
        sal.resize(16);
        randombytes_buf(sal.data(), sal.size());
    }
    const QByteArray s = senha.toUtf8();
    unsigned char h[32];
    crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(s.constData()), s.size(),
                       reinterpret_cast<const unsigned char*>(sal.constData()), sal.size());
    return QString::fromLatin1(sal.toHex()) + "$" +
           QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(h), sizeof h).toHex());
}

bool conferirSenha(const QString& senha, const QString& guardado) {
    // The salt is read back from the text before the first "$". A value with less than 16 bytes of
    // salt, such as an empty or malformed one, never matches.
    const QByteArray sal = QByteArray::fromHex(guardado.section('$', 0, 0).toLatin1());
    if (sal.size() < 16) return false;
    const QByteArray a = hashSenha(senha, sal).toLatin1();
    const QByteArray b = guardado.toLatin1();
    // The whole "salt$hash" text is recomputed and compared with sodium_memcmp, which takes the
    // same time wherever the bytes differ. A length mismatch is rejected first, because
    // sodium_memcmp needs equal lengths.
    return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), a.size()) == 0;
}

// Returns the value of the first item whose key is "pwd" in any case, e.g. ";PWD=abc" gives "abc".
// The value is not trimmed, an item such as "=x" is skipped, and with no pwd item the result is a
// null QString.
QString senhaDoConnect(const QString& connect) {
    for (const QString& item : connect.split(';')) {
        const int eq = item.indexOf('=');
        if (eq > 0 && item.left(eq).trimmed().compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0)
            return item.mid(eq + 1);
    }
    return {};
}

// ---------------------------------------------------------------- allowed folders

QString canonico(const QString& caminho) {
    QFileInfo fi(QString(caminho).replace('\\', '/'));
    // canonicalFilePath is empty for a file that does not exist, so a missing file still gets a
    // comparable key from its cleaned absolute path.
    const QString c = fi.canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : c;
}

QString chaveConstrucao(const QString& caminho) {
    const QFileInfo fi(QString(caminho).replace('\\', '/'));
    // Only the folder is canonicalised, so the key is the same before the file exists and after it
    // is created under that name.
    const QString pasta = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return (pasta.isEmpty() ? QDir::cleanPath(fi.absolutePath()) : pasta) + '/' + fi.fileName();
}

bool emConstrucao(const QString& caminho) {
    // With nothing under construction, the empty check skips building a key and so skips the
    // file-system lookups.
    return !estado().emConstrucao.isEmpty() && estado().emConstrucao.contains(chaveConstrucao(caminho));
}

void definirEmConstrucao(const QString& caminho, bool sim) {
    if (sim)
        estado().emConstrucao.insert(chaveConstrucao(caminho));
    else
        estado().emConstrucao.remove(chaveConstrucao(caminho));
}

void definirDurabilidade(sqlite3* db, const QString& caminho, const QString& esquema) {
    const QByteArray e = esquema.isEmpty() ? QByteArray() : esquema.toUtf8() + '.';
    // Rollback journal with a full sync at every commit: a commit that returned survives a kill
    // and a power cut, an unfinished one is rolled back from its journal at the next open. Set
    // here rather than trusted to the library's build defaults. A file under construction is
    // worthless until it is complete and renamed, so nothing of it waits for the disk before then.
    const QByteArray pragmas = emConstrucao(caminho)
                                   ? "PRAGMA " + e + "journal_mode=MEMORY; PRAGMA " + e + "synchronous=OFF"
                                   : "PRAGMA " + e + "journal_mode=DELETE; PRAGMA " + e + "synchronous=FULL";
    sqlite3_exec(db, pragmas.constData(), nullptr, nullptr, nullptr);
}

namespace {

QString pastaCanonica(const QString& pasta) {
    QString p = QString(pasta).replace('\\', '/');
    const QString c = QFileInfo(p).canonicalFilePath();
    p = c.isEmpty() ? QDir::cleanPath(QFileInfo(p).absoluteFilePath()) : c;
    // The trailing slash makes the prefix test exact: "/data/a/" does not match "/data/ab/file".
    return p.endsWith('/') ? p : p + "/";
}

}  // namespace

void registrarPastaPermitida(const QString& pasta) {
    if (pasta.trimmed().isEmpty()) return;
    const QString p = pastaCanonica(pasta);
    // Blank folders are ignored and a folder already registered is not added twice.
    if (!estado().pastasPermitidas.contains(p)) estado().pastasPermitidas << p;
}

bool caminhoPermitido(const QString& caminho) {
    const QString c = canonico(caminho);
    // The program and work folders are read from pastas() on each call rather than stored, so the
    // current values always apply alongside the registered ones.
    QStringList pastas = estado().pastasPermitidas;
    const Pastas& w = tarvo::pastas();
    for (const QString& p : {w.vPastaSistema, w.vPastaEnviados, w.vPastaRecebidos})
        if (!p.isEmpty()) pastas << pastaCanonica(p);
    for (const QString& p : pastas)
        if (c.startsWith(p)) return true;
    return false;
}

// ---------------------------------------------------------------- connection

const char* const criarMetadados =
    "CREATE TABLE IF NOT EXISTS MSysDbProps (Name TEXT PRIMARY KEY COLLATE NOCASE, Value);"
    "CREATE TABLE IF NOT EXISTS MSysIndexes (TableName TEXT COLLATE NOCASE, IndexName TEXT COLLATE NOCASE, "
    "SqliteName TEXT, IsPrimary BIT, IsUnique BIT, IgnoreNulls BIT, Fields TEXT);"
    "CREATE TABLE IF NOT EXISTS MSysLinks (Name TEXT PRIMARY KEY COLLATE NOCASE, Connect TEXT, SourceTable "
    "TEXT, "
    "Attributes LONG);"
    "CREATE TABLE IF NOT EXISTS MSysQueries (Name TEXT PRIMARY KEY COLLATE NOCASE, SQL TEXT, Connect TEXT, "
    "ReturnsRecords BIT, ODBCTimeout LONG);";

namespace {

int autorizador(void* p, int acao, const char* a1, const char* a2, const char*, const char*) {
    const auto* c = static_cast<const Conexao*>(p);
    // Statements compiled while the connection is marked internal pass every check; the rules
    // below apply only to caller SQL.
    if (c->interno) return SQLITE_OK;
    auto sistema = [](const char* t) { return t && qstrnicmp(t, "MSys", 4) == 0; };
    switch (acao) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
        case SQLITE_PRAGMA:
            return SQLITE_DENY;
        case SQLITE_FUNCTION:
            return a2 && qstricmp(a2, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
        case SQLITE_DROP_TABLE:
        case SQLITE_ALTER_TABLE:
            // For ALTER TABLE SQLite passes the table name in the second argument, and for the
            // other actions in the first. Any table whose name starts with "MSys", in any case,
            // cannot be written, dropped or altered by caller SQL, though it can still be read.
            return sistema(acao == SQLITE_ALTER_TABLE ? a2 : a1) ? SQLITE_DENY : SQLITE_OK;
        default:
            return SQLITE_OK;
    }
}

}  // namespace

Conexao::Conexao(sqlite3* d, QString c, bool ro, bool ex)
    : db(d), caminho(std::move(c)), somenteLeitura(ro), exclusivo(ex) {
    // The authorizer receives this Conexao, which must live as long as the handle; the destructor
    // closes the handle.
    sqlite3_set_authorizer(db, autorizador, this);
}

Conexao::~Conexao() {
    // Cached statements are finalized before the close; sqlite3_close_v2 waits for any statement
    // still open elsewhere before it really closes.
    for (sqlite3_stmt* st : std::as_const(cache_)) sqlite3_finalize(st);
    cache_.clear();
    sqlite3_close_v2(db);
}

sqlite3_stmt* Conexao::compilar(const QString& sql) {
    const QByteArray b = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    const char* resto = nullptr;
    const int rc = sqlite3_prepare_v3(db, b.constData(), b.size(), SQLITE_PREPARE_PERSISTENT, &st, &resto);
    if (rc != SQLITE_OK) {
        // The error is built before finalize so that it carries the connection's message for this
        // failure.
        DbError e = erroSqlite(db, rc, sql);
        sqlite3_finalize(st);
        throw e;
    }
    // Text that is empty or holds only comments compiles to no statement and SQLITE_OK; that case
    // is reported as an invalid statement.
    if (!st) lancar(erro::InstrucaoInvalida);
    return st;
}

Comando Conexao::prepararProprio(const QString& sql) {
    return Comando(compilar(sql), true);
}

// Statements are cached by their exact text. Internal statements are neither looked up nor cached:
// they were compiled without the authorizer's checks, so caller SQL with the same text must never
// reuse them.
Comando Conexao::preparar(const QString& sql) {
    if (!interno) {
        auto it = cache_.find(sql);
        // A cached statement still in the middle of its rows, for instance under an open
        // forward-only recordset, cannot be reused. A fresh copy is compiled instead and, since
        // the text is already cached, returned outside the cache.
        if (it != cache_.end() && !sqlite3_stmt_busy(it.value())) {
            sqlite3_reset(it.value());
            sqlite3_clear_bindings(it.value());
            return Comando(it.value());
        }
    }
    sqlite3_stmt* st = compilar(sql);
    if (interno || cache_.contains(sql)) return Comando(st, true);
    // Past 256 entries every idle statement is finalized and only busy ones stay. For example, 257
    // entries with 2 busy leave 2, and this insert makes 3.
    if (cache_.size() > 256) {
        for (auto it = cache_.begin(); it != cache_.end();) {
            if (!sqlite3_stmt_busy(it.value())) {
                sqlite3_finalize(it.value());
                it = cache_.erase(it);
            } else {
                ++it;
            }
        }
    }
    cache_.insert(sql, st);
    return Comando(st);
}

void Conexao::vincularTodos(sqlite3_stmt* st, const Parametros& p, const QString& sql) {
    const int n = sqlite3_bind_parameter_count(st);
    // The count of values must match the count of "?" exactly: too few is one error, too many
    // another, which quotes the first 80 characters of the SQL.
    if (p.size() < n) lancar(erro::PoucosParametros);
    if (p.size() > n) lancar(erro::OperacaoNaoPermitida, sql.left(80));
    for (int i = 0; i < n; ++i) vincular(st, i + 1, p[i], TipoCampo::Text, false);
}

int Conexao::executar(sqlite3_stmt* st, const Parametros& p, const QString& sql) {
    vincularTodos(st, p, sql);
    int rc;
    // Rows a statement returns are stepped past and dropped; only completion matters here.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        // The error is captured before the reset, and the reset leaves the statement ready for the
        // next run from the cache.
        DbError e = erroSqlite(db, rc, sql);
        sqlite3_reset(st);
        throw e;
    }
    return sqlite3_changes(db);
}

void Conexao::executarInterno(const QString& sql, const Parametros& p) {
    // Both compile and run happen inside acesso's scope, which is how the engine issues statements
    // the authorizer denies to callers, such as ATTACH and DETACH.
    AcessoInterno acesso(*this);
    Comando c = preparar(sql);
    executar(c, p, sql);
}

// Raises this connection's level to the workspace's and never lowers it. From 0 with the workspace
// at 3, it runs BEGIN, then SAVEPOINT deskdb_2 and deskdb_3. The level grows only after each step
// succeeds, so a failure leaves it matching what is really open.
void Conexao::sincronizarTransacao() {
    const int alvo = workspace().nivel();
    while (nivel < alvo) {
        if (nivel == 0) {
            char* msg = nullptr;
            const int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, &msg);
            sqlite3_free(msg);
            if (rc != SQLITE_OK) throw erroSqlite(db, rc);
        } else {
            const QByteArray s = "SAVEPOINT deskdb_" + QByteArray::number(nivel + 1);
            const int rc = sqlite3_exec(db, s.constData(), nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) throw erroSqlite(db, rc);
        }
        ++nivel;
    }
}

void Conexao::invalidarEsquema() {
    colunas_.clear();
}

const std::vector<InfoColuna>& Conexao::colunas(const QString& tabela, const QString& esquema) {
    // Keys are upper-case schema and table, e.g. "MAIN.CLIENTES", so lookups ignore case. A table
    // that does not exist is cached as an empty list.
    const QString chave = esquema.toUpper() + "." + tabela.toUpper();
    auto it = colunas_.find(chave);
    if (it != colunas_.end()) return it.value();
    std::vector<InfoColuna> r;
    {
        AcessoInterno acesso(*this);
        Comando c = preparar("SELECT name, type, pk FROM " + citar(esquema) + ".pragma_table_info(?)");
        vincular(c, 1, tabela, TipoCampo::Text, false);
        while (sqlite3_step(c) == SQLITE_ROW) {
            InfoColuna ic;
            ic.nome = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(c, 0)));
            ic.declarado = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(c, 1)));
            ic.tipo = tipoDeDeclarado(ic.declarado, &ic.tamanho);
            // pk holds the column's position in the primary key, with 0 meaning not part of it, so
            // any positive value marks a key column.
            ic.pk = sqlite3_column_int(c, 2) > 0;
            r.push_back(ic);
        }
    }
    return colunas_.insert(chave, r).value();
}

QString Conexao::nomeTabela(const QString& tabela, const QString& esquema) {
    AcessoInterno acesso(*this);
    // Matches tables and views without regard to case and returns the name as stored; an empty
    // result means there is none.
    Comando c = preparar("SELECT name FROM " + citar(esquema) +
                         ".sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE");
    vincular(c, 1, tabela, TipoCampo::Text, false);
    if (sqlite3_step(c) == SQLITE_ROW)
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(c, 0)));
    return {};
}

QString Conexao::anexar(const QString& arquivoDado, const QString& senha) {
    QString arquivo = QString(arquivoDado).trimmed().replace('\\', '/');
    // A relative name is looked for in the program folder; an absolute one that does not exist is
    // passed to fLocalizarArquivo with its own folder and name.
    if (QFileInfo(arquivo).isRelative())
        arquivo = fLocalizarArquivo(pastas().vPastaSistema, arquivo);
    else if (!QFileInfo::exists(arquivo))
        arquivo = fLocalizarArquivo(QFileInfo(arquivo).absolutePath(), QFileInfo(arquivo).fileName());
    const QString c = canonico(arquivo);
    // The connection's own file is "main", and a file already attached keeps its alias without its
    // password being checked again.
    if (c == caminho) return QStringLiteral("main");
    if (anexados.contains(c)) return anexados.value(c);
    // Permission is checked before existence, so a path outside the allowed folders reports a
    // permission error whether or not the file exists.
    if (!caminhoPermitido(c)) lancar(erro::SemPermissao, QFileInfo(c).fileName());
    if (!QFileInfo::exists(c)) lancar(erro::ArquivoNaoEncontrado, arquivoDado);
    const QString alias = "deskdb_x" + QString::number(proximoAlias++);
    executarInterno(QStringLiteral("ATTACH ? AS ") + alias, {c});
    anexados.insert(c, alias);
    if (emConstrucao(c)) {
        AcessoInterno acesso(*this);
        definirDurabilidade(db, c, alias);
    }
    // A file whose password does not match is let go again.
    auto recusar = qScopeGuard([&] {
        anexados.remove(c);
        try {
            executarInterno(QStringLiteral("DETACH ") + alias);
        } catch (const DbError&) {
        }
    });
    if (!nomeTabela(QStringLiteral("MSysDbProps"), alias).isEmpty()) {
        AcessoInterno acesso(*this);
        Comando q = preparar("SELECT Value FROM " + alias + ".MSysDbProps WHERE Name = 'Senha'");
        if (sqlite3_step(q) == SQLITE_ROW) {
            const QString guardado =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
            // Only a file that has MSysDbProps and a non-empty "Senha" value is checked; any other
            // file is accepted with any password.
            if (!guardado.isEmpty() && !conferirSenha(senha, guardado)) lancar(erro::SenhaInvalida);
        }
    }
    recusar.dismiss();
    return alias;
}

void Conexao::desanexarTodos() {
    // Detach failures are swallowed so that every alias is tried. The whole column cache is then
    // dropped, because its entries under those aliases no longer describe anything attached.
    if (anexados.isEmpty()) return;
    for (const QString& alias : std::as_const(anexados)) {
        try {
            executarInterno(QStringLiteral("DETACH ") + alias);
        } catch (const DbError&) {
        }
    }
    anexados.clear();
    colunas_.clear();
}

std::vector<std::shared_ptr<Conexao>> conexoesAbertas() {
    std::vector<std::shared_ptr<Conexao>> r;
    auto& registro = estado().conexoes;
    // The registry holds weak pointers: entries whose connection has closed are removed while
    // walking it, and the strong pointers returned keep the rest open while the caller holds them.
    for (auto it = registro.begin(); it != registro.end();) {
        if (auto c = it.value().lock()) {
            r.push_back(c);
            ++it;
        } else {
            it = registro.erase(it);
        }
    }
    return r;
}

}  // namespace tarvo::deskdb
