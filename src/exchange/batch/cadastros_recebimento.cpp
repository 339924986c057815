#include "exchange/batch/cadastros_recebimento.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/datas.h"
#include "common/historico.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "db/dberro.h"
#include "exchange/batch/copiar_campos.h"
#include "exchange/batch/estado_lote.h"
#include "exchange/batch/estoque_unidade.h"
#include "exchange/batch/leitor_pacote.h"
#include "exchange/batch/pendencia_cadastros.h"
#include "exchange/batch/predicados_pasta.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"

namespace tarvo {

namespace {

// How the ERP counterpart of a received record is found. On a database server the tables of
// path C go by a keyed query per record instead (path S; products D and prices P, chosen at run
// time).
enum class Caminho {
    K,  // a key condition (a query), on either kind of database
    C,  // an index seek on the ERP table (desktop file)
};

// Tables whose inserts on a database server carry explicit values of an identity column.
bool comIdentidade(const QString& t) {
    static const QStringList tabelas{"TABELA_CLI",   "TABELA_FOR",       "TABELA_FUN",   "TABELA_CATEG",
                                     "TABELA_GRADE", "TABELA_TRANS",     "TABELA_PGTO",  "TABELA_NOTAS",
                                     "TABELA_OPER",  "TABELA_PROMOCOES", "TABELA_CUPONS"};
    return tabelas.contains(t);
}

QString listaCompleta(const QString& lista) {
    return fListaCompleta(lista);
}
QString semItem(const QString& lista, const QString& item) {
    return fListaSemItem(lista, item);
}

struct Regra {
    const char* tabela;
    const char* codigo;  // receive switch; "" = always
    const char* pu;      // update-protected columns
    const char* pi;      // insert-protected columns
    bool cargaInicial;   // also merged in an initial load whatever the switch
    Caminho caminho;
    std::vector<const char*> chave;  // K: the key condition's columns; C: the seek values
};

const std::vector<Regra>& regras() {
    static const char* kCodigoPadrao = ",DATA_ATUALIZADO,CODIGO,";
    static const char* kData = ",DATA_ATUALIZADO,";
    static const std::vector<Regra> r{
        {"TABELA_PRO",
         "02020100",
         ",DATA_ATUALIZADO,CODIGO,QT_ESTOQUE,QT_CONSIGNADA,QT_ENCOMENDADA,DATA_VENDA,BASE_ST_RET,VALOR_ST_"
         "RET,"
         "ALIQUOTA_ST_RET,VALOR_ST_SUB,",
         ",DATA_ATUALIZADO,QT_ESTOQUE,QT_CONSIGNADA,QT_ENCOMENDADA,DATA_VENDA,BASE_ST_RET,VALOR_ST_RET,"
         "ALIQUOTA_ST_RET,VALOR_ST_SUB,",
         false,
         Caminho::C,
         {"CODIGO"}},
        {"TABELA_CLI",
         "02020200",
         ",DATA_ATUALIZADO,CODIGO,SALDO,DATA_COMPRA,CREDITO,",
         ",DATA_ATUALIZADO,SALDO,DATA_COMPRA,CREDITO,",
         false,
         Caminho::C,
         {"CODIGO"}},
        {"TABELA_FOR",
         "02020300",
         ",DATA_ATUALIZADO,CODIGO,SALDO,DATA_COMPRA,",
         ",DATA_ATUALIZADO,SALDO,DATA_COMPRA,",
         false,
         Caminho::C,
         {"CODIGO"}},
        {"TABELA_FUN",
         "02020400",
         ",DATA_ATUALIZADO,CODIGO,DATA_COMPRA,",
         ",DATA_ATUALIZADO,DATA_COMPRA,",
         false,
         Caminho::C,
         {"CODIGO"}},
        {"TABELA_HABILITA", "02020400", "", "", false, Caminho::K, {"FUNCIONARIO", "CODIGO"}},
        {"TABELA_CATEG", "02020500", kCodigoPadrao, kData, false, Caminho::C, {"CODIGO"}},
        {"TABELA_GRADE", "02020600", kCodigoPadrao, kData, false, Caminho::C, {"CODIGO"}},
        {"TABELA_COR", "02020700", kCodigoPadrao, kData, false, Caminho::C, {"CODIGO"}},
        {"TABELA_TRANS", "02020800", kCodigoPadrao, kData, false, Caminho::C, {"CODIGO"}},
        {"TABELA_PGTO", "02020900", kCodigoPadrao, kData, false, Caminho::C, {"CODIGO"}},
        {"TABELA_NOTAS", "02021000", kCodigoPadrao, kData, false, Caminho::C, {"CODIGO"}},
        {"TABELA_OPER", "02021100", kCodigoPadrao, kData, false, Caminho::C, {"CODIGO"}},
        {"TABELA_COMISSOES",
         "02021200",
         kData,
         kData,
         false,
         Caminho::K,
         {"FUNCIONARIO", "CATEGORIA", "TIPO"}},
        {"TABELA_TABPRECO",
         "02021300",
         ",DATA_ATUALIZADO,CODTABPRE,",
         kData,
         false,
         Caminho::K,
         {"CODTABPRE"}},
        {"TABELA_PRECOS", "02021300", "", "", false, Caminho::C, {"CODTABPRE", "CODPRO"}},
        {"TABELA_CONFIG",
         "02021400",
         ",DATA_ATUALIZADO,MINHA_UN,UF,VERSAO,",
         ",DATA_ATUALIZADO,MINHA_UN,UF,VERSAO,",
         false,
         Caminho::K,
         {}},
        {"TABELA_COMPOSICAO", "02021500", kData, kData, false, Caminho::K, {"ORIGEM", "CODIGO"}},
        {"TABELA_CODIGO", "02021600", kData, kData, false, Caminho::K, {"BARRAS"}},
        {"TABELA_PROCOR", "02021700", kData, kData, false, Caminho::K, {"CODPRO", "CODCOR"}},
        {"TABELA_PROFOR",
         "02021800",
         ",DATA_ATUALIZADO,CONTADOR,",
         ",DATA_ATUALIZADO,CONTADOR,",
         false,
         Caminho::K,
         {"CODPRO", "CODFOR", "CODIGO_FORN"}},
        {"TABELA_FILHOS", "02021900", kCodigoPadrao, kData, false, Caminho::C, {"CODIGO"}},
        {"TABELA_DIGITALCLI",
         "02022000",
         kCodigoPadrao,
         kData,
         false,
         Caminho::K,
         {"CLIENTE", "DEDO", "AUTORIZADO"}},
        {"TABELA_DIGITALFUN",
         "02022100",
         kCodigoPadrao,
         kData,
         false,
         Caminho::K,
         {"FUNCIONARIO", "DEDO", "QUALSENHA"}},
        {"TABELA_CONTA_BANCARIA",
         "02022200",
         ",DATA_ATUALIZADO,CODIGOCONTA,",
         kData,
         false,
         Caminho::K,
         {"CODIGOCONTA"}},
        {"TABELA_UNIDADE_NEGOCIO",
         "02022300",
         ",DATA_ATUALIZADO,CODIGO,LICENCANFE,LICENCANFE2G,",
         kData,
         true,
         Caminho::K,
         {"CODIGO"}},
        {"TABELA_PROUF",
         "02022400",
         ",DATA_ATUALIZADO,CONTADOR,",
         ",DATA_ATUALIZADO,CONTADOR,",
         false,
         Caminho::K,
         {"CODIGO", "UF", "REGIME_TRIBUTARIO"}},
        {"TABELA_OCORRENCIAS", "02022500", kCodigoPadrao, kData, true, Caminho::C, {"CODIGO"}},
        {"TABELA_SPED_ADM_CARTOES", "02022600", kCodigoPadrao, kData, true, Caminho::C, {"CODIGO"}},
        {"TABELA_PROGRADE", "", kData, kData, false, Caminho::K, {"CODIGO", "COR", "TAMANHO"}},
        {"TABELA_PROMOCOES", "02022800", kCodigoPadrao, kData, true, Caminho::C, {"CODIGO"}},
        {"TABELA_FATORCONVERSAO", "02022900", kCodigoPadrao, kData, true, Caminho::C, {"CODIGO"}},
        {"TABELA_CUPONS", "02023000", ",DATA_ATUALIZADO,CONTADOR,", kData, false, Caminho::C, {"CONTADOR"}},
    };
    return r;
}

const Regra* regraDe(const QString& tabela) {
    for (const Regra& r : regras())
        if (tabela.compare(QLatin1String(r.tabela), Qt::CaseInsensitive) == 0) return &r;
    return nullptr;
}

double numero(const QVariant& v) {
    return vazio(v) ? 0.0 : v.toDouble();
}
bool verdadeiro(const QVariant& v) {
    return !vazio(v) && (v.typeId() == QMetaType::Bool ? v.toBool() : v.toDouble() != 0);
}

// The day number of a date-and-time: a change after 12:00 counts as the next day.
double dia(const QVariant& v) {
    return fDiaInteiro(numero(v));
}

// 01/01/1900: a received product with this date does not carry its sale price.
constexpr double kMarcadorSemPreco = 2;

// Everything the import decides once, before the transaction starts.
struct Contexto {
    QString arquivo;
    bool cargaInicial = false;
    int remetente = 0;           // S
    bool enviaProdutos = false;  // M
    int unidadeAtual = 0;
    int unidadeMatriz = 0;
    bool concentrador = false;
    bool rantel = false;
    bool cornase = false;
    bool minimo = false;          // MIN
    bool maximo = false;          // MAX
    QHash<QString, bool> ligada;  // switch per table
    QHash<QString, QString> pu, pi;
    QString zeros;  // Z of TABELA_PRO
};

// The lists of every table with the additions of the switches and customer folders.
void montarListas(Contexto& c, const QString& vPasta) {
    auto marcado = [](const char* codigo) { return fTransmissaoMarcada(QLatin1String(codigo), false); };
    for (const Regra& r : regras()) {
        const QString t = QLatin1String(r.tabela);
        c.pu[t] = QLatin1String(r.pu);
        c.pi[t] = QLatin1String(r.pi);
        bool ligada = true;
        if (*r.codigo) {
            if (t == QLatin1String("TABELA_SPED_ADM_CARTOES"))
                ligada = fTransmissaoMarcada(QLatin1String(r.codigo), marcado("02020900"));
            else
                ligada = marcado(r.codigo);
        }
        c.ligada[t] = ligada || (r.cargaInicial && c.cargaInicial);
    }
    if (!marcado("02020901")) c.pu["TABELA_PGTO"] += QStringLiteral("CREDENCIAIS,");

    QString& pu = c.pu["TABELA_PRO"];
    QString& pi = c.pi["TABELA_PRO"];
    if (c.rantel) {
        pu += QStringLiteral(
            "FORNECEDOR,FAMILIA,DIAS_VALIDADE,MARGEM_LUCRO,MARGEM_MINIMA,CODIGO_FORN,COMPOSICAO,APLICACAO,"
            "SITUACAO,");
        pu += QStringLiteral(
            "NAO_VENDA_QUANTIDADE,PODE_VENDER_SEM_ESTOQUE,PODE_VENDER_VALOR,NAO_PODE_VENDER_FRACAO,");
        if (Trim(vPasta).compare(QLatin1String("Rantel"), Qt::CaseInsensitive) == 0 && c.unidadeAtual == 14)
            pu += QStringLiteral("CATEGORIA,");
        pi += QStringLiteral(
            "FORNECEDOR,FAMILIA,DIAS_VALIDADE,MARGEM_LUCRO,MARGEM_MINIMA,CODIGO_FORN,COMPOSICAO,APLICACAO,");
    }
    struct SubCodigo {
        const char* codigo;
        const char* pu;
        const char* pi;
    };
    static const SubCodigo subcodigos[] = {
        {"02020101", "PRECO_VENDA,DATA_PRECO,", ""},
        {"02020102", "CUSTO_MEDIO,", "CUSTO_MEDIO,"},
        {"02020103", "PRECO_COMPRA,PRECO_REPOSICAO,DATA_ALTERA_PRECO_COMPRA,",
         "PRECO_COMPRA,PRECO_REPOSICAO,DATA_ALTERA_PRECO_COMPRA,"},
        {"02020104", "PRECO_PROMOCAO,INICIO_PROMOCAO,FINAL_PROMOCAO,DIASPROMOCAO,",
         "PRECO_PROMOCAO,INICIO_PROMOCAO,FINAL_PROMOCAO,DIASPROMOCAO,"},
        {"02020105", "QT_COMPRADA,DATA_COMPRA,", "QT_COMPRADA,DATA_COMPRA,"},
        {"02020106", "QT_MINIMO,", "QT_MINIMO,"},
        {"02020107", "QT_MAXIMO,", "QT_MAXIMO,"},
        {"02020108", "LOCALIZACAO,", "LOCALIZACAO,"},
        {"02020109", "ALIQUOTA_PIS,ALIQUOTA_PIS_ENTRADA,", "ALIQUOTA_PIS,ALIQUOTA_PIS_ENTRADA,"},
        {"02020110", "ALIQUOTA_COFINS,ALIQUOTA_COFINS_ENTRADA,", "ALIQUOTA_COFINS,ALIQUOTA_COFINS_ENTRADA,"},
        {"02020111", "ABC,", "ABC,"},
        {"02020112", "UNIDADE,", ""},
    };
    bool precoLigado = false;
    for (const SubCodigo& s : subcodigos) {
        const bool ligado = marcado(s.codigo);
        if (QLatin1String(s.codigo) == QLatin1String("02020101")) precoLigado = ligado;
        if (QLatin1String(s.codigo) == QLatin1String("02020106")) c.minimo = ligado;
        if (QLatin1String(s.codigo) == QLatin1String("02020107")) c.maximo = ligado;
        if (ligado) continue;
        pu += QLatin1String(s.pu);
        pi += QLatin1String(s.pi);
    }
    const QString a = QStringLiteral(
        "PROCEDENCIA,MODELO_DETERMINACAO_ICM,SITUACAO_TRIBUTARIA_ICM_ENTRADA,SITUACAO_TRIBUTARIA_ICM_SAIDA_"
        "NE,"
        "BASE_ICM_SAIDA_NE,ALIQUOTA_ICM_SAIDA_NE,MARGEM_VALOR_AGREGADO,SITUACAO_TRIBUTARIA_ICM_SAIDA_FE,"
        "BASE_ICM_SAIDA_FE,MARGEM_VALOR_AGREGADO_FE,");
    const QString b = QStringLiteral(
        "CSOSN_ENT_SIMPLES,CSOSN_ENT_GERAL,CSOSN_SIMPLES_NE,CSOSN_GERAL_NE,CSOSN_SIMPLES_FE,CSOSN_GERAL_FE,");
    const QString cc = QStringLiteral(
        "SITUACAO_TRIBUTARIA_IPI,ALIQUOTA_IPI_SAIDA,BASE_IPI,VALOR_IPI,SITUACAO_TRIBUTARIA_IPI_ENTRADA,"
        "ALIQUOTA_IPI_ENTRADA,BASE_IPI_ENTRADA,VALOR_IPI_ENTRADA,");
    // These folder names are compared exactly, case included, untrimmed.
    if (vPasta == QLatin1String("Bazarto")) pu += a + b;
    if (vPasta == QLatin1String("Quill"))
        pu += a + b + QStringLiteral("CFOPVENDANOESTADO,CFOPVENDAFORAESTADO,");
    if (vPasta == QLatin1String("Travesso")) {
        pu += QStringLiteral("SITUACAO,");
        pi += QStringLiteral("SITUACAO,");
    }
    if (vPasta == QLatin1String("Vantori") || vPasta == QLatin1String("Ferumi")) pu += a + b + cc;
    c.zeros = QStringLiteral(
        ",QT_ESTOQUE,QT_CONSIGNADA,QT_ENCOMENDADA,PRECO_PROMOCAO,CUSTO_MEDIO,PRECO_COMPRA,QT_COMPRADA,QT_"
        "MINIMO,"
        "QT_MAXIMO,PRECO_REPOSICAO,");

    QString& puGrade = c.pu["TABELA_PROGRADE"];
    QString& piGrade = c.pi["TABELA_PROGRADE"];
    if (!precoLigado) puGrade += QStringLiteral("PRECO_VENDA,");
    if (!c.minimo) {
        puGrade += QStringLiteral("QT_MINIMO,");
        piGrade += QStringLiteral("QT_MINIMO,");
    }
    if (!c.maximo) {
        puGrade += QStringLiteral("QT_MAXIMO,");
        piGrade += QStringLiteral("QT_MAXIMO,");
    }
}

// A copier failure already wrote its lines; it ends the import like an error.
struct CopiaFalhou {};

// A deferred statement whose failure ends the import; it may surface at any later statement, so
// it must not be taken for the failure of the statement that sent it.
struct FalhaAdiada : std::exception {
    explicit FalhaAdiada(DbError e) : erro(std::move(e)) {}
    DbError erro;
};

// The line of a received product that could not be overwritten; the package goes on.
void avisarProdutoNaoAtualizado(const QString& codigo, const DbError& e) {
    pGravarHistorico(1, 0, 0, true,
                     QStringLiteral("### PENDÊNCIA DO SISTEMA. O produto %1 não foi atualizado: Erro %2 - "
                                    "%3. ###")
                         .arg(codigo)
                         .arg(e.numero)
                         .arg(e.descricao));
}

// What the product control update needs of one code's control rows: whether there are any, the
// table's unit columns (for a new row) and the sending unit's value in each row.
struct LinhasControle {
    bool achadas = false;
    bool comColuna = false;  // the table has the sending unit's column
    std::vector<bool> valores;
};

QStringList colunasUnidades(deskdb::Recordset& rs) {
    QStringList r;
    for (int i = 0; i < rs.FieldCount(); ++i) {
        const QString nome = rs.Fields(i).Name();
        if (nome.startsWith(QLatin1String("UN"), Qt::CaseInsensitive)) r << nome;
    }
    return r;
}

// pAtualizarControleProduto once the rows are known; returns the rows as they are afterwards.
LinhasControle gravarControleProduto(Camada_BaseDados& vBanco, const QString& vCodigo, int vUnidade,
                                     bool vEnviaProdutos, bool vSituacao, const QStringList& vColunas,
                                     LinhasControle l) {
    const QString colunaUnidade = QStringLiteral("UN%1").arg(vUnidade);
    if (!l.achadas) {
        QStringList citadas{QStringLiteral("[CODIGO]")};
        deskdb::Parametros valores{vCodigo};
        for (const QString& nome : vColunas) {
            citadas << "[" + nome + "]";
            valores << (nome.compare(colunaUnidade, Qt::CaseInsensitive) == 0 ? vSituacao : false);
        }
        vBanco.COMANDO_Executar("INSERT INTO TABELA_CONTROLE_PRO_UN (" + citadas.join(", ") + ") VALUES (" +
                                    QString("?, ").repeated(citadas.size()).chopped(2) + ")",
                                valores, true, false, true, 270);
        l.achadas = true;
        l.valores = {l.comColuna && vSituacao};
        return l;
    }
    if (!l.comColuna) return l;
    // Rows that already hold the sender's state are not written again (one statement less per
    // product on a server, the same result).
    bool iguais = true;
    for (bool v : l.valores) iguais = iguais && v == vSituacao;
    if (!iguais) {
        vBanco.COMANDO_Executar(
            "UPDATE TABELA_CONTROLE_PRO_UN SET " + colunaUnidade + " = ? WHERE Codigo = ?",
            {vSituacao, vCodigo}, true, false, true, 270);
        l.valores.assign(l.valores.size(), vSituacao);
    }
    // Re-dated, this unit passes the product on in its own next batch.
    if (vEnviaProdutos && vSituacao)
        vBanco.COMANDO_Executar(QStringLiteral("UPDATE Tabela_Pro SET Data_Atualizado = ? WHERE Codigo = ?"),
                                {Date(), vCodigo}, true, false, true, 270);
    return l;
}

// The products of a server import, read ahead a window of package records at a time: which codes
// the ERP has and their control rows, in two queries per window instead of two per record. What
// the import itself writes is kept here too, so a later record of the same code sees it.
class JanelaProdutos {
  public:
    static constexpr int kTamanho = 500;

