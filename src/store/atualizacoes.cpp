/*
 * Runs the start-up structure upgrade. pAtualizarEstruturas creates the received and sent folders.
 * When the configured ERP file exists, it reads the ERP's TABELA_NOTA1 and TABELA_NOTA2 field
 * lists once and passes them to the module-database upgrade, which uses them to decide which
 * obsolete fields may go. It then merges the transmission list. Only with an ERP file does it
 * mirror the note tables into the module database and upgrade the ERP itself. fCriarCampo and
 * fExcluirCampo send each field change either to the module database or to the ERP, where the
 * ERP's type decides between server DDL and the local file.
 */
#include "store/atualizacoes.h"

#include <QSet>

#include "common/arquivos.h"
#include "common/datas.h"
#include "common/pastas.h"
#include "common/prompt.h"
#include "db/camada_basedados.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "store/estado_loja.h"
#include "store/transmissoes.h"

namespace tarvo {

using deskdb::TipoCampo;

namespace {

// Returns a reference to the callback held in estadoLoja, so what definirAbrirConfiguracao stores
// is what the password-error path later calls.
std::function<void()>& abrirConfiguracao() {
    return estadoLoja().abrirConfiguracao;
}

// Text fields of the transport data of a note, which the ERP leaves empty on most notes.
bool aceitaTextoVazio(const QString& campo) {
    // Names are compared upper-case, so "placaVeiculo" also matches. Only these fields are created
    // with AllowZeroLength.
    static const QStringList nomes = {"MARCAVOLUMES", "NUMERACAOVOLUMES", "PLACAVEICULO", "UFVEICULO",
                                      "CODIGOANTT",   "ERRONFE",          "UNIDADENANOTA"};
    return nomes.contains(campo.toUpper());
}

// Gives Jet type names for the server ALTER TABLE. Text and any other unlisted type fall to
// TEXT(255).
QString tipoJet(TipoCampo tipo) {
    switch (tipo) {
        case TipoCampo::Boolean:
            return "BIT";
        case TipoCampo::Byte:
            return "BYTE";
        case TipoCampo::Integer:
            return "SHORT";
        case TipoCampo::Long:
            return "LONG";
        case TipoCampo::Currency:
            return "CURRENCY";
        case TipoCampo::Single:
            return "SINGLE";
        case TipoCampo::Double:
            return "DOUBLE";
        case TipoCampo::Date:
            return "DATETIME";
        case TipoCampo::Memo:
            return "LONGTEXT";
        case TipoCampo::LongBinary:
            return "LONGBINARY";
        default:
            return "TEXT(255)";
    }
}

// Brackets the name and doubles any closing bracket, so "a]b" becomes "[a]]b]".
QString nomeSeguro(const QString& nome) {
    return "[" + QString(nome).replace("]", "]]") + "]";
}

// The fields of an ERP table by name, in their order; nullopt when the table cannot be read.
std::optional<std::vector<deskdb::CampoDef>> camposErp(Camada_BaseDados& erp, const QString& tabela) {
    // WHERE 1=0 returns no rows, only the column layout. A null result means the table could not
    // be read.
    auto rs = erp.CONSULTA_Carregar("SELECT * FROM " + tabela + " WHERE 1=0", false, true, 270);
    if (!rs) return std::nullopt;
    std::vector<deskdb::CampoDef> campos;
    for (int i = 0; i < rs->FieldCount(); ++i) {
        deskdb::Field f = rs->Fields(i);
        deskdb::CampoDef c;
        c.Name = f.Name();
        c.Type = f.Type();
        campos.push_back(c);
    }
    return campos;
}

// Names compare case-insensitively, so an ERP column "Ipi" keeps a module field "IPI".
bool temCampo(const std::vector<deskdb::CampoDef>& campos, const QString& nome) {
    for (const deskdb::CampoDef& c : campos)
        if (c.Name.compare(nome, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Fields the pending store no longer keeps. A field goes only when the ERP table lacks it too:
// while the ERP has it, received transfers carry its values and dropping it at every start would
// erase them before the transfer is received into stock. Without a readable ERP nothing goes.
void excluirCamposObsoletos(const QString& tabela, const QStringList& campos,
                            const std::optional<std::vector<deskdb::CampoDef>>& erp) {
    if (!erp) return;
    for (const QString& campo : campos)
        if (!temCampo(*erp, campo)) fExcluirCampo(campo, tabela, true);
}

void pAtualizarBaseOnLine(const std::optional<std::vector<deskdb::CampoDef>>& erpNota1,
                          const std::optional<std::vector<deskdb::CampoDef>>& erpNota2) {
    ConfigBASEONLINE& config = configOnline();
    // Log entries older than a month; the limit is that day at 00:00.
    config.fExecutaSQL("DELETE FROM TABELA_LOG WHERE LOG_DATAHORA < ?", {DateAdd("m", -1, Date())});

    // Where the field already exists, the add fails and fCriarCampo quietly returns false.
    for (const char* c : {"EST_DEFARQ", "EST_DEFSEG", "EST_CAIXAERRADO"})
        fCriarCampo(c, TipoCampo::Integer, "TABELA_ESTATISTICA", true);

    excluirCamposObsoletos(
        "TABELA_NOTA1", {"IPI", "ICM", "BASE_SUBSTITUIDA", "ICM_SUBSTITUIDO", "PIS", "COFINS", "LINKORIGEM"},
        erpNota1);
    try {
        // The unique LINK index allows only one pending note per LINK. When the index already
        // exists, the failure is ignored.
        auto banco = fAbrirBaseOnLineDireto();
        deskdb::IndiceDef link;
        link.Name = "LINK";
        link.Unique = true;
        link.Fields = {"LINK"};
        banco->CreateIndex("TABELA_NOTA1", link);
        banco->Close();
    } catch (const DbError&) {
    }

    excluirCamposObsoletos(
        "TABELA_NOTA2",
        {"IPI", "ICM", "BASE_SUBSTITUIDA", "SITUACAO_TRIBUTARIA", "ICM_SUBSTITUIDO", "NUMEROOS"}, erpNota2);
    for (const char* c :
         {"Base_FCP_ST", "Aliquota_FCP_ST", "Base_ST_Ret", "Valor_ST_Ret", "Aliquota_ST_Ret", "Valor_ST_Sub"})
        fCriarCampo(c, TipoCampo::Currency, "TABELA_NOTA2", true);

    for (const char* c : {"CON_LOG", "CON_FTPPASSIVO", "CON_INICIARABERTO", "CON_OFFLINE"})
        fCriarCampo(c, TipoCampo::Boolean, "TABELA_CONFIG", true);
    for (const char* c : {"CON_HORALIMITE", "CON_ULTIMATRANSMISSAO", "CON_ULTIMO_ENVIO"})
        fCriarCampo(c, TipoCampo::Date, "TABELA_CONFIG", true);

    try {
        auto banco = fAbrirBaseOnLineDireto();
        // Only these two tables are created when missing, each from its definition in
        // fTabelasBaseOnLine.
        for (const char* nova : {"TABELA_PEDIDOS_RECEBIDOS", "TABELA_ASSINATURAS_EXECUTADAS"}) {
            if (banco->ExisteTabela(nova)) continue;
            for (const deskdb::TableDef& t : fTabelasBaseOnLine())
                if (t.Name == nova) banco->CreateTableDef(t);
        }
        banco->Close();
    } catch (const DbError&) {
    }
}

// The pending store of received transfers keeps every column of the ERP tables of the same names.
void pEspelharTabelasNotas() {
    for (const char* nome : {"TABELA_NOTA1", "TABELA_NOTA2", "TABELA_COR"}) {
        try {
            auto erp = fAbrirBaseTarvo();
            const auto campos = camposErp(*erp, nome);
            // The ERP connection is released before the module database opens.
            erp.reset();
            // An unreadable or column-less ERP table is skipped, and the module copy stays as it
            // is.
            if (!campos || campos->empty()) continue;
            // Held open so every field addition below shares one connection.
            auto banco = fAbrirBaseOnLineDireto();
            if (!banco->ExisteTabela(nome)) {
                deskdb::TableDef t;
                t.Name = nome;
                // A new table gets only the first ERP field. The loop below adds the rest, and its
                // attempt on that first field fails quietly.
                t.Fields.push_back(campos->front());
                banco->CreateTableDef(t);
            }
            for (const deskdb::CampoDef& c : *campos) fCriarCampo(c.Name, c.Type, nome, true);
            banco->Close();
        } catch (const DbError& e) {
            // A refused ERP password clears the path in memory, drops the wait cursor and opens
            // the configuration screen if a callback was set. Any other error shows its number.
            if (e.numero == erro::SenhaInvalida) {
                configOnline().vLocalBaseTarvo.clear();
                prompt().cursorEspera(false);
                if (abrirConfiguracao()) abrirConfiguracao()();
            } else {
                prompt().mensagem(QString("Ocorreu o erro %1!").arg(e.numero), Botoes::Ok, Icone::Critico);
            }
            // After any error, the remaining tables are not mirrored in this start.
            return;
        }
    }
}

void pAtualizarBaseTarvo() {
    // When configTarvo throws, tarvo stays null. The index steps are then skipped, but the field
    // additions are still tried.
    ConfigBASETarvo* tarvo = nullptr;
    try {
        tarvo = &configTarvo();
    } catch (const DbError&) {
    }
    fCriarCampo("Data_Atualizado", TipoCampo::Date, "TABELA_CONFIG", false);
    fCriarCampo("Data_Atualizado", TipoCampo::Date, "TABELA_COMPOSICAO", false);
    if (tarvo && !tarvo->fExisteIndice("TABELA_COMPOSICAO", "Id_Composicao"))
        tarvo->fExecutaSQL("CREATE INDEX Id_Composicao ON TABELA_COMPOSICAO (ORIGEM, CODIGO)", false);
    fCriarCampo("Data_Atualizado", TipoCampo::Date, "TABELA_CODIGO", false);
    fCriarCampo("Data_Atualizado", TipoCampo::Date, "TABELA_PROCOR", false);
    // Only on the start that gives the ERP this field: afterwards an operator's choice to switch
    // the codes off survives later starts.
    if (fCriarCampo("Data_Atualizado", TipoCampo::Date, "TABELA_PROFOR", false)) {
        try {
            // A failure here is ignored. Since the field now exists, the call is not repeated on
            // later starts.
            pLigarTransmissoesCadastrosNovos();
        } catch (const DbError&) {
        }
    }
    if (tarvo && !tarvo->fExisteIndice("TABELA_UNIDADE_NEGOCIO", "ID_UN"))
        tarvo->fExecutaSQL("CREATE UNIQUE INDEX ID_UN ON TABELA_UNIDADE_NEGOCIO (CODIGO) WITH PRIMARY",
                           false);
}

}  // namespace

// Returns true when the add call completes without a DbError. Any DbError, such as one for an
// existing field, gives false.
bool fCriarCampo(const QString& vCampo, TipoCampo vTipo, const QString& vTabela, bool vBaseOnLine) {
    try {
        deskdb::CampoDef c;
        c.Name = vCampo;
        c.Type = vTipo;
        c.AllowZeroLength = aceitaTextoVazio(vCampo);
        if (vBaseOnLine) {
            auto banco = fAbrirBaseOnLineDireto();
            banco->AppendField(vTabela, c);
            banco->Close();
            return true;
        }
        auto erp = fAbrirBaseTarvo();
        if (erp->TipoBancoDados == 1) {
            // The tables live on the server: the change goes there, not to the linking file.
            erp->COMANDO_Executar("ALTER TABLE " + nomeSeguro(vTabela) + " ADD COLUMN " + nomeSeguro(vCampo) +
                                      " " + tipoJet(vTipo),
                                  true, false, false, 60);
        } else {
            erp->BancoDados->AppendField(vTabela, c);
        }
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// Uses the same routing as fCriarCampo: the module database, server DDL, or the ERP's local file.
bool fExcluirCampo(const QString& vCampo, const QString& vTabela, bool vBaseOnLine) {
    try {
        if (vBaseOnLine) {
            auto banco = fAbrirBaseOnLineDireto();
            banco->DeleteField(vTabela, vCampo);
            banco->Close();
            return true;
        }
        auto erp = fAbrirBaseTarvo();
        if (erp->TipoBancoDados == 1)
            erp->COMANDO_Executar("ALTER TABLE " + nomeSeguro(vTabela) + " DROP COLUMN " + nomeSeguro(vCampo),
                                  true, false, false, 60);
        else
            erp->BancoDados->DeleteField(vTabela, vCampo);
        return true;
    } catch (const DbError&) {
        return false;
    }
}

void pAtualizarEstruturas() {
    if (!fExistePasta(pastas().vPastaRecebidos)) pCriarPasta(pastas().vPastaRecebidos);
    if (!fExistePasta(pastas().vPastaEnviados)) pCriarPasta(pastas().vPastaEnviados);

    // Only the file's existence is checked. If the file exists but fails to open, both field lists
    // stay empty optionals and no obsolete field is removed, while the rest of the module upgrade
    // still runs.
    const bool temErp = fExisteArquivo(configOnline().vLocalBaseTarvo);
    std::optional<std::vector<deskdb::CampoDef>> erpNota1, erpNota2;
    if (temErp) {
        try {
            auto erp = fAbrirBaseTarvo();
            erpNota1 = camposErp(*erp, "TABELA_NOTA1");
            erpNota2 = camposErp(*erp, "TABELA_NOTA2");
        } catch (const DbError&) {
        }
    }
    // Runs with or without an ERP.
    pAtualizarBaseOnLine(erpNota1, erpNota2);

    // Each step has its own guard, so a failure in the first does not skip the second.
    try {
        pIncluirTransmissoesNovas();
    } catch (const DbError&) {
    }
    try {
        pRemoverTransmissoesDuplicadas();
    } catch (const DbError&) {
    }

    // Without the ERP file, neither the mirroring nor the ERP upgrade can run.
    if (!temErp) return;
    pEspelharTabelasNotas();
    pAtualizarBaseTarvo();
}

void definirAbrirConfiguracao(std::function<void()> abrir) {
    // Replaces any earlier callback. An empty one means the password-error path opens nothing.
    abrirConfiguracao() = std::move(abrir);
}

}  // namespace tarvo
