/*
 * Builds and uploads the initial-load package at the concentrator, and downloads and imports it at
 * the other units. On the sending side, pEnviarCarregamentoInicial gathers the units flagged in
 * configTarvo().TarvoUNEX or holding a ".PED" marker, then builds each unit's database with the
 * batch send routines. Those routines run as PassoCarga steps through fExecutarPassos; the
 * database is then locked with a password, zipped and uploaded over FTP. On the receiving side,
 * fReceberCarregamentoInicial downloads its unit's zip, extracts and checks it, and runs the
 * import routines as steps. After a successful import it posts the ".TXT" confirmation and deletes
 * the load from the server.
 */
#include "exchange/batch/carga_inicial.h"

#include <functional>
#include <vector>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/senhas.h"
#include "common/vb.h"
#include "db/dberro.h"
#include "exchange/batch/cadastros_envio.h"
#include "exchange/batch/cadastros_recebimento.h"
#include "exchange/batch/caderno_envio.h"
#include "exchange/batch/caderno_recebimento.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"
#include "transport/intake.h"
#include "transport/modulo_ftp.h"
#include "transport/pacote_banco.h"

namespace tarvo {

namespace {

void historico(int antes, int depois, int tabs, bool hora, const QString& texto) {
    pGravarHistorico(antes, depois, tabs, hora, texto);
}
// Appended to the step's label line, so each label ends with " Ok" or " Falhou".
void ok() {
    historico(0, 0, 0, false, QStringLiteral(" Ok"));
}
void falhou() {
    historico(0, 0, 0, false, QStringLiteral(" Falhou"));
}

const QString kCabecalho = QStringLiteral(">>> CARREGAMENTO INICIAL <<<");

// The request marker in the program folder, for example unit 3 gives vPastaSistema +
// "03-CARREGAMENTOINICIAL.PED".
QString fCaminhoPedido(int vUnidade) {
    return pastas().vPastaSistema + fNomeCarregamentoInicial(vUnidade, QStringLiteral("PED"));
}

// Linear search of TarvoUNEX by code; nullptr when no unit has that code.
ConfigBASETarvo_Unidades* fUnidade(int vUnidade) {
    for (ConfigBASETarvo_Unidades& u : configTarvo().TarvoUNEX)
        if (u.UNEXCodigo == vUnidade) return &u;
    return nullptr;
}

// A labelled step of building or importing the load: (1, 0, 1, yes, label), then " Ok" or
// " Falhou".
struct PassoCarga {
    QString rotulo;
    // An empty condicao means the step always runs; one returning false skips the step with
    // nothing logged.
    std::function<bool()> condicao;
    std::function<bool()> executar;
};

// Steps run in list order, and the first executar returning false logs " Falhou" and stops the
// rest. A DbError thrown by a step is not caught here and reaches the caller. An empty list, or
// one where every step is skipped, gives true.
bool fExecutarPassos(const std::vector<PassoCarga>& passos) {
    for (const PassoCarga& p : passos) {
        if (p.condicao && !p.condicao()) continue;
        historico(1, 0, 1, true, p.rotulo);
        if (!p.executar()) {
            falhou();
            return false;
        }
        ok();
    }
    return true;
}

bool marcado(const char* codigo) {
    return fTransmissaoMarcada(QString::fromLatin1(codigo), false);
}

// Builds, zips and uploads the load of one unit; False at the first step that failed.
bool fEnviarCargaUnidade(ConfigBASETarvo_Unidades& u, const QString& mdb, const QString& zip) {
    // The bare name on the server, while zip is the local path of the same file.
    const QString nomeZip = fNomeCarregamentoInicial(u.UNEXCodigo, QStringLiteral("ZIP"));
    // Leftovers of an earlier failed pass are removed so the new database starts empty.
    pExcluirArquivo(zip);
    pExcluirBanco(mdb);
    pCriarBanco(mdb);
    historico(1, 0, 0, true, QStringLiteral("Criando arquivo para a unidade ") + u.UNEXDescricao);
    // Every record (no date filter): the reference date is not read.
    const std::vector<PassoCarga> passos = {
        {QStringLiteral("Inserindo CADASTROS no arquivo de envio..."), [] { return marcado("01020000"); },
         [&] { return fEnviarCADASTROS(mdb, true, false, {}, true, 0); }},
        {QStringLiteral("Inserindo CADERNO no arquivo de envio..."), [] { return marcado("01040000"); },
         [&] {
             // The pending indicator that fEnviarCADERNO reports is not used for the initial load.
             bool pendente = false;
             return fEnviarCADERNO(mdb, true, 0, pendente);
         }},
        {QStringLiteral("Inserindo CRÉDITOS no arquivo de envio..."),
         [] { return fErpTemCreditosComData() && marcado("01070000"); },
         [&] { return fEnviarCREDITOS(mdb, true, 0); }},
        {QStringLiteral("Inserindo CUPONS utilizados no arquivo de envio..."),
         [] { return fErpTemUsoCupons() && marcado("01023000"); },
         [&] { return fEnviarCUPONS(mdb, true, 0); }},
    };
    if (!fExecutarPassos(passos)) return false;
    // The password is set only after all inserts, just before the database is zipped.
    pDefinirSenhaPacote(mdb, ajustes().senhaModulo);
    if (!fCompactarArquivo(true, mdb, zip, true)) return false;

    ModuloFTP& ftp = moduloFTP();
    // An older load of the same unit that was never taken.
    if (ftp.fExisteArquivoFTP(nomeZip)) ftp.fExcluirArquivoFTP(nomeZip, false);
    historico(1, 0, 1, true, QStringLiteral("Enviando o arquivo..."));
    if (!ftp.fEnviarArquivoFTP(nomeZip, zip)) {
        falhou();
        return false;
    }
    ok();
    // The flag and the marker are cleared only after the upload succeeded, so any earlier return
    // keeps the request for the next pass.
    u.UNEXCarregamentoIncial = false;
    pExcluirArquivo(fCaminhoPedido(u.UNEXCodigo));
    pExcluirArquivo(zip);
    pExcluirBanco(mdb);
    return true;
}

}  // namespace

// FormatNumero with "00" pads the code to two digits, so unit 7 with "ZIP" gives
// "07-CARREGAMENTOINICIAL.ZIP".
QString fNomeCarregamentoInicial(int vUnidade, const QString& vExtensao) {
    return FormatNumero(vUnidade, "00") + QStringLiteral("-CARREGAMENTOINICIAL.") + vExtensao;
}

bool fCarregamentoInicialSolicitado(int vUnidade) {
    const ConfigBASETarvo_Unidades* u = fUnidade(vUnidade);
    // A marker counts even for a code missing from TarvoUNEX.
    return (u && u->UNEXCarregamentoIncial) || fExisteArquivo(fCaminhoPedido(vUnidade));
}

bool fDefinirCarregamentoInicial(int vUnidade, bool vSolicitado) {
    ConfigBASETarvo_Unidades* u = fUnidade(vUnidade);
    // The marker is withdrawn before the unit is looked up, so a false result for an unknown unit
    // still removes it.
    if (!vSolicitado) pExcluirArquivo(fCaminhoPedido(vUnidade));
    if (!u) return false;
    u->UNEXCarregamentoIncial = vSolicitado;
    return true;
}

QString fSolicitarCarregamentoInicialLinhaComando(int vUnidade) {
    try {
        ConfigBASETarvo& t = configTarvo();
        // Only the concentrator may request a load; vUnidadeMatriz 0 means no concentrator is
        // configured, and that is also refused.
        if (t.vUnidadeMatriz == 0 || t.vUnidadeAtual != t.vUnidadeMatriz)
            return QStringLiteral(
                       "o carregamento inicial é enviado pela unidade concentradora (matriz); esta é a "
                       "unidade %1")
                .arg(t.vUnidadeAtual);
        if (vUnidade == t.vUnidadeAtual)
            return QStringLiteral("a unidade concentradora não recebe carregamento inicial");
        if (!fUnidade(vUnidade))
            return QStringLiteral("a unidade %1 não está cadastrada no ERP").arg(vUnidade);
    } catch (const DbError& e) {
        return QStringLiteral("não foi possível ler as unidades do ERP (erro %1)").arg(e.numero);
    }
    // The marker is an empty text file, written only after every check passed.
    if (!pGravarArquivoTexto(fCaminhoPedido(vUnidade), QString()))
        return QStringLiteral("não foi possível gravar o pedido em ") + fCaminhoPedido(vUnidade);
    return QString();
}

void pEnviarCarregamentoInicial() {
    // Codes are collected first; the second loop looks each unit up again and re-checks its flag
    // before sending.
    std::vector<int> codigos;
    try {
        for (ConfigBASETarvo_Unidades& u : configTarvo().TarvoUNEX) {
            // A request the command line left for this program.
            if (fExisteArquivo(fCaminhoPedido(u.UNEXCodigo))) u.UNEXCarregamentoIncial = true;
            if (u.UNEXCarregamentoIncial) codigos.push_back(u.UNEXCodigo);
        }
    } catch (const DbError&) {
        return;  // no unit list: nobody can be loaded now; the requests wait
    }
    bool cabecalho = false;
    for (int codigo : codigos) {
        ConfigBASETarvo_Unidades* u = fUnidade(codigo);
        if (!u || !u->UNEXCarregamentoIncial) continue;
        // The header is logged once, and only when at least one unit is actually sent.
        if (!cabecalho) historico(2, 0, 1, false, kCabecalho);
        cabecalho = true;
        const QString mdb = pastas().vPastaEnviados + fNomeCarregamentoInicial(codigo, QStringLiteral("MDB"));
        const QString zip = pastas().vPastaEnviados + fNomeCarregamentoInicial(codigo, QStringLiteral("ZIP"));
        bool enviado = false;
        try {
            // A DbError while building is logged with passwords hidden, and leaves enviado false.
            enviado = fEnviarCargaUnidade(*u, mdb, zip);
        } catch (const DbError& e) {
            historico(1, 0, 0, true,
                      QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro %1 - %2 (CARREGAMENTO INICIAL). ###")
                          .arg(e.numero)
                          .arg(fOcultarSenhas(e.descricao)));
        }
        // On any failure the local files go and the whole sending ends here. The marker stays, so
        // this unit and the later ones are retried in the next pass.
        if (enviado) continue;
        pExcluirArquivo(zip);
        pExcluirBanco(mdb);
        historico(
            1, 0, 0, true,
            QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro ao enviar arquivo de Carregamento Inicial. ###"));
        return;
    }
}

bool fReceberCarregamentoInicial() {
    int unidade = 0;
    try {
        unidade = configTarvo().vUnidadeAtual;
    } catch (const DbError&) {
        // Without the current unit's code there is nothing to look for on the server.
        return false;
    }
    const QString Z = fNomeCarregamentoInicial(unidade, QStringLiteral("ZIP"));
    const QString M = fNomeCarregamentoInicial(unidade, QStringLiteral("MDB"));
    const QString T = fNomeCarregamentoInicial(unidade, QStringLiteral("TXT"));
    ModuloFTP& ftp = moduloFTP();
    const bool temZip = ftp.fExisteArquivoFTP(Z);
    const bool temConfirmacao = ftp.fExisteArquivoFTP(T);
    // No zip means no load, and zip plus TXT means this unit already imported it. The TXT is
    // deleted only after the zip was deleted. If the zip deletion fails, both stay and the next
    // pass repeats this cleanup instead of importing.
    if (!temZip || temConfirmacao) {
        // This unit confirmed the load already: the leftovers of that load go.
        if (temZip && !ftp.fExcluirArquivoFTP(Z, false)) return false;
        if (temConfirmacao) ftp.fExcluirArquivoFTP(T, false);
        return false;
    }

    const QString zip = pastas().vPastaRecebidos + Z;
    const QString mdb = pastas().vPastaRecebidos + M;
    const QString confirmacao = pastas().vPastaEnviados + T;
    // Local leftovers of an earlier attempt are cleared before downloading.
    pExcluirArquivo(zip);
    pExcluirBanco(mdb);
    pExcluirArquivo(pastas().vPastaRecebidos + T);
    // Removes only the local copies; the zip stays on the server, so the next pass imports it
    // again.
    auto falha = [&] {
        pExcluirArquivo(zip);
        pExcluirBanco(mdb);
        historico(
            1, 0, 0, true,
            QStringLiteral("### PENDÊNCIA DO SISTEMA. Erro ao receber arquivo de Carregamento Inicial. ###"));
        return false;
    };

    historico(2, 0, 1, false, kCabecalho);
    historico(1, 0, 0, true, QStringLiteral("Recebendo Carregamento Inicial da Matriz..."));
    // Both the transfer result and the presence of the downloaded file must hold.
    if (!ftp.fReceberArquivoFTP(Z, zip) || !fExisteArquivo(zip)) {
        falhou();
        return falha();
    }
    ok();
    // Extraction runs with the direction flag false, the reverse of the compress call used when
    // sending.
    if (!fCompactarArquivo(false, zip, mdb, true)) return falha();
    // The package is checked before any part is imported, so a defective one changes nothing.
    if (fPacoteComDefeito(mdb, false)) {
        historico(1, 0, 1, true,
                  QStringLiteral("Banco de dados com defeito! - Verificar a tabela SEGURANCA."));
        return falha();
    }
    // No receive switch decides here: the unit asked for everything. Each part is its own
    // transaction; a failure leaves the load on the server, and the next pass imports it again
    // with the same overwrite rules.
    const std::vector<PassoCarga> passos = {
        {QStringLiteral("CADASTROS..."), {}, [&] { return fReceberCADASTROS(mdb, false, {}, true); }},
        {QStringLiteral("CADERNO..."), {}, [&] { return fReceberCADERNO(mdb); }},
        {QStringLiteral("CRÉDITOS..."), &fErpTemCreditosComData, [&] { return fReceberCREDITOS(mdb); }},
        {QStringLiteral("CUPONS..."), &fErpTemUsoCupons, [&] { return fReceberCUPONS(mdb); }},
    };
    try {
        if (!fExecutarPassos(passos)) return falha();
    } catch (const DbError&) {
        return falha();
    }

    // The confirmation is posted before the zip is deleted, so a failed deletion leaves zip plus
    // TXT, which the check at the top treats as already imported.
    pGravarArquivoTexto(confirmacao, QString());
    ftp.fEnviarArquivoFTP(T, confirmacao);
    // The confirmation stays on the server only while the load does.
    if (ftp.fExcluirArquivoFTP(Z, false)) ftp.fExcluirArquivoFTP(T, false);
    pExcluirArquivo(confirmacao);
    pExcluirArquivo(zip);
    pExcluirBanco(mdb);
    return true;
}

}  // namespace tarvo
