// SQLite errors as the engine's numbered errors.

#include "db/deskdb.h"

#include "common/arquivos.h"
#include "db/deskdb_interno.h"

#include <QRegularExpression>

namespace tarvo::deskdb {

// ---------------------------------------------------------------- errors

void lancar(int numero, const QString& argumento) {
    // Always throws. The numbered description is used as the message: its %1 is filled with the
    // argument, an empty description is replaced by the argument itself, and any other description
    // drops the argument.
    QString d = descricaoErro(numero);
    if (d.contains(QLatin1String("%1")))
        d = d.arg(argumento);
    else if (d.isEmpty())
        d = argumento;
    throw DbError(numero, d);
}

namespace {

// Picks the syntax error number from the statement's first word, upper-cased. For example, "
// insert into T ..." gives "INSERT" and so SintaxeComando. SELECT, an empty statement or any other
// word falls to SintaxeExpressao.
int numeroSintaxe(const QString& sql) {
    const QString p = sql.trimmed().section(' ', 0, 0).toUpper();
    if (p == "INSERT") return erro::SintaxeComando;
    if (p == "UPDATE") return erro::SintaxeUpdate;
    if (p == "DELETE") return erro::SintaxeDelete;
    if (p == "CREATE") return erro::SintaxeCreateTable;
    if (p == "ALTER") return erro::SintaxeAlterTable;
    return erro::SintaxeExpressao;
}

// Returns the trimmed text after the first occurrence of marca, or an empty string if it is
// absent. For example, "NOT NULL constraint failed: T.Campo" with "failed:" gives "T.Campo".
QString depoisDe(const QString& msg, const QString& marca) {
    const int i = msg.indexOf(marca);
    return i < 0 ? QString() : msg.mid(i + marca.size()).trimmed();
}

}  // namespace

// Without a connection, only the generic text for rc is available. Messages are tried in this
// order: the engine's own numbered messages, then extended codes, then primary codes, then known
// message texts, then the syntax fallback.
DbError erroSqlite(sqlite3* db, int rc, const QString& sql) {
    const QString msg = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    // A message raised as "deskdb:42 texto" keeps its own number and text: DbError(42, "texto").
    static const QRegularExpression proprio(QStringLiteral("^deskdb:(\\d+) ?(.*)$"));
    const auto m = proprio.match(msg);
    if (m.hasMatch()) return DbError(m.captured(1).toInt(), m.captured(2));
    // Fills %1 only when the description has it, so callers may pass an empty argument.
    auto com = [](int n, const QString& arg) {
        QString d = descricaoErro(n);
        return DbError(n, d.contains(QLatin1String("%1")) ? d.arg(arg) : d);
    };
    switch (ext) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            return com(erro::ChaveDuplicada, {});
        case SQLITE_CONSTRAINT_NOTNULL:
            return com(erro::CampoNulo, depoisDe(msg, QStringLiteral("failed:")));
        default:
            break;
    }
    // Masking with 0xff reduces an extended code in rc to its primary code. This switch reads rc,
    // not the connection's extended code used above.
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return com(erro::RegistroBloqueado, {});
        case SQLITE_CORRUPT:
            return com(erro::ArquivoDanificado, sql);
        case SQLITE_NOTADB:
            return com(erro::FormatoNaoReconhecido, sql);
        case SQLITE_IOERR:
        case SQLITE_FULL:
            return com(erro::ErroDisco, {});
        case SQLITE_CANTOPEN:
            return com(erro::ArquivoNaoEncontrado, sql);
        case SQLITE_READONLY:
            return com(erro::SomenteLeitura, {});
        case SQLITE_AUTH:
            // Only the first 60 characters of the statement go into the message.
            return com(erro::SemPermissao, sql.left(60));
        case SQLITE_CONSTRAINT:
            return com(erro::ChaveDuplicada, {});
        case SQLITE_MISMATCH:
            return com(erro::TipoIncompativelCriterio, {});
        default:
            break;
    }
    if (msg.startsWith(QLatin1String("no such table:")))
        return com(erro::TabelaEntradaNaoEncontrada, depoisDe(msg, QStringLiteral(":")).section('.', -1));
    if (msg.contains(QLatin1String("already exists"))) {
        // Index names are stored as table$name, so the part after the last '$' is the user's name:
        // "Pedidos$PorData" gives "PorData".
        static const QRegularExpression t(QStringLiteral("^(table|index) \"?([^\" ]+)\"? already exists"));
        const auto mt = t.match(msg);
        if (mt.hasMatch())
            return mt.captured(1) == "table" ? com(erro::TabelaExiste, mt.captured(2))
                                             : com(erro::IndiceNomeExiste, mt.captured(2).section('$', -1));
    }
    if (msg.startsWith(QLatin1String("not authorized")))
        return com(erro::SemPermissao, fOcultarSenhas(sql.left(60)));
    if (msg.startsWith(QLatin1String("no such column:"))) return com(erro::PoucosParametros, {});
    if (msg.startsWith(QLatin1String("no such function:")))
        return com(erro::FuncaoNaoDefinida, depoisDe(msg, QStringLiteral(":")));
    if (msg.startsWith(QLatin1String("duplicate column name:")))
        return com(erro::CampoExiste, depoisDe(msg, QStringLiteral(":")));
    if (msg.startsWith(QLatin1String("no such index:"))) return com(erro::ObjetoNaoEncontrado, {});
    if (msg.contains(QLatin1String("cannot ATTACH database within transaction")))
        return DbError(erro::TabelaEmUso,
                       QStringLiteral("Não é possível abrir outro arquivo de banco de dados dentro de "
                                      "uma transação já iniciada."));
    // Passwords are hidden from the first 200 characters of the statement shown.
    if (msg.contains(QLatin1String("syntax error")) || msg.contains(QLatin1String("incomplete input")) ||
        msg.contains(QLatin1String("unrecognized token")))
        return com(numeroSintaxe(sql), fOcultarSenhas(sql.left(200)));
    // The fallback keeps the engine's raw message under a syntax number.
    return DbError(numeroSintaxe(sql), msg);
}

}  // namespace tarvo::deskdb