    JanelaProdutos(Camada_BaseDados& erp, deskdb::Database& pacote, const QString& tabelaPacote,
                   bool controle, int unidade)
        : erp_(erp), controle_(controle), coluna_(QStringLiteral("UN%1").arg(unidade)) {
        adiante_ =
            pacote.OpenRecordset(QStringLiteral("SELECT [CODIGO] FROM [%1] ORDER BY rowid").arg(tabelaPacote),
                                 deskdb::TipoRecordset::ForwardOnly);
        QStringList marcas;
        for (int i = 0; i < kTamanho; ++i) marcas << QStringLiteral("?");
        const QString lista = " IN (" + marcas.join(QStringLiteral(", ")) + ")";
        consultaProdutos_ = "SELECT CODIGO FROM TABELA_PRO WHERE CODIGO" + lista;
        consultaControle_ = "SELECT * FROM TABELA_CONTROLE_PRO_UN WHERE Codigo" + lista;
    }

    bool existe(const QString& codigo) {
        if (!existe_.contains(codigo)) ler(codigo);
        return existe_.value(codigo);
    }
    void inserido(const QString& codigo) { existe_[codigo] = true; }

    void atualizarControle(const QString& codigo, int remetente, bool envia, bool situacao) {
        if (!existe_.contains(codigo)) ler(codigo);
        LinhasControle& l = controles_[codigo];
        l = gravarControleProduto(erp_, codigo, remetente, envia, situacao, colunas_, l);
    }

