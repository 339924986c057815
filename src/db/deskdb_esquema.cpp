// Table, field, index, link and stored-query definitions.

#include "db/deskdb.h"

#include "db/deskdb_interno.h"
#include "db/reescritor.h"

namespace tarvo::deskdb {

// Lists user tables in case-insensitive order, leaving out the engine's sqlite_ tables and the
// MSys metadata tables. The underscore is escaped because LIKE treats a bare '_' as any single
// character.
QStringList Database::TableNames() {
    Conexao& c = viva(conexao_);
    AcessoInterno acesso(c);
    Comando q = c.preparar(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "AND name NOT LIKE 'MSys%' ORDER BY name COLLATE NOCASE"));
    QStringList r;
    while (sqlite3_step(q) == SQLITE_ROW)
        r << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
    return r;
}

bool Database::ExisteTabela(const QString& tabela) {
    return !viva(conexao_).nomeTabela(tabela).isEmpty();
}

TableDef Database::TableDefs(const QString& tabela) {
    Conexao& c = viva(conexao_);
    const QString nome = c.nomeTabela(tabela);
    TableDef d;
    if (nome.isEmpty()) {
        // A link without a local table is still a definition.
        if (!c.nomeTabela(QStringLiteral("MSysLinks")).isEmpty()) {
            AcessoInterno acesso(c);
            Comando q = c.preparar(QStringLiteral(
                "SELECT Name, Connect, SourceTable, Attributes FROM MSysLinks WHERE Name = ?"));
            vincular(q, 1, tabela, TipoCampo::Text, false);
            if (sqlite3_step(q) == SQLITE_ROW) {
                d.Name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
                d.Connect = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 1)));
                d.SourceTableName =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 2)));
                d.Attributes = sqlite3_column_int(q, 3);
                return d;
            }
        }
        lancar(erro::ItemNaoEncontrado);
    }
    d.Name = nome;
    QString sqlTabela;
    {
        AcessoInterno acesso(c);
        // The CREATE text is read before the fields because the AutoIncrement test below searches
        // it.
        Comando q =
            c.preparar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name = ?"));
        vincular(q, 1, nome, TipoCampo::Text, false);
        if (sqlite3_step(q) == SQLITE_ROW)
            sqlTabela = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
        Comando info = c.preparar(
            QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"));
        vincular(info, 1, nome, TipoCampo::Text, false);
        while (sqlite3_step(info) == SQLITE_ROW) {
            CampoDef f;
            f.Name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 0)));
            const QString decl =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
            f.Type = tipoDeDeclarado(decl, &f.Size);
            f.Required = sqlite3_column_int(info, 2) != 0;
            if (sqlite3_column_type(info, 3) != SQLITE_NULL)
                f.DefaultValue =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 3)));
            // AutoIncrement needs three things: the column is in the key, its declared type is
            // exactly INTEGER, and AUTOINCREMENT appears anywhere in the table's CREATE text. A
            // column declared "INT" fails the test.
            f.AutoIncrement = sqlite3_column_int(info, 4) > 0 && decl.toUpper() == "INTEGER" &&
                              sqlTabela.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
            d.Fields.push_back(f);
        }
    }
    // Indexes: the engine's own records first, then indexes other tools made.
    QStringList conhecidos;
    if (!c.nomeTabela(QStringLiteral("MSysIndexes")).isEmpty()) {
        AcessoInterno acesso(c);
        Comando q =
            c.preparar(QStringLiteral("SELECT IndexName, IsPrimary, IsUnique, IgnoreNulls, Fields, "
                                      "SqliteName FROM MSysIndexes WHERE TableName = ?"));
        vincular(q, 1, nome, TipoCampo::Text, false);
        while (sqlite3_step(q) == SQLITE_ROW) {
            IndiceDef i;
            i.Name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
            i.Primary = sqlite3_column_int(q, 1) != 0;
            i.Unique = sqlite3_column_int(q, 2) != 0;
            i.IgnoreNulls = sqlite3_column_int(q, 3) != 0;
            // Fields were stored comma-joined, so a leading '-' marking descending order survives
            // the split.
            i.Fields = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 4))).split(',');
            conhecidos << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 5)));
            d.Indexes.push_back(i);
        }
    }
    {
        AcessoInterno acesso(c);
        Comando q = c.preparar(QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?)"));
        vincular(q, 1, nome, TipoCampo::Text, false);
        std::vector<std::pair<QString, std::pair<bool, QString>>> lista;
        while (sqlite3_step(q) == SQLITE_ROW)
            lista.push_back({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))),
                             {sqlite3_column_int(q, 1) != 0,
                              QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 2)))}});
        for (const auto& [sqliteNome, info] : lista) {
            if (conhecidos.contains(sqliteNome)) continue;
            IndiceDef i;
            // An index with origin "pk" came from a PRIMARY KEY constraint and is named
            // PrimaryKey. The others are named by what follows their last '$'.
            i.Name = info.second == "pk" ? QStringLiteral("PrimaryKey") : sqliteNome.section('$', -1);
            i.Unique = info.first;
            i.Primary = info.second == "pk";
            Comando cols = c.preparar(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"));
            vincular(cols, 1, sqliteNome, TipoCampo::Text, false);
            while (sqlite3_step(cols) == SQLITE_ROW)
                i.Fields << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(cols, 0)));
            d.Indexes.push_back(i);
        }
    }
    // An INTEGER PRIMARY KEY has no separate index: it is the table's key.
    bool temPrimaria = false;
    for (const auto& i : d.Indexes) temPrimaria = temPrimaria || i.Primary;
    if (!temPrimaria) {
        IndiceDef pk;
        for (const auto& ic : c.colunas(nome))
            if (ic.pk) pk.Fields << ic.nome;
        if (!pk.Fields.isEmpty()) {
            pk.Name = QStringLiteral("PrimaryKey");
            pk.Primary = pk.Unique = true;
            d.Indexes.push_back(pk);
        }
    }
    return d;
}

