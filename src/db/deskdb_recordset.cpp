// Recordsets. Snapshots and dynasets hold their rows in memory (a dynaset also keeps each row's
// rowid so edits go back to the table). A table recordset loads nothing until it must: Seek runs
// one prepared keyed lookup and edits run one prepared UPDATE by rowid, so a Seek/Edit loop over a
// big table costs two cached statements per row.

#include "db/deskdb.h"
#include "db/deskdb_interno.h"
#include "db/reescritor.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tarvo::deskdb {

namespace {

struct Linha {
    qint64 rowid = 0;
    std::vector<QVariant> v;
    bool excluida = false;
};

struct InfoCampo {
    QString nome;
    TipoCampo tipo = TipoCampo::Text;
    int tamanho = 0;
    bool conhecido = false;
};

// True when the value already has the form the field stores (text, whole number, number), so that
// the full conversion would give it back unchanged.
bool naFormaDoCampo(const QVariant& v, const InfoCampo& f) {
    if (!f.conhecido || !v.isValid()) return false;
    switch (f.tipo) {
        case TipoCampo::Text:
        case TipoCampo::Memo:
        case TipoCampo::Guid:
            return v.typeId() == QMetaType::QString;
        case TipoCampo::Byte:
        case TipoCampo::Integer:
        case TipoCampo::Long:
            // beyond 2^53 the conversion goes through a double and may move the value
            return v.typeId() == QMetaType::LongLong && std::llabs(v.toLongLong()) <= (1LL << 53);
        case TipoCampo::Single:
        case TipoCampo::Double:
        case TipoCampo::Date:
            return v.typeId() == QMetaType::Double;
        default:
            return false;
    }
}

// A written value is taken as it stands when Field::setValue already left it in the field's
// storage form; any other value takes the full conversion.
Ligavel paraGravar(const QVariant& v, const InfoCampo& f) {
    if (!naFormaDoCampo(v, f)) return paraLigar(v, f.tipo, f.conhecido);
    Ligavel r;
    if (v.typeId() == QMetaType::QString) {
        r.classe = SQLITE_TEXT;
        r.bytes = v.toString().toUtf8();
    } else if (v.typeId() == QMetaType::LongLong) {
        r.classe = SQLITE_INTEGER;
        r.inteiro = v.toLongLong();
    } else {
        r.classe = SQLITE_FLOAT;
        r.real = v.toDouble();
    }
    return r;
}

bool inteiroDeTipo(TipoCampo t) {
    return t == TipoCampo::Byte || t == TipoCampo::Integer || t == TipoCampo::Long;
}
// Types whose number lerColuna reads as a double.
bool realDeTipo(TipoCampo t) {
    return t == TipoCampo::Currency || t == TipoCampo::Single || t == TipoCampo::Double ||
           t == TipoCampo::Date;
}
bool textoDeTipo(TipoCampo t) {
    return t == TipoCampo::Text || t == TipoCampo::Memo || t == TipoCampo::Guid;
}

// A value of a forward-only row as SQLite gave it. Only the kinds that lerColuna turns into a
// QVariant by a plain conversion are kept so (null; text of a text field; a number of a numeric or
// yes/no field); the rest are read into their QVariant at once (classe -1).
struct Bruto {
    int classe = SQLITE_NULL;
    qint64 inteiro = 0;
    double real = 0;  // sqlite3_column_double of a number
    size_t inicio = 0;
    size_t tamanho = 0;  // text: its bytes in the row's store
};

// The value as lerColuna would have read it.
QVariant valorDeBruto(const Bruto& b, const std::string& bytes, TipoCampo tipo) {
    switch (b.classe) {
        case SQLITE_NULL:
            return {};
        case SQLITE_TEXT:
            return QString::fromUtf8(bytes.data() + b.inicio, static_cast<qsizetype>(b.tamanho));
        default:
            if (inteiroDeTipo(tipo)) return static_cast<qlonglong>(std::llround(b.real));
            if (tipo == TipoCampo::Boolean) return b.real != 0;
            return b.real;
    }
}

// The buffer value Field::setValue would have kept for a value it binds as v.
QVariant valorDeLigavel(const Ligavel& v, TipoCampo tipo) {
    switch (v.classe) {
        case SQLITE_TEXT:
            return QString::fromUtf8(v.bytes);
        case SQLITE_INTEGER:
            if (tipo == TipoCampo::Boolean) return v.inteiro != 0;
            return static_cast<qlonglong>(v.inteiro);
        case SQLITE_FLOAT:
            return v.real;
        default:
            return {};
    }
}

// Resets a statement the recordset keeps when the step that used it is over (also when it threw),
// so that it holds no read lock between rows. Every parameter is bound again at the next use.
class Reinicio {
  public:
    explicit Reinicio(sqlite3_stmt* st) : st_(st) {}
    ~Reinicio() { sqlite3_reset(st_); }
    Reinicio(const Reinicio&) = delete;
    Reinicio& operator=(const Reinicio&) = delete;

  private:
    sqlite3_stmt* st_;
};

}  // namespace

