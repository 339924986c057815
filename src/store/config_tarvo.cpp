/*
 * Reads the ERP database whose path is stored in the module configuration: the current unit, the
 * concentrator unit, the ERP version and the other units. The unit list is also written into the
 * module database through pGravaUnidades. One ConfigBASETarvo lives in the shop state, is created
 * on first use and is released with the module configuration. Its constructor calls
 * configOnline(), so building it may also load that configuration. The free functions open a fresh
 * ERP connection per call through fAbrirBaseTarvo, and several of them turn a DbError into false
 * or an empty value.
 */
#include "store/config_tarvo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/vb.h"
#include "db/consulta_contida.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "store/estado_loja.h"
#include "store/valores.h"

namespace tarvo {

namespace {

std::unique_ptr<ConfigBASETarvo>& instancia() {
    return estadoLoja().configTarvo;
}

QString connectErp() {
    const QStringList& senhas = ajustes().senhasErp;
    // Only the first configured ERP password is used; with none, the connect string is empty.
    return senhas.isEmpty() ? QString() : ";pwd=" + senhas.first();
}

}  // namespace

std::unique_ptr<Camada_BaseDados> fAbrirBaseTarvo(const QString& vLocal, const QString& vSenha) {
    QString local = vLocal;
    QString senha = vSenha;
    // With no path, the configured ERP path and ERP password are used, and the given password is
    // ignored. A relative path is prefixed with the system folder and keeps vSenha; an absolute
    // path is kept as given.
    if (local.trimmed().isEmpty()) {
        local = configOnline().vLocalBaseTarvo;
        senha = connectErp();
    } else if (QFileInfo(local).isRelative()) {
        local = pastas().vPastaSistema + local;
    }
    auto banco = std::make_unique<Camada_BaseDados>();
    banco->BASE_Definir(local, senha, true, true, false, false, false, false);
    return banco;
}

bool fBaseTarvoPresente() {
    const QString local = configOnline().vLocalBaseTarvo;
    if (!local.trimmed().isEmpty() && fExisteArquivo(local)) return true;
    pGravarHistorico(
        2, 0, 0, false,
        QStringLiteral("### PENDÊNCIA DO SISTEMA. Banco de dados do Tarvo não foi encontrado. ###"));
    return false;
}

ConfigBASETarvo::ConfigBASETarvo() {
    pInicializar();
}

void ConfigBASETarvo::pInicializar() {
    // Every field is reset before any early return, so a call with no ERP file leaves empty values
    // and TarvoUNEXDefinido false.
    vUnidadeAtual = 0;
    vUnidadeMatriz = 0;
    vVersaoTarvo.clear();
    TarvoUNEX.clear();
    TarvoUNEXDefinido = false;
    const QString local = configOnline().vLocalBaseTarvo;
    if (local.trimmed().isEmpty() || !fExisteArquivo(local)) return;

    auto banco = fAbrirBaseTarvo();
    {
        auto rs = banco->CONSULTA_Carregar("SELECT MINHA_UN, Versao FROM TABELA_CONFIG", false, true);
        if (rs && !rs->Eof()) {
            // A Null column leaves the reset value: unit 0 or an empty version.
            if (!rs->Fields("MINHA_UN").isNull()) vUnidadeAtual = rs->valor("MINHA_UN").toInt();
            if (!rs->Fields("Versao").isNull()) vVersaoTarvo = rs->valor("Versao").toString();
        }
    }
    // Ordered by code, so the concentrator is the same unit at every reading even when two are
    // flagged (an unordered read may come back in any order on a server).
    auto rs = banco->CONSULTA_Carregar(
        "SELECT CODIGO, DESCRICAO, CONCENTRADOR FROM TABELA_UNIDADE_NEGOCIO ORDER BY CODIGO", false, true);
    if (rs) {
        for (; !rs->Eof(); rs->MoveNext()) {
            // The loop stops at the first flagged code in ascending order; fPegaUNEX then calls
            // MoveFirst, so the cursor position left here does not matter.
            if (lerBooleano(*rs, "CONCENTRADOR")) {
                vUnidadeMatriz = lerInteiro(*rs, "CODIGO");
                break;
            }
        }
        fPegaUNEX(*rs);
    }
}

void ConfigBASETarvo::fPegaUNEX(deskdb::Recordset& RSUnidades) {
    TarvoUNEX.clear();
    // The list counts as defined even when the ERP has no other unit.
    TarvoUNEXDefinido = true;
    if (RSUnidades.RecordCount() > 0) {
        for (RSUnidades.MoveFirst(); !RSUnidades.Eof(); RSUnidades.MoveNext()) {
            const int codigo = lerInteiro(RSUnidades, "CODIGO");
            // The current unit is left out, so the module list holds only the others.
            if (codigo == vUnidadeAtual) continue;
            ConfigBASETarvo_Unidades u;
            u.AddUNEX(QString::number(codigo), lerTexto(RSUnidades, "DESCRICAO"));
            TarvoUNEX.push_back(u);
        }
    }
    // This is called even with an empty list; pGravaUnidades then opens and closes the module
    // database without changing rows.
    configOnline().pGravaUnidades(TarvoUNEX);
}

bool ConfigBASETarvo::fExecutaSQL(const QString& vSQL, bool vRodarComoAccess,
                                  const deskdb::Parametros& parametros) {
    try {
        auto banco = fAbrirBaseTarvo();
        banco->COMANDO_Executar(vSQL, parametros, true, vRodarComoAccess, true, 15);
        return true;
    } catch (const DbError&) {
        return false;
    }
}

bool ConfigBASETarvo::fExisteIndice(const QString& vTabela, const QString& vIndice) {
    try {
        auto banco = fAbrirBaseTarvo();
        // Without a database handle from the access layer, the index is reported as absent.
        if (!banco->BancoDados) return false;
        for (const deskdb::IndiceDef& i : banco->BancoDados->TableDefs(vTabela).Indexes)
            if (i.Name.compare(vIndice, Qt::CaseInsensitive) == 0) return true;
        return false;
    } catch (const DbError&) {
        return false;
    }
}

bool ConfigBASETarvo::CarregarResultado(const QString& vSQL, const QString& vArquivo) {
    try {
        auto erp = fAbrirBaseTarvo();
        auto rs = erp->CONSULTA_Carregar(vSQL, false, true);
        // A query that yields no recordset counts as success, with nothing copied.
        if (!rs) return true;
        auto destino = deskdb::Database::OpenDatabase(vArquivo, false, false, fConnectModulo());
        QStringList existentes;
        for (const QString& t : destino->TableNames()) existentes << t.toUpper();
        int n = 1;
        while (existentes.contains(QString("EXECUTAR_SQL%1").arg(n))) ++n;
        deskdb::copiarParaTabelaNova(*destino, QString("Executar_SQL%1").arg(n), *rs);
        destino->Close();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

ConfigBASETarvo& configTarvo() {
    if (!instancia()) instancia() = std::make_unique<ConfigBASETarvo>();
    return *instancia();
}

bool configTarvoCarregada() {
    return instancia() != nullptr;
}

void liberarConfigTarvo() {
    instancia().reset();
}

bool fBaseTarvoAcessivel() {
    try {
        const QString local = configOnline().vLocalBaseTarvo;
        if (!fExisteArquivo(local))
            throw DbError(erro::ArquivoNaoEncontrado, descricaoErro(erro::ArquivoNaoEncontrado));
        auto banco = fAbrirBaseTarvo();
        // A read makes a lock held by another program (a backup) show now rather than mid-cycle.
        if (banco->BancoDados) banco->BancoDados->TableNames();
        banco->BASE_Fechar();
        return true;
    } catch (const DbError& e) {
        // Each failure, including a missing file, is written to the history before false is
        // returned.
        pGravarHistorico(0, 2, 0, true, QString("Ocorreu o erro %1 - %2").arg(e.numero).arg(e.descricao));
        return false;
    }
}

QString fVersaoDeTexto(const QString& texto) {
    QString digitos = fSomenteNumeros(texto);
    if (digitos.isEmpty()) return QString();
    // Digits "123456" become "00123456", giving "0" + "." + "12" + "." + "456" = "0.12.456". The
    // fifth digit and any beyond the eighth are not used.
    if (digitos.length() < 8) digitos = QString(8 - digitos.length(), '0') + digitos;
    return QString::number(static_cast<int>(Val(Mid(digitos, 1, 2)))) + "." + Mid(digitos, 3, 2) + "." +
           Mid(digitos, 6, 3);
}

QString fVersaoTarvo() {
    QString versaoBase;
    try {
        // A DbError while building the ERP configuration leaves versaoBase empty instead of
        // failing.
        versaoBase = configTarvo().vVersaoTarvo;
    } catch (const DbError&) {
    }
    try {
        const QString local = configOnline().vLocalBaseTarvo;
        if (local.trimmed().isEmpty()) return versaoBase;
        const QString pasta = QFileInfo(local).absolutePath();
        // The ERP table's version is returned when the path is blank, TARVO.EXE is absent, the
        // version file cannot be opened or it holds no digits.
        if (!fExisteArquivo(fLocalizarArquivo(pasta, "TARVO.EXE"))) return versaoBase;
        // The program's version resource cannot be read here; the installation writes its
        // product version into a text file beside it.
        QFile f(fLocalizarArquivo(pasta, "TARVO.VERSAO"));
        if (!f.open(QIODevice::ReadOnly)) return versaoBase;
        const QString versao = fVersaoDeTexto(QString::fromUtf8(f.readAll()).trimmed());
        return versao.isEmpty() ? versaoBase : versao;
    } catch (const DbError&) {
        return versaoBase;
    }
}

QString fDescricaoUnidade(int vCodigo) {
    for (const ConfigBASETarvo_Unidades& u : configOnline().OnLineUNMR)
        if (u.UNMRCodigo == vCodigo) return u.UNMRDescricao;
    return QString();
}

QString fNomeFuncionario(const QString& vCodigo) {
    bool ok = false;
    const qlonglong codigo = vCodigo.trimmed().toLongLong(&ok);
    // A non-numeric code returns empty without opening the database. Database errors are not
    // caught and reach the caller.
    if (!ok) return QString();
    auto banco = fAbrirBaseTarvo();
    auto rs = banco->CONSULTA_Carregar("SELECT Nome FROM TABELA_FUN WHERE CODIGO=?",
                                       deskdb::Parametros{codigo}, false, true);
    if (!rs || rs->Eof()) return QString();
    return lerTexto(*rs, "Nome");
}

bool fSemRegistro(const Camada_BaseDados& banco, const deskdb::Recordset& rs) {
    // Type 1 signals a missing row through Eof; every other type uses NoMatch.
    return banco.TipoBancoDados == 1 ? rs.Eof() : rs.NoMatch();
}

QString fCodigoComUnidade(double vContador) {
    // Counter 123 with current unit 5 gives "00000123" + "05" = "0000012305".
    return FormatNumero(vContador, "00000000") + FormatNumero(configTarvo().vUnidadeAtual, "00");
}

}  // namespace tarvo