  private:
    // The window that starts at `codigo`: it and the next package codes not yet known.
    void ler(const QString& codigo) {
        QStringList codigos{codigo};
        QSet<QString> vistos{codigo};
        while (codigos.size() < kTamanho && adiante_ && !adiante_->Eof()) {
            const QString c = adiante_->Fields(0).Value().toString();
            adiante_->MoveNext();
            if (c.isEmpty() || existe_.contains(c) || vistos.contains(c)) continue;
            vistos.insert(c);
            codigos << c;
        }
        deskdb::Parametros valores;
        for (const QString& c : codigos) {
            valores << c;
            existe_.insert(c, false);
        }
        while (valores.size() < kTamanho) valores << QVariant();
        auto rs = erp_.CONSULTA_Carregar(consultaProdutos_, valores, false, true, 270);
        for (; !rs->Eof(); rs->MoveNext()) existe_[rs->Fields(0).Value().toString()] = true;
        if (!controle_) return;
        auto ctl = erp_.CONSULTA_Carregar(consultaControle_, valores, false, true, 270);
        if (colunas_.isEmpty()) colunas_ = colunasUnidades(*ctl);
        const int iCodigo = ctl->indiceCampo(QStringLiteral("CODIGO"));
        const int iUnidade = ctl->indiceCampo(coluna_);
        for (const QString& c : codigos) controles_.insert(c, {false, iUnidade >= 0, {}});
        for (; !ctl->Eof(); ctl->MoveNext()) {
            LinhasControle& l = controles_[ctl->Fields(iCodigo).Value().toString()];
            l.achadas = true;
            if (iUnidade >= 0) l.valores.push_back(verdadeiro(ctl->Fields(iUnidade).Value()));
        }
    }

