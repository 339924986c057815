#include "updater/atualizacao.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>

#include <sys/stat.h>

#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/assinatura.h"
#include "common/eventos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/prompt.h"
#include "transport/compactacao.h"
#include "transport/modulo_ftp.h"
#include "updater/config_base.h"
#include "updater/nomes_atualizacao.h"

namespace tarvo {

namespace {

// Executables of the program folder ("TarvoOn.exe", "TarvoOn_Novo.exe", ... on the publisher's side).
const QString kPrincipal = QStringLiteral("tarvoon");
const QString kPrincipalNovo = QStringLiteral("tarvoon_novo");
const QString kBackup = QStringLiteral("tarvoon.bak");
const QString kAtualizadorNovo = QStringLiteral("atualiza_novo");
const QString kDefinicao = QStringLiteral("Kelvar.dll");

QString programa(const QString& nome) {
    return fLocalizarArquivo(pastas().vPastaSistema, nome);
}

QString pastaSemBarra() {
    QString p = pastas().vPastaSistema;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    return p;
}

void ok() {
    pGravarHistorico(0, 0, 0, false, QStringLiteral(" Ok"));
}
void falhou() {
    pGravarHistorico(0, 0, 0, false, QStringLiteral(" Falhou"));
}
void pendencia(const QString& texto) {
    pGravarHistorico(1, 0, 0, true,
                     QStringLiteral("### PENDÊNCIA DO SISTEMA. ") + texto + QStringLiteral(" ###"));
}

void pConfigurarTransporte(const ConfigBASE& c) {
    ParametrosTransporte p;
    p.vRemoteHost1 = c.vRemoteHost1;
    p.vUserName1 = c.vUserName1;
    p.vPassWord1 = c.vPassWord1;
    p.vRemoteHost2 = c.vRemoteHost2;
    p.vUserName2 = c.vUserName2;
    p.vPassWord2 = c.vPassWord2;
    p.vPasta = c.vPasta;
    p.vPassivoFTP = c.vPassivoFTP;
    p.vTempoEspera = c.vTempoEspera > 0 ? c.vTempoEspera : 30;
    p.vOffLine = false;
    moduloFTP().definirParametros(p);
}

// The main program's instance lock is free: the old program has ended (it is never swapped and
// started again while it still runs). Bounded: after the last try the run goes on.
bool fAguardarFimPrincipal(int tentativas) {
    for (int i = 1; i <= tentativas; ++i) {
        QLockFile trava(pastas().vPastaSistema + QStringLiteral(".tarvoon.lock"));
        trava.setStaleLockTime(0);
        if (trava.tryLock(0)) {
            trava.unlock();
            return true;
        }
        if (i < tentativas) pAguardar(1);
    }
    pendencia(QStringLiteral("O TarvoOn anterior não terminou a tempo para a atualização."));
    return false;
}

// Writes `origem` over `destino` in one step (same folder tree: a rename), so a crash leaves the
// old or the new file, never half of one.
bool fInstalar(const QString& origem, const QString& destino, bool executavel) {
    if (executavel && !QFile::setPermissions(origem, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                         QFileDevice::ExeOther))
        return false;
    return pCopiarArquivo(origem, destino, true);
}

enum class Passo { Ausente, Instalado, Falhou };

// One update file: received with its signature, verified, unpacked and installed over `destino`.
Passo fReceberInstalar(const QString& nome, const QString& descompactado, const QString& destino,
                       bool executavel) {
    ModuloFTP& ftp = moduloFTP();
    if (!ftp.fExisteArquivoFTP(nome)) return Passo::Ausente;
    const QString recebidos = pastas().vPastaRecebidos;
    const QString baixado = recebidos + nome;
    const QString nomeAssinatura = QFileInfo(assinatura::caminhoAssinatura(nome)).fileName();
    const QString assinaturaLocal = recebidos + nomeAssinatura;
    const QString alvo = recebidos + descompactado;
    auto limpar = [&] {
        pExcluirArquivo(baixado);
        pExcluirArquivo(assinaturaLocal);
        pExcluirArquivo(alvo);
    };

    pGravarHistorico(1, 0, 0, true, QStringLiteral("Recebendo o arquivo ") + nome + QStringLiteral("..."));
    const QString chave = ajustes().chavePublicaAtualizacao;
    // Without a key nothing can be trusted: nothing is even fetched.
    if (chave.trimmed().isEmpty()) {
        falhou();
        pendencia(QStringLiteral("O arquivo de atualização %1 foi recusado: %2.")
                      .arg(nome, assinatura::motivo(assinatura::Resultado::SemChave)));
        return Passo::Falhou;
    }
    if (!ftp.fReceberArquivoFTP(nome, baixado)) {
        falhou();
        limpar();
        return Passo::Falhou;
    }
    assinatura::Resultado r = assinatura::Resultado::SemAssinatura;
    if (ftp.fExisteArquivoFTP(nomeAssinatura) && ftp.fReceberArquivoFTP(nomeAssinatura, assinaturaLocal))
        r = assinatura::verificarArquivo(baixado, chave);
    if (r != assinatura::Resultado::Valida) {
        falhou();
        pendencia(
            QStringLiteral("O arquivo de atualização %1 foi recusado: %2.").arg(nome, assinatura::motivo(r)));
        limpar();
        return Passo::Falhou;
    }
    ok();

    pGravarHistorico(1, 0, 1, true,
                     QStringLiteral("Descompactando o arquivo ") + nome + QStringLiteral("..."));
    // A stale file of an earlier run must never be taken for this one's result.
    pExcluirArquivo(alvo);
    if (!fDescompactarTRV(baixado, alvo) || !fInstalar(alvo, destino, executavel)) {
        falhou();
        limpar();
        return Passo::Falhou;
    }
    ok();
    limpar();
    return Passo::Instalado;
}

// The program answers --version: it loads and runs on this machine.
bool fPrincipalInicia(const QString& caminho) {
    QProcess p;
    p.start(caminho, {QStringLiteral("--version")});
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
           !p.readAllStandardOutput().trimmed().isEmpty();
}

// The old program back from the backup (copied, so the backup stays).
bool fRestaurarBackup() {
    const QString bak = programa(kBackup);
    if (!QFileInfo(bak).isFile()) return false;
    return pCopiarArquivo(bak, pastas().vPastaSistema + kPrincipal);
}

// Backup of the running version, swap, and a check that the new program starts; the old one is
// back when anything fails.
bool fTrocarPrincipal(const OpcoesAtualizacao& o) {
    const QString novo = programa(kPrincipalNovo);
    if (!QFileInfo(novo).isFile()) return true;  // no main program was offered
    const QString atual = pastas().vPastaSistema + kPrincipal;

    pGravarHistorico(2, 0, 0, true, QStringLiteral("Fazendo backup do executável..."));
    if (QFileInfo(programa(kPrincipal)).isFile() &&
        !pCopiarArquivo(programa(kPrincipal), pastas().vPastaSistema + kBackup)) {
        falhou();
        pExcluirArquivo(novo);
        return false;
    }
    pGravarHistorico(0, 1, 0, false, QStringLiteral(" Ok"));

    if (!pRenomearArquivo(novo, atual)) {
        pExcluirArquivo(novo);
        return false;
    }
    pAguardar(o.esperaTroca);
    if (!fPrincipalInicia(atual)) {
        fRestaurarBackup();
        pendencia(
            QStringLiteral("A nova versão do TarvoOn não pôde ser iniciada; a anterior foi restaurada."));
        return false;
    }
    return true;
}

bool fIniciar(const OpcoesAtualizacao& o) {
    const QString caminho = QFileInfo(pastas().vPastaSistema + kPrincipal).absoluteFilePath();
    QStringList argumentos{QStringLiteral("--dir"), pastaSemBarra()};
    if (o.semJanela) argumentos << QStringLiteral("--headless");
    return o.iniciarProcesso ? o.iniciarProcesso(caminho, argumentos, pastaSemBarra())
                             : QProcess::startDetached(caminho, argumentos, pastaSemBarra());
}

void pReiniciarPrincipal(const OpcoesAtualizacao& o) {
    pGravarHistorico(2, 0, 0, true, QStringLiteral("Reiniciando On-Line..."));
    if (!o.reiniciar) return;
    if (fIniciar(o)) return;
    // The program on disk does not start: the backup is the last good one.
    if (fRestaurarBackup() && fIniciar(o)) return;
    pendencia(QStringLiteral("Não foi possível reiniciar o TarvoOn."));
}

bool fBaixarEInstalar(const OpcoesAtualizacao& o) {
    ModuloFTP& ftp = moduloFTP();
    if (ftp.fConectarRaizFTP(1) == 0 && ftp.fConectarRaizFTP(2) == 0) return false;
    pGravarHistorico(1, 0, 0, false, QString());
    if (!ftp.fListarArquivosFTP(false)) return false;

    const ArquivosAtualizacao nomes = fArquivosAtualizacao(o.argumento);
    pCriarPasta(pastas().vPastaRecebidos);
    if (fReceberInstalar(nomes.definicao, kDefinicao, programa(kDefinicao), false) == Passo::Falhou)
        return false;
    if (fReceberInstalar(nomes.atualizador, QStringLiteral("atualiza"),
                         pastas().vPastaSistema + kAtualizadorNovo, true) == Passo::Falhou)
        return false;
    pProcessarEventos();
    pAguardar(1);
    if (fReceberInstalar(nomes.principal, kPrincipal, pastas().vPastaSistema + kPrincipalNovo, true) ==
        Passo::Falhou)
        return false;
    return fTrocarPrincipal(o);
}

}  // namespace

bool fExecutarAtualizacao(const OpcoesAtualizacao& o) {
    // The main program ends right after starting the updater; nothing is swapped or started
    // while it still runs.
    fAguardarFimPrincipal(o.tentativasEspera);
    pConfigurarTransporte(fLerConfigBASE(pastas().vPastaSistema));
    prompt().cursorEspera(true);
    const bool sucesso = fBaixarEInstalar(o);
    prompt().cursorEspera(false);
    if (sucesso) {
        pGravarHistorico(1, 0, 0, true, QStringLiteral("Atualização concluída com sucesso."));
        if (o.aoConcluir) o.aoConcluir();
    } else {
        pGravarHistorico(1, 0, 0, true, QStringLiteral("Não foi possível completar a atualização!"));
    }
    // A missing main program is back from the backup on both paths.
    if (!QFileInfo(programa(kPrincipal)).isFile()) fRestaurarBackup();
    if (!sucesso) pAguardar(o.esperaTroca);
    pReiniciarPrincipal(o);
    moduloFTP().pDesconectarFTP();
    return sucesso;
}

void pRemoverEspelhoHistorico() {
    const QString espelho = fLocalizarArquivo(pastas().vPastaSistema, QLatin1String(kArquivoLogTemp));
    if (QFileInfo(espelho).isFile()) pExcluirArquivo(espelho);
}

bool fProcessoEhPrincipal(long pid, const QString& pastaSistema) {
    if (pid <= 1) return false;
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    const QString principal = QFileInfo(fLocalizarArquivo(pastaSistema, kPrincipal)).canonicalFilePath();
    return !exe.isEmpty() && !principal.isEmpty() && exe == principal;
}

}  // namespace tarvo
