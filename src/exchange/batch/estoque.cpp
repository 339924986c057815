#include "exchange/batch/estoque.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/datas.h"
#include "common/eventos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "db/servidor_pg.h"
#include "exchange/batch/leitor_pacote.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "transport/intake.h"
#include "transport/pacote_banco.h"

namespace tarvo {

namespace {

const QString kEstoqueUn = QStringLiteral("TABELA_ESTOQUE_UN");
const QString kEstoque = QStringLiteral("TABELA_ESTOQUE");

void linha(const QString& texto) {
    pGravarHistorico(1, 0, 0, true, texto);
}

QString linhaErro(const DbError& e, const QString& area) {
    return QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro %1 - %2(%3) (%4). ###")
        .arg(e.numero)
        .arg(e.descricao, e.origem, area);
}

// Quantities are kept as the format "0.000" gives them.
double tresCasas(double v) {
    return std::round(v * 1000.0) / 1000.0;
}
double numero(const QVariant& v) {
    return vazio(v) ? 0.0 : v.toDouble();
}
QString texto(const QVariant& v) {
    return vazio(v) ? QString() : v.toString();
}

// A file name inside statement text: apostrophes doubled.
QString citarArquivo(const QString& arquivo) {
    return QString(arquivo).replace('\'', QStringLiteral("''"));
}

// How a row is identified. TABELA_ESTOQUE_UN: by product. TABELA_ESTOQUE: by one of three keys
// chosen by the row's own content (a rug by size, colour and extension; a serial-numbered item by
// its serial number; any other by size and colour). Empty and Null are the same value.
enum class TipoChave { Produto, Tapete, Serie, Grade };

struct Definicao {
    QString tabela;
    QStringList quantidades;  // written rounded to three decimals
    QStringList outras;       // other compared and written columns (dates, minimum, maximum)
    bool porConteudo;         // key chosen by content (TABELA_ESTOQUE)
    QString rotina;           // source of its errors
};

struct Chave {
    TipoChave tipo = TipoChave::Produto;
    QStringList colunas;
    QVariantList valores;
    QString texto;  // normalised: kind and values, upper case
};

struct Linha {
    Chave chave;
    QVariantList valores;  // in the order of the plan's compared columns
};

// The columns a merge compares and writes: those of the definition present on both sides.
struct Plano {
    QStringList comparadas;
    std::vector<bool> ehQuantidade;
    std::vector<bool> ehData;
    QStringList chaveTexto;  // key columns both sides have (written on insert)
};

Chave chaveDe(const Definicao& d, deskdb::Recordset& rs, const std::vector<int>& pos) {
    // pos: CODIGO, COR, TAMANHO, EXTENSAO, NUMERO_SERIE (-1 when absent)
    auto v = [&](int i) { return pos[i] >= 0 ? rs.Fields(pos[i]).Value() : QVariant(); };
    Chave c;
    QList<int> usadas{0};
    if (d.porConteudo) {
        if (!vazio(v(3))) {
            c.tipo = TipoChave::Tapete;
            usadas = {0, 2, 1, 3};
        } else if (!vazio(v(4))) {
            c.tipo = TipoChave::Serie;
            usadas = {0, 4};
        } else {
            c.tipo = TipoChave::Grade;
            usadas = {0, 2, 1};
        }
    }
    static const char* const nomes[] = {"CODIGO", "COR", "TAMANHO", "EXTENSAO", "NUMERO_SERIE"};
    c.texto = QString::number(static_cast<int>(c.tipo));
    for (int i : usadas) {
        c.colunas << QLatin1String(nomes[i]);
        c.valores << v(i);
        c.texto += QChar(0x1F) + texto(v(i)).toUpper();
    }
    return c;
}

// The condition that finds exactly the row of a key within the unit: the key's columns equal
// (empty matching Null) and, for the narrower keys, the columns that chose a wider one empty.
void condicaoChave(const Chave& c, int vUnidade, QString* where, deskdb::Parametros* p) {
    QStringList partes;
    auto vazia = [](const QString& col) { return "(" + col + " IS NULL OR " + col + " = '')"; };
    for (int i = 0; i < c.colunas.size(); ++i) {
        if (vazio(c.valores[i])) {
            partes << vazia(c.colunas[i]);
        } else {
            partes << c.colunas[i] + " = ?";
            *p << c.valores[i];
        }
    }
    if (c.tipo == TipoChave::Serie || c.tipo == TipoChave::Grade) partes << vazia(QStringLiteral("EXTENSAO"));
    if (c.tipo == TipoChave::Grade) partes << vazia(QStringLiteral("NUMERO_SERIE"));
    partes << QStringLiteral("UNIDADE_NEGOCIO = ?");
    *p << vUnidade;
    *where = partes.join(QStringLiteral(" AND "));
}

std::vector<int> posicoesChave(deskdb::Recordset& rs) {
    std::vector<int> pos;
    for (const char* n : {"CODIGO", "COR", "TAMANHO", "EXTENSAO", "NUMERO_SERIE"})
        pos.push_back(rs.indiceCampo(QLatin1String(n)));
    return pos;
}

// A compared value held as a plain number, Null apart.
struct Numero {
    double x = 0;
    bool nulo = true;
};
double numero(const Numero& v) {
    return v.nulo ? 0.0 : v.x;
}

// Compared column i's value as the comparison takes it: a quantity as kept (three decimals, empty
// as 0), any other value empty as Null.
Numero valorComparado(const Plano& plano, size_t i, const QVariant& v) {
    if (plano.ehQuantidade[i]) return {tresCasas(numero(v)), false};
    return vazio(v) ? Numero{} : Numero{numero(v), false};
}

QVariantList valoresDe(const Plano& plano, deskdb::Recordset& rs, const std::vector<int>& pos) {
    QVariantList r;
    for (size_t i = 0; i < pos.size(); ++i) {
        const Numero c = valorComparado(plano, i, rs.Fields(pos[i]).Value());
        r << (c.nulo ? QVariant() : QVariant(c.x));
    }
    return r;
}

// Compared with empty as 0; dates to the second. a and b: the plan's compared columns, in order.
template <class Valor>
bool iguais(const Plano& plano, const Valor* a, const Valor* b) {
    for (qsizetype i = 0; i < plano.comparadas.size(); ++i) {
        const double tolerancia = plano.ehData[i] ? 0.5 / 86400.0 : 1e-9;
        if (std::fabs(numero(a[i]) - numero(b[i])) > tolerancia) return false;
    }
    return true;
}

// A value as it is written: dates as date-times, so that either engine stores its own kind.
QVariant paraGravar(const Plano& plano, qsizetype i, const QVariant& v) {
    if (vazio(v)) return QVariant();
    if (plano.ehData[i]) return dataHoraDeSerial(v.toDouble());
    return v;
}

// emAmbos: whether a column exists in both the package table and the ERP table.
Plano montarPlano(const Definicao& d, const std::function<bool(const QString&)>& emAmbos) {
    Plano plano;
    QStringList candidatas = d.quantidades;
    QStringList outras = d.outras;
    // Minimum, maximum and count date travel only between databases that both keep a minimum.
    if (!emAmbos(QStringLiteral("UN_MINIMO")))
        outras.removeIf([](const QString& c) { return c != QLatin1String("DATA_VENDA"); });
    candidatas += outras;
    for (const QString& c : candidatas) {
        if (!emAmbos(c)) continue;
        plano.comparadas << c;
        plano.ehQuantidade.push_back(d.quantidades.contains(c));
        plano.ehData.push_back(c.startsWith(QLatin1String("DATA_")));
    }
    for (const char* c : {"CODIGO", "COR", "TAMANHO", "EXTENSAO", "NUMERO_SERIE"})
        if (emAmbos(QLatin1String(c)) && (d.porConteudo || QLatin1String(c) == QLatin1String("CODIGO")))
            plano.chaveTexto << QLatin1String(c);
    return plano;
}

// What the in-memory comparison decided, applied on a server in batches: one statement per
// several hundred rows instead of one per row (each statement a round trip). Rows found by product only;
// a row whose product is empty is applied on its own, as the row-by-row form does.
void aplicarNoServidor(const Definicao& d, const Plano& plano, Camada_BaseDados& erp, int vUnidade,
                       const QHash<QString, Linha>& apagar, const std::vector<Linha>& alterar,
                       const std::vector<Linha>& incluir) {
    // At most about 5,000 parameters per statement: libpq refuses a parameter description
    // longer than 30,000 bytes (four per parameter) from the server.
    constexpr qsizetype kParametros = 5000;
    const auto pg = servidor::ServidorPg::abrir(erp.vBancoOriginal_Conexao);
    auto executar = [&](const QString& sql, const deskdb::Parametros& p) {
        pg->executar(sql, p, 270, servidor::Rota::Desktop);
    };
    auto sozinha = [&](const Linha& l, const QString& inicio, deskdb::Parametros p) {
        QString where;
        condicaoChave(l.chave, vUnidade, &where, &p);
        erp.COMANDO_Executar(inicio + where, p, true, false, true, 3);
    };

    // Deletions: the unit's products that the snapshot no longer has.
    deskdb::Parametros codigos;
    auto apagarLote = [&] {
        if (codigos.isEmpty()) return;
        executar("DELETE FROM " + d.tabela + " WHERE UNIDADE_NEGOCIO = ? AND CODIGO IN (" +
                     QStringLiteral("?, ").repeated(codigos.size()).chopped(2) + ")",
                 deskdb::Parametros{vUnidade} + codigos);
        codigos.clear();
    };
    for (const Linha& l : apagar) {
        if (vazio(l.chave.valores.value(0))) {
            sozinha(l, "DELETE FROM " + d.tabela + " WHERE ", {});
            continue;
        }
        codigos << l.chave.valores.value(0);
        if (codigos.size() == kParametros) apagarLote();
    }
    apagarLote();

    // Updates: the changed values joined by product from a list of rows.
    if (!plano.comparadas.isEmpty()) {
        QHash<QString, QString> tipos;
        {
            auto rs = pg->consultar(
                "SELECT upper(attname), format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = "
                "to_regclass(?) AND attnum > 0 AND NOT attisdropped",
                {d.tabela.toLower()}, 60, servidor::Rota::Desktop, QString());
            for (; !rs->Eof(); rs->MoveNext())
                tipos.insert(rs->Fields(0).Value().toString(), rs->Fields(1).Value().toString());
        }
        QStringList sets, nomes{QStringLiteral("k")};
        QString modelo = "(CAST(? AS " + tipos.value(QStringLiteral("CODIGO"), QStringLiteral("text")) + ")";
        for (qsizetype i = 0; i < plano.comparadas.size(); ++i) {
            const QString c = plano.comparadas[i];
            sets << c + " = v.c" + QString::number(i);
            nomes << "c" + QString::number(i);
            modelo += ", CAST(? AS " + tipos.value(c, QStringLiteral("text")) + ")";
        }
        modelo += ")";
        deskdb::Parametros p;
        int linhas = 0;
        auto alterarLote = [&] {
            if (linhas == 0) return;
            executar("UPDATE " + d.tabela + " AS t SET " + sets.join(", ") + " FROM (VALUES " +
                         (modelo + ", ").repeated(linhas).chopped(2) + ") AS v(" + nomes.join(", ") +
                         ") WHERE t.UNIDADE_NEGOCIO = ? AND t.CODIGO = v.k",
                     p + deskdb::Parametros{vUnidade});
            p.clear();
            linhas = 0;
        };
        for (const Linha& l : alterar) {
            deskdb::Parametros valores;
            for (qsizetype i = 0; i < l.valores.size(); ++i) valores << paraGravar(plano, i, l.valores[i]);
            if (vazio(l.chave.valores.value(0))) {
                QStringList s;
                for (const QString& c : plano.comparadas) s << c + " = ?";
                sozinha(l, "UPDATE " + d.tabela + " SET " + s.join(", ") + " WHERE ", valores);
                continue;
            }
            p << l.chave.valores.value(0) << valores;
            if (++linhas == kParametros / nomes.size()) alterarLote();
        }
        alterarLote();
    }

    // Insertions: the snapshot's new products.
    const QStringList colunas =
        plano.chaveTexto + QStringList{QStringLiteral("UNIDADE_NEGOCIO")} + plano.comparadas;
    const QString uma = "(" + QStringLiteral("?, ").repeated(colunas.size()).chopped(2) + ")";
    deskdb::Parametros p;
    int linhas = 0;
    auto incluirLote = [&] {
        if (linhas == 0) return;
        executar("INSERT INTO " + d.tabela + " (" + colunas.join(", ") + ") VALUES " +
                     (uma + ", ").repeated(linhas).chopped(2),
                 p);
        p.clear();
        linhas = 0;
    };
    for (const Linha& l : incluir) {
        for (const QString& c : plano.chaveTexto) {
            const qsizetype i = l.chave.colunas.indexOf(c);
            p << (i >= 0 ? l.chave.valores[i] : QVariant());
        }
        p << vUnidade;
        for (qsizetype i = 0; i < l.valores.size(); ++i) p << paraGravar(plano, i, l.valores[i]);
        if (++linhas == kParametros / colunas.size()) incluirLote();
    }
    incluirLote();
}

// The compare-then-apply merge of one stock table: the unit's rows of the ERP and the package's
// rows are read once, the differences applied as deletions, updates and insertions, every value
// bound.
void mesclar(const Definicao& d, Camada_BaseDados& erp, deskdb::Database& pacote, int vUnidade) {
    auto atuaisRs = erp.CONSULTA_Carregar("SELECT * FROM " + d.tabela + " WHERE UNIDADE_NEGOCIO = ?",
                                          {vUnidade}, false, true, 270);
    LeitorPacote leitor(pacote, d.tabela);
    if (!leitor.proximo()) {
        // An empty table is not carried at all; a carried one has rows.
        atuaisRs->Close();
        return;
    }
    deskdb::Recordset& primeira = leitor.atual();
    const Plano plano = montarPlano(
        d, [&](const QString& c) { return primeira.indiceCampo(c) >= 0 && atuaisRs->indiceCampo(c) >= 0; });
    std::vector<int> posValores;
    for (const QString& c : plano.comparadas) posValores.push_back(atuaisRs->indiceCampo(c));
    const std::vector<int> posChaveErp = posicoesChave(*atuaisRs);

    QHash<QString, Linha> atuais;
    for (; !atuaisRs->Eof(); atuaisRs->MoveNext()) {
        Linha l{chaveDe(d, *atuaisRs, posChaveErp), valoresDe(plano, *atuaisRs, posValores)};
        atuais.insert(l.chave.texto, std::move(l));
    }
    atuaisRs->Close();

    std::vector<Linha> alterar, incluir;
    QSet<QString> vistas;
    std::vector<int> posChavePacote, posValoresPacote;
    do {
        deskdb::Recordset& p = leitor.atual();
        if (posChavePacote.empty()) {
            posChavePacote = posicoesChave(p);
            for (const QString& c : plano.comparadas) posValoresPacote.push_back(p.indiceCampo(c));
        }
        Linha recebida{chaveDe(d, p, posChavePacote), valoresDe(plano, p, posValoresPacote)};
        // A key the snapshot repeats is taken once (its first row).
        if (vistas.contains(recebida.chave.texto)) continue;
        vistas.insert(recebida.chave.texto);
        const auto it = atuais.find(recebida.chave.texto);
        if (it == atuais.end()) {
            incluir.push_back(std::move(recebida));
            continue;
        }
        if (!iguais(plano, it->valores.constData(), recebida.valores.constData())) {
            // Written to the row compared, found by its own key: the package may carry the
            // product's letters in another case, which the server and the file's case folding
            // (ASCII only) would not match.
            recebida.chave = it->chave;
            alterar.push_back(std::move(recebida));
        }
        atuais.erase(it);
    } while (leitor.proximo());

    if (erp.TipoBancoDados == 1 && !d.porConteudo) {
        aplicarNoServidor(d, plano, erp, vUnidade, atuais, alterar, incluir);
        return;
    }
    for (const Linha& l : std::as_const(atuais)) {
        QString where;
        deskdb::Parametros p;
        condicaoChave(l.chave, vUnidade, &where, &p);
        erp.COMANDO_Executar("DELETE FROM " + d.tabela + " WHERE " + where, p, true, false, true, 3);
    }
    if (!plano.comparadas.isEmpty()) {
        QStringList sets;
        for (const QString& c : plano.comparadas) sets << c + " = ?";
        const QString update = "UPDATE " + d.tabela + " SET " + sets.join(QStringLiteral(", ")) + " WHERE ";
        for (const Linha& l : alterar) {
            deskdb::Parametros p;
            for (qsizetype i = 0; i < l.valores.size(); ++i) p << paraGravar(plano, i, l.valores[i]);
            QString where;
            condicaoChave(l.chave, vUnidade, &where, &p);
            erp.COMANDO_Executar(update + where, p, true, false, true, 3);
        }
    }
    const QStringList colunas =
        plano.chaveTexto + QStringList{QStringLiteral("UNIDADE_NEGOCIO")} + plano.comparadas;
    const QString insert = "INSERT INTO " + d.tabela + " (" + colunas.join(QStringLiteral(", ")) +
                           ") VALUES (" + QStringLiteral("?, ").repeated(colunas.size()).chopped(2) + ")";
    for (const Linha& l : incluir) {
        deskdb::Parametros p;
        for (const QString& c : plano.chaveTexto) {
            const qsizetype i = l.chave.colunas.indexOf(c);
            p << (i >= 0 ? l.chave.valores[i] : QVariant());
        }
        p << vUnidade;
        for (qsizetype i = 0; i < l.valores.size(); ++i) p << paraGravar(plano, i, l.valores[i]);
        erp.COMANDO_Executar(insert, p, true, false, true, 3);
    }
}

// The same merge of TABELA_ESTOQUE_UN on a desktop ERP in one pass over each side: the unit's rows
// of the ERP (with their rowids) and the package's rows are read once, side by side in product
// order, compared as above, and only what differs is written, by rowid, with statements compiled
// once. Answers false, having changed nothing, where a row found by its product could be another
// than the one compared: a product empty, not text or beyond plain ASCII (the file folds the case
// of ASCII letters only, the comparison that of every letter), held twice by the unit's copy, or
// an order that is not the file's own case-blind one.
bool mesclarUnidadesNoArquivo(const Definicao& d, Camada_BaseDados& erp, deskdb::Database& pacote,
                              int vUnidade) {
    deskdb::Database& banco = *erp.BancoDados;
    QStringList doPacote;
    for (const deskdb::CampoDef& f : pacote.TableDefs(d.tabela).Fields) doPacote << f.Name.toUpper();
    QStringList doErp;
    for (const deskdb::CampoDef& f : banco.TableDefs(d.tabela).Fields) doErp << f.Name.toUpper();
    if (!doPacote.contains(QStringLiteral("CODIGO")) || !doErp.contains(QStringLiteral("CODIGO")))
        return false;
    const Plano plano =
        montarPlano(d, [&](const QString& c) { return doPacote.contains(c) && doErp.contains(c); });
    const qsizetype n = plano.comparadas.size();
    const QString lista =
        plano.comparadas.isEmpty() ? QString() : ", [" + plano.comparadas.join("], [") + "]";

    // One side in product order: its current row's product and compared values (as valoresDe
    // takes them).
    struct Lado {
        std::unique_ptr<deskdb::Recordset> rs;
        int codigo = 0;  // position of CODIGO; the compared columns follow it
        bool fim = false;
        QVariant original;
        QString chave;
        std::vector<Numero> valores;
    };
    // Plain ASCII text compared as the file compares it without case: letters as lower case, then
    // the shorter first.
    auto comparar = [](const QString& a, const QString& b) {
        const qsizetype m = std::min(a.size(), b.size());
        for (qsizetype i = 0; i < m; ++i) {
            char16_t x = a[i].unicode(), y = b[i].unicode();
            if (x >= 'A' && x <= 'Z') x += 0x20;
            if (y >= 'A' && y <= 'Z') y += 0x20;
            if (x != y) return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
    };
    // The next product of a side (the first, on the side's first call), a repeated one skipped
    // where that is allowed; false where the product or the order does not fit.
    auto avancar = [&](Lado& l, bool primeira, bool repetidas) {
        for (;;) {
            if (!primeira) l.rs->MoveNext();
            if (l.rs->Eof()) {
                l.fim = true;
                return true;
            }
            QVariant v = l.rs->Fields(l.codigo).Value();
            if (v.typeId() != QMetaType::QString) return false;
            QString k = v.toString();
            if (k.isEmpty()) return false;
            for (const QChar c : std::as_const(k))
                if (c.unicode() > 0x7F) return false;
            const int ordem = primeira ? 1 : comparar(k, l.chave);
            if (ordem < 0 || (ordem == 0 && !repetidas)) return false;
            primeira = false;
            if (ordem == 0) continue;
            l.original = std::move(v);
            l.chave = std::move(k);
            l.valores.clear();
            for (qsizetype i = 0; i < n; ++i) {
                const int coluna = l.codigo + 1 + static_cast<int>(i);
                if (double y; l.rs->numero(coluna, &y)) {
                    l.valores.push_back({plano.ehQuantidade[i] ? tresCasas(y) : y, false});
                    continue;
                }
                l.valores.push_back(
                    valorComparado(plano, static_cast<size_t>(i), l.rs->Fields(coluna).Value()));
            }
            return true;
        }
    };

    // Every row of the package is the unit's (checked before): the unit in the condition lets
    // the package's own index on (unit, product) give the order. Of a product the package repeats,
    // its first row is taken, as the row-by-row merge takes it.
    Lado recebido, atual;
    recebido.codigo = 0;
    recebido.rs = pacote.OpenRecordset(
        "SELECT CODIGO" + lista + " FROM [" + d.tabela + "] WHERE UNIDADE_NEGOCIO = ? ORDER BY CODIGO, rowid",
        deskdb::TipoRecordset::ForwardOnly, 0, {vUnidade});
    if (recebido.rs->Eof()) return true;  // an empty table is not carried at all
    atual.codigo = 1;
    atual.rs = banco.OpenRecordset(
        "SELECT rowid, CODIGO" + lista + " FROM [" + d.tabela + "] WHERE UNIDADE_NEGOCIO = ? ORDER BY CODIGO",
        deskdb::TipoRecordset::ForwardOnly, 0, {vUnidade});
    if (!avancar(recebido, true, true) || !avancar(atual, true, false)) return false;
    std::vector<qint64> apagar, alterar;
    std::vector<Numero> novosValores;    // n per row of `alterar`
    std::vector<QVariant> incluir;       // products
    std::vector<Numero> valoresIncluir;  // n per product of `incluir`
    while (!recebido.fim || !atual.fim) {
        const int c = recebido.fim ? -1 : atual.fim ? 1 : comparar(atual.chave, recebido.chave);
        bool ok = true;
        if (c < 0) {
            apagar.push_back(atual.rs->Fields(0).Value().toLongLong());
            ok = avancar(atual, false, false);
        } else if (c > 0) {
            incluir.push_back(recebido.original);
            valoresIncluir.insert(valoresIncluir.end(), recebido.valores.begin(), recebido.valores.end());
            ok = avancar(recebido, false, true);
        } else {
            if (!iguais(plano, atual.valores.data(), recebido.valores.data())) {
                alterar.push_back(atual.rs->Fields(0).Value().toLongLong());
                novosValores.insert(novosValores.end(), recebido.valores.begin(), recebido.valores.end());
            }
            ok = avancar(atual, false, false) && avancar(recebido, false, true);
        }
        if (!ok) return false;
    }
    recebido.rs.reset();
    atual.rs.reset();

    // Applied as the row-by-row merge applies it: deletions, updates, insertions.
    {
        auto instrucao = banco.Preparar("DELETE FROM [" + d.tabela + "] WHERE rowid = ?");
        for (const qint64 rowid : apagar) instrucao->Execute({rowid});
    }
    auto gravar = [&](const std::vector<Numero>& origem, size_t inicio, deskdb::Parametros* p) {
        for (qsizetype i = 0; i < n; ++i) {
            const Numero& v = origem[inicio + i];
            *p << paraGravar(plano, i, v.nulo ? QVariant() : QVariant(v.x));
        }
    };
    if (n > 0 && !alterar.empty()) {
        auto instrucao = banco.Preparar("UPDATE [" + d.tabela + "] SET [" +
                                        plano.comparadas.join("] = ?, [") + "] = ? WHERE rowid = ?");
        deskdb::Parametros p;
        for (size_t j = 0; j < alterar.size(); ++j) {
            p.clear();
            gravar(novosValores, j * n, &p);
            p << alterar[j];
            instrucao->Execute(p);
        }
    }
    if (!incluir.empty()) {
        auto instrucao =
            banco.Preparar("INSERT INTO [" + d.tabela + "] (CODIGO, UNIDADE_NEGOCIO" + lista + ") VALUES (" +
                           QStringLiteral("?, ").repeated(n + 2).chopped(2) + ")");
        deskdb::Parametros p;
        for (size_t j = 0; j < incluir.size(); ++j) {
            p.clear();
            p << incluir[j] << vUnidade;
            gravar(valoresIncluir, j * n, &p);
            instrucao->Execute(p);
        }
    }
    return true;
}

// The same merge of TABELA_ESTOQUE_UN on a server ERP, set-based: the package's rows are copied
// into a temporary table and three statements apply what differs, rows matched by product within
// the unit and compared without case, as the in-memory comparison keys them. Answers false, having
// changed nothing, where the two could decide differently: a product empty or beyond plain ASCII
// (where the two sides' upper case may differ), a product held twice by the package or by the
// unit's copy, a compared column of a type the statements below do not handle.
bool mesclarUnidadesNoServidor(const Definicao& d, Camada_BaseDados& erp, deskdb::Database& pacote,
                               int vUnidade) {
    const auto pg = servidor::ServidorPg::abrir(erp.vBancoOriginal_Conexao);
    auto existe = [&](const QString& sql, const deskdb::Parametros& p) {
        return !pg->consultar(sql, p, 270, servidor::Rota::Desktop, QString())->Eof();
    };
    QHash<QString, QString> tipos;
    {
        auto rs = pg->consultar(
            "SELECT upper(attname), format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = "
            "to_regclass(?) AND attnum > 0 AND NOT attisdropped",
            {d.tabela.toLower()}, 270, servidor::Rota::Desktop, QString());
        for (; !rs->Eof(); rs->MoveNext())
            tipos.insert(rs->Fields(0).Value().toString(), rs->Fields(1).Value().toString());
    }
    QStringList doPacote;
    for (const deskdb::CampoDef& f : pacote.TableDefs(d.tabela).Fields) doPacote << f.Name.toUpper();
    const Plano plano =
        montarPlano(d, [&](const QString& c) { return doPacote.contains(c) && tipos.contains(c); });
    const QString tipoCodigo = tipos.value(QStringLiteral("CODIGO"));
    if (!doPacote.contains(QStringLiteral("CODIGO")) ||
        !(tipoCodigo == QLatin1String("text") || tipoCodigo.startsWith(QLatin1String("character varying"))))
        return false;
    for (qsizetype i = 0; i < plano.comparadas.size(); ++i) {
        const QString t = tipos.value(plano.comparadas[i]);
        const bool ok =
            plano.ehData[i]
                ? t.startsWith(QLatin1String("timestamp")) && t.endsWith(QLatin1String("without time zone"))
                : t == QLatin1String("double precision") || t == QLatin1String("real") ||
                      t.startsWith(QLatin1String("numeric")) || t == QLatin1String("smallint") ||
                      t == QLatin1String("integer") || t == QLatin1String("bigint");
        if (!ok) return false;
    }
    {
        QSet<QString> vistos;
        LeitorPacote leitor(pacote, d.tabela);
        int pos = -1;
        while (leitor.proximo()) {
            deskdb::Recordset& rs = leitor.atual();
            if (pos < 0) pos = rs.indiceCampo(QStringLiteral("CODIGO"));
            const QString codigo = texto(rs.Fields(pos).Value());
            if (codigo.isEmpty()) return false;
            for (const QChar c : codigo)
                if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
            const QString chave = codigo.toUpper();
            if (vistos.contains(chave)) return false;
            vistos.insert(chave);
        }
        if (vistos.isEmpty()) return true;  // an empty table is not carried at all
    }
    if (existe("SELECT 1 FROM " + d.tabela +
                   " WHERE UNIDADE_NEGOCIO = ? GROUP BY upper(coalesce(CODIGO, '')) HAVING count(*) > 1 OR "
                   "bool_or(CODIGO ~ '[^ -~]') LIMIT 1",
               {vUnidade}))
        return false;

    const QString x = QStringLiteral("tarvo_estoque_un");
    if (existe("SELECT 1 WHERE to_regclass('pg_temp." + x + "') IS NOT NULL", {}))
        pg->executar("DROP TABLE " + x, {}, 270, servidor::Rota::Desktop);
    const QStringList colunas = QStringList{QStringLiteral("CODIGO")} + plano.comparadas;
    pg->executar("CREATE TEMPORARY TABLE " + x + " ON COMMIT DROP AS SELECT " + colunas.join(", ") +
                     " FROM " + d.tabela + " WITH NO DATA",
                 {}, 270, servidor::Rota::Desktop);
    pg->copiarDoDesktop(pacote, "SELECT [" + colunas.join("], [") + "] FROM [" + d.tabela + "]", x, colunas,
                        270);
    pg->executar("ANALYZE " + x, {}, 270, servidor::Rota::Desktop);

    // Quantities as they are kept (three decimals, empty as 0); dates already whole seconds.
    auto recebido = [&](qsizetype i) {
        const QString c = "X." + plano.comparadas[i];
        return plano.ehQuantidade[i] ? "round(coalesce(" + c + ", 0)::numeric, 3)" : c;
    };
    auto atual = [&](qsizetype i) {
        const QString c = "T." + plano.comparadas[i];
        return plano.ehQuantidade[i] ? "round(coalesce(" + c + ", 0)::numeric, 3)" : c;
    };
    const QString mesmoProduto = QStringLiteral("upper(T.CODIGO) = upper(X.CODIGO)");
    pg->executar("DELETE FROM " + d.tabela +
                     " AS T WHERE T.UNIDADE_NEGOCIO = ? AND NOT EXISTS (SELECT 1 FROM " + x + " AS X WHERE " +
                     mesmoProduto + ")",
                 {vUnidade}, 270, servidor::Rota::Desktop);
    if (!plano.comparadas.isEmpty()) {
        QStringList sets, difere;
        for (qsizetype i = 0; i < plano.comparadas.size(); ++i) {
            sets << plano.comparadas[i] + " = " + recebido(i);
            // Empty counts as 0 (a date as day 0); dates to the second.
            if (plano.ehData[i])
                difere << "abs(extract(epoch FROM coalesce(date_trunc('second', " + atual(i) +
                              "), timestamp '1899-12-30') - coalesce(" + recebido(i) +
                              ", timestamp '1899-12-30'))) > 0.5";
            else if (plano.ehQuantidade[i])
                difere << atual(i) + " <> " + recebido(i);
            else
                difere << "abs(coalesce(" + atual(i) + ", 0) - coalesce(" + recebido(i) + ", 0)) > 1e-9";
        }
        pg->executar("UPDATE " + d.tabela + " AS T SET " + sets.join(", ") + " FROM " + x +
                         " AS X WHERE T.UNIDADE_NEGOCIO = ? AND " + mesmoProduto + " AND (" +
                         difere.join(" OR ") + ")",
                     {vUnidade}, 270, servidor::Rota::Desktop);
    }
    QStringList valores{QStringLiteral("X.CODIGO"), QStringLiteral("CAST(? AS smallint)")};
    for (qsizetype i = 0; i < plano.comparadas.size(); ++i) valores << recebido(i);
    pg->executar("INSERT INTO " + d.tabela + " (CODIGO, UNIDADE_NEGOCIO" +
                     (plano.comparadas.isEmpty() ? QString() : ", " + plano.comparadas.join(", ")) +
                     ") SELECT " + valores.join(", ") + " FROM " + x +
                     " AS X WHERE NOT EXISTS (SELECT 1 FROM " + d.tabela +
                     " AS T WHERE T.UNIDADE_NEGOCIO = ? AND " + mesmoProduto + ")",
                 {vUnidade, vUnidade}, 270, servidor::Rota::Desktop);
    return true;
}

const Definicao& definicaoUn() {
    static const Definicao d{kEstoqueUn,
                             {"UN_ESTOQUE", "UN_CONSIGNADA", "UN_ENCOMENDADA"},
                             {"DATA_VENDA", "UN_MINIMO", "UN_MAXIMO", "DATA_CONTAGEM"},
                             false,
                             QStringLiteral("Atualizar_TABELA_ESTOQUE_UN_SqlServer")};
    return d;
}

const Definicao& definicaoGrade() {
    static const Definicao d{kEstoque,
                             {"QT_ESTOQUE", "QT_CONSIGNADA", "QT_ENCOMENDADA"},
                             {},
                             true,
                             QStringLiteral("Atualizar_TABELA_ESTOQUE_SqlServer")};
    return d;
}

void mesclarComOrigem(const Definicao& d, Camada_BaseDados& erp, deskdb::Database& pacote, int vUnidade) {
    try {
        mesclar(d, erp, pacote, vUnidade);
    } catch (DbError& e) {
        e.origem = d.rotina;
        throw;
    }
}

// A refused snapshot: its reason in the history, nothing imported.
struct Recusa {
    QString motivo;
};

// Rows of another unit (or of none) in a snapshot that carries the sender's code in its name.
bool temLinhasDeOutraUnidade(deskdb::Database& pacote, int vUnidade) {
    for (const QString& t : pacote.TableNames()) {
        if (t.compare(kEstoqueUn, Qt::CaseInsensitive) != 0 && t.compare(kEstoque, Qt::CaseInsensitive) != 0)
            continue;
        // "< or >" rather than "<>": each side a range of the package's index on the unit, so a
        // clean snapshot is not read whole to find nothing.
        auto rs = pacote.OpenRecordset("SELECT TOP 1 UNIDADE_NEGOCIO FROM [" + t +
                                           "] WHERE UNIDADE_NEGOCIO IS NULL OR UNIDADE_NEGOCIO < ? OR "
                                           "UNIDADE_NEGOCIO > ?",
                                       deskdb::TipoRecordset::Snapshot, 0, {vUnidade, vUnidade});
        if (!rs->Eof()) return true;
    }
    return false;
}

}  // namespace

bool fCopiarEstruturaTabela(deskdb::Database& vBancoOrigem, deskdb::Database& vBancoDestino,
                            const QString& vTabela, const QString& vNome, bool vIndices) {
    try {
        const QString nome = vNome.contains('.') ? vNome.mid(vNome.indexOf('.') + 1) : vNome;
        for (const QString& t : vBancoDestino.TableNames())
            if (t.toUpper() == nome.toUpper()) vBancoDestino.DeleteTableDef(t);
        const deskdb::TableDef origem = vBancoOrigem.TableDefs(vTabela);
        deskdb::TableDef nova;
        nova.Name = nome;
        nova.Fields = origem.Fields;
        for (deskdb::CampoDef& f : nova.Fields)
            if (f.Type == deskdb::TipoCampo::Text || f.Type == deskdb::TipoCampo::Memo)
                f.AllowZeroLength = true;
        if (vIndices) nova.Indexes = origem.Indexes;
        vBancoDestino.CreateTableDef(nova);
        return true;
    } catch (const DbError&) {
        return false;
    }
}

void pAtualizarDataUltimoEstoque(Camada_BaseDados& vBanco, int vUnidade) {
    vBanco.COMANDO_Executar(
        QStringLiteral("UPDATE TABELA_UNIDADE_NEGOCIO SET DATA_ULTIMO_ESTOQUE = ? WHERE CODIGO = ?"),
        {dataHoraDeSerial(Now()), vUnidade}, true, false, true, 270);
}

void Atualizar_TABELA_ESTOQUE_UN_SqlServer(Camada_BaseDados& vBanco, deskdb::Database& vPacote,
                                           int vUnidade) {
    mesclarComOrigem(definicaoUn(), vBanco, vPacote, vUnidade);
}

void Atualizar_TABELA_ESTOQUE_SqlServer(Camada_BaseDados& vBanco, deskdb::Database& vPacote, int vUnidade) {
    mesclarComOrigem(definicaoGrade(), vBanco, vPacote, vUnidade);
}

bool fEnviarESTOQUE(const QString& vArquivoZip, const QString& vArquivo) {
    std::unique_ptr<Camada_BaseDados> erp;
    try {
        pExcluirArquivo(vArquivoZip);
        pExcluirArquivo(vArquivo);
        pCriarBanco(vArquivo);
        erp = fAbrirBaseTarvo();
        const int unidade = configTarvo().vUnidadeAtual;
        const QString filtro = QStringLiteral(" WHERE (((UNIDADE_NEGOCIO)=%1))").arg(unidade);
        const QString in = " IN '" + citarArquivo(vArquivo) + "'";
        for (const QString& tabela : {kEstoque, kEstoqueUn}) {
            auto sonda = erp->CONSULTA_Carregar("SELECT TOP 1 * FROM " + tabela + filtro, false, true, 270);
            const bool temLinhas = !sonda->Eof();
            sonda->Close();
            if (!temLinhas) continue;
            if (erp->TipoBancoDados == 0) {
                // A desktop ERP hands its table's own structure and indexes to the package.
                auto pacote = deskdb::Database::OpenDatabase(vArquivo);
                const bool copiada = fCopiarEstruturaTabela(*erp->BancoDados, *pacote, tabela, tabela, true);
                pacote->Close();
                if (!copiada) return false;
                erp->COMANDO_Executar("INSERT INTO " + tabela + in + " SELECT * FROM " + tabela + filtro,
                                      true, true, true, 270);
            } else {
                erp->COMANDO_Executar("SELECT * INTO " + tabela + in + " FROM " + tabela + filtro, true, true,
                                      true, 270);
            }
        }
        erp->BASE_Fechar();
        erp.reset();
        if (!fGravarSeguranca(vArquivo)) return false;
        pDefinirSenhaPacote(vArquivo, ajustes().senhaModulo);
        return fCompactarArquivo(true, vArquivo, vArquivoZip, true);
    } catch (const DbError& e) {
        if (e.numero > 0) linha(linhaErro(e, QStringLiteral("ESTOQUE")));
        try {
            if (erp) erp->BASE_Fechar();
        } catch (const DbError&) {
        }
        return false;
    }
}

bool fReceberEstoque(int vUnidade, const QString& vArquivo) {
    const QString zip = pastas().vPastaRecebidos + vArquivo;
    const QString mdb = pastas().vPastaRecebidos + vArquivo.left(vArquivo.size() - 3) + QStringLiteral("MDB");
    if (!fCompactarArquivo(false, zip, mdb, true)) return false;
    pAguardar(1);
    if (!fBaseTarvoPresente()) return false;
    if (fPacoteComDefeito(mdb, true)) return false;
    if (!fImportarEstoque(vUnidade, mdb)) return false;
    pExcluirArquivo(zip);
    pExcluirArquivo(mdb);
    return true;
}

namespace {

// emConjunto: TABELA_ESTOQUE_UN merged by set-based statements where they decide as the in-memory
// comparison does (otherwise by that comparison).
bool importarEstoque(int vUnidade, const QString& vArquivoMdb, bool emConjunto) {
    try {
        // The received copy is this unit's own work file, checked and about to be deleted: its
        // password goes, so that the ERP's connection can read it in place (the password never
        // enters a statement).
        auto copia =
            deskdb::Database::OpenDatabase(vArquivoMdb, true, false, ";pwd=" + ajustes().senhaModulo);
        copia->NewPassword(ajustes().senhaModulo, QString());
        copia->Close();
    } catch (const DbError& e) {
        linha(linhaErro(e, QStringLiteral("ESTOQUE")));
        return false;
    }

    deskdb::Workspace& ws = deskdb::workspace();
    std::shared_ptr<deskdb::Database> pacote;
    std::unique_ptr<Camada_BaseDados> erp;
    QString area = QStringLiteral("ESTOQUE");
    ws.BeginTrans();
    auto desfazer = [&] {
        try {
            ws.Rollback();
        } catch (const DbError&) {
        }
        try {
            if (erp) erp->BASE_Fechar();
            if (pacote) pacote->Close();
        } catch (const DbError&) {
        }
    };
    try {
        // The sender is the unit the name carries; this unit's own stock is kept by this unit
        // alone, and a snapshot holds its sender's rows only.
        if (vUnidade == configTarvo().vUnidadeAtual)
            throw Recusa{QStringLiteral("### PENDÊNCIA DO SISTEMA. O estoque recebido traz o código desta "
                                        "unidade (%1) e não foi importado. ###")
                             .arg(vUnidade)};
        pacote = deskdb::Database::OpenDatabase(vArquivoMdb, false, false, ";pwd=" + ajustes().senhaModulo);
        if (temLinhasDeOutraUnidade(*pacote, vUnidade))
            throw Recusa{QStringLiteral("### PENDÊNCIA DO SISTEMA. O estoque recebido da unidade %1 traz "
                                        "linhas de outra unidade e não foi importado. ###")
                             .arg(vUnidade)};
        erp = fAbrirBaseTarvo();
        const bool servidor = erp->TipoBancoDados == 1;
        for (const QString& nome : pacote->TableNames()) {
            if (nome.compare(kEstoqueUn, Qt::CaseInsensitive) == 0) {
                area = definicaoUn().rotina;
                if (!emConjunto) {
                    Atualizar_TABELA_ESTOQUE_UN_SqlServer(*erp, *pacote, vUnidade);
                } else if (servidor) {
                    bool feito = false;
                    try {
                        feito = mesclarUnidadesNoServidor(definicaoUn(), *erp, *pacote, vUnidade);
                    } catch (DbError& e) {
                        e.origem = definicaoUn().rotina;
                        throw;
                    }
                    if (!feito) Atualizar_TABELA_ESTOQUE_UN_SqlServer(*erp, *pacote, vUnidade);
                } else {
                    area = QStringLiteral("ESTOQUE");
                    if (!mesclarUnidadesNoArquivo(definicaoUn(), *erp, *pacote, vUnidade))
                        mesclar(definicaoUn(), *erp, *pacote, vUnidade);
                }
            } else if (nome.compare(kEstoque, Qt::CaseInsensitive) == 0) {
                if (servidor) {
                    area = definicaoGrade().rotina;
                    Atualizar_TABELA_ESTOQUE_SqlServer(*erp, *pacote, vUnidade);
                } else {
                    mesclar(definicaoGrade(), *erp, *pacote, vUnidade);
                }
            }
            area = QStringLiteral("ESTOQUE");
        }
        pAtualizarDataUltimoEstoque(*erp, vUnidade);
        // Commit while the handles are held: the shared connection must not close under the
        // transaction.
        ws.CommitTrans();
        pacote->Close();
        erp->BASE_Fechar();
        return true;
    } catch (const Recusa& r) {
        linha(r.motivo);
        desfazer();
        return false;
    } catch (const DbError& e) {
        if (area == QLatin1String("ESTOQUE"))
            linha(linhaErro(e, area));
        else if (e.numero == erro::ChamadaOdbcFalhou)
            linha(QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro %1 - %2 (%3). ###")
                      .arg(e.numero)
                      .arg(e.descricao, area));
        else
            linha(linhaErro(e, area));
        desfazer();
        return false;
    }
}

}  // namespace

bool fImportarEstoque(int vUnidade, const QString& vArquivoMdb) {
    return importarEstoque(vUnidade, vArquivoMdb, true);
}

bool fImportarEstoquePorLinha(int vUnidade, const QString& vArquivoMdb) {
    return importarEstoque(vUnidade, vArquivoMdb, false);
}

}  // namespace tarvo