    Camada_BaseDados& erp_;
    const bool controle_;
    const QString coluna_;
    std::unique_ptr<deskdb::Recordset> adiante_;
    QString consultaProdutos_, consultaControle_;
    QHash<QString, bool> existe_;
    QHash<QString, LinhasControle> controles_;
    QStringList colunas_;
};

void pumpEventos(long n) {
    if (n % 64 == 0) QCoreApplication::processEvents();
}

// Column positions of a package page, found once per table (every page has the same layout).
int pos(deskdb::Recordset& rs, const char* nome) {
    return rs.indiceCampo(QLatin1String(nome));
}
QVariant val(deskdb::Recordset& rs, int i) {
    return i >= 0 ? rs.Fields(i).Value() : QVariant();
}

class Importador {
  public:
    // emJanelas: on a server, products are read ahead by window and their writes deferred (the same
    // decisions and results as record by record, without a round trip per statement).
    Importador(Contexto& c, deskdb::Database& pacote, Camada_BaseDados& erp, bool emJanelas)
        : c_(c), pacote_(pacote), erp_(erp), servidor_(erp.TipoBancoDados == 1), emJanelas_(emJanelas) {}

    void carregarControle() {
        cp_ = pacote_.ExisteTabela(QStringLiteral("TABELA_CONTROLE_PRO_UN"));
        ce_ = erp_.Existe_Tabela(QStringLiteral("TABELA_CONTROLE_PRO_UN"));
        if (!cp_) return;
        // fProdutoLiberadoUnidade reads this unit's column of the package's control rows; they are
        // kept by code for the whole import.
        const QString coluna = QStringLiteral("UN%1").arg(c_.unidadeAtual);
        LeitorPacote l(pacote_, QStringLiteral("TABELA_CONTROLE_PRO_UN"));
        int iCodigo = -1, iColuna = -2;
        while (l.proximo()) {
            deskdb::Recordset& r = l.atual();
            if (iColuna == -2) {
                iCodigo = pos(r, "CODIGO");
                iColuna = r.indiceCampo(coluna);
            }
            const QString codigo = val(r, iCodigo).toString().toUpper();
            // The first row of a code decides.
            auto it = liberados_.find(codigo);
            if (it == liberados_.end())
                it = liberados_.insert(codigo, iColuna >= 0 && verdadeiro(val(r, iColuna)));
            ordemControle_.push_back({codigo, it.value()});
        }
    }

    // fProdutoLiberadoUnidade. The products of a package mostly come in the order of their control
    // rows: the next control row (or the one after it) is tried before the look-up by code, which
    // in a large package misses the processor's caches at every product.
    bool liberado(const QString& codigo) {
        if (!cp_) return true;
        const QString chave = codigo.toUpper();
        for (size_t k = proximoControle_; k < ordemControle_.size() && k < proximoControle_ + 2; ++k)
            if (ordemControle_[k].first == chave) {
                proximoControle_ = k + 1;
                return ordemControle_[k].second;
            }
        return liberados_.value(chave, false);
    }

    void mesclar(const Regra& r, const QString& tabelaPacote) {
        tabela_ = QLatin1String(r.tabela);
        if (r.caminho == Caminho::K)
            caminhoK(r, tabelaPacote);
        else if (!servidor_)
            caminhoC(r, tabelaPacote);
        else if (tabela_ == QLatin1String("TABELA_PRECOS"))
            caminhoP(tabelaPacote);
        else if (tabela_ == QLatin1String("TABELA_PRO"))
            caminhoD(tabelaPacote);
        else
            caminhoS(tabelaPacote);
    }

    const QString& tabela() const { return tabela_; }

  private:
    QString filtroPacote(const QString& t) const {
        if (t == QLatin1String("TABELA_CLI")) return QStringLiteral("Nome <> 'CONSUMIDOR FINAL'");
        if (t == QLatin1String("TABELA_HABILITA")) return QStringLiteral("NOT FUNCIONARIO IS NULL");
        return QString();
    }

    // ---- path K: located by a key condition, every value bound ----
    void caminhoK(const Regra& r, const QString& tabelaPacote) {
        const QString& pu = c_.pu[tabela_];
        const QString& pi = c_.pi[tabela_];
        LeitorPacote l(pacote_, tabelaPacote, filtroPacote(tabela_));
        std::unique_ptr<PlanoCopia> plano;
        std::vector<int> iChave;
        int iData = -2;
        long n = 0;
        while (l.proximo()) {
            deskdb::Recordset& p = l.atual();
            if (iData == -2) {
                iData = pos(p, "DATA_ATUALIZADO");
                for (const char* k : r.chave) iChave.push_back(pos(p, k));
            }
            QStringList condicao;
            deskdb::Parametros valores;
            bool chaveVazia = !r.chave.empty();
            for (size_t k = 0; k < r.chave.size(); ++k) {
                QVariant v = val(p, iChave[k]);
                const QString nome = QLatin1String(r.chave[k]);
                if (!vazio(v)) chaveVazia = false;
                // The employee of commissions and permissions is compared by its numeric value.
                if (nome == QLatin1String("FUNCIONARIO") &&
                    (tabela_ == QLatin1String("TABELA_COMISSOES") ||
                     tabela_ == QLatin1String("TABELA_HABILITA")) &&
                    !vazio(v))
                    v = Val(v.toString());
                if (vazio(v)) {
                    condicao << nome + " IS NULL";
                } else {
                    condicao << nome + " = ?";
                    valores << v;
                }
            }
            // A record whose whole key is empty cannot be located; it is not merged.
            if (chaveVazia) continue;
            const QString sql = "SELECT * FROM " + tabela_ +
                                (condicao.isEmpty() ? QString() : " WHERE " + condicao.join(" AND "));
            auto e = erp_.CONSULTA_Carregar(sql, valores, !servidor_, true, 270);
            if (servidor_) {
                // The server's rows are read only: the record editor writes them.
                if (e->Eof()) {
                    prepararCopia(p, pi, QString());
                    erp_.EDITAR_Executar_INSERT(tabela_, true, false, false);
                } else if (sobrescreverK(*e, val(p, iData))) {
                    prepararCopia(p, pu, QString());
                    erp_.EDITAR_Executar_UPDATE(tabela_, condicao.join(QStringLiteral(" AND ")), valores,
                                                true, false, 3);
                }
                pumpEventos(++n);
                continue;
            }
            if (!plano) plano = std::make_unique<PlanoCopia>(p, *e);
            if (e->Eof()) {
                e->AddNew();
                if (!plano->copiar(p, *e, pi, QString())) throw CopiaFalhou{};
                e->Update();
            } else {
                if (sobrescreverK(*e, val(p, iData))) {
                    e->Edit();
                    if (!plano->copiar(p, *e, pu, QString())) throw CopiaFalhou{};
                    e->Update();
                }
            }
            pumpEventos(++n);
        }
    }