// Builds a temporary Database over an existing connection, with an empty second argument, just to
// reuse TableDefs.
TableDef Database::definicao(const std::shared_ptr<Conexao>& c, const QString& tabela) {
    Database d(c, QString());
    return d.TableDefs(tabela);
}

// Each column clause is the quoted name plus the declared type. NOT NULL is left off autoincrement
// fields. A default is converted to the field type; strings are quoted with doubled quotes
// ("O'Neil" becomes 'O''Neil'), and other values are written as their text. Indexes go through
// CreateIndex, so each one is recorded in MSysIndexes.
void Database::CreateTableDef(const TableDef& def) {
    Conexao& c = viva(conexao_);
    if (!c.nomeTabela(def.Name).isEmpty()) lancar(erro::TabelaExiste, def.Name);
    QStringList cols;
    for (const CampoDef& f : def.Fields) {
        QString s = citar(f.Name) + " " + tipoDeclarado(f.Type, f.Size, f.AutoIncrement);
        if (f.Required && !f.AutoIncrement) s += " NOT NULL";
        if (f.DefaultValue.isValid() && !f.DefaultValue.isNull()) {
            const QVariant v = converterParaTipo(f.DefaultValue, f.Type);
            s +=
                " DEFAULT " + (v.typeId() == QMetaType::QString ? "'" + v.toString().replace('\'', "''") + "'"
                                                                : v.toString());
        }
        cols << s;
    }
    // A definition with no fields fails before any statement runs.
    if (cols.isEmpty()) lancar(erro::SintaxeCreateTable);
    c.sincronizarTransacao();
    Comando st = c.preparar("CREATE TABLE " + citar(def.Name) + " (" + cols.join(", ") + ")");
    c.executar(st, {}, def.Name);
    // This runs before the indexes are created because CreateIndex looks the new table up by name.
    c.invalidarEsquema();
    for (const IndiceDef& i : def.Indexes) CreateIndex(def.Name, i);
}

// After the drop, the table's rows in MSysIndexes and MSysLinks are removed, but only for those
// metadata tables that exist.
void Database::DeleteTableDef(const QString& tabela) {
    Conexao& c = viva(conexao_);
    const QString nome = c.nomeTabela(tabela);
    if (nome.isEmpty()) lancar(erro::ItemNaoEncontrado);
    c.sincronizarTransacao();
    Comando st = c.preparar("DROP TABLE " + citar(nome));
    c.executar(st, {}, nome);
    c.invalidarEsquema();
    if (!c.nomeTabela(QStringLiteral("MSysIndexes")).isEmpty())
        c.executarInterno(QStringLiteral("DELETE FROM MSysIndexes WHERE TableName = ?"), {nome});
    if (!c.nomeTabela(QStringLiteral("MSysLinks")).isEmpty())
        c.executarInterno(QStringLiteral("DELETE FROM MSysLinks WHERE Name = ?"), {nome});
}