struct Recordset::Impl {
    std::shared_ptr<Conexao> c;
    std::vector<InfoCampo> campos;
    QString tabela;  // base table of an updatable recordset
    bool atualizavel = false;
    std::vector<Linha> linhas;
    bool carregado = true;
    int pos = 0;
    // Table recordsets: the row found by Seek before anything is loaded. Its values are read when
    // first asked for: a seek-and-edit loop reads a column or two of a wide row and writes the
    // rest, so reading the whole row at each Seek was most of the Seek's cost. The first reads go
    // one column at a time; a caller that reads more gets the rest of the row in one read.
    bool modoSeek = false;
    Linha linhaSeek;
    std::vector<char> seekLido;  // per column: its value is in linhaSeek
    int seekLeituras = 0;        // single-column reads of the current seek row
    // Columns read one at a time from earlier seek rows: the next Seek reads them with the row id
    // (a loop that seeks and looks at a date saves a statement per row). At most four.
    std::vector<int> seekAntecipados;
    std::vector<Comando> colunaSeek;
    QStringList camposIndice;
    bool indiceDesc = false;
    enum class Modo { Nenhum, Adicionando, Editando } modo = Modo::Nenhum;
    std::vector<QVariant> buffer;
    std::vector<bool> alterado;
    // The write being made: each written field's value as bound. A field copied from a
    // forward-only row gets only this form (ligadoPronto); its buffer value is made from it when
    // asked for (bufferPronto).
    std::vector<Ligavel> ligados;
    std::vector<char> ligadoPronto;
    std::vector<char> bufferPronto;
    // Forward-only recordsets: a column of the current row is read from the statement when first
    // asked for (brutoLido), as SQLite gave it (brutos, text bytes in bytesLinha); its QVariant is
    // made when first asked for (convertido). A pass that looks at a few columns reads only those,
    // and a copy into another recordset's field (Field::copiarDe) takes most values without one.
    bool cursorBruto = false;
    std::vector<Bruto> brutos;
    std::vector<char> brutoLido;
    std::vector<char> convertido;
    std::string bytesLinha;

    Conexao& con() {
        if (!c) lancar(erro::ObjetoInvalido);
        return *c;
    }

    const QString& textoLeituraPorRowid() {
        if (textoLeituraNova.isEmpty()) {
            textoLeituraNova = "SELECT " + listaCampos() + " FROM " + citar(tabela) + " WHERE rowid = ?";
            leituraNova = con().prepararProprio(textoLeituraNova);
        }
        return textoLeituraNova;
    }