    // A located record of path K is overwritten unless it is dated later than the received one.
    bool sobrescreverK(deskdb::Recordset& e, const QVariant& dataR) const {
        const QVariant dataE = val(e, e.indiceCampo(QStringLiteral("DATA_ATUALIZADO")));
        return tabela_ == QLatin1String("TABELA_HABILITA") || tabela_ == QLatin1String("TABELA_CONFIG") ||
               vazio(dataE) || vazio(dataR) || c_.cargaInicial || dia(dataR) >= dia(dataE);
    }

    // ---- the server's record routines: the received record goes through the record editor ----

    // fPrepararCopiaServidor: the record's columns into the editor's list; a value the editor
    // refuses ends the import like any other error.
    void prepararCopia(deskdb::Recordset& p, const QString& excluir, const QString& naoNulos) {
        fPrepararCopiaServidor(erp_, p, tabela_, excluir, naoNulos);
    }

    void definirPar(const QString& campo, const QVariant& valor, int tipo) {
        pDefinirValorEditor(erp_, campo, valor, tipo);
    }

    void inserirServidor(deskdb::Recordset& p, const QString& excluir, const QString& naoNulos,
                         bool identidade) {
        fInserirRegistroServidor(erp_, p, tabela_, excluir, naoNulos, identidade);
    }

    // Every record of a table is the same layout: the record routine's lookups are made once.
    struct DatasServidor {
        int iZep = -2, iWeb = -2;  // the package's DATA_ZEP and DATA_WEB (-2: not looked up)
        std::optional<bool> zepErp, webErp;
        QHash<QString, QString> listas;  // a list without those two columns
    };

    bool existeNoErp(std::optional<bool>& guardado, const QString& campo) {
        if (!guardado) guardado = existeNoErp(campo);
        return *guardado;
    }

    // pAtualizarRegistroServidor: the received record over the ERP rows the condition selects; an
    // empty Data_ZEP or Data_WEB of the received record becomes today.
    void atualizarServidor(deskdb::Recordset& p, const QString& onde, const deskdb::Parametros& valores,
                           const QString& excluir, const QString& codigo, bool adiar = false) {
        DatasServidor& d = datas_;
        if (d.iZep == -2) {
            d.iZep = pos(p, "DATA_ZEP");
            d.iWeb = pos(p, "DATA_WEB");
        }
        const bool zep = d.iZep >= 0;
        const bool web = d.iWeb >= 0;
        auto lista = d.listas.constFind(excluir);
        if (lista == d.listas.cend()) {
            QString l = excluir;
            if (zep) l = semItem(l, QStringLiteral("DATA_ZEP"));
            if (web) l = semItem(l, QStringLiteral("DATA_WEB"));
            lista = d.listas.insert(excluir, l);
        }
        try {
            prepararCopia(p, *lista, QString());
            const QDate hoje = dataDeSerial(Date());
            if (zep && vazio(val(p, d.iZep)) && existeNoErp(d.zepErp, QStringLiteral("DATA_ZEP")))
                definirPar(QStringLiteral("DATA_ZEP"), hoje, 3);
            if (web && vazio(val(p, d.iWeb)) && existeNoErp(d.webErp, QStringLiteral("DATA_WEB")))
                definirPar(QStringLiteral("DATA_WEB"), hoje, 3);
            // Deferred, its failure is told when its window comes back, in the same words.
            if (adiar)
                erp_.COMANDO_Adiar([codigo](const DbError& e) { avisarProdutoNaoAtualizado(codigo, e); });
            erp_.EDITAR_Executar_UPDATE(tabela_, onde, valores, true, false, 15);
            if (adiar) erp_.COMANDO_Adiar({});
        } catch (const DbError& e) {
            // A product that cannot be overwritten does not stop the package; the operator is told.
            if (adiar) erp_.COMANDO_Adiar({});
            erp_.EDITAR_Limpar();
            avisarProdutoNaoAtualizado(codigo, e);
        }
    }

    bool existeNoErp(const QString& campo) { return erp_.Existe_Campo(tabela_, campo); }

    // ---- path S: server, located by code with one keyed query per record ----
    void caminhoS(const QString& tabelaPacote) {
        const QString chave =
            tabela_ == QLatin1String("TABELA_CUPONS") ? QStringLiteral("CONTADOR") : QStringLiteral("Codigo");
        const QString onde = " " + chave + " = ?";
        const QString consulta = "SELECT * FROM " + tabela_ + " WHERE" + onde;
        const QString& pu = c_.pu[tabela_];
        const QString& pi = c_.pi[tabela_];
        const bool identidade = comIdentidade(tabela_);
        LeitorPacote l(pacote_, tabelaPacote, filtroPacote(tabela_));
        int iChave = -2, iData = -1;
        long n = 0;
        while (l.proximo()) {
            deskdb::Recordset& p = l.atual();
            if (iChave == -2) {
                iChave = p.indiceCampo(chave);
                iData = pos(p, "DATA_ATUALIZADO");
            }
            const QVariant codigo = val(p, iChave);
            // Without its code a record cannot be located.
            if (vazio(codigo)) continue;
            auto e = erp_.CONSULTA_Carregar(consulta, {codigo}, false, true, 270);
            if (e->Eof()) {
                prepararCopia(p, pi, QString());
                erp_.EDITAR_Executar_INSERT(tabela_, true, false, identidade);
            } else {
                const QVariant dataE = val(*e, e->indiceCampo(QStringLiteral("DATA_ATUALIZADO")));
                const QVariant dataR = val(p, iData);
                if (vazio(dataE) || c_.cargaInicial || (!vazio(dataR) && dia(dataR) >= dia(dataE))) {
                    prepararCopia(p, pu, QString());
                    erp_.EDITAR_Executar_UPDATE(tabela_, onde, {codigo}, true, false, 3);
                }
            }
            pumpEventos(++n);
        }
    }