// A duplicate field name is checked case-insensitively against the current columns. Required is
// not applied here, and AutoIncrement is always passed as false.
void Database::AppendField(const QString& tabela, const CampoDef& f) {
    Conexao& c = viva(conexao_);
    const QString nome = c.nomeTabela(tabela);
    if (nome.isEmpty()) lancar(erro::ItemNaoEncontrado);
    for (const auto& ic : c.colunas(nome))
        if (ic.nome.compare(f.Name, Qt::CaseInsensitive) == 0) lancar(erro::CampoRepetido, f.Name);
    QString s = citar(f.Name) + " " + tipoDeclarado(f.Type, f.Size, false);
    if (f.DefaultValue.isValid() && !f.DefaultValue.isNull()) {
        const QVariant v = converterParaTipo(f.DefaultValue, f.Type);
        s += " DEFAULT " +
             (v.typeId() == QMetaType::QString ? "'" + v.toString().replace('\'', "''") + "'" : v.toString());
    }
    c.sincronizarTransacao();
    Comando st = c.preparar("ALTER TABLE " + citar(nome) + " ADD COLUMN " + s);
    c.executar(st, {}, nome);
    c.invalidarEsquema();
}

void Database::DeleteField(const QString& tabela, const QString& campo) {
    Conexao& c = viva(conexao_);
    const QString nome = c.nomeTabela(tabela);
    if (nome.isEmpty()) lancar(erro::ItemNaoEncontrado);
    c.sincronizarTransacao();
    Comando st = c.preparar("ALTER TABLE " + citar(nome) + " DROP COLUMN " + citar(campo));
    c.executar(st, {}, nome);
    c.invalidarEsquema();
}

// Name and primary conflicts are checked against the full TableDefs result. That includes indexes
// from other tools and the implicit INTEGER key, and names are compared case-insensitively.
void Database::CreateIndex(const QString& tabela, const IndiceDef& i) {
    Conexao& c = viva(conexao_);
    const QString nome = c.nomeTabela(tabela);
    if (nome.isEmpty()) lancar(erro::ObjetoNaoEncontrado);
    if (i.Fields.isEmpty()) lancar(erro::SintaxeCreateTable);
    const TableDef atual = TableDefs(nome);
    for (const auto& x : atual.Indexes) {
        if (x.Name.compare(i.Name, Qt::CaseInsensitive) == 0) lancar(erro::IndiceNomeExiste, i.Name);
        if (i.Primary && x.Primary) lancar(erro::IndicePrimarioExiste);
    }
    QStringList cols;
    QStringList condicoes;
    for (QString f : i.Fields) {
        // A leading '-' means descending: "-Data" becomes "Data" DESC, plus the condition Data IS
        // NOT NULL.
        const bool desc = f.startsWith('-');
        if (desc) f = f.mid(1);
        cols << citar(f) + (desc ? " DESC" : "");
        condicoes << citar(f) + " IS NOT NULL";
    }
    // The engine name joins table and index with '$': table Pedidos and index PorData give
    // "Pedidos$PorData".
    const QString sqliteNome = nome + "$" + i.Name;
    c.sincronizarTransacao();
    garantirMetadados(c);
    QString sql =
        QString("CREATE %1INDEX %2 ON %3 (%4)")
            .arg(i.Unique || i.Primary ? "UNIQUE " : "", citar(sqliteNome), citar(nome), cols.join(", "));
    // IgnoreNulls makes a partial index covering only rows where every field of the index is not
    // null.
    if (i.IgnoreNulls) sql += " WHERE " + condicoes.join(" AND ");
    Comando st = c.preparar(sql);
    c.executar(st, {}, sql);
    // True flags are stored as -1 and false as 0. A primary index is also recorded as unique.
    // Fields keep any '-' prefix.
    c.executarInterno(
        QStringLiteral("INSERT INTO MSysIndexes (TableName, IndexName, SqliteName, IsPrimary, IsUnique, "
                       "IgnoreNulls, Fields) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {nome, i.Name, sqliteNome, i.Primary ? -1 : 0, (i.Unique || i.Primary) ? -1 : 0,
         i.IgnoreNulls ? -1 : 0, i.Fields.join(',')});
}

