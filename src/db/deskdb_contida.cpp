// Queries whose text comes from outside the unit, kept to reading.

#include "db/consulta_contida.h"

#include "db/deskdb_interno.h"
#include "db/reescritor.h"

#include <QFileInfo>

#include <chrono>

namespace tarvo::deskdb {

namespace {

// Reads only: a SELECT over the user tables and the dialect's functions. Everything else is
// refused while the statement is prepared, so it never runs: writes, schema changes, ATTACH,
// PRAGMA, transactions, extension loading. The engine's metadata (the password hash among it)
// never reaches an answer.
int autorizadorLeitura(void* p, int acao, const char* a1, const char* a2, const char*, const char*) {
    const auto* c = static_cast<const Conexao*>(p);
    if (c->interno) return SQLITE_OK;  // the engine's own column look-ups for the rewriter
    switch (acao) {
        case SQLITE_SELECT:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_READ:
            return a1 && (qstrnicmp(a1, "MSys", 4) == 0 || qstrnicmp(a1, "sqlite_", 7) == 0) ? SQLITE_DENY
                                                                                             : SQLITE_OK;
        case SQLITE_FUNCTION:
            return a2 && qstricmp(a2, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
        default:
            return SQLITE_DENY;
    }
}

using Relogio = std::chrono::steady_clock;

int interromperAposPrazo(void* p) {
    return Relogio::now() > *static_cast<const Relogio::time_point*>(p) ? 1 : 0;
}

}  // namespace

ResultadoContido consultaSomenteLeitura(const QString& caminho, const QString& connect, const QString& sql,
                                        int limiteLinhas, int limiteSegundos) {
    const QString c = canonico(caminho);
    if (!QFileInfo(c).isFile()) lancar(erro::ArquivoNaoEncontrado, caminho);
    sqlite3* db = nullptr;
    const int rcAbrir =
        sqlite3_open_v2(c.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
    // A connection of its own, outside the registry: the shared one may write.
    Conexao con(db, c, true, false);
    if (rcAbrir != SQLITE_OK) lancar(erro::ArquivoNaoEncontrado, caminho);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    conferirSenhaConexao(con, connect);
    registrarFuncoes(db);
    sqlite3_set_authorizer(db, autorizadorLeitura, &con);
    Relogio::time_point prazo =
        Relogio::now() + std::chrono::seconds(limiteSegundos > 0 ? limiteSegundos : 60);
    sqlite3_progress_handler(db, 10000, interromperAposPrazo, &prazo);

    ContextoReescrita ctx = contextoReescrita(con);
    // Other files named in the text (IN '...') are never opened.
    ctx.anexar = [](const QString& arquivo, const QString&) -> QString {
        lancar(erro::SemPermissao, QFileInfo(arquivo).fileName());
    };
    const Reescrita r = reescrever(sql, ctx);
    if (r.tipo != Reescrita::Tipo::Comum || !r.retornaLinhas) lancar(erro::ConsultaSelecaoNaoExecuta);

    const QByteArray texto = r.sql.toUtf8();
    sqlite3_stmt* bruto = nullptr;
    const char* resto = nullptr;
    const int rc = sqlite3_prepare_v2(db, texto.constData(), texto.size(), &bruto, &resto);
    const Comando st(bruto, true);
    if (rc != SQLITE_OK) throw erroSqlite(db, rc, sql);
    if (!bruto) lancar(erro::InstrucaoInvalida);
    if (!QByteArray(resto).trimmed().isEmpty()) lancar(erro::CaracteresAposFim);
    if (!sqlite3_stmt_readonly(bruto) || sqlite3_bind_parameter_count(bruto) > 0)
        lancar(erro::ConsultaSelecaoNaoExecuta);

    std::vector<CampoDef> campos;
    std::vector<bool> conhecidos;
    for (int i = 0; i < sqlite3_column_count(bruto); ++i) {
        CampoDef f;
        f.Name = QString::fromUtf8(sqlite3_column_name(bruto, i));
        const char* decl = sqlite3_column_decltype(bruto, i);
        if (decl) f.Type = tipoDeDeclarado(QString::fromUtf8(decl), &f.Size);
        conhecidos.push_back(decl != nullptr);
        campos.push_back(f);
    }
    ResultadoContido resultado;
    std::vector<std::vector<QVariant>> linhas;
    int passo;
    while ((passo = sqlite3_step(bruto)) == SQLITE_ROW) {
        if (limiteLinhas > 0 && static_cast<int>(linhas.size()) >= limiteLinhas) {
            resultado.cortado = true;
            break;
        }
        std::vector<QVariant> linha;
        for (size_t i = 0; i < campos.size(); ++i)
            linha.push_back(lerColuna(bruto, static_cast<int>(i), campos[i].Type, conhecidos[i]));
        linhas.push_back(std::move(linha));
    }
    if (passo != SQLITE_ROW && passo != SQLITE_DONE) throw erroSqlite(db, passo, sql);
    // A column of an expression has no declared type: its type follows its first value.
    for (size_t i = 0; i < campos.size(); ++i) {
        if (conhecidos[i]) continue;
        for (const auto& l : linhas) {
            if (!l[i].isValid() || l[i].isNull()) continue;
            const int t = l[i].typeId();
            campos[i].Type = t == QMetaType::LongLong ? TipoCampo::Long
                             : t == QMetaType::Double ? TipoCampo::Double
                                                      : TipoCampo::Memo;
            break;
        }
    }
    resultado.linhas = Recordset::deLinhas(sql, std::move(campos), std::move(linhas));
    return resultado;
}

void copiarParaTabelaNova(Database& destino, const QString& tabela, Recordset& origem) {
    TableDef def;
    def.Name = tabela;
    for (int i = 0; i < origem.FieldCount(); ++i) {
        Field f = origem.Fields(i);
        CampoDef c;
        c.Name = f.Name();
        c.Type = f.Type();
        c.Size = f.Size();
        def.Fields.push_back(c);
    }
    destino.CreateTableDef(def);
    // Row by row through a recordset: no value of the result ever becomes statement text.
    auto alvo = destino.OpenRecordset(def.Name, TipoRecordset::Table);
    if (origem.RecordCount() > 0) origem.MoveFirst();
    for (; !origem.Eof(); origem.MoveNext()) {
        alvo->AddNew();
        for (int i = 0; i < origem.FieldCount(); ++i) alvo->Fields(i).setValue(origem.Fields(i).Value());
        alvo->Update();
    }
    alvo->Close();
}

}  // namespace tarvo::deskdb
