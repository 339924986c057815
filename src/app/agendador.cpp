#include "app/agendador.h"

#include <QTime>

#include <cmath>

#include "app/ciclo.h"
#include "app/estado_processo.h"
#include "app/inicializacao.h"
#include "app/log_pendente.h"
#include "app/motor.h"
#include "app/servicos.h"
#include "common/ajustes.h"
#include "common/arquivos.h"
#include "common/datas.h"
#include "common/eventos.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/principal.h"
#include "common/prompt.h"
#include "common/relogio.h"
#include "common/vb.h"
#include "db/deskdb.h"

namespace tarvo {

namespace {

Agendador*& atual() {
    return estadoAplicacao().agendadorAtual;
}

// The closing hour as a time of day; nullopt when there is none (blank, or a value whose numeric
// part is 0, which is how the module has always read "no closing hour").
std::optional<QTime> fHoraLimite(const QString& texto) {
    if (Trim(texto).isEmpty() || Val(texto) == 0) return std::nullopt;
    const auto serial = CVDate(Trim(texto));
    if (!serial) return std::nullopt;
    const double fracao = *serial - std::floor(*serial);
    return QTime(0, 0).addSecs(static_cast<int>(std::lround(fracao * 86400.0)) % 86400);
}

// The copy of OnLine.mdb that a maintenance request uploads carries no credentials.
void pApagarCredenciaisDaCopia(const QString& copia) {
    try {
        auto db = deskdb::Database::OpenDatabase(copia, false, false,
                                                 QStringLiteral(";pwd=") + ajustes().senhaModulo);
        db->Execute(
            "UPDATE TABELA_CONFIG SET CON_USERNAME1 = '', CON_PASSWORD1 = '', CON_USERNAME2 = '', "
            "CON_PASSWORD2 = ''");
        db->Close();
    } catch (const DbError&) {
        // A copy whose credentials cannot be blanked must not leave the unit.
        pExcluirArquivo(copia);
    }
}

}  // namespace

Agendador* agendador() {
    return atual();
}
void definirAgendador(Agendador* a) {
    atual() = a;
}

Agendador::Agendador(QObject* pai) : QObject(pai) {
    timer_.setInterval(kIntervaloMs);
    connect(&timer_, &QTimer::timeout, this, [this] { pTick(); });
    executarCiclo = [](long codigo, int retransmitir) { pTransmitir(codigo, retransmitir); };
}

void Agendador::habilitar(bool ligado) {
    motor().timerHabilitado = ligado;
    if (ligado && !timer_.isActive())
        timer_.start();
    else if (!ligado)
        timer_.stop();
}

bool Agendador::habilitado() const {
    return motor().timerHabilitado;
}

void Agendador::botExecutar() {
    EstadoMotor& m = motor();
    if (!m.vConfigurado || !habilitado()) return;
    const ConfigMotor cfg = servicos().lerConfiguracao();
    // In hours mode the counter is compared after dividing by 60: the button must reach that too.
    m.vContadorIntervalo = cfg.vTipoHora ? cfg.vIntervalo * 60.0 : cfg.vIntervalo;
    pTick();
}

void Agendador::pTick() {
    try {
        pTickSemTratamento();
    } catch (const DbError& e) {
        pFecharTickComErro(e.numero, e.descricao, e.origem);
    } catch (const std::exception& e) {
        // The tick runs from the timer's slot, where an escaping exception would end the process:
        // any other error (memory, a broken invariant) closes the tick with its problem line.
        pFecharTickComErro(0, QString::fromLocal8Bit(e.what()), QStringLiteral("TarvoOn"));
    }
}

void Agendador::pTickSemTratamento() {
    EstadoMotor& m = motor();
    if (m.vTransmitindo) return;

    // Quiet window: the network's nightly work runs between 23:30 and 00:30.
    const QTime hora = agora().time();
    if (hora < QTime(0, 30, 0) || hora > QTime(23, 30, 0)) return;

    pProcessarEventos();
    m.vContadorIntervalo += 0.5;

    const ConfigMotor cfg = servicos().lerConfiguracao();
    // The closing hour comes before the deactivation test, so a switched-off program closes too.
    if (const auto limite = fHoraLimite(cfg.vHoraLimite); limite && hora > *limite) {
        pFinalizarPrograma();
        return;
    }

    if (principal().tagTimer() != QLatin1String("Habilitado")) {
        if (m.vContadorIntervalo == 2) {
            principal().pMostrarMensagem(
                m.vTituloPrograma,
                QStringLiteral(
                    "O Tarvo On-Line está parado!\r\n\r\nPor favor feche todas as janelas deste programa, "
                    "caso você não as esteja usando, para que o On-Line volte a transmitir."),
                QStringLiteral("CRITICO"), false, false, false, 0);
            m.vContadorIntervalo = 0;
        }
        return;
    }

    habilitar(false);

    if (m.vCopiarBancoOnLine) {
        servicos().pLiberarConfiguracoes();
        const QString copia = pastas().vPastaEnviados + QStringLiteral("OnLine.mdb");
        pCriarPasta(pastas().vPastaEnviados);
        // A file access error here is ignored: the tick goes on with the next step.
        if (pCopiarArquivo(fLocalizarArquivo(pastas().vPastaSistema, QStringLiteral("OnLine.mdb")), copia))
            pApagarCredenciaisDaCopia(copia);
        m.vCopiarBancoOnLine = false;
    }

    if (m.vCompactacao.solicitada && !m.vCompactacao.feita) {
        servicos().pLiberarConfiguracoes();
        servicos().pCompactarRepararBanco();
        m.vCompactacao.feita = true;
    }

    bool rodou = false;
    if (const auto pendente = fLogPendenteMaisNovo()) {
        // While pending entries exist, every tick re-runs the newest one, whatever the interval.
        m.vContadorIntervalo = 0;
        executarCiclo(pendente->LOG_COD, pendente->LOG_TRANSMISSAO);
        rodou = true;
    } else {
        const bool devido = cfg.vTipoHora ? m.vContadorIntervalo / 60.0 >= cfg.vIntervalo
                                          : m.vContadorIntervalo >= cfg.vIntervalo;
        if (devido) {
            m.vContadorIntervalo = 0;
            executarCiclo(0, 0);
            rodou = true;
        }
    }
    if (rodou) m.vContadorIntervalo = 0;
    habilitar(true);
}

void Agendador::pFecharTickComErro(long numero, const QString& descricao, const QString& origem) {
    EstadoMotor& m = motor();
    pGravarHistorico(2, 1, 1, false, fLinhaErroGeral(numero, descricao, origem));
    pFecharTransmissao();
    principal().pAlterarStatus(kConexaoPendente);
    definirSituacaoUltimoCiclo(kConexaoPendente);
    habilitar(true);
    prompt().cursorEspera(false);
    m.vTransmitindo = false;
    m.vContadorIntervalo = 0;
}

}  // namespace tarvo
