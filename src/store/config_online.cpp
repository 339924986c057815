/*
 * Keeps the module's configuration in one process-wide object stored in the shop state. The object
 * is loaded from the module database on first use, and pLiberarConfiguracoes drops it so the next
 * use reads the file again. carregar, pGravaConfiguracoes, pGravaUnidades and pGravaUltimoCaderno
 * open the file through pBancosTabelasAbrir and close it before returning. On an unreadable file
 * that call compacts it, or replaces it with a fresh one, and tries once more. The other methods
 * open their own short-lived connection and turn a DbError into false or 0. When no first host is
 * stored, the connection fields come from an installed lookup function or from the fallback
 * accounts of the settings file.
 */
#include "store/config_online.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

#include "common/ajustes.h"
#include "common/cifra.h"
#include "common/datas.h"
#include "common/historico.h"
#include "common/prompt.h"
#include "store/base_online.h"
#include "store/config_tarvo.h"
#include "store/estado_loja.h"
#include "store/valores.h"

namespace tarvo {

namespace {

// The slot lives in the shop state, so configOnline, configOnlineCarregada and
// pLiberarConfiguracoes all see the same instance.
std::unique_ptr<ConfigBASEONLINE>& instancia() {
    return estadoLoja().configOnline;
}

// Set by definirBuscaConexoes; while it is empty, pBuscarConexoes uses pConexoesReserva.
std::function<void(ConfigBASEONLINE&)>& buscaConexoes() {
    return estadoLoja().buscaConexoes;
}

// CON_ULTIMOCADERNO came after the first versions; it is added on the fly once per process.
void garantirUltimoCaderno(deskdb::Database& banco) {
    // The flag is set before the table is read, so an exception from TableDefs or AppendField is
    // not retried on later openings. pBancosTabelasAbrir clears it after a repair so the new file
    // gets checked.
    bool& ultimoCadernoVerificado = estadoLoja().ultimoCadernoVerificado;
    if (ultimoCadernoVerificado) return;
    ultimoCadernoVerificado = true;
    const deskdb::TableDef def = banco.TableDefs("TABELA_CONFIG");
    // Names are compared upper-cased, so a column stored in any letter case counts as present.
    for (const deskdb::CampoDef& c : def.Fields)
        if (c.Name.toUpper() == "CON_ULTIMOCADERNO") return;
    deskdb::CampoDef c;
    c.Name = "CON_ULTIMOCADERNO";
    c.Type = deskdb::TipoCampo::Date;
    banco.AppendField("TABELA_CONFIG", c);
}

// A module database that the engine cannot read at all: keep it as ".BAK" for whoever wants to
// look at it, and put a fresh one in its place so the unit can be configured again.
void recriarBaseOnLine(const QString& caminho) {
    const QFileInfo info(caminho);
    // For ".../OnLine.mdb" this gives ".../OnLine.BAK": completeBaseName drops only the last
    // extension.
    const QString bak = info.absolutePath() + "/" + info.completeBaseName() + ".BAK";
    // The fresh file is built aside and takes the old one's place only when complete: a disk that
    // fills up half-way leaves the old file (and its .BAK) as they were, to be tried again.
    const QString nova = caminho + ".nova";
    // A ".nova" left by an earlier failed attempt is removed first, because pCriarBaseOnLine
    // throws 3204 when the file exists.
    QFile::remove(nova);
    try {
        pCriarBaseOnLine(nova);
    } catch (const std::exception&) {
        // The half-built file and its journal are removed before the error goes on to
        // pBancosTabelasAbrir's caller.
        QFile::remove(nova);
        QFile::remove(nova + "-journal");
        throw;
    }
    const auto falhaDisco = [] { return DbError(erro::ErroDisco, descricaoErro(erro::ErroDisco)); };
    // A compaction that failed half-way may already have moved the file aside. A journal left
    // beside the old file belongs to it and goes with it: SQLite would play it into the new one.
    if (QFile::exists(caminho)) {
        // QFile::rename does not overwrite an existing target, so the previous .BAK and its
        // journal must go first.
        QFile::remove(bak);
        QFile::remove(bak + "-journal");
        // If the old file cannot be moved aside, the fresh file stays as ".nova"; the next attempt
        // deletes it and builds it again.
        if (!QFile::rename(caminho, bak)) throw falhaDisco();
        if (QFile::exists(caminho + "-journal")) QFile::rename(caminho + "-journal", bak + "-journal");
    }
    // This rename only succeeds once the old file has been moved away, since the target must not
    // exist.
    if (!QFile::rename(nova, caminho)) throw falhaDisco();
    pGravarHistorico(1, 0, 0, true,
                     "### PENDÊNCIA DO SISTEMA. A base de dados do Tarvo On-Line não pôde ser reparada e foi "
                     "recriada vazia (a antiga foi mantida como " +
                         info.completeBaseName() + ".BAK). ###");
}

}  // namespace

// Opening errors leave the constructor, so configOnline never stores a half-loaded object and
// tries again on its next call.
ConfigBASEONLINE::ConfigBASEONLINE() {
    carregar();
}

void ConfigBASEONLINE::pBancosTabelasAbrir() {
    const QString caminho = fCaminhoBaseOnLine();
    // banco_ is assigned only after every check passes. garantirUltimoCaderno runs before the
    // table check, on every opening.
    auto abrir = [&] {
        auto banco = fAbrirBaseOnLineDireto();
        garantirUltimoCaderno(*banco);
        // A missing table raises TabelaEntradaNaoEncontrada, which is not a repair code, so it
        // gets the plain message and is rethrown.
        if (!banco->ExisteTabela("TABELA_CONFIG") || !banco->ExisteTabela("TABELA_UNIDADES_ONLINE"))
            throw DbError(erro::TabelaEntradaNaoEncontrada, descricaoErro(erro::TabelaEntradaNaoEncontrada));
        banco_ = banco;
    };
    try {
        abrir();
        return;
    } catch (const DbError& e) {
        banco_.reset();
        // Only FormatoNaoReconhecido and ArquivoDanificado lead to a repair; every other code
        // shows its message and goes to the caller.
        if (e.numero != erro::FormatoNaoReconhecido && e.numero != erro::ArquivoDanificado) {
            prompt().mensagem(
                QString("Ocorreu o erro %1 - %2!\r\nA base de dados do Tarvo On-Line não pode ser aberta.")
                    .arg(e.numero)
                    .arg(e.descricao),
                Botoes::Ok, Icone::Critico);
            throw;
        }
        // The message shows the FormatoNaoReconhecido number whichever of the two codes came, with
        // the description of the actual error.
        prompt().mensagem(
            QString("Ocorreu o erro %1 - %2!\r\nA base de dados do Tarvo On-Line está corrompida, "
                    "pressione Ok e aguarde a reparação da base de dados.")
                .arg(erro::FormatoNaoReconhecido)
                .arg(e.descricao),
            Botoes::Ok, Icone::Critico);
    }
    try {
        // Only a DbError from compaction leads to rebuilding the file; an error from
        // recriarBaseOnLine itself reaches the caller.
        pCompactarRepararBanco(caminho, ajustes().senhaModulo);
    } catch (const DbError&) {
        recriarBaseOnLine(caminho);
    }
    // The repaired or new file may lack CON_ULTIMOCADERNO, so the once-per-process check must run
    // again.
    estadoLoja().ultimoCadernoVerificado = false;
    // This second attempt has no catch: any error, even another damaged-file code, reaches the
    // caller without a message.
    abrir();  // a second failure goes to the caller
}

void ConfigBASEONLINE::pBancosTabelasFechar() {
    if (banco_) banco_->Close();
    banco_.reset();
}

void ConfigBASEONLINE::carregar() {
    pBancosTabelasAbrir();
    bool buscar = true;
    // Any DbError while reading keeps the fields read so far. buscar stays true unless a non-blank
    // first host was read, so the connections are still looked up.
    try {
        // Only the first row is used; an empty table leaves every default and leads to the
        // connection lookup.
        auto rs = banco_->OpenRecordset("TABELA_CONFIG", deskdb::TipoRecordset::Table);
        if (!rs->Eof()) {
            // Each field on its own: a field an old file lacks leaves its default.
            vPasta = lerTexto(*rs, "CON_PASTA");
            vIntervalo = lerInteiro(*rs, "CON_INTERVALO");
            vTipoHora = lerBooleano(*rs, "CON_TIPOHORA");
            vLocalBaseTarvo = lerTexto(*rs, "CON_BASEDADOS");
            vTempoEspera = lerInteiro(*rs, "CON_TEMPOESPERA");
            vPeriodo = lerInteiro(*rs, "CON_PERIODO");
            vPassivoFTP = lerBooleano(*rs, "CON_FTPPASSIVO");
            vIniciarAberto = lerBooleano(*rs, "CON_INICIARABERTO");
            vOffLine = lerBooleano(*rs, "CON_OFFLINE");
            // The -1 default and any negative stored value both leave vHoraLimite empty, meaning
            // no closing hour.
            const double hora = lerNumero(*rs, "CON_HORALIMITE", -1);
            vHoraLimite = hora < 0 ? QString() : FormatData(hora, "hh:nn:ss");
            vUltimoCaderno = lerNumero(*rs, "CON_ULTIMOCADERNO");
            // A notebook date in the future (a clock that was wrong) would hold back every entry
            // until that day; it counts as today.
            if (vUltimoCaderno > Date()) vUltimoCaderno = Date();
            const QString host1 = lerTexto(*rs, "CON_REMOTEHOST1");
            // A blank first host means no connections are stored: all ten connection fields are
            // skipped and filled by pBuscarConexoes after the read.
            if (!host1.trimmed().isEmpty()) {
                buscar = false;
                // Stored values pass through fCifrarTexto here, just as pGravaConfiguracoes passes
                // them through it before writing.
                vRemoteHost1 = fCifrarTexto(host1);
                vURL1 = fCifrarTexto(lerTexto(*rs, "CON_URL1"));
                vUserName1 = fCifrarTexto(lerTexto(*rs, "CON_USERNAME1"));
                vPassWord1 = fCifrarTexto(lerTexto(*rs, "CON_PASSWORD1"));
                vRemoteHost2 = fCifrarTexto(lerTexto(*rs, "CON_REMOTEHOST2"));
                vURL2 = fCifrarTexto(lerTexto(*rs, "CON_URL2"));
                vUserName2 = fCifrarTexto(lerTexto(*rs, "CON_USERNAME2"));
                vPassWord2 = fCifrarTexto(lerTexto(*rs, "CON_PASSWORD2"));
                vRemotePort1 = lerInteiro(*rs, "CON_REMOTEPORT1");
                vRemotePort2 = lerInteiro(*rs, "CON_REMOTEPORT2");
            }
        }
        rs->Close();
    } catch (const DbError&) {
    }
    if (buscar) pBuscarConexoes();
    // The list is rebuilt on each load, so it holds exactly the rows of the table.
    OnLineUNMR.clear();
    try {
        auto rs = banco_->OpenRecordset("TABELA_UNIDADES_ONLINE", deskdb::TipoRecordset::Table);
        for (; !rs->Eof(); rs->MoveNext())
            fPegaUNMR(QString::number(lerInteiro(*rs, "UNI_COD")), lerTexto(*rs, "UNI_DESC"),
                      lerBooleano(*rs, "UNI_ONLINE"));
        rs->Close();
    } catch (const DbError&) {
    }
    // Closing here means nothing of the file stays open once the constructor returns.
    pBancosTabelasFechar();
}

// Uses its own connection and leaves banco_ alone; there is no repair and no message.
bool ConfigBASEONLINE::fExecutaSQL(const QString& vSQLRec, const deskdb::Parametros& parametros) {
    try {
        auto banco = fAbrirBaseOnLineDireto();
        banco->Execute(vSQLRec, parametros);
        banco->Close();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

void ConfigBASEONLINE::pGravaConfiguracoes() {
    pBancosTabelasAbrir();
    try {
        // A blank host is filled before writing, so the stored row always carries a connection
        // set.
        if (vRemoteHost1.trimmed().isEmpty()) pBuscarConexoes();
        // The 19 values follow the column order of both statements below; adding a column means
        // adding it in all three places. CON_HORALIMITE and CON_ULTIMOCADERNO are not written
        // here.
        const deskdb::Parametros valores = {vIntervalo,
                                            vTipoHora,
                                            fCifrarTexto(vRemoteHost1),
                                            vRemotePort1,
                                            fCifrarTexto(vURL1),
                                            fCifrarTexto(vUserName1),
                                            fCifrarTexto(vPassWord1),
                                            fCifrarTexto(vRemoteHost2),
                                            vRemotePort2,
                                            fCifrarTexto(vURL2),
                                            fCifrarTexto(vUserName2),
                                            fCifrarTexto(vPassWord2),
                                            vPasta,
                                            vLocalBaseTarvo,
                                            vTempoEspera,
                                            vPeriodo,
                                            vPassivoFTP,
                                            vIniciarAberto,
                                            vOffLine};
        auto rs = banco_->OpenRecordset("SELECT COUNT(*) AS Total FROM TABELA_CONFIG",
                                        deskdb::TipoRecordset::Snapshot);
        // Inserting only into an empty table keeps TABELA_CONFIG at one row, which the unfiltered
        // UPDATE relies on.
        const bool vazia = lerInteiro(*rs, "Total") == 0;
        rs->Close();
        if (vazia) {
            banco_->Execute(
                "INSERT INTO TABELA_CONFIG (CON_INTERVALO, CON_TIPOHORA, CON_REMOTEHOST1, CON_REMOTEPORT1, "
                "CON_URL1, "
                "CON_USERNAME1, CON_PASSWORD1, CON_REMOTEHOST2, CON_REMOTEPORT2, CON_URL2, CON_USERNAME2, "
                "CON_PASSWORD2, CON_PASTA, CON_BASEDADOS, CON_TEMPOESPERA, CON_PERIODO, CON_FTPPASSIVO, "
                "CON_INICIARABERTO, CON_OFFLINE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?)",
                valores);
        } else {
            // The table has one row: no WHERE clause.
            banco_->Execute(
                "UPDATE TABELA_CONFIG SET CON_INTERVALO=?, CON_TIPOHORA=?, CON_REMOTEHOST1=?, "
                "CON_REMOTEPORT1=?, "
                "CON_URL1=?, CON_USERNAME1=?, CON_PASSWORD1=?, CON_REMOTEHOST2=?, CON_REMOTEPORT2=?, "
                "CON_URL2=?, "
                "CON_USERNAME2=?, CON_PASSWORD2=?, CON_PASTA=?, CON_BASEDADOS=?, CON_TEMPOESPERA=?, "
                "CON_PERIODO=?, "
                "CON_FTPPASSIVO=?, CON_INICIARABERTO=?, CON_OFFLINE=?",
                valores);
        }
    } catch (const std::exception&) {  // undo on any error, then let it go on
        // The file is closed before rethrowing, so a failed write leaves nothing open.
        pBancosTabelasFechar();
        throw;
    }
    pBancosTabelasFechar();
}

void ConfigBASEONLINE::pGravaUnidades(const std::vector<ConfigBASETarvo_Unidades>& TarvoUNEX) {
    pBancosTabelasAbrir();
    try {
        for (const ConfigBASETarvo_Unidades& u : TarvoUNEX) {
            auto rs =
                banco_->OpenRecordset("SELECT COUNT(*) AS Total FROM TABELA_UNIDADES_ONLINE WHERE UNI_COD=?",
                                      deskdb::TipoRecordset::Snapshot, 0, {int(u.UNEXCodigo)});
            const bool existe = lerInteiro(*rs, "Total") > 0;
            rs->Close();
            // Existing rows keep their UNI_ONLINE switch. New codes start switched off, and codes
            // missing from TarvoUNEX are never deleted.
            if (existe)
                banco_->Execute("UPDATE TABELA_UNIDADES_ONLINE SET UNI_DESC=? WHERE UNI_COD=?",
                                {u.UNEXDescricao, int(u.UNEXCodigo)});
            else
                banco_->Execute(
                    "INSERT INTO TABELA_UNIDADES_ONLINE (UNI_COD, UNI_DESC, UNI_ONLINE) VALUES (?, ?, ?)",
                    {int(u.UNEXCodigo), u.UNEXDescricao, false});
            // The module list in memory follows the table.
            bool achou = false;
            // Every entry with this code is updated, so duplicates in the list all get the new
            // description.
            for (ConfigBASETarvo_Unidades& m : OnLineUNMR)
                if (m.UNMRCodigo == u.UNEXCodigo) {
                    m.UNMRDescricao = u.UNEXDescricao;
                    achou = true;
                }
            if (!achou) fPegaUNMR(QString::number(u.UNEXCodigo), u.UNEXDescricao, false);
        }
    } catch (const std::exception&) {  // undo on any error, then let it go on
        pBancosTabelasFechar();
        throw;
    }
    pBancosTabelasFechar();
}

bool ConfigBASEONLINE::pGravaUnidadesOnLine() {
    // One transaction: a failure half-way must not leave every unit switched off.
    try {
        auto banco = fAbrirBaseOnLineDireto();
        deskdb::workspace().BeginTrans();
        try {
            // Clearing every switch first means a unit in the table but absent from OnLineUNMR
            // ends switched off.
            banco->Execute("UPDATE TABELA_UNIDADES_ONLINE SET UNI_ONLINE=?", {false});
            for (const ConfigBASETarvo_Unidades& u : OnLineUNMR)
                banco->Execute("UPDATE TABELA_UNIDADES_ONLINE SET UNI_ONLINE=? WHERE UNI_COD=?",
                               {u.UNMROnLine, int(u.UNMRCodigo)});
            deskdb::workspace().CommitTrans();
        } catch (const std::exception&) {  // undo on any error, then let it go on
            // A DbError after the rollback becomes false below. Any other exception leaves this
            // method with the connection unclosed.
            deskdb::workspace().Rollback();
            throw;
        }
        banco->Close();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

void ConfigBASEONLINE::pGravaUltimoCaderno() {
    pBancosTabelasAbrir();
    try {
        // floor drops the time of day, for example 45000.75 is stored as 45000. Without a row, the
        // UPDATE changes nothing and raises no error.
        banco_->Execute("UPDATE TABELA_CONFIG SET CON_ULTIMOCADERNO=?", {std::floor(vUltimoCaderno)});
    } catch (const std::exception&) {  // undo on any error, then let it go on
        pBancosTabelasFechar();
        throw;
    }
    pBancosTabelasFechar();
}

double ConfigBASEONLINE::CONSULTA_DATA_ULTIMO_ENVIO() {
    try {
        auto banco = fAbrirBaseOnLineDireto();
        auto rs = banco->OpenRecordset("SELECT CON_ULTIMO_ENVIO FROM TABELA_CONFIG",
                                       deskdb::TipoRecordset::Snapshot);
        // With several rows, only the first one's value is returned.
        const double v = rs->Eof() ? 0 : lerNumero(*rs, "CON_ULTIMO_ENVIO");
        rs->Close();
        banco->Close();
        return v;
    } catch (const DbError&) {
        return 0;
    }
}

ConfigBASETarvo_Unidades& ConfigBASEONLINE::fPegaUNMR(const QString& vCodigo, const QString& vDescricao,
                                                      bool vOnLine) {
    ConfigBASETarvo_Unidades u;
    u.AddUNMR(vCodigo, vDescricao, vOnLine);
    OnLineUNMR.push_back(u);
    // The reference points into the vector, so the next push_back can invalidate it.
    return OnLineUNMR.back();
}

void ConfigBASEONLINE::pBuscarConexoes() {
    if (buscaConexoes())
        buscaConexoes()(*this);
    else
        pConexoesReserva(*this);
}

void pConexoesReserva(ConfigBASEONLINE& c) {
    const Ajustes& a = ajustes();
    c.vRemotePort1 = 21;
    c.vRemotePort2 = 21;
    c.vRemoteHost1 = a.reservaHost1;
    c.vUserName1 = a.reservaUsuario1;
    c.vPassWord1 = a.reservaSenha1;
    c.vURL1 = a.reservaUsuario1 + "@" + a.reservaHost1;
    c.vRemoteHost2 = a.reservaHost2;
    c.vUserName2 = a.reservaUsuario2;
    c.vPassWord2 = a.reservaSenha2;
    c.vURL2 = a.reservaUsuario2 + "@" + a.reservaHost2;
    if (c.vTempoEspera == 0) c.vTempoEspera = 60;
}

void definirBuscaConexoes(std::function<void(ConfigBASEONLINE&)> busca) {
    // Passing an empty function makes pBuscarConexoes fall back to pConexoesReserva again.
    buscaConexoes() = std::move(busca);
}

ConfigBASEONLINE& configOnline() {
    if (!instancia()) instancia() = std::make_unique<ConfigBASEONLINE>();
    return *instancia();
}

bool configOnlineCarregada() {
    return instancia() != nullptr;
}

void pLiberarConfiguracoes() {
    instancia().reset();
    // ConfigBASETarvo's constructor reads configOnline(), so both are released together and
    // rebuilt on next use.
    liberarConfigTarvo();
}

}  // namespace tarvo