    // The value of a column of the seek row, read now if it was not yet.
    const QVariant& valorSeek(int i) {
        if (seekLido[i]) return linhaSeek.v[i];
        Conexao& k = con();
        k.sincronizarTransacao();
        const bool inteira = ++seekLeituras > 2;
        if (!inteira && seekAntecipados.size() < 4) seekAntecipados.push_back(i);
        if (inteira) textoLeituraPorRowid();
        if (!inteira && !colunaSeek[i].get())
            colunaSeek[i] = k.prepararProprio("SELECT " + citar(campos[i].nome) + " FROM " + citar(tabela) +
                                              " WHERE rowid = ?");
        sqlite3_stmt* st = inteira ? leituraNova.get() : colunaSeek[i].get();
        const Reinicio apos(st);
        sqlite3_bind_int64(st, 1, linhaSeek.rowid);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) lancar(erro::RegistroExcluido);
        if (rc != SQLITE_ROW) throw erroSqlite(k.db, rc);
        if (inteira) {
            lerLinha(st, linhaSeek, 0);
            seekLido.assign(campos.size(), 1);
        } else {
            linhaSeek.v[i] = lerColuna(st, 0, campos[i].tipo, campos[i].conhecido);
            seekLido[i] = 1;
        }
        return linhaSeek.v[i];
    }

    // A field's value as the current row holds it (the seek row read on demand).
    QVariant valorAtual(int i) {
        if (!modoSeek) garantirCarregado();
        Linha* l = atual();
        if (!l) lancar(erro::SemRegistroAtual);
        if (l->excluida) lancar(erro::RegistroExcluido);
        if (modoSeek) return valorSeek(i);
        if (cursorBruto) converterBruto(*l, i);
        return l->v[i];
    }

    void converterBruto(Linha& l, int i) {
        if (convertido[i]) return;
        const Bruto& b = bruto(i);
        if (convertido[i]) return;  // read as its QVariant at once
        l.v[i] = valorDeBruto(b, bytesLinha, campos[i].tipo);
        convertido[i] = 1;
    }

    // Every column of the current forward-only row as its QVariant (for code that reads the rows'
    // values directly).
    void converterTudo() {
        if (!cursorBruto || linhas.empty()) return;
        for (size_t i = 0; i < campos.size(); ++i) converterBruto(linhas.front(), static_cast<int>(i));
    }

    // A new forward-only row: nothing of it read yet.
    void novaLinhaBruta(Linha& l) {
        const size_t n = campos.size();
        l.v.resize(n);
        brutos.resize(n);
        brutoLido.assign(n, 0);
        convertido.assign(n, 0);
        bytesLinha.clear();
    }

    // Column i of the current forward-only row, read from the statement the first time: the plain
    // kinds kept as SQLite gave them, the rest read into their QVariant at once (classe -1).
    const Bruto& bruto(int i) {
        Bruto& b = brutos[i];
        if (brutoLido[i]) return b;
        brutoLido[i] = 1;
        sqlite3_stmt* st = cursor;
        const InfoCampo& f = campos[i];
        b.classe = sqlite3_column_type(st, i);
        const bool numero = b.classe == SQLITE_INTEGER || b.classe == SQLITE_FLOAT;
        const bool simples =
            b.classe == SQLITE_NULL ||
            (f.conhecido &&
             ((b.classe == SQLITE_TEXT && textoDeTipo(f.tipo)) ||
              (numero && (inteiroDeTipo(f.tipo) || realDeTipo(f.tipo) || f.tipo == TipoCampo::Boolean))));
        if (!simples) {
            b.classe = -1;
            linhas.front().v[i] = lerColuna(st, i, f.tipo, f.conhecido);
            convertido[i] = 1;
        } else if (b.classe == SQLITE_TEXT) {
            const char* texto = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            b.tamanho = static_cast<size_t>(sqlite3_column_bytes(st, i));
            b.inicio = bytesLinha.size();
            bytesLinha.append(texto, b.tamanho);
        } else if (b.classe == SQLITE_INTEGER) {
            // what sqlite3_column_double gives for an integer
            b.inteiro = sqlite3_column_int64(st, i);
            b.real = static_cast<double>(b.inteiro);
        } else if (numero) {
            b.real = sqlite3_column_double(st, i);
        }
        return b;
    }

    // The bound form that setValue(Value()) of field i of the current forward-only row would give
    // a field of type destino, when it can be had without the QVariant; false otherwise.
    bool ligavelBruto(int i, TipoCampo destino, Ligavel& r) {
        if (!cursorBruto || linhas.empty()) return false;
        const Bruto& b = bruto(i);
        const TipoCampo origem = campos[i].tipo;
        switch (b.classe) {
            case SQLITE_NULL:
                r.classe = SQLITE_NULL;
                return true;
            case SQLITE_TEXT: {
                // Text goes across as its bytes when they are valid UTF-8 (the QString round
                // trip would replace invalid sequences).
                const char* p = bytesLinha.data() + b.inicio;
                const auto n = static_cast<qsizetype>(b.tamanho);
                if (!textoDeTipo(destino) || !QUtf8StringView(p, n).isValidUtf8()) return false;
                r.classe = SQLITE_TEXT;
                r.bytes.resize(n);
                if (n) std::memcpy(r.bytes.data(), p, static_cast<size_t>(n));
                return true;
            }
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                if (inteiroDeTipo(origem) && inteiroDeTipo(destino)) {
                    const qlonglong v = std::llround(b.real);
                    if (std::llabs(v) > (1LL << 53)) return false;
                    r.classe = SQLITE_INTEGER;
                    r.inteiro = v;
                    return true;
                }
                if (realDeTipo(origem) && (destino == TipoCampo::Single || destino == TipoCampo::Double ||
                                           destino == TipoCampo::Date)) {
                    r.classe = SQLITE_FLOAT;
                    r.real = b.real;
                    return true;
                }
                if (origem == TipoCampo::Boolean && destino == TipoCampo::Boolean) {
                    r.classe = SQLITE_INTEGER;
                    r.inteiro = b.real != 0 ? -1 : 0;
                    return true;
                }
                return false;
            default:
                return false;
        }
    }

    Linha* atual() {
        if (modoSeek) return &linhaSeek;
        if (pos < 0 || pos >= static_cast<int>(linhas.size())) return nullptr;
        return &linhas[pos];
    }

    // The quoted field list, built once per set of fields: every Seek and every read-back of an
    // added row needs it, and rebuilding it dominated seek-and-edit loops.
    mutable QString listaCamposPronta;
    mutable size_t listaCamposTamanho = static_cast<size_t>(-1);
    const QString& listaCampos() const {
        if (listaCamposTamanho != campos.size()) {
            QStringList l;
            for (const auto& f : campos) l << citar(f.nome);
            listaCamposPronta = l.join(", ");
            listaCamposTamanho = campos.size();
        }
        return listaCamposPronta;
    }

    // Statement texts of a recordset, built once per set of written columns (UPDATE/INSERT) and per
    // comparison and key width (Seek): a seek-and-edit loop over a wide table otherwise spends most
    // of its time quoting and joining column names.
    // Each text goes with its own prepared statement (reset after each use, never shared through
    // the connection's cache): finding a text of ninety quoted columns in the cache hashed and
    // compared it at every row.
    struct TextoEscrita {
        std::vector<bool> colunas;
        bool insercao = false;
        QString sql;
        Comando st;
    };
    std::vector<TextoEscrita> textosEscrita;
    QString textoLeituraNova;  // read-back of an added row
    Comando leituraNova;
    struct TextoSeek {
        QString op;
        int n = 0;
        std::vector<int> antecipados;  // columns read with the row id
        QString sql;
        std::vector<int> camposChave;
        Comando st;
    };
    std::vector<TextoSeek> textosSeek;
    // Forward-only recordsets: the statement stays open and its current row is the only one held.
    Comando cursor;

    void esquecerInstrucoes() {
        colunaSeek.clear();
        textosEscrita.clear();
        textoLeituraNova.clear();
        leituraNova = Comando();
        textosSeek.clear();
        cursor = Comando();
    }

    const TextoEscrita& textoEscrita(bool insercao) {
        for (const auto& t : textosEscrita)
            if (t.insercao == insercao && t.colunas == alterado) return t;
        if (textosEscrita.size() >= 16) textosEscrita.clear();
        QStringList cols;
        for (size_t i = 0; i < campos.size(); ++i)
            if (alterado[i]) cols << citar(campos[i].nome);
        QString sql;
        if (insercao) {
            sql = "INSERT INTO " + citar(tabela);
            sql += cols.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                                  : " (" + cols.join(", ") + ") VALUES (" +
                                        QString("?, ").repeated(cols.size()).chopped(2) + ")";
        } else if (!cols.isEmpty()) {
            sql = "UPDATE " + citar(tabela) + " SET " + cols.join(" = ?, ") + " = ? WHERE rowid = ?";
        }
        Comando st = sql.isEmpty() ? Comando() : con().prepararProprio(sql);
        textosEscrita.push_back({alterado, insercao, std::move(sql), std::move(st)});
        return textosEscrita.back();
    }

    QString ordem() const {
        if (camposIndice.isEmpty()) return QStringLiteral("rowid");
        QStringList l;
        for (QString f : camposIndice) {
            const bool desc = f.startsWith('-');
            if (desc) f = f.mid(1);
            l << citar(f) + (desc ? " DESC" : "");
        }
        return l.join(", ") + ", rowid";
    }

    void lerLinha(sqlite3_stmt* st, Linha& l, int primeira) {
        l.v.resize(campos.size());
        for (size_t i = 0; i < campos.size(); ++i)
            l.v[i] = lerColuna(st, static_cast<int>(i) + primeira, campos[i].tipo, campos[i].conhecido);
    }

    void carregarTabela() {
        Conexao& k = con();
        k.sincronizarTransacao();
        Comando st =
            k.preparar("SELECT rowid, " + listaCampos() + " FROM " + citar(tabela) + " ORDER BY " + ordem());
        linhas.clear();
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Linha l;
            l.rowid = sqlite3_column_int64(st, 0);
            lerLinha(st, l, 1);
            linhas.push_back(std::move(l));
        }
        if (rc != SQLITE_DONE) throw erroSqlite(k.db, rc);
        carregado = true;
    }

    void garantirCarregado() {
        if (carregado) return;
        const qint64 alvo = modoSeek ? linhaSeek.rowid : 0;
        const bool estavaSeek = modoSeek;
        carregarTabela();
        modoSeek = false;
        pos = 0;
        if (estavaSeek) {
            for (size_t i = 0; i < linhas.size(); ++i)
                if (linhas[i].rowid == alvo) pos = static_cast<int>(i);
        }
    }

    // The next row of a forward-only recordset into the storage of the current one; after the last
    // the statement is reset (it holds no lock) and the recordset is at its end.
    int lidas = 0;
    void avancarCursor() {
        if (!cursor.get()) {
            linhas.clear();
            return;
        }
        const int rc = sqlite3_step(cursor);
        if (rc == SQLITE_ROW) {
            if (linhas.empty()) linhas.emplace_back();
            novaLinhaBruta(linhas.front());
            pos = 0;
            ++lidas;
            return;
        }
        linhas.clear();
        pos = 0;
        if (rc != SQLITE_DONE) {
            const DbError e = erroSqlite(con().db, rc);
            cursor = Comando();
            throw e;
        }
        cursor = Comando();
    }

    void iniciarBuffer() {
        buffer.resize(campos.size());
        ligados.resize(campos.size());
        alterado.assign(campos.size(), false);
        ligadoPronto.assign(campos.size(), 0);
        bufferPronto.assign(campos.size(), 1);
    }

    // The written values in their bound form.
    void prepararGravacao() {
        ligados.resize(campos.size());
        for (size_t i = 0; i < campos.size(); ++i)
            if (alterado[i] && !ligadoPronto[i]) ligados[i] = paraGravar(buffer[i], campos[i]);
    }

    QVariant& valorBuffer(int i) {
        if (!bufferPronto[i]) {
            buffer[i] = valorDeLigavel(ligados[i], campos[i].tipo);
            bufferPronto[i] = 1;
        }
        return buffer[i];
    }

    void pularExcluidas(int passo) {
        while (pos >= 0 && pos < static_cast<int>(linhas.size()) && linhas[pos].excluida) pos += passo;
    }
};

