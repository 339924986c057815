#include "app/manutencao.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

#include "app/estado_processo.h"
#include "app/inicializacao.h"
#include "app/motor.h"
#include "app/servicos.h"
#include "common/arquivos.h"
#include "common/pastas.h"
#include "common/prompt.h"
#include "common/versao.h"
#include "db/dberro.h"
#include "exchange/batch/manutencao_remota.h"
#include "store/config_tarvo.h"

namespace tarvo {

namespace {

// The unit's own code; 0 when the ERP handle cannot be read (the requests then find nothing).
int fUnidadeAtual() {
    try {
        return configTarvo().vUnidadeAtual;
    } catch (const DbError&) {
        return 0;
    }
}

QString fPastaSemBarra() {
    QString p = pastas().vPastaSistema;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    return p;
}

QString fAtualizador() {
    return fLocalizarArquivo(pastas().vPastaSistema, QStringLiteral("atualiza"));
}

QStringList fArgumentosAtualizador(bool semJanela) {
    QStringList a{QStringLiteral("--dir"), fPastaSemBarra()};
    if (semJanela) a << QStringLiteral("--headless");
    a << QStringLiteral("Online") + fParametroAtualizador(motor().vVersaoServidor, fVersaoMaior());
    return a;
}

// The version the program of the folder reports; "" when it does not run.
QString fVersaoInstalada() {
    QProcess p;
    p.start(QFileInfo(pastas().vPastaSistema + QStringLiteral("tarvoon")).absoluteFilePath(),
            {QStringLiteral("--version")});
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished(2000);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

int falhar(const QString& motivo) {
    std::fprintf(stderr, "tarvoon: %s\n", qPrintable(motivo));
    return 2;
}

}  // namespace

QString fParametroAtualizador(const QString& versaoServidor, int versaoMaior) {
    auto parametro = [](const QString& v) { return v.startsWith('1') ? v.left(2) : v.left(1); };
    // The offer comes from a file name in the shared exchange folder: only a version tag goes on.
    static const QRegularExpression valido("^[0-9][0-9.]?$");
    const QString p = parametro(versaoServidor.trimmed());
    if (valido.match(p).hasMatch()) return p;
    // The own major version unpadded: "09" would give the tag "0" and fetch the wrong files.
    return parametro(QString::number(versaoMaior));
}

void pAtualizarPrograma() {
    EstadoMotor& m = motor();
    if (m.vTransmitindo) {
        prompt().mensagem(QStringLiteral("Aguarde o fim do Processamento!"), Botoes::Ok, Icone::Exclamacao,
                          m.vTituloPrograma);
        return;
    }
    const QString programa = fAtualizador();
    if (!QFileInfo(programa).isFile()) {
        prompt().mensagem(QStringLiteral("Arquivo ATUALIZA.EXE não encontrado na pasta do On-line."),
                          Botoes::Ok, Icone::Exclamacao, m.vTituloPrograma);
        return;
    }
    // Ending without an updater running would leave the unit without the module.
    if (!QProcess::startDetached(QFileInfo(programa).absoluteFilePath(),
                                 fArgumentosAtualizador(!m.vComJanelas), fPastaSemBarra())) {
        prompt().mensagem(QStringLiteral("Não foi possível iniciar o ATUALIZA.EXE."), Botoes::Ok,
                          Icone::Critico, m.vTituloPrograma);
        return;
    }
    pFinalizarPrograma(0);
}

int fAtualizarAteConcluir() {
    const QString programa = fAtualizador();
    if (!QFileInfo(programa).isFile())
        return falhar(QStringLiteral("Arquivo ATUALIZA.EXE não encontrado na pasta do On-line."));
    const QString oferecida = motor().vVersaoServidor;
    // The updater waits for this folder's instance lock and reads OnLine.mdb: both are let go.
    servicos().pLiberarConfiguracoes();
    servicos().pDesconectarFTP();
    estadoAplicacao().instanciaUnica.reset();

    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QFileInfo(programa).absoluteFilePath(), fArgumentosAtualizador(true));
    if (!p.waitForStarted(10000)) return falhar(QStringLiteral("não foi possível iniciar o ATUALIZA.EXE"));
    // Every wait of the updater is bounded (connection time-outs, at most 30 tries per step); this
    // bound only guards against a program that hangs.
    if (!p.waitForFinished(30 * 60 * 1000)) {
        p.kill();
        p.waitForFinished(5000);
        return falhar(QStringLiteral("o ATUALIZA.EXE não terminou"));
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return falhar(QStringLiteral("a nova versão %1 não foi instalada; a versão anterior foi mantida")
                          .arg(oferecida));
    const QString instalada = fVersaoInstalada();
    if (instalada != oferecida)
        return falhar(
            QStringLiteral("a versão oferecida é %1, mas a instalada é %2").arg(oferecida, instalada));
    return 0;
}

void pLigarManutencao(ServicosMotor& s) {
    s.pVerificarAtualizacao = [] {
        EstadoMotor& m = motor();
        pVerificarAtualizacao(fUnidadeAtual(), fVersaoPrograma(), m.vAtualizacaoPendente, m.vVersaoServidor);
    };
    s.pPedidoBanco = [] { pEnviarBancoOnLine(fUnidadeAtual(), motor().vCopiarBancoOnLine); };
    s.pPedidoCompactacao = [] { pAtenderCompactacao(fUnidadeAtual(), motor().vCompactacao); };
    s.pAtualizarPrograma = &pAtualizarPrograma;
}

}  // namespace tarvo