    // ---- path D: products on a server ----
    void caminhoD(const QString& tabelaPacote) {
        const QString& pu = c_.pu[tabela_];
        const QString& pi = c_.pi[tabela_];
        const bool statusImpostos = c_.rantel && existeNoErp(QStringLiteral("Status_Impostos"));
        // At the Rantel network only the concentrator's products overwrite existing ones.
        const bool sobrescreve = !c_.rantel || c_.remetente == c_.unidadeMatriz;
        LeitorPacote l(pacote_, tabelaPacote);
        datas_ = {};
        int iCodigo = -2, iZep = -1, iData = -1, iSituacao = -1;
        std::optional<JanelaProdutos> janela;
        long n = 0;
        while (l.proximo()) {
            deskdb::Recordset& p = l.atual();
            if (iCodigo == -2) {
                iCodigo = pos(p, "CODIGO");
                iZep = pos(p, "DATA_ZEP");
                iData = pos(p, "DATA_ATUALIZADO");
                iSituacao = pos(p, "SITUACAO");
                if (emJanelas_ && iCodigo >= 0)
                    janela.emplace(erp_, pacote_, tabelaPacote, ce_, c_.remetente);
            }
            const QString codigo = val(p, iCodigo).toString();
            if (codigo.isEmpty() || !liberado(codigo)) continue;
            // 01/01/1900 in DATA_ZEP: the sender does not pass its sale price on.
            const QString x = numero(val(p, iZep)) == kMarcadorSemPreco
                                  ? QStringLiteral(",PRECO_VENDA,DATA_PRECO,")
                                  : QString();
            bool existe = false;
            if (janela) {
                existe = janela->existe(codigo);
            } else {
                existe =
                    !erp_.CONSULTA_Carregar(QStringLiteral("SELECT CODIGO FROM TABELA_PRO WHERE CODIGO = ?"),
                                            {codigo}, false, true, 270)
                         ->Eof();
            }
            if (!existe) {
                inserirServidor(p, x + listaCompleta(pi), c_.zeros, false);
                if (janela) janela->inserido(codigo);
                pAtualizarEstoqueUnidade(erp_, codigo, c_.unidadeAtual, 0, 1, 0, 0);
                if (statusImpostos) pMarcarStatusImpostos(erp_, codigo);
            } else if (sobrescreve) {
                // The statement itself leaves alone a product changed here on the same day or later.
                const QVariant dataR = val(p, iData);
                const QVariant diaR =
                    vazio(dataR) ? QVariant() : QVariant(dataDeSerial(std::trunc(numero(dataR))));
                atualizarServidor(
                    p, QStringLiteral("CODIGO = ? AND (DATA_ATUALIZADO IS NULL OR DATA_ATUALIZADO < ?)"),
                    {codigo, diaR}, listaCompleta(pu) + QStringLiteral("CODIGO,") + x, codigo,
                    janela.has_value());
            }
            if (ce_ && janela) {
                // A control row that cannot be written ends the import, whenever its window comes back.
                erp_.COMANDO_Adiar([](const DbError& e) { throw FalhaAdiada(e); });
                try {
                    janela->atualizarControle(codigo, c_.remetente, c_.enviaProdutos,
                                              verdadeiro(val(p, iSituacao)));
                } catch (const DbError&) {
                    erp_.COMANDO_Adiar({});
                    throw;
                }
                erp_.COMANDO_Adiar({});
            } else if (ce_) {
                pAtualizarControleProduto(erp_, codigo, c_.remetente, c_.enviaProdutos,
                                          verdadeiro(val(p, iSituacao)));
            }
            pumpEventos(++n);
        }
        // The last window comes back while the products are still the table at hand.
        if (janela) erp_.COMANDO_EnviarAdiados();
    }

    // ---- path P: prices on a server, replaced per price table ----
    void caminhoP(const QString& tabelaPacote) {
        // The price tables carried; a package without its price-table rows names them in its prices.
        const QString tabelas = pacote_.ExisteTabela(QStringLiteral("TABELA_TABPRECO"))
                                    ? QStringLiteral("SELECT CodTabPre FROM TABELA_TABPRECO")
                                    : "SELECT DISTINCT CodTabPre FROM " + tabelaPacote;
        auto rs = pacote_.OpenRecordset(tabelas, deskdb::TipoRecordset::Snapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            const QVariant codigo = rs->Fields(0).Value();
            if (vazio(codigo)) continue;
            erp_.COMANDO_Executar(QStringLiteral("DELETE FROM TABELA_PRECOS WHERE CodTabPre = ?"), {codigo},
                                  true, true, true, 15);
        }
        rs->Close();
        // Rows without their key (a price table without prices) are not prices.
        erp_.COMANDO_CopiarParaServidor(
            pacote_,
            "SELECT CodTabPre, CodPro, Preco FROM " + tabelaPacote +
                " WHERE NOT CodTabPre IS NULL AND NOT CodPro IS NULL",
            QStringLiteral("TABELA_PRECOS"),
            {QStringLiteral("CodTabPre"), QStringLiteral("CodPro"), QStringLiteral("Preco")}, 270);
    }

    // ---- path C: desktop file, located by an index seek ----
    QString indice() const {
        if (tabela_ == QLatin1String("TABELA_PRECOS")) return QStringLiteral("Id_TabPre");
        if (tabela_ == QLatin1String("TABELA_PROMOCOES")) return QStringLiteral("Id_Codigo");
        if (tabela_ == QLatin1String("TABELA_SPED_ADM_CARTOES")) return QStringLiteral("ID_Adm");
        return "Id_" + tabela_.mid(QStringLiteral("TABELA_").size());
    }

    void caminhoC(const Regra& r, const QString& tabelaPacote) {
        const bool produto = tabela_ == QLatin1String("TABELA_PRO");
        auto e = erp_.BancoDados->OpenRecordset(tabela_, deskdb::TipoRecordset::Table);
        bool ev = e->RecordCount() == 0;
        if (produto && cp_) ev = false;
        if (ev && (produto || tabela_ == QLatin1String("TABELA_CLI"))) {
            cargaEmMassa(tabelaPacote);
            return;
        }
        e->setIndex(indice());
        const int iDataE = e->indiceCampo(QStringLiteral("DATA_ATUALIZADO"));
        const int iStatusE = e->indiceCampo(QStringLiteral("STATUS_IMPOSTOS"));
        const QString& pu = c_.pu[tabela_];
        const QString& pi = c_.pi[tabela_];
        const QString zeros = produto ? c_.zeros : QString();
        const bool regraMatriz = produto && c_.concentrador && c_.rantel;
        const QString puSemPreco = QStringLiteral("PRECO_VENDA,") + pu;

        LeitorPacote l(pacote_, tabelaPacote, filtroPacote(tabela_));
        std::unique_ptr<PlanoCopia> plano;
        std::vector<int> iChave;
        int iData = -2, iZep = -1, iCodigo = -1, iMin = -1, iMax = -1, iSituacao = -1, iStatus = -1;
        long n = 0;
        while (l.proximo()) {
            deskdb::Recordset& p = l.atual();
            if (iData == -2) {
                iData = pos(p, "DATA_ATUALIZADO");
                iZep = pos(p, "DATA_ZEP");
                iCodigo = pos(p, "CODIGO");
                iMin = pos(p, "QT_MINIMO");
                iMax = pos(p, "QT_MAXIMO");
                iSituacao = pos(p, "SITUACAO");
                iStatus = pos(p, "STATUS_IMPOSTOS");
                for (const char* k : r.chave) iChave.push_back(pos(p, k));
                plano = std::make_unique<PlanoCopia>(p, *e);
            }
            QVariantList chave;
            bool chaveVazia = true;
            for (int i : iChave) {
                chave << val(p, i);
                if (!vazio(chave.back())) chaveVazia = false;
            }
            // A record whose whole key is empty (a price row of a price table without prices) cannot
            // be located; merging it would fail the import every time.
            if (chaveVazia) continue;
            const QString codigo = val(p, iCodigo).toString();
            if (produto && !liberado(codigo)) continue;

            bool achou = false;
            if (!ev) {
                e->Seek(QStringLiteral("="), chave);
                achou = !e->NoMatch();
            }
            const QVariant dataR = val(p, iData);
            if (achou) {
                const QVariant dataE = val(*e, iDataE);
                const bool sobrescrever =
                    iDataE < 0 || vazio(dataE) || c_.cargaInicial ||
                    (!vazio(dataR) && (dia(dataR) >= dia(dataE) || dia(dataR) == kMarcadorSemPreco));
                if (sobrescrever) {
                    if (regraMatriz) {
                        // The concentrator of this network keeps its own products; a received tax
                        // status 2 only makes it send the product again.
                        if (iStatusE >= 0 && iStatus >= 0 &&
                            val(p, iStatus).toString().trimmed() == QLatin1String("2")) {
                            e->Edit();
                            e->Fields(iDataE).setValue(Date());
                            e->Update();
                        }
                    } else {
                        const bool semPreco = produto && (numero(dataR) == kMarcadorSemPreco ||
                                                          numero(val(p, iZep)) == kMarcadorSemPreco);
                        e->Edit();
                        if (!plano->copiar(p, *e, semPreco ? puSemPreco : pu, QString())) throw CopiaFalhou{};
                        e->Update();
                    }
                }
            } else {
                e->AddNew();
                if (!plano->copiar(p, *e, pi, zeros)) throw CopiaFalhou{};
                if (regraMatriz && iStatusE >= 0) {
                    e->definir(QStringLiteral("SITUACAO"), true);
                    e->Fields(iStatusE).setValue(1);
                    e->Fields(iDataE).setValue(Date());
                }
                e->Update();
                if (produto) {
                    if (c_.cornase) {
                        QString& novos = vProdutosNovos();
                        if (!novos.isEmpty()) novos += ',';
                        novos += "'" + codigo + "'";
                    }
                    pAtualizarEstoqueUnidade(erp_, codigo, c_.unidadeAtual, 0, 1, 0, 0);
                }
            }
            if (produto && (c_.minimo || c_.maximo))
                pAtualizarMinimoMaximo(erp_, codigo, c_.minimo ? numero(val(p, iMin)) : -1,
                                       c_.maximo ? numero(val(p, iMax)) : -1);
            if (produto && ce_) atualizarControle(codigo, verdadeiro(val(p, iSituacao)));
            pumpEventos(++n);
        }
    }

