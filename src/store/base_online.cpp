/*
 * Describes and manages the module database file in the system folder. fTabelasBaseOnLine is the
 * full table layout. pCriarBaseOnLine uses it whole to build a new file, and the upgrade uses it
 * table by table to add missing ones. A new file is created with the module password from
 * fConnectModulo, restricted to its owner, and given a SEGURANCA snapshot of row and index counts.
 * fAbrirBaseOnLineDireto is the connection that the register and upgrade code open and close on
 * each call.
 */
#include "store/base_online.h"

#include <QFile>
#include <QFileInfo>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/pastas.h"

namespace tarvo {

using deskdb::CampoDef;
using deskdb::IndiceDef;
using deskdb::TableDef;
using deskdb::TipoCampo;

namespace {

// Size is 0 by default, and the non-text fields below keep that value.
CampoDef campo(const char* nome, TipoCampo tipo, int tamanho = 0) {
    CampoDef c;
    c.Name = QString::fromLatin1(nome);
    c.Type = tipo;
    c.Size = tamanho;
    return c;
}

// A Long with AutoIncrement, used for LOG_COD.
CampoDef contador(const char* nome) {
    CampoDef c = campo(nome, TipoCampo::Long);
    c.AutoIncrement = true;
    return c;
}

// Every call below leaves primario false.
IndiceDef indice(const char* nome, QStringList campos, bool unico, bool primario = false) {
    IndiceDef i;
    i.Name = QString::fromLatin1(nome);
    i.Fields = std::move(campos);
    i.Unique = unico;
    i.Primary = primario;
    return i;
}

TableDef tabela(const char* nome, std::vector<CampoDef> campos, std::vector<IndiceDef> indices = {}) {
    TableDef t;
    t.Name = QString::fromLatin1(nome);
    t.Fields = std::move(campos);
    t.Indexes = std::move(indices);
    return t;
}

void restringirAoDono(const QString& caminho) {
    // Read and write for the owner only; the result is not checked.
    QFile::setPermissions(caminho, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace

QString fCaminhoBaseOnLine() {
    // The folder path and the file name are joined with no separator added.
    return pastas().vPastaSistema + kArquivoBaseOnLine;
}

QString fConnectModulo() {
    // Appended after the locale settings when creating a file, and used alone when opening one.
    return ";pwd=" + ajustes().senhaModulo;
}

std::vector<TableDef> fTabelasBaseOnLine() {
    // One-letter aliases keep the field lists short. Text fields pass their size; the others leave
    // it at 0.
    constexpr TipoCampo B = TipoCampo::Boolean, I = TipoCampo::Integer, L = TipoCampo::Long,
                        D = TipoCampo::Date, T = TipoCampo::Text, M = TipoCampo::Memo;
    std::vector<TableDef> t;
    t.push_back(tabela("TABELA_CONFIG", {campo("CON_INTERVALO", L),         campo("CON_TIPOHORA", B),
                                         campo("CON_REMOTEHOST1", T, 255),  campo("CON_REMOTEPORT1", L),
                                         campo("CON_URL1", T, 255),         campo("CON_USERNAME1", T, 255),
                                         campo("CON_PASSWORD1", T, 255),    campo("CON_REMOTEHOST2", T, 255),
                                         campo("CON_REMOTEPORT2", L),       campo("CON_URL2", T, 255),
                                         campo("CON_USERNAME2", T, 255),    campo("CON_PASSWORD2", T, 255),
                                         campo("CON_PASTA", T, 150),        campo("CON_BASEDADOS", T, 255),
                                         campo("CON_TEMPOESPERA", L),       campo("CON_PERIODO", L),
                                         campo("CON_FTPPASSIVO", B),        campo("CON_INICIARABERTO", B),
                                         campo("CON_OFFLINE", B),           campo("CON_HORALIMITE", D),
                                         campo("CON_ULTIMOCADERNO", D),     campo("CON_LOG", B),
                                         campo("CON_ULTIMATRANSMISSAO", D), campo("CON_ULTIMO_ENVIO", D)}));
    {
        // A unit the ERP adds later exchanges nothing until an operator switches it on.
        CampoDef online = campo("UNI_ONLINE", B);
        online.DefaultValue = false;
        t.push_back(tabela("TABELA_UNIDADES_ONLINE", {campo("UNI_COD", I), campo("UNI_DESC", T, 150), online},
                           {indice("ID_UNIDADE", {"UNI_COD"}, false)}));
    }
    // No unique index on TRA_COD: the start-up merges duplicates that older versions left.
    t.push_back(tabela("TABELA_TRANSMISSOES", {campo("TRA_COD", L), campo("TRA_MARCADO", B)},
                       {indice("ID_TRANSMISSAO", {"TRA_COD"}, false)}));
    // LOG_COD is an auto-increment counter with a unique index. LOG_DATAHORA is the field the
    // start-up purge uses.
    t.push_back(
        tabela("TABELA_LOG",
               {contador("LOG_COD"), campo("LOG_DATAHORA", D), campo("LOG_HISTORICO", M),
                campo("LOG_ESTAPENDENTE", B), campo("LOG_PENDENCIAS", L), campo("LOG_TRANSMISSAO", I)},
               {indice("ID_COD", {"LOG_COD"}, true)}));
    // The unique index allows one row per EST_DATA and EST_CONEXAO pair.
    t.push_back(tabela("TABELA_ESTATISTICA",
                       {campo("EST_DATA", D), campo("EST_CONEXAO", I), campo("EST_CERTOS", L),
                        campo("EST_PENDENTES", L), campo("EST_CAIU", L), campo("EST_ERRADOS", L),
                        campo("EST_DEFARQ", I), campo("EST_DEFSEG", I), campo("EST_CAIXAERRADO", I)},
                       {indice("ID_ESTATISTICA", {"EST_DATA", "EST_CONEXAO"}, true)}));
    // This table has no index, unlike the other register tables.
    t.push_back(
        tabela("TABELA_PEDIDOS_RECEBIDOS",
               {campo("PED_NUMEROANTIGO", L), campo("PED_NUMERONOVO", L), campo("PED_DATARECEBIDO", D),
                campo("PED_UNIDADEENVIO", L), campo("PED_ATUALIZADO", D)}));
    // ID_LINK is not unique, so a LINK can have several rows. TRA_DEL, null while a row is active,
    // tells them apart in fExisteTransferencia.
    t.push_back(tabela("TABELA_TRANSF_ENVIADAS",
                       {campo("TRA_LINK", L), campo("TRA_NOTA", L), campo("TRA_UNIDADE", I),
                        campo("TRA_DATAENVIO", D), campo("TRA_ARQUIVO", T, 255), campo("TRA_DATARECEBIDO", D),
                        campo("TRA_DEL", D), campo("TRA_ERRO", M)},
                       {indice("ID_LINK", {"TRA_LINK"}, false)}));
    t.push_back(tabela("TABELA_TRANSF_RECEBIDAS",
                       {campo("TRA_LINK", L), campo("TRA_NOTA", L), campo("TRA_DATAENVIO", D),
                        campo("TRA_UNIDADE", I), campo("TRA_ARQUIVO", T, 255), campo("TRA_DATARECEBIDO", D),
                        campo("TRA_DEL", D), campo("TRA_ERRO", M)},
                       {indice("ID_LINK", {"TRA_LINK"}, false)}));
    // This table records both the sending and the receiving unit, unlike the sent and received
    // tables, which hold one TRA_UNIDADE.
    t.push_back(
        tabela("TABELA_TRANSF_FILIAIS",
               {campo("TRA_LINK", L), campo("TRA_NOTA", L), campo("TRA_UNIDADEENVIO", I),
                campo("TRA_UNIDADERECEBIDO", I), campo("TRA_DATAENVIO", D), campo("TRA_ARQUIVO", T, 255),
                campo("TRA_DATARECEBIDO", D), campo("TRA_ERRO", M), campo("TRA_DEL", D)},
               {indice("ID_LINK", {"TRA_LINK"}, false)}));
    // Holds just the file name, with no index. fListaRespostas groups by it, so repeats come back
    // once.
    t.push_back(tabela("TABELA_TRANSF_RESPOSTAS", {campo("TRA_ARQUIVO", T, 255)}));
    // Signed remote commands already executed (by the identity of their signature), so a command
    // uploaded again never runs twice.
    t.push_back(tabela("TABELA_ASSINATURAS_EXECUTADAS",
                       {campo("ASS_IDENTIDADE", T, 64), campo("ASS_ARQUIVO", T, 255), campo("ASS_DATA", D)},
                       {indice("ID_ASSINATURA", {"ASS_IDENTIDADE"}, true)}));
    // Holds only the key columns; pEspelharTabelasNotas adds every ERP column at start-up. LINK is
    // unique in TABELA_NOTA1 only.
    t.push_back(tabela("TABELA_NOTA1", {campo("LINK", L), campo("UNIDADE_NEGOCIO", I)},
                       {indice("LINK", {"LINK"}, true)}));
    t.push_back(tabela("TABELA_NOTA2", {campo("LINK", L), campo("UNIDADE_NEGOCIO", I)}));
    t.push_back(tabela("TABELA_COR", {campo("CODIGO", T, 10)}));
    t.push_back(
        tabela("SEGURANCA", {campo("SEG_TABELA", T, 50), campo("SEG_QTD", L), campo("SEG_QTD_IND", L)}));
    return t;
}

// Rebuilt from scratch on each call: every row is deleted, then one row per table holds its
// upper-case name, row count and index count. Names containing MSYS or SEGURANCA are skipped, so
// the snapshot never counts itself.
void pGravarSegurancaBase(deskdb::Database& banco) {
    if (!banco.ExisteTabela("SEGURANCA"))
        banco.CreateTableDef(
            tabela("SEGURANCA", {campo("SEG_TABELA", TipoCampo::Text, 50), campo("SEG_QTD", TipoCampo::Long),
                                 campo("SEG_QTD_IND", TipoCampo::Long)}));
    banco.Execute("DELETE FROM SEGURANCA");
    for (const QString& nome : banco.TableNames()) {
        const QString maiusculo = nome.toUpper();
        if (maiusculo.contains("MSYS") || maiusculo.contains("SEGURANCA")) continue;
        // The table is opened by name as a snapshot so that RecordCount can be read.
        auto rs = banco.OpenRecordset(nome, deskdb::TipoRecordset::Snapshot);
        const int linhas = rs->RecordCount();
        rs->Close();
        const int indices = static_cast<int>(banco.TableDefs(nome).Indexes.size());
        banco.Execute("INSERT INTO SEGURANCA (SEG_TABELA, SEG_QTD, SEG_QTD_IND) VALUES (?, ?, ?)",
                      {maiusculo, linhas, indices});
    }
}

void pCriarBaseOnLine(const QString& caminho) {
    auto banco =
        deskdb::Database::CreateDatabase(caminho, ";LANGID=0x0409;CP=1252;COUNTRY=0" + fConnectModulo());
    // Permissions are narrowed right after creation, before any table is written.
    restringirAoDono(caminho);
    // SEGURANCA is among these tables, so pGravarSegurancaBase finds it and only fills it,
    // counting every other table at zero rows.
    for (const TableDef& t : fTabelasBaseOnLine()) banco->CreateTableDef(t);
    pGravarSegurancaBase(*banco);
    banco->Close();
}

std::shared_ptr<deskdb::Database> fAbrirBaseOnLineDireto() {
    // Each call returns a new connection opened with the module password; the callers here close
    // it when they are done.
    return deskdb::Database::OpenDatabase(fCaminhoBaseOnLine(), false, false, fConnectModulo());
}

void pCompactarRepararBanco(const QString& caminho, const QString& senha) {
    (void)senha;  // the compacted copy keeps the file's own password
    deskdb::Database::CompactarNoLugar(caminho);
}

}  // namespace tarvo
