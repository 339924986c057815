/*
 * Keeps the transmission switches in TABELA_TRANSMISSOES of the module database and reads the
 * enciphered definition file that lists the codes and their labels. Codes arrive as 8-digit text
 * but are queried by their numeric value through valorCodigo. Writes go through naBaseOnLine,
 * which wraps them in one transaction on the shared workspace. Start-up maintenance adds new codes
 * with an inherited switch, drops rows below 1000000 and merges duplicated codes. pCarregaTree and
 * pGravarTransmissoes link the stored switches to the configuration screen's tree.
 */
#include "store/transmissoes.h"

#include <QFile>

#include "common/arquivos.h"
#include "common/cifra.h"
#include "common/cp1252.h"
#include "common/pastas.h"
#include "common/vb.h"
#include "db/camada_basedados.h"
#include "store/base_online.h"
#include "store/valores.h"

namespace tarvo {

namespace {

// The numeric value makes a code with and without leading zeros the same row, e.g. "01010000" and
// "1010000" both give 1010000.
qlonglong valorCodigo(const QString& codigo) {
    return static_cast<qlonglong>(Val(codigo));
}

// Runs the work inside one transaction on the module database and releases it.
template <typename F>
void naBaseOnLine(F&& trabalho) {
    auto banco = fAbrirBaseOnLineDireto();
    // The transaction is opened on the shared workspace, not on banco itself.
    deskdb::workspace().BeginTrans();
    try {
        trabalho(*banco);
        deskdb::workspace().CommitTrans();
    } catch (const std::exception&) {  // undo on any error, then let it go on
        deskdb::workspace().Rollback();
        banco->Close();
        throw;
    }
    // On success the database is closed only after the commit.
    banco->Close();
}

bool existeCodigo(deskdb::Database& banco, qlonglong codigo) {
    auto rs = banco.OpenRecordset("SELECT COUNT(*) AS Total FROM TABELA_TRANSMISSOES WHERE TRA_COD=?",
                                  deskdb::TipoRecordset::Snapshot, 0, {codigo});
    // COUNT(*) always yields exactly one row, so no end-of-file test is needed before reading
    // Total.
    return lerInteiro(*rs, "Total") > 0;
}

// A code shown on the screen but without a row (the definition file changed since the last
// start) gets one, so the operator's choice is not lost.
void gravarCodigo(deskdb::Database& banco, qlonglong codigo, bool marcado) {
    // This check-then-write runs inside the caller's transaction, so a failure undoes every code
    // of the batch.
    if (existeCodigo(banco, codigo))
        banco.Execute("UPDATE TABELA_TRANSMISSOES SET TRA_MARCADO=? WHERE TRA_COD=?", {marcado, codigo});
    else
        banco.Execute("INSERT INTO TABELA_TRANSMISSOES (TRA_COD, TRA_MARCADO) VALUES (?, ?)",
                      {codigo, marcado});
}

bool marcadoEm(deskdb::Database& banco, const QString& codigo) {
    auto rs = banco.OpenRecordset("SELECT TRA_MARCADO FROM TABELA_TRANSMISSOES WHERE TRA_COD=?",
                                  deskdb::TipoRecordset::Snapshot, 0, {valorCodigo(codigo)});
    // A missing row reads as unmarked.
    return !rs->Eof() && lerBooleano(*rs, "TRA_MARCADO");
}

// The switch a new code starts with: the business units and the product price and unit items
// travel from the start; the codes that split an older switch inherit it.
bool switchInicial(deskdb::Database& banco, const QString& codigo) {
    // The lists are tested in this order, and a code found in none of them starts unmarked.
    // Example: a new "02022400" copies the current switch of "02020100", and a new "01022600"
    // copies that of "01020900".
    static const QStringList ligados = {"01022300", "02022300", "01020101", "02020112"};
    static const QStringList comoProdutos = {"01022400", "02022400", "02020109", "02020110", "02020111"};
    static const QStringList comoPagamentosEnvio = {"01022600"};
    static const QStringList comoPagamentosRecebimento = {"02020901", "02022600"};
    if (ligados.contains(codigo)) return true;
    if (comoProdutos.contains(codigo)) return marcadoEm(banco, "02020100");
    if (comoPagamentosEnvio.contains(codigo)) return marcadoEm(banco, "01020900");
    if (comoPagamentosRecebimento.contains(codigo)) return marcadoEm(banco, "02020900");
    return false;
}

// Codes whose data cannot exist in an ERP database without the table (or field) named.
struct FiltroErp {
    const char* envio;
    const char* recebimento;
    const char* tabela;
    const char* campo;
};
// Each entry covers both directions of one code: the send code (01…) and the receive code (02…). A
// null campo means the table alone decides.
constexpr FiltroErp kFiltros[] = {
    {"01021900", "02021900", "TABELA_FILHOS", nullptr},
    {"01022000", "02022000", "TABELA_DIGITALCLI", nullptr},
    {"01022500", "02022500", "TABELA_OCORRENCIAS", nullptr},
    {"01022100", "02022100", "TABELA_DIGITALFUN", nullptr},
    {"01022200", "02022200", "TABELA_CONTA_BANCARIA", nullptr},
    {"01050500", "02050500", "TABELA_FLUXO_BANCARIO", nullptr},
    {"01050600", "02050600", "TABELA_USO_SENHA", nullptr},
    {"01070000", "02070000", "TABELA_CREDITOS", "DATA_ATUALIZADO"},
};

}  // namespace

bool fTransmissaoMarcada(const QString& vCodigo, bool vPadrao) {
    const qlonglong codigo = valorCodigo(vCodigo);
    // A code whose value is 0 or below answers false, whatever vPadrao is, without opening the
    // database.
    if (codigo <= 0) return false;
    auto banco = fAbrirBaseOnLineDireto();
    auto rs = banco->OpenRecordset("SELECT * FROM TABELA_TRANSMISSOES WHERE TRA_COD=?",
                                   deskdb::TipoRecordset::Snapshot, 0, {codigo});
    // When a code has duplicated rows, the first row returned decides.
    const bool resultado = rs->Eof() ? vPadrao : lerBooleano(*rs, "TRA_MARCADO");
    rs->Close();
    banco->Close();
    return resultado;
}

void pDefinirTransmissao(const QString& vCodigo, bool vMarcado) {
    // A single code still goes through the transactional batch path.
    pDefinirTransmissoes({{vCodigo, vMarcado}});
}

void pDefinirTransmissoes(const std::vector<std::pair<QString, bool>>& codigos) {
    naBaseOnLine([&](deskdb::Database& banco) {
        for (const auto& [codigo, marcado] : codigos) gravarCodigo(banco, valorCodigo(codigo), marcado);
    });
}

std::vector<DefinicaoTransmissao> fLerDefinicoesTransmissao() {
    std::vector<DefinicaoTransmissao> definicoes;
    QFile f(fLocalizarArquivo(pastas().vPastaSistema, kArquivoDefinicoes));
    if (!f.open(QIODevice::ReadOnly)) return definicoes;
    // The text is split on LF and a trailing CR is removed from each piece, so both CRLF and LF
    // files parse alike.
    const QList<QByteArray> linhas = f.readAll().split('\n');
    for (QByteArray bytes : linhas) {
        if (bytes.endsWith('\r')) bytes.chop(1);
        if (bytes.isEmpty()) continue;
        // Each line is decoded from Windows-1252 and then deciphered before parsing. Character 9
        // is skipped as a separator between the code and the label.
        const QString linha = fCifrarTexto(deCp1252(bytes));
        const QString codigo = Mid(linha, 1, 8);
        // A line whose first 8 characters are not all digits is dropped, e.g. "0102230X…" or a
        // line shorter than 8 characters.
        if (codigo.length() != 8 || fSomenteNumeros(codigo) != codigo) continue;
        definicoes.push_back({codigo, Mid(linha, 10)});
    }
    return definicoes;
}

void pIncluirTransmissoesNovas() {
    const auto definicoes = fLerDefinicoesTransmissao();
    // A missing or empty file leaves the table untouched, and the cleanup below is skipped as
    // well.
    if (definicoes.empty()) return;
    naBaseOnLine([&](deskdb::Database& banco) {
        for (const DefinicaoTransmissao& d : definicoes) {
            const qlonglong codigo = valorCodigo(d.codigo);
            if (existeCodigo(banco, codigo)) continue;
            banco.Execute("INSERT INTO TABELA_TRANSMISSOES (TRA_COD, TRA_MARCADO) VALUES (?, ?)",
                          {codigo, switchInicial(banco, d.codigo)});
        }
        // Every code with direction 01 or higher has a value of at least 1000000, so smaller
        // values cannot be valid codes. The deletion runs after the inserts and inside the same
        // transaction.
        banco.Execute("DELETE FROM TABELA_TRANSMISSOES WHERE TRA_COD < 1000000");
    });
}

void pRemoverTransmissoesDuplicadas() {
    // The duplicated codes are collected first on a separate connection, which is closed before
    // the per-code transactions begin.
    std::vector<qlonglong> duplicados;
    {
        auto banco = fAbrirBaseOnLineDireto();
        auto rs = banco->OpenRecordset(
            "SELECT TABELA_TRANSMISSOES.TRA_COD, COUNT(TABELA_TRANSMISSOES.TRA_COD) AS CONTARDETRA_COD "
            "FROM TABELA_TRANSMISSOES GROUP BY TABELA_TRANSMISSOES.TRA_COD "
            "HAVING (((COUNT(TABELA_TRANSMISSOES.TRA_COD))>1))",
            deskdb::TipoRecordset::Snapshot);
        for (; !rs->Eof(); rs->MoveNext())
            duplicados.push_back(static_cast<qlonglong>(lerNumero(*rs, "TRA_COD")));
        rs->Close();
        banco->Close();
    }
    // Delete and re-insert in one transaction each: a failure between them must not lose the
    // switch (the code would fall back to its caller's default).
    for (qlonglong codigo : duplicados) {
        naBaseOnLine([&](deskdb::Database& banco) {
            auto rs = banco.OpenRecordset(
                "SELECT COUNT(*) AS Total FROM TABELA_TRANSMISSOES WHERE TRA_COD=? AND TRA_MARCADO<>0",
                deskdb::TipoRecordset::Snapshot, 0, {codigo});
            // The merged switch is marked when any row was non-zero. Example: rows 0 and -1 become
            // one marked row.
            const bool marcado = lerInteiro(*rs, "Total") > 0;
            rs->Close();
            banco.Execute("DELETE FROM TABELA_TRANSMISSOES WHERE TRA_COD = ?", {codigo});
            banco.Execute("INSERT INTO TABELA_TRANSMISSOES (TRA_COD, TRA_MARCADO) VALUES (?, ?)",
                          {codigo, marcado});
        });
    }
}

void pLigarTransmissoesCadastrosNovos() {
    naBaseOnLine([](deskdb::Database& banco) {
        // These six codes are switched on at every call. This is an UPDATE only, so a code without
        // a row stays without one.
        for (const char* c : {"01021600", "01021700", "01021800", "02021600", "02021700", "02021800"})
            banco.Execute("UPDATE TABELA_TRANSMISSOES SET TRA_MARCADO=? WHERE TRA_COD=?",
                          {true, valorCodigo(QString::fromLatin1(c))});
    });
}

void pCarregaTree(ArvoreTransmissoes& arvore, Camada_BaseDados* erp) {
    auto incluir = [erp](const QString& codigo) {
        // Without an ERP database every code is included.
        if (!erp) return true;
        for (const FiltroErp& f : kFiltros) {
            if (codigo != QLatin1String(f.envio) && codigo != QLatin1String(f.recebimento)) continue;
            try {
                // A code listed in kFiltros is shown only when the ERP has its table, or the
                // DATA_ATUALIZADO field of TABELA_CREDITOS. An error while checking hides the
                // code. Unlisted codes are always shown.
                return f.campo ? erp->Existe_Campo(f.tabela, f.campo) : erp->Existe_Tabela(f.tabela);
            } catch (const DbError&) {
                return false;
            }
        }
        return true;
    };
    // One open of the module database for the whole tree.
    std::shared_ptr<deskdb::Database> banco;
    try {
        // If the module database cannot be opened, banco stays null and every node comes out
        // unmarked instead of the build failing.
        banco = fAbrirBaseOnLineDireto();
    } catch (const DbError&) {
    }
    auto marcado = [&banco](const QString& codigo) {
        if (!banco) return false;
        try {
            return marcadoEm(*banco, codigo);
        } catch (const DbError&) {
            return false;
        }
    };
    // The definition file is read again on each build of the tree.
    pMontarArvore(arvore, fLerDefinicoesTransmissao(), incluir, marcado);
    if (banco) banco->Close();
}

void pGravarTransmissoes(const ArvoreTransmissoes& arvore) {
    std::vector<std::pair<QString, bool>> codigos;
    // Every node is written, and a node whose code has no row gets one through gravarCodigo.
    for (const NoTransmissao& no : arvore.nos()) codigos.emplace_back(no.codigo, no.marcado);
    pDefinirTransmissoes(codigos);
}

}  // namespace tarvo