    // An empty ERP product or customer table is filled in one pass from the package: the columns
    // both sides have, less the insert-protected ones.
    void cargaEmMassa(const QString& tabelaPacote) {
        const bool produto = tabela_ == QLatin1String("TABELA_PRO");
        const QStringList colunasErp = colunas(*erp_.BancoDados, tabela_);
        const QStringList colunasPacote = colunas(pacote_, tabelaPacote);
        QStringList lista;
        for (const QString& col : colunasErp)
            if (colunasPacote.contains(col, Qt::CaseInsensitive) && !fCampoNaLista(c_.pi[tabela_], col))
                lista << col;
        const QString insercao = "INSERT INTO " + tabela_ + " (" + lista.join(", ") + ") VALUES (" +
                                 QString("?, ").repeated(lista.size()).chopped(2) + ")";
        const bool estoqueVazio =
            produto &&
            erp_.BancoDados->OpenRecordset(QStringLiteral("TABELA_ESTOQUE_UN"), deskdb::TipoRecordset::Table)
                    ->RecordCount() == 0;
        LeitorPacote l(pacote_, tabelaPacote, filtroPacote(tabela_));
        std::vector<int> indices;
        int iCodigo = -1;
        long n = 0;
        while (l.proximo()) {
            deskdb::Recordset& p = l.atual();
            if (indices.empty()) {
                for (const QString& col : lista) indices.push_back(p.indiceCampo(col));
                iCodigo = pos(p, "CODIGO");
            }
            if (vazio(val(p, iCodigo))) continue;
            deskdb::Parametros valores;
            valores.reserve(static_cast<int>(indices.size()));
            for (int i : indices) valores << val(p, i);
            erp_.BancoDados->Execute(insercao, valores);
            if (produto) {
                const QString codigo = val(p, iCodigo).toString();
                if (estoqueVazio) {
                    // A first load seeds the stock rows of unit 1 from the received quantities.
                    erp_.COMANDO_Executar(
                        QStringLiteral(
                            "INSERT INTO TABELA_ESTOQUE_UN (Codigo, UN_ESTOQUE, UN_CONSIGNADA, "
                            "UN_ENCOMENDADA, UNIDADE_NEGOCIO, UN_Minimo, Un_Maximo) VALUES (?, ?, ?, ?, 1, "
                            "0, 0)"),
                        {codigo, val(p, pos(p, "QT_ESTOQUE")), val(p, pos(p, "QT_CONSIGNADA")),
                         val(p, pos(p, "QT_ENCOMENDADA"))},
                        true, true, true, 15);
                } else {
                    pAtualizarEstoqueUnidade(erp_, codigo, c_.unidadeAtual, 0, 1, 0, 0);
                }
            }
            pumpEventos(++n);
        }
        if (produto && c_.concentrador && c_.rantel &&
            erp_.Existe_Campo(tabela_, QStringLiteral("Status_Impostos")))
            erp_.COMANDO_Executar(
                QStringLiteral("UPDATE Tabela_Pro SET Data_Atualizado = Date(), Status_Impostos = 1"), true,
                false, true, 270);
    }

    // pAtualizarControleProduto through a seek on the control table's code index, writing the
    // sender's column only when it changes (the same outcome, without a query per product).
    void atualizarControle(const QString& codigo, bool situacao) {
        if (!controle_ && !semIndiceControle_) {
            const QString t = QStringLiteral("TABELA_CONTROLE_PRO_UN");
            for (const deskdb::IndiceDef& i : erp_.BancoDados->TableDefs(t).Indexes)
                if (i.Fields.size() == 1 && i.Fields.front().compare("CODIGO", Qt::CaseInsensitive) == 0) {
                    controle_ = erp_.BancoDados->OpenRecordset(t, deskdb::TipoRecordset::Table);
                    controle_->setIndex(i.Name);
                    iUnidadeControle_ = controle_->indiceCampo(QStringLiteral("UN%1").arg(c_.remetente));
                    break;
                }
            semIndiceControle_ = !controle_;
        }
        if (!controle_) {
            pAtualizarControleProduto(erp_, codigo, c_.remetente, c_.enviaProdutos, situacao);
            return;
        }
        controle_->Seek(QStringLiteral("="), codigo);
        if (controle_->NoMatch()) {
            pAtualizarControleProduto(erp_, codigo, c_.remetente, c_.enviaProdutos, situacao);
            return;
        }
        if (iUnidadeControle_ < 0) return;
        if (verdadeiro(controle_->Fields(iUnidadeControle_).Value()) != situacao) {
            controle_->Edit();
            controle_->Fields(iUnidadeControle_).setValue(situacao);
            controle_->Update();
        }
        if (c_.enviaProdutos && situacao)
            erp_.COMANDO_Executar(
                QStringLiteral("UPDATE Tabela_Pro SET Data_Atualizado = ? WHERE Codigo = ?"),
                {Date(), codigo}, true, false, true, 270);
    }