// The engine name comes from MSysIndexes. When no record exists, the given name is used as the
// engine name itself, which covers indexes made by other tools.
void Database::DeleteIndex(const QString& tabela, const QString& indice) {
    Conexao& c = viva(conexao_);
    const QString nome = c.nomeTabela(tabela);
    if (nome.isEmpty()) lancar(erro::ObjetoNaoEncontrado);
    QString sqliteNome;
    if (!c.nomeTabela(QStringLiteral("MSysIndexes")).isEmpty()) {
        AcessoInterno acesso(c);
        Comando q = c.preparar(
            QStringLiteral("SELECT SqliteName FROM MSysIndexes WHERE TableName = ? AND IndexName = ?"));
        vincular(q, 1, nome, TipoCampo::Text, false);
        vincular(q, 2, indice, TipoCampo::Text, false);
        if (sqlite3_step(q) == SQLITE_ROW)
            sqliteNome = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
    }
    if (sqliteNome.isEmpty()) sqliteNome = indice;
    c.sincronizarTransacao();
    Comando st = c.preparar("DROP INDEX " + citar(sqliteNome));
    c.executar(st, {}, sqliteNome);
    if (!c.nomeTabela(QStringLiteral("MSysIndexes")).isEmpty())
        c.executarInterno(QStringLiteral("DELETE FROM MSysIndexes WHERE TableName = ? AND IndexName = ?"),
                          {nome, indice});
}

// INSERT OR REPLACE replaces any conflicting row. Attributes is always written as 0.
void Database::DefinirVinculo(const QString& tabela, const QString& connect, const QString& tabelaOrigem) {
    Conexao& c = viva(conexao_);
    garantirMetadados(c);
    c.executarInterno(
        QStringLiteral(
            "INSERT OR REPLACE INTO MSysLinks (Name, Connect, SourceTable, Attributes) VALUES (?, ?, ?, 0)"),
        {tabela, connect, tabelaOrigem});
}

// Returns an empty list when MSysQueries does not exist.
QStringList Database::QueryNames() {
    Conexao& c = viva(conexao_);
    QStringList r;
    if (c.nomeTabela(QStringLiteral("MSysQueries")).isEmpty()) return r;
    AcessoInterno acesso(c);
    Comando q = c.preparar(QStringLiteral("SELECT Name FROM MSysQueries ORDER BY Name COLLATE NOCASE"));
    while (sqlite3_step(q) == SQLITE_ROW)
        r << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
    return r;
}

// Gives nullopt when MSysQueries is absent or the name has no row. txt turns a NULL column into an
// empty string.
std::optional<QueryDef> Database::QueryDefs(const QString& nome) {
    Conexao& c = viva(conexao_);
    if (c.nomeTabela(QStringLiteral("MSysQueries")).isEmpty()) return std::nullopt;
    AcessoInterno acesso(c);
    Comando q = c.preparar(QStringLiteral(
        "SELECT Name, SQL, Connect, ReturnsRecords, ODBCTimeout FROM MSysQueries WHERE Name = ?"));
    vincular(q, 1, nome, TipoCampo::Text, false);
    if (sqlite3_step(q) != SQLITE_ROW) return std::nullopt;
    auto txt = [&](int i) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(q, i));
        return p ? QString::fromUtf8(p) : QString();
    };
    QueryDef d;
    d.Name = txt(0);
    d.SQL = txt(1);
    d.Connect = txt(2);
    d.ReturnsRecords = sqlite3_column_int(q, 3) != 0;
    d.ODBCTimeout = sqlite3_column_int(q, 4);
    return d;
}

// CreateQueryDef refuses an existing name, while SaveQueryDef on its own overwrites it.
void Database::CreateQueryDef(const QueryDef& d) {
    if (QueryDefs(d.Name)) lancar(erro::ObjetoExiste, d.Name);
    SaveQueryDef(d);
}

void Database::SaveQueryDef(const QueryDef& d) {
    Conexao& c = viva(conexao_);
    garantirMetadados(c);
    // ReturnsRecords is stored as -1 for true and 0 for false.
    c.executarInterno(
        QStringLiteral("INSERT OR REPLACE INTO MSysQueries (Name, SQL, Connect, ReturnsRecords, ODBCTimeout) "
                       "VALUES (?, ?, ?, ?, ?)"),
        {d.Name, d.SQL, d.Connect, d.ReturnsRecords ? -1 : 0, d.ODBCTimeout});
}

void Database::DeleteQueryDef(const QString& nome) {
    Conexao& c = viva(conexao_);
    // Raises ItemNaoEncontrado even when MSysQueries does not exist, since QueryDefs then gives
    // nullopt.
    if (!QueryDefs(nome)) lancar(erro::ItemNaoEncontrado);
    c.executarInterno(QStringLiteral("DELETE FROM MSysQueries WHERE Name = ?"), {nome});
}

}  // namespace tarvo::deskdb