Recordset::~Recordset() = default;

namespace {

class RecordsetConcreto : public Recordset {
  public:
    RecordsetConcreto() { d_ = std::make_unique<Impl>(); }
    using Recordset::d_;
    using Recordset::origem_;
    using Recordset::tipo_;
};

// "SELECT ... FROM t [WHERE/ORDER ...]" over one table: the dynaset can write back by rowid.
QString tabelaUnica(const QString& sql) {
    static const QRegularExpression re(
        QStringLiteral(
            "^\\s*SELECT\\s+(?!DISTINCT)(.*?)\\s+FROM\\s+(\"(?:[^\"]|\"\")+\"|[A-Za-z_][A-Za-z0-9_$]*)\\s*"
            "(?:$|WHERE\\b|ORDER\\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(sql);
    if (!m.hasMatch()) return {};
    const QString colunas = m.captured(1);
    if (colunas.contains(QRegularExpression(QStringLiteral("\\b(COUNT|SUM|MAX|MIN|AVG)\\s*\\("),
                                            QRegularExpression::CaseInsensitiveOption)))
        return {};
    if (sql.contains(QRegularExpression(QStringLiteral("\\b(GROUP\\s+BY|UNION|JOIN)\\b"),
                                        QRegularExpression::CaseInsensitiveOption)))
        return {};
    QString t = m.captured(2);
    if (t.startsWith('"')) t = t.mid(1, t.size() - 2).replace("\"\"", "\"");
    return t;
}

void preencherCampos(Recordset::Impl& d, sqlite3_stmt* st, int primeira) {
    const int n = sqlite3_column_count(st);
    d.campos.clear();
    d.listaCamposTamanho = static_cast<size_t>(-1);
    d.textosEscrita.clear();
    d.textoLeituraNova.clear();
    d.leituraNova = Comando();
    d.textosSeek.clear();
    for (int i = primeira; i < n; ++i) {
        InfoCampo f;
        f.nome = QString::fromUtf8(sqlite3_column_name(st, i));
        if (const char* decl = sqlite3_column_decltype(st, i)) {
            f.tipo = tipoDeDeclarado(QString::fromUtf8(decl), &f.tamanho);
            f.conhecido = true;
        }
        d.campos.push_back(f);
    }
}

}  // namespace

std::unique_ptr<Recordset> Database::OpenRecordset(const QString& origemDada, TipoRecordset tipo, int,
                                                   const Parametros& parametros) {
    if (!conexao_) lancar(erro::ObjetoInvalido);
    Conexao& c = *conexao_;
    auto rs = std::make_unique<RecordsetConcreto>();
    auto& d = *rs->d_;
    d.c = conexao_;
    rs->origem_ = origemDada;
    QString origem = origemDada.trimmed();
    static const QRegularExpression nomeSimples(QStringLiteral("^\\[?[^\\s\\[\\];'\"]+\\]?$"));
    if (nomeSimples.match(origem).hasMatch()) {
        QString nome = origem;
        if (nome.startsWith('[')) nome = nome.mid(1, nome.size() - 2);
        const QString real = c.nomeTabela(nome);
        if (!real.isEmpty()) {
            if (tipo == TipoRecordset::Padrao || tipo == TipoRecordset::Table) {
                rs->tipo_ = TipoRecordset::Table;
                d.tabela = real;
                d.atualizavel = !c.somenteLeitura;
                for (const auto& ic : c.colunas(real))
                    d.campos.push_back({ic.nome, ic.tipo, ic.tamanho, true});
                d.carregado = false;
                return rs;
            }
            origem = "SELECT * FROM " + citar(real);
        } else if (auto q = QueryDefs(nome)) {
            origem = q->SQL;
        } else {
            lancar(erro::TabelaEntradaNaoEncontrada, nome);
        }
    }
    rs->tipo_ =
        tipo == TipoRecordset::Snapshot || tipo == TipoRecordset::ForwardOnly ? tipo : TipoRecordset::Dynaset;
    const Reescrita r = reescrever(origem, [&] {
        ContextoReescrita ctx;
        ctx.anexar = [&c](const QString& a, const QString& s) { return c.anexar(a, s); };
        return ctx;
    }());
    if (!r.retornaLinhas) lancar(erro::ConsultaSelecaoNaoExecuta);
    c.sincronizarTransacao();
    QString sql = r.sql;
    QString tabela;
    if (rs->tipo_ == TipoRecordset::Dynaset && !c.somenteLeitura && c.anexados.isEmpty()) {
        tabela = tabelaUnica(sql);
        if (!tabela.isEmpty() && !c.nomeTabela(tabela).isEmpty()) {
            static const QRegularExpression sel(QStringLiteral("^\\s*SELECT\\s+"),
                                                QRegularExpression::CaseInsensitiveOption);
            sql.replace(sel, "SELECT " + citar(tabela) + ".rowid AS deskdb_rowid, ");
        } else {
            tabela.clear();
        }
    }
    const int primeira = tabela.isEmpty() ? 0 : 1;
    // A statement that attached files must end before they are let go: it is read whole.
    if (rs->tipo_ == TipoRecordset::ForwardOnly && !c.anexados.isEmpty()) rs->tipo_ = TipoRecordset::Snapshot;
    if (rs->tipo_ == TipoRecordset::ForwardOnly) {
        d.cursor = c.prepararProprio(sql);
        c.vincularTodos(d.cursor, parametros, origem);
        preencherCampos(d, d.cursor, 0);
        d.cursorBruto = true;
        d.avancarCursor();
    } else {
        Comando st = c.preparar(sql);
        c.vincularTodos(st, parametros, origem);
        preencherCampos(d, st, primeira);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Linha l;
            if (primeira) l.rowid = sqlite3_column_int64(st, 0);
            d.lerLinha(st, l, primeira);
            d.linhas.push_back(std::move(l));
        }
        if (rc != SQLITE_DONE) {
            DbError e = erroSqlite(c.db, rc, origem);
            if (c.nivel == 0) c.desanexarTodos();
            throw e;
        }
    }
    if (c.nivel == 0) c.desanexarTodos();
    if (!tabela.isEmpty()) {
        d.tabela = c.nomeTabela(tabela);
        d.atualizavel = true;
        // Fields that are columns of the table keep the table's types for writing.
        for (auto& f : d.campos)
            for (const auto& ic : c.colunas(d.tabela))
                if (ic.nome.compare(f.nome, Qt::CaseInsensitive) == 0 && !f.conhecido) {
                    f.tipo = ic.tipo;
                    f.conhecido = true;
                }
    }
    // Columns without a declared type take the kind of their first value.
    d.converterTudo();
    for (size_t i = 0; i < d.campos.size(); ++i) {
        if (d.campos[i].conhecido) continue;
        for (const auto& l : d.linhas) {
            const QVariant& v = l.v[i];
            if (!v.isValid() || v.isNull()) continue;
            d.campos[i].tipo = v.typeId() == QMetaType::LongLong     ? TipoCampo::Long
                               : v.typeId() == QMetaType::Double     ? TipoCampo::Double
                               : v.typeId() == QMetaType::QByteArray ? TipoCampo::LongBinary
                                                                     : TipoCampo::Text;
            break;
        }
    }
    return rs;
}

std::unique_ptr<Recordset> Recordset::deLinhas(const QString& origem, std::vector<CampoDef> campos,
                                               std::vector<std::vector<QVariant>> linhas) {
    auto rs = std::make_unique<RecordsetConcreto>();
    rs->origem_ = origem;
    rs->tipo_ = TipoRecordset::Snapshot;
    for (const auto& c : campos) rs->d_->campos.push_back({c.Name, c.Type, c.Size, true});
    for (auto& l : linhas) rs->d_->linhas.push_back({0, std::move(l), false});
    return rs;
}

// ---- fields

int Recordset::FieldCount() const {
    return static_cast<int>(d_->campos.size());
}

int Recordset::indiceCampo(const QString& nome) const {
    for (size_t i = 0; i < d_->campos.size(); ++i)
        if (d_->campos[i].nome.compare(nome, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    // "T.C" reaches the field C.
    const int ponto = nome.lastIndexOf('.');
    if (ponto > 0) return indiceCampo(nome.mid(ponto + 1));
    return -1;
}

Field Recordset::Fields(int indice) {
    if (indice < 0 || indice >= FieldCount()) lancar(erro::ItemNaoEncontrado);
    return Field(this, indice);
}

Field Recordset::Fields(const QString& nome) {
    const int i = indiceCampo(nome);
    if (i < 0) lancar(erro::ItemNaoEncontrado);
    return Field(this, i);
}

QString Field::Name() const {
    return rs_->d_->campos[indice_].nome;
}
TipoCampo Field::Type() const {
    return rs_->d_->campos[indice_].tipo;
}
int Field::Size() const {
    const auto& f = rs_->d_->campos[indice_];
    switch (f.tipo) {
        case TipoCampo::Boolean:
        case TipoCampo::Byte:
            return 1;
        case TipoCampo::Integer:
            return 2;
        case TipoCampo::Long:
        case TipoCampo::Single:
            return 4;
        case TipoCampo::Currency:
        case TipoCampo::Double:
        case TipoCampo::Date:
            return 8;
        case TipoCampo::Text:
            return f.tamanho > 0 ? f.tamanho : 255;
        default:
            return 0;
    }
}

QVariant Field::Value() const {
    auto& d = *rs_->d_;
    // While editing, a field not written yet shows the row's value.
    if (d.modo == Recordset::Impl::Modo::Adicionando ||
        (d.modo == Recordset::Impl::Modo::Editando && d.alterado[indice_]))
        return d.valorBuffer(indice_);
    return d.valorAtual(indice_);
}

void Field::copiarDe(const Field& origem) {
    auto& d = *rs_->d_;
    if (d.modo == Recordset::Impl::Modo::Nenhum) lancar(erro::SemAddNewOuEdit);
    const auto& f = d.campos[indice_];
    if (f.conhecido && origem.rs_->d_->ligavelBruto(origem.indice_, f.tipo, d.ligados[indice_])) {
        d.alterado[indice_] = true;
        d.ligadoPronto[indice_] = 1;
        d.bufferPronto[indice_] = 0;
        return;
    }
    setValue(origem.Value());
}

void Field::setValue(const QVariant& valor) {
    auto& d = *rs_->d_;
    if (d.modo == Recordset::Impl::Modo::Nenhum) lancar(erro::SemAddNewOuEdit);
    const auto& f = d.campos[indice_];
    d.ligadoPronto[indice_] = 0;
    d.bufferPronto[indice_] = 1;
    if (naFormaDoCampo(valor, f)) {
        d.buffer[indice_] = valor;
        d.alterado[indice_] = true;
        return;
    }
    d.buffer[indice_] = f.conhecido ? converterParaTipo(valor, f.tipo) : valor;
    if (d.buffer[indice_].typeId() == QMetaType::LongLong && f.tipo == TipoCampo::Boolean)
        d.buffer[indice_] = d.buffer[indice_].toLongLong() != 0;
    d.alterado[indice_] = true;
}

// ---- navigation

bool Recordset::Eof() const {
    if (d_->modoSeek) return noMatch_;
    d_->garantirCarregado();
    return d_->pos >= static_cast<int>(d_->linhas.size()) || d_->linhas.empty();
}

bool Recordset::numero(int indice, double* valor) {
    auto& d = *d_;
    if (!d.cursor.get() || d.linhas.empty() || indice < 0 || indice >= static_cast<int>(d.campos.size()))
        return false;
    const InfoCampo& f = d.campos[indice];
    if (f.conhecido && f.tipo != TipoCampo::Double && f.tipo != TipoCampo::Single &&
        f.tipo != TipoCampo::Currency && f.tipo != TipoCampo::Date)
        return false;
    // As lerColuna reads it: a floating kind through a double, a whole number of no declared type
    // as the whole number.
    switch (sqlite3_column_type(d.cursor, indice)) {
        case SQLITE_FLOAT:
            *valor = sqlite3_column_double(d.cursor, indice);
            return true;
        case SQLITE_INTEGER:
            *valor = f.conhecido ? sqlite3_column_double(d.cursor, indice)
                                 : static_cast<double>(sqlite3_column_int64(d.cursor, indice));
            return true;
        default:
            return false;
    }
}

bool Recordset::Bof() const {
    if (d_->modoSeek) return noMatch_;
    d_->garantirCarregado();
    return d_->pos < 0 || d_->linhas.empty();
}

void Recordset::MoveFirst() {
    if (tipo_ == TipoRecordset::ForwardOnly) lancar(erro::OperacaoNaoPermitida);
    d_->garantirCarregado();
    d_->modoSeek = false;
    d_->pos = 0;
    d_->pularExcluidas(1);
}

void Recordset::MoveNext() {
    if (tipo_ == TipoRecordset::ForwardOnly) {
        if (d_->linhas.empty()) lancar(erro::SemRegistroAtual);
        d_->avancarCursor();
        return;
    }
    d_->garantirCarregado();
    if (d_->pos >= static_cast<int>(d_->linhas.size())) lancar(erro::SemRegistroAtual);
    ++d_->pos;
    d_->pularExcluidas(1);
}

void Recordset::MovePrevious() {
    if (tipo_ == TipoRecordset::ForwardOnly) lancar(erro::OperacaoNaoPermitida);
    d_->garantirCarregado();
    if (d_->pos < 0) lancar(erro::SemRegistroAtual);
    --d_->pos;
    d_->pularExcluidas(-1);
}

void Recordset::MoveLast() {
    if (tipo_ == TipoRecordset::ForwardOnly) lancar(erro::OperacaoNaoPermitida);
    d_->garantirCarregado();
    d_->pos = static_cast<int>(d_->linhas.size()) - 1;
    d_->pularExcluidas(-1);
}

int Recordset::RecordCount() {
    // A forward-only pass knows the rows it has read so far.
    if (tipo_ == TipoRecordset::ForwardOnly) return d_->lidas;
    if (!d_->carregado) {
        Conexao& c = d_->con();
        Comando st = c.preparar("SELECT count(*) FROM " + citar(d_->tabela));
        if (sqlite3_step(st) != SQLITE_ROW) throw erroSqlite(c.db, SQLITE_ERROR);
        return sqlite3_column_int(st, 0);
    }
    int n = 0;
    for (const auto& l : d_->linhas) n += l.excluida ? 0 : 1;
    return n;
}

QVariant Recordset::Bookmark() const {
    if (tipo_ == TipoRecordset::ForwardOnly) lancar(erro::OperacaoNaoPermitida);
    d_->garantirCarregado();
    if (!d_->atual()) lancar(erro::SemRegistroAtual);
    return d_->pos;
}

void Recordset::setBookmark(const QVariant& marca) {
    if (tipo_ == TipoRecordset::ForwardOnly) lancar(erro::OperacaoNaoPermitida);
    d_->garantirCarregado();
    const int p = marca.toInt();
    if (p < 0 || p >= static_cast<int>(d_->linhas.size())) lancar(erro::IndicadorInvalido);
    d_->pos = p;
}

// ---- editing

void Recordset::AddNew() {
    if (!d_->atualizavel) lancar(erro::SomenteLeitura);
    d_->modo = Impl::Modo::Adicionando;
    d_->buffer.assign(d_->campos.size(), QVariant());
    d_->iniciarBuffer();
}

void Recordset::Edit() {
    if (!d_->atualizavel) lancar(erro::SomenteLeitura);
    if (!d_->modoSeek) d_->garantirCarregado();
    Linha* l = d_->atual();
    if (!l || l->excluida) lancar(erro::SemRegistroAtual);
    // Only the fields written go into the buffer (see Field::Value): copying a wide row at each
    // Edit cost more than the few fields most edits change.
    d_->modo = Impl::Modo::Editando;
    d_->iniciarBuffer();
}

void Recordset::CancelUpdate() {
    d_->modo = Impl::Modo::Nenhum;
    d_->buffer.clear();
}

void Recordset::Update() {
    auto& d = *d_;
    if (d.modo == Impl::Modo::Nenhum) lancar(erro::SemAddNewOuEdit);
    Conexao& c = d.con();
    c.sincronizarTransacao();
    // The values stay in d.ligados until the statement is reset.
    d.prepararGravacao();
    auto vincularValores = [&](sqlite3_stmt* st) {
        int k = 1;
        for (size_t i = 0; i < d.campos.size(); ++i)
            if (d.alterado[i]) ligar(st, k++, d.ligados[i], false);
        return k;
    };
    if (d.modo == Impl::Modo::Adicionando) {
        const Impl::TextoEscrita& escrita = d.textoEscrita(true);
        sqlite3_stmt* st = escrita.st;
        const Reinicio apos(st);
        vincularValores(st);
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE) throw erroSqlite(c.db, rc, escrita.sql);
        Linha nova;
        nova.rowid = sqlite3_last_insert_rowid(c.db);
        // Read the row back so defaults and counters show.
        d.textoLeituraPorRowid();
        sqlite3_stmt* ler = d.leituraNova;
        const Reinicio lido(ler);
        sqlite3_bind_int64(ler, 1, nova.rowid);
        if (sqlite3_step(ler) == SQLITE_ROW) {
            d.lerLinha(ler, nova, 0);
        } else {
            for (size_t i = 0; i < d.campos.size(); ++i) d.valorBuffer(static_cast<int>(i));
            nova.v = d.buffer;
        }
        if (d.carregado && !d.modoSeek) d.linhas.push_back(std::move(nova));
    } else {
        Linha* l = d.atual();
        if (!l) lancar(erro::SemRegistroAtual);
        const Impl::TextoEscrita& escrita = d.textoEscrita(false);
        if (!escrita.sql.isEmpty()) {
            sqlite3_stmt* st = escrita.st;
            const Reinicio apos(st);
            const int k = vincularValores(st);
            sqlite3_bind_int64(st, k, l->rowid);
            const int rc = sqlite3_step(st);
            if (rc != SQLITE_DONE) throw erroSqlite(c.db, rc, escrita.sql);
        }
        // The buffer is not read again after the update: its values move into the row.
        for (size_t i = 0; i < d.campos.size(); ++i) {
            if (!d.alterado[i]) continue;
            // A number or null copied into a seek row is read back from the row when asked for,
            // instead of being made a QVariant now: a numeric column stores it as the same value (a
            // negative zero excepted, which it stores as zero). Text is kept: a text field may
            // lie on a column that stores numeric-looking text as a number.
            const Ligavel& g = d.ligados[i];
            if (d.modoSeek && !d.bufferPronto[i] && g.classe != SQLITE_TEXT &&
                !(g.classe == SQLITE_FLOAT && std::signbit(g.real))) {
                d.seekLido[i] = 0;
                continue;
            }
            QVariant& v = d.valorBuffer(static_cast<int>(i));
            if (d.campos[i].tipo == TipoCampo::Boolean && v.isValid() && !v.isNull())
                v = v.toLongLong() != 0 || v.toBool();
            if (l->v.size() < d.campos.size()) l->v.resize(d.campos.size());
            l->v[i] = std::move(v);
            if (d.modoSeek) d.seekLido[i] = 1;
        }
    }
    d.modo = Impl::Modo::Nenhum;
}

void Recordset::Delete() {
    auto& d = *d_;
    if (!d.atualizavel) lancar(erro::SomenteLeitura);
    if (!d.modoSeek) d.garantirCarregado();
    Linha* l = d.atual();
    if (!l || l->excluida) lancar(erro::SemRegistroAtual);
    Conexao& c = d.con();
    c.sincronizarTransacao();
    Comando st = c.preparar("DELETE FROM " + citar(d.tabela) + " WHERE rowid = ?");
    sqlite3_bind_int64(st, 1, l->rowid);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) throw erroSqlite(c.db, rc);
    l->excluida = true;
    if (d.modoSeek && d.carregado)
        for (auto& x : d.linhas)
            if (x.rowid == l->rowid) x.excluida = true;
}

// ---- index and seek

void Recordset::setIndex(const QString& indice) {
    auto& d = *d_;
    if (tipo_ != TipoRecordset::Table) lancar(erro::OperacaoNaoSuportada);
    const TableDef def = Database::definicao(d.c, d.tabela);
    for (const auto& i : def.Indexes) {
        if (i.Name.compare(indice, Qt::CaseInsensitive) != 0) continue;
        d.camposIndice = i.Fields;
        d.textosSeek.clear();
        indice_ = i.Name;
        if (d.carregado) {
            const qint64 alvo = d.atual() ? d.atual()->rowid : 0;
            d.carregarTabela();
            d.pos = 0;
            for (size_t k = 0; k < d.linhas.size(); ++k)
                if (d.linhas[k].rowid == alvo) d.pos = static_cast<int>(k);
        }
        return;
    }
    lancar(erro::NaoEhIndice, indice);
}

void Recordset::Seek(const QString& comparacao, const QVariantList& chaves) {
    auto& d = *d_;
    if (tipo_ != TipoRecordset::Table) lancar(erro::OperacaoNaoSuportada);
    if (d.camposIndice.isEmpty()) lancar(erro::SemIndiceAtual);
    const QString op = comparacao.trimmed();
    if (!(op == "=" || op == ">=" || op == ">" || op == "<=" || op == "<"))
        lancar(erro::OperacaoNaoPermitida);
    const int n = std::min<int>(chaves.size(), d.camposIndice.size());
    if (n == 0) lancar(erro::OperacaoNaoPermitida);
    static const std::vector<int> nenhum;
    const std::vector<int>& antecipados = d.carregado ? nenhum : d.seekAntecipados;
    const Impl::TextoSeek* texto = nullptr;
    for (const auto& t : d.textosSeek)
        if (t.n == n && t.op == op && t.antecipados == antecipados) texto = &t;
    if (!texto) {
        Impl::TextoSeek t{op, n, antecipados, {}, {}, {}};
        QStringList onde;
        QStringList ordem;
        for (int i = 0; i < n; ++i) {
            QString f = d.camposIndice[i];
            if (f.startsWith('-')) f = f.mid(1);
            const QString col = citar(f);
            t.camposChave.push_back(indiceCampo(f));
            onde << col;
            ordem << col + (op.startsWith('<') ? " DESC" : "");
        }
        QString sql = QStringLiteral("SELECT rowid");
        for (int a : antecipados) sql += ", " + citar(d.campos[a].nome);
        sql += " FROM " + citar(d.tabela) + " WHERE ";
        if (op == "=") {
            QStringList partes;
            for (const QString& col : onde) partes << col + " = ?";
            sql += partes.join(" AND ");
        } else {
            sql += "(" + onde.join(", ") + ") " + op + " (" + QString("?, ").repeated(n).chopped(2) + ")";
        }
        sql += " ORDER BY " + ordem.join(", ") + " LIMIT 1";
        t.st = d.con().prepararProprio(sql);
        t.sql = std::move(sql);
        d.textosSeek.push_back(std::move(t));
        texto = &d.textosSeek.back();
    }
    const QString& sql = texto->sql;
    Conexao& c = d.con();
    c.sincronizarTransacao();
    sqlite3_stmt* st = texto->st;
    const Reinicio apos(st);
    for (int i = 0; i < n; ++i) {
        const int k = texto->camposChave[i];
        vincular(st, i + 1, chaves[i], k >= 0 ? d.campos[k].tipo : TipoCampo::Text, k >= 0);
    }
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        noMatch_ = false;
        if (d.carregado) {
            const qint64 rowid = sqlite3_column_int64(st, 0);
            d.modoSeek = false;
            for (size_t k = 0; k < d.linhas.size(); ++k)
                if (d.linhas[k].rowid == rowid) d.pos = static_cast<int>(k);
        } else {
            // The found row's values are read when asked for (valorSeek).
            d.modoSeek = true;
            d.linhaSeek.rowid = sqlite3_column_int64(st, 0);
            d.linhaSeek.excluida = false;
            d.linhaSeek.v.resize(d.campos.size());
            d.seekLido.assign(d.campos.size(), 0);
            d.seekLeituras = 0;
            for (size_t j = 0; j < texto->antecipados.size(); ++j) {
                const int a = texto->antecipados[j];
                d.linhaSeek.v[a] =
                    lerColuna(st, static_cast<int>(j) + 1, d.campos[a].tipo, d.campos[a].conhecido);
                d.seekLido[a] = 1;
            }
            if (d.colunaSeek.size() != d.campos.size()) d.colunaSeek.resize(d.campos.size());
        }
    } else if (rc == SQLITE_DONE) {
        noMatch_ = true;
        if (d.carregado)
            d.pos = static_cast<int>(d.linhas.size());
        else {
            d.modoSeek = true;
            d.linhaSeek = Linha{};
            d.linhaSeek.excluida = true;
        }
    } else {
        throw erroSqlite(c.db, rc, sql);
    }
}