    static QStringList colunas(deskdb::Database& banco, const QString& tabela) {
        QStringList r;
        for (const deskdb::CampoDef& f : banco.TableDefs(tabela).Fields) r << f.Name;
        return r;
    }

    Contexto& c_;
    deskdb::Database& pacote_;
    Camada_BaseDados& erp_;
    const bool servidor_;
    const bool emJanelas_;
    QString tabela_;
    bool cp_ = false;
    bool ce_ = false;
    QHash<QString, bool> liberados_;
    std::vector<std::pair<QString, bool>> ordemControle_;  // the control rows in package order
    size_t proximoControle_ = 0;
    std::unique_ptr<deskdb::Recordset> controle_;
    bool semIndiceControle_ = false;
    int iUnidadeControle_ = -1;
    DatasServidor datas_;
};

// The sending unit is in the first two characters of the package name; a name without them (the
// manual exchange file) gives 0, which matches no unit column.
int remetenteDoNome(const QString& arquivo) {
    const QString nome = QFileInfo(arquivo).fileName();
    if (nome.size() < 2 || !nome[0].isDigit() || !nome[1].isDigit()) return 0;
    return nome.left(2).toInt();
}

}  // namespace

QString& vProdutosNovos() {
    return estadoLote().vProdutosNovos;
}

void pAtualizarControleProduto(Camada_BaseDados& vBanco, const QString& vCodigo, int vUnidade,
                               bool vEnviaProdutos, bool vSituacao) {
    auto rs = vBanco.CONSULTA_Carregar(
        QStringLiteral("SELECT * FROM TABELA_CONTROLE_PRO_UN WHERE Codigo = ?"), {vCodigo}, false, true, 270);
    const int iUnidade = rs->indiceCampo(QStringLiteral("UN%1").arg(vUnidade));
    LinhasControle l{!rs->Eof(), iUnidade >= 0, {}};
    for (; iUnidade >= 0 && !rs->Eof(); rs->MoveNext())
        l.valores.push_back(verdadeiro(rs->Fields(iUnidade).Value()));
    gravarControleProduto(vBanco, vCodigo, vUnidade, vEnviaProdutos, vSituacao, colunasUnidades(*rs), l);
}

void pMarcarStatusImpostos(Camada_BaseDados& vBanco, const QString& vCodigo) {
    vBanco.COMANDO_Executar(
        QStringLiteral("UPDATE Tabela_Pro SET Data_Atualizado = ?, Status_Impostos = 1 WHERE Codigo = ?"),
        {dataDeSerial(Date()), vCodigo}, true, false, false, 270);
}

void pAtualizarMinimoMaximo(Camada_BaseDados& vBanco, const QString& vCodigo, double vMinimo,
                            double vMaximo) {
    if (vMinimo < 0 && vMaximo < 0) return;
    QStringList sets;
    deskdb::Parametros valores;
    if (vMinimo >= 0) {
        sets << QStringLiteral(" UN_MINIMO = ?");
        valores << vMinimo;
    }
    if (vMaximo >= 0) {
        sets << QStringLiteral(" UN_MAXIMO = ?");
        valores << vMaximo;
    }
    valores << vCodigo << configTarvo().vUnidadeAtual;
    vBanco.COMANDO_Executar(
        "UPDATE TABELA_ESTOQUE_UN SET" + sets.join(',') + " WHERE Codigo = ? AND Unidade_Negocio = ?",
        valores, true, false, true, 270);
}

QString fComandoInsercaoEmMassa(const QStringList& vColunasPacote, const QStringList& vColunasTarvo,
                                const QString& vTabela, const QString& vArquivoTarvo, const QString& vExcluir,
                                const QString& vWhere) {
    QStringList l;
    for (const QString& c : vColunasTarvo)
        if (vColunasPacote.contains(c, Qt::CaseInsensitive) && !fCampoNaLista(vExcluir, c)) l << c;
    const QString lista = l.join(QStringLiteral(", "));
    return "INSERT INTO [MS Access;DATABASE=" + vArquivoTarvo + "]." + vTabela + " (" + lista + ") SELECT " +
           lista + " FROM " + vTabela + " " + vWhere;
}

namespace {

bool receberCadastros(const QString& vArquivo, bool vMostrarProgresso, const std::function<void()>& vForm,
                      bool vCarregamentoInicial, bool vEmJanelas) {
    if (!fBaseTarvoPresente()) return false;
    Contexto c;
    c.arquivo = vArquivo;
    c.cargaInicial = vCarregamentoInicial;
    QString tabela;
    try {
        const ConfigBASETarvo& t = configTarvo();
        const QString pasta = configOnline().vPasta;
        c.unidadeAtual = t.vUnidadeAtual;
        c.unidadeMatriz = t.vUnidadeMatriz;
        c.concentrador = t.vUnidadeAtual == t.vUnidadeMatriz;
        // An initial load comes from the concentrator, whatever unit its file name carries.
        c.remetente = vCarregamentoInicial ? t.vUnidadeMatriz : remetenteDoNome(vArquivo);
        c.enviaProdutos = fTransmissaoMarcada(QStringLiteral("01020100"), false);
        c.rantel = fRegraRantel(pasta);
        c.cornase = fRegraCornase(pasta, t.vUnidadeAtual);
        montarListas(c, pasta);
    } catch (const DbError& e) {
        pGravarPendenciaCadastros(e, tabela);
        return false;
    }

    deskdb::Workspace& ws = deskdb::workspace();
    ws.BeginTrans();
    std::shared_ptr<deskdb::Database> pacote;
    std::unique_ptr<Camada_BaseDados> erp;
    // After a failure already reported: undoing and closing are best effort.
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
        pacote = deskdb::Database::OpenDatabase(vArquivo, false, false, ";pwd=" + ajustes().senhaModulo);
        erp = fAbrirBaseTarvo();
        Importador imp(c, *pacote, *erp, vEmJanelas);
        imp.carregarControle();
        for (const QString& nome : pacote->TableNames()) {
            if (!nome.toUpper().contains(QLatin1String("TABELA_"))) continue;
            const Regra* r = regraDe(nome);
            if (!r) continue;
            tabela = QLatin1String(r->tabela);
            if (!c.ligada.value(tabela) || !erp->Existe_Tabela(tabela)) continue;
            imp.mesclar(*r, nome);
            if (vMostrarProgresso && vForm) vForm();
        }
        // Commit while the handles are held: the shared connection must not close under the
        // transaction.
        ws.CommitTrans();
        pacote->Close();
        erp->BASE_Fechar();
        return true;
    } catch (const CopiaFalhou&) {
        desfazer();
        return false;
    } catch (const FalhaAdiada& f) {
        if (erp) erp->COMANDO_Adiar({});
        if (f.erro.numero > 0) pGravarPendenciaCadastros(f.erro, tabela);
        desfazer();
        return false;
    } catch (const DbError& e) {
        if (e.numero > 0) pGravarPendenciaCadastros(e, tabela);
        desfazer();
        return false;
    }
}

}  // namespace

bool fReceberCADASTROS(const QString& vArquivo, bool vMostrarProgresso, const std::function<void()>& vForm,
                       bool vCarregamentoInicial) {
    return receberCadastros(vArquivo, vMostrarProgresso, vForm, vCarregamentoInicial, true);
}

bool fReceberCADASTROSPorRegistro(const QString& vArquivo, bool vCarregamentoInicial) {
    return receberCadastros(vArquivo, false, {}, vCarregamentoInicial, false);
}

}  // namespace tarvo
