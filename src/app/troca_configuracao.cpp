/*
 * Handles connection data exchanged with the server. Per-unit connection files, named after the
 * unit code, replace the stored host, port, URL, user and password of connection 1 or 2, and the
 * configuration is then saved. The history text is uploaded as an access confirmation file.
 * Connection values are filled from the directory service, or from the reserve accounts when
 * offline or when no answer comes.
 */
#include "app/troca_configuracao.h"

#include <QFile>
#include <QStringList>

#include "common/arquivos.h"
#include "common/cifra.h"
#include "common/cp1252.h"
#include "common/datas.h"
#include "common/eventos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/vb.h"
#include "store/config_online.h"
#include "store/config_tarvo.h"
#include "transport/diretorio_conexoes.h"
#include "transport/modulo_ftp.h"

namespace tarvo {

namespace {

QString fCodigoUnidade() {
    return FormatNumero(configTarvo().vUnidadeAtual, "00");
}

// The five deciphered lines of a connection file; fewer than five is a damaged file.
bool fAplicarConexao(int numero, const QString& caminho) {
    QFile f(caminho);
    // A file that cannot be opened or is larger than 64 KiB is refused before it is read.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 64 * 1024) return false;
    QString texto = decodificarTextoRecebido(f.readAll());
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList linhas = texto.split('\n');
    // Lines after the fifth are ignored, and CRLF is normalised first so line ends split the same
    // way.
    if (linhas.size() < 5) return false;
    QStringList v;
    for (int i = 0; i < 5; ++i) v << fCifrarTexto(linhas[i]);
    ConfigBASEONLINE& c = configOnline();
    (numero == 1 ? c.vRemoteHost1 : c.vRemoteHost2) = v[0];
    (numero == 1 ? c.vRemotePort1 : c.vRemotePort2) = static_cast<int>(Val(v[1]));
    (numero == 1 ? c.vURL1 : c.vURL2) = v[2];
    (numero == 1 ? c.vUserName1 : c.vUserName2) = v[3];
    (numero == 1 ? c.vPassWord1 : c.vPassWord2) = v[4];
    c.pGravaConfiguracoes();
    return true;
}

}  // namespace

int fTransmitirTrocarConfiguracao() {
    // 2 means neither connection had a file, 1 that at least one was applied, and 0 that a
    // download, parse or deletion failed. A failure on connection 1 returns before connection 2 is
    // tried.
    int resultado = 2;
    try {
        ModuloFTP& m = moduloFTP();
        for (int numero : {1, 2}) {
            const QString nome = fCodigoUnidade() + "-PORTA" + QString::number(numero) + ".CFG";
            if (!m.fExisteArquivoFTP(nome)) continue;
            pGravarHistorico(2, 0, 0, true,
                             QStringLiteral("Trocando os dados da conexão %1. Desconectando...").arg(numero));
            const QString local = pastas().vPastaRecebidos + nome;
            pExcluirArquivo(local);
            if (!m.fReceberArquivoFTP(nome, local)) return 0;
            const bool aplicou = fAplicarConexao(numero, local);
            pExcluirArquivo(local);
            // The server copy is deleted only after the values were saved, so a file that could
            // not be applied stays on the server.
            if (!aplicou || !m.fExcluirArquivoFTP(nome, false)) return 0;
            resultado = 1;
        }
    } catch (const DbError&) {
        return 0;
    }
    return resultado;
}

void pTransmitirAcesso() {
    try {
        const QString texto = historico().texto();
        // Nothing is sent when the history text is blank.
        if (Trim(texto).isEmpty()) return;
        pProcessarEventos();
        const QString nome = fCodigoUnidade() + "-ACESSO.TXT";
        const QString local = pastas().vPastaEnviados + nome;
        pExcluirArquivo(local);
        // A file of this name in the system folder stops the upload.
        if (fExisteArquivo(fLocalizarArquivo(pastas().vPastaSistema, nome))) return;
        if (!pGravarArquivoTexto(local, FormatData(Now(), "dd/mm/yyyy hh:nn") + "\r\n" + texto + "\r\n"))
            return;
        pAguardar(1);
        pGravarHistorico(2, 0, 0, true, QStringLiteral("Enviando o arquivo de confirmação da conexão..."));
        const bool enviou = moduloFTP().fEnviarArquivoFTP(nome, local);
        pGravarHistorico(0, 0, 0, false, enviou ? QStringLiteral(" Ok") : QStringLiteral(" Falhou"));
        pAguardar(1);
        pExcluirArquivo(local);
    } catch (const DbError&) {
    }
}

void pBuscarConexoesWeb(ConfigBASEONLINE& c) {
    // Offline mode skips the directory; offline mode and a missing answer both take the reserve
    // connections.
    const std::optional<ConexoesDiretorio> d = c.vOffLine ? std::nullopt : fBuscarConexoesDiretorio();
    if (!d) {
        pConexoesReserva(c);
        return;
    }
    c.vRemotePort1 = 21;
    c.vRemotePort2 = 21;
    c.vPassivoFTP = d->passivo;
    c.vRemoteHost1 = d->host1;
    c.vUserName1 = d->usuario1;
    c.vPassWord1 = d->senha1;
    c.vURL1 = d->usuario1 + "@" + d->host1;
    c.vRemoteHost2 = d->host2;
    c.vUserName2 = d->usuario2;
    c.vPassWord2 = d->senha2;
    c.vURL2 = d->usuario2 + "@" + d->host2;
    // A zero waiting time becomes 60; any other value is kept.
    if (c.vTempoEspera == 0) c.vTempoEspera = 60;
}

}  // namespace tarvo