void Recordset::FindFirst(const QString& criterio) {
    d_->garantirCarregado();
    d_->modoSeek = false;
    d_->pos = -1;
    FindNext(criterio);
}

void Recordset::FindNext(const QString& criterio) {
    auto& d = *d_;
    d.garantirCarregado();
    // The criterion is evaluated over each row's values, bound as a one-row subquery.
    QStringList colunas;
    for (const auto& f : d.campos)
        colunas << "? " +
                       QString(f.tipo == TipoCampo::Text || f.tipo == TipoCampo::Memo ? "COLLATE NOCASE "
                                                                                      : "") +
                       "AS " + citar(f.nome);
    const Reescrita r = reescrever(
        "SELECT CASE WHEN (" + criterio + ") THEN 1 ELSE 0 END FROM (SELECT " + colunas.join(", ") + ")",
        ContextoReescrita{});
    Conexao* c = d.c.get();
    std::unique_ptr<Conexao> memoria;
    if (!c) {
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        registrarFuncoes(db);
        memoria = std::make_unique<Conexao>(db, QStringLiteral(":memory:"), true, false);
        c = memoria.get();
    }
    Comando st = c->preparar(r.sql);
    d.converterTudo();
    const int inicio = d.pos + 1;
    for (int p = std::max(0, inicio); p < static_cast<int>(d.linhas.size()); ++p) {
        if (d.linhas[p].excluida) continue;
        sqlite3_reset(st);
        for (size_t i = 0; i < d.campos.size(); ++i)
            vincular(st, static_cast<int>(i) + 1, d.linhas[p].v[i], d.campos[i].tipo, false);
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW) throw erroSqlite(c->db, rc, criterio);
        if (sqlite3_column_int(st, 0)) {
            d.pos = p;
            noMatch_ = false;
            return;
        }
    }
    noMatch_ = true;
}

void Recordset::Close() {
    d_->esquecerInstrucoes();
    d_->c.reset();
    d_->linhas.clear();
}

}  // namespace tarvo::deskdb
