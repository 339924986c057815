// Scheduler ticks driven by a fake clock on a real OnLine.mdb; the cycle is recorded, not run.
#include <QTime>

#include <functional>
#include <stdexcept>

#include "app/agendador.h"
#include "app/log_pendente.h"
#include "common/datas.h"
#include "rede_em_processo.h"

namespace tarvo::teste {
namespace {

// A window with no form whose timer tag the scheduler reads; setting desativado puts the unit in
// the stopped state that the closing-hour and reminder tests need.
class PrincipalDesativado : public PrincipalSemJanela {
  public:
    QString tagTimer() const override { return desativado ? "Desabilitado" : "Habilitado"; }
    bool desativado = false;
};

class AgendadorTeste : public RedeTeste {
  protected:
    void SetUp() override {
        RedeTeste::SetUp();
        criarUnidade(2, {"01020000", "02020000"});
        usar(2);
        // The fake window and clock are installed before the scheduler is enabled, so every tick
        // reads momento_ instead of the system clock.
        definirPrincipal(janela_);
        definirRelogio([this] { return momento_; });
        // Cycles are recorded as (log entry code, retransmit kind) pairs instead of running; a
        // regular cycle shows up as (0, 0).
        agendador_.executarCiclo = [this](long codigo, int retransmitir) {
            ciclos_.push_back({codigo, retransmitir});
        };
        agendador_.habilitar(true);
        agendador_.Timer1().stop();  // ticks come from the test only
    }

    void configurar(const QString& atribuicoes) {
        executarOnLine("UPDATE TABELA_CONFIG SET " + atribuicoes);
        pLiberarConfiguracoes();
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) agendador_.pTick();
    }
    // Moves the fake clock to a time of the same fixed test day.
    void as(int h, int m, int s = 0) { momento_ = QDateTime(QDate(2024, 3, 5), QTime(h, m, s)); }
    // Adds a pending log entry with one pendency for the given transmission kind and returns its
    // code, read back as the highest LOG_COD.
    long novaEntrada(const QString& quando, int transmissao) {
        executarOnLine(
            "INSERT INTO TABELA_LOG (LOG_DATAHORA, LOG_HISTORICO, LOG_ESTAPENDENTE, LOG_PENDENCIAS, "
            "LOG_TRANSMISSAO) "
            "VALUES (?, 'x', TRUE, 1, ?)",
            {*CVDate(quando), transmissao});
        return valorOnLine("SELECT MAX(LOG_COD) FROM TABELA_LOG").toLongLong();
    }

    QDateTime momento_{QDate(2024, 3, 5), QTime(10, 0)};
    std::shared_ptr<PrincipalDesativado> janela_ = std::make_shared<PrincipalDesativado>();
    Agendador agendador_;
    std::vector<std::pair<long, int>> ciclos_;
};

// Each tick adds half a minute to the counter. Starting at 5, the first tick runs a cycle and
// resets the counter to 0. After that, ten ticks bring it back to 5.
TEST_F(AgendadorTeste, IntervaloEmMinutosComecaNoPrimeiroTickEDepoisACadaDezTicks) {
    configurar("CON_INTERVALO = 5, CON_TIPOHORA = FALSE");
    motor().vContadorIntervalo = 5;  // start-up puts the counter at the interval
    ticks(1);
    ASSERT_EQ(ciclos_.size(), 1u);
    EXPECT_EQ(ciclos_[0], std::make_pair(0L, 0));
    // Nine ticks leave the counter at 4.5, still below the interval.
    ticks(9);
    EXPECT_EQ(ciclos_.size(), 1u);
    ticks(1);
    EXPECT_EQ(ciclos_.size(), 2u);
    EXPECT_EQ(motor().vContadorIntervalo, 0);
    EXPECT_TRUE(agendador_.habilitado());
}

// The quiet window runs from just after 23:30:00 to just before 00:30:00. Both boundary seconds
// still count.
TEST_F(AgendadorTeste, JanelaDeSilencioNaoContaNemTransmite) {
    configurar("CON_INTERVALO = 5, CON_TIPOHORA = FALSE");
    struct Caso {
        QTime hora;
        bool conta;
    };
    const Caso casos[] = {{QTime(23, 45), false},  {QTime(0, 29, 59), false}, {QTime(0, 0), false},
                          {QTime(0, 30, 0), true}, {QTime(23, 30, 0), true},  {QTime(23, 30, 1), false},
                          {QTime(12, 0), true}};
    for (const Caso& c : casos) {
        // Reset to 1 for each case so a counted tick shows as 1.5. The counter never reaches the
        // 5-minute interval, so no cycle may run.
        motor().vContadorIntervalo = 1;
        momento_ = QDateTime(QDate(2024, 3, 5), c.hora);
        ticks(1);
        EXPECT_EQ(motor().vContadorIntervalo, c.conta ? 1.5 : 1) << qPrintable(c.hora.toString());
    }
    EXPECT_TRUE(ciclos_.empty());
}

TEST_F(AgendadorTeste, IntervaloEmHorasEBotaoExecutar) {
    configurar("CON_INTERVALO = 1, CON_TIPOHORA = TRUE");
    motor().vContadorIntervalo = 0;
    // In hours mode 119 ticks give 59.5 minutes, one tick short of the 1-hour interval.
    ticks(119);
    EXPECT_TRUE(ciclos_.empty());
    ticks(1);  // 120 ticks = 60 minutes
    EXPECT_EQ(ciclos_.size(), 1u);

    // Executar starts a cycle at once in hours mode too.
    motor().vConfigurado = true;
    agendador_.botExecutar();
    EXPECT_EQ(ciclos_.size(), 2u);
    // ... but not without a usable configuration.
    motor().vConfigurado = false;
    agendador_.botExecutar();
    EXPECT_EQ(ciclos_.size(), 2u);
}

TEST_F(AgendadorTeste, HoraLimiteEncerraMesmoDesativado) {
    // The column holds the numeric date value that CVDate gives for 18:00.
    configurar("CON_INTERVALO = 5, CON_HORALIMITE = " + QString::number(*CVDate("18:00:00")));
    janela_->desativado = true;
    as(17, 59, 59);
    ticks(1);
    // One second before the closing hour the program stays open, with encerrado_ at -1.
    EXPECT_EQ(encerrado_, -1);
    as(18, 0, 30);
    ticks(1);
    // Past the hour the program closes with status 0 even though the unit is stopped, and no cycle
    // runs.
    EXPECT_EQ(encerrado_, 0);
    EXPECT_TRUE(ciclos_.empty());

    // Without a closing hour nothing ends.
    encerrado_ = -1;
    configurar("CON_HORALIMITE = NULL");
    ticks(1);
    EXPECT_EQ(encerrado_, -1);
}

TEST_F(AgendadorTeste, DesativadoSoContaELembraACadaDoisMinutos) {
    configurar("CON_INTERVALO = 1, CON_TIPOHORA = FALSE");
    janela_->desativado = true;
    motor().vContadorIntervalo = 0;
    // A stopped unit still counts: three ticks reach 1.5 minutes, below the 2-minute reminder.
    ticks(3);
    EXPECT_TRUE(prompt_->textos.isEmpty());
    ticks(1);  // the counter reaches exactly 2
    ASSERT_EQ(prompt_->textos.size(), 1);
    EXPECT_TRUE(prompt_->textos[0].startsWith("O Tarvo On-Line está parado!"));
    EXPECT_EQ(motor().vContadorIntervalo, 0);
    // Four more ticks bring the counter back to 2 and show the reminder a second time.
    ticks(4);
    EXPECT_EQ(prompt_->textos.size(), 2);
    EXPECT_TRUE(ciclos_.empty());
}

TEST_F(AgendadorTeste, EntradaPendenteMaisNovaVemAntesDoCicloDevido) {
    configurar("CON_INTERVALO = 5, CON_TIPOHORA = FALSE");
    // The older entry has kind 4 and the newer one kind 2, so the kind passed to the cycle shows
    // which entry was picked.
    novaEntrada("05/03/2024 09:00:00", 4);
    const long nova = novaEntrada("05/03/2024 09:30:00", 2);
    motor().vContadorIntervalo = 0;  // the interval is not consulted
    ticks(1);
    ASSERT_EQ(ciclos_.size(), 1u);
    EXPECT_EQ(ciclos_[0], std::make_pair(nova, 2));
    motor().vContadorIntervalo = 10;  // nor when it has elapsed
    ticks(1);
    EXPECT_EQ(ciclos_.back(), std::make_pair(nova, 2));
    // Serving a pending entry also resets the interval counter.
    EXPECT_EQ(motor().vContadorIntervalo, 0);

    // Once the newer entry is closed, the older one is the newest still pending, so its kind 4 is
    // what the next tick passes.
    executarOnLine("UPDATE TABELA_LOG SET LOG_ESTAPENDENTE = FALSE WHERE LOG_COD = ?", {qlonglong(nova)});
    ticks(1);
    EXPECT_EQ(ciclos_.back().second, 4);
}

TEST_F(AgendadorTeste, TickDuranteUmCicloNaoContaNemRoda) {
    configurar("CON_INTERVALO = 0");
    // While a cycle is marked as running, a tick neither adds to the counter nor starts a cycle,
    // even with a zero interval.
    motor().vTransmitindo = true;
    motor().vContadorIntervalo = 3;
    ticks(2);
    EXPECT_EQ(motor().vContadorIntervalo, 3);
    EXPECT_TRUE(ciclos_.empty());
}

TEST_F(AgendadorTeste, ErroNoTickFechaComStatusPendente) {
    configurar("CON_INTERVALO = 0");
    agendador_.executarCiclo = [](long, int) {
        // Set before throwing so the test can check that the error handling clears it.
        motor().vTransmitindo = true;
        throw DbError(3043, "Erro de disco", "DAO.Database");
    };
    ticks(1);
    const QString& h = historico().texto();
    // A database error is written with its number, message and source, followed by the
    // end-of-transmission line.
    EXPECT_TRUE(h.contains("### PENDÊNCIA DO SISTEMA. Erro 3043 - Erro de disco(DAO.Database) (GERAL). ###"));
    EXPECT_TRUE(h.contains(">>> FIM DA TRANSMISSÃO <<<"));
    EXPECT_EQ(janela_->textoStatus(), "Conexão Ativa (Pendente)");
    EXPECT_FALSE(motor().vTransmitindo);
    EXPECT_TRUE(agendador_.habilitado());
    // The error leaves the scheduler enabled and records the last cycle as pending (1).
    EXPECT_EQ(fSituacaoUltimoCiclo(), 1);
}

TEST_F(AgendadorTeste, ExcecaoInesperadaFechaOTickEOProximoRoda) {
    configurar("CON_INTERVALO = 0");
    struct Caso {
        const char* nome;
        std::function<void()> lancar;
        QString linha;
    };
    // Standard exceptions carry no number or source, so the line shows error 0 and the source
    // TarvoOn.
    const Caso casos[] = {
        {"runtime_error", [] { throw std::runtime_error("falha no serviço"); },
         "### PENDÊNCIA DO SISTEMA. Erro 0 - falha no serviço(TarvoOn) (GERAL). ###"},
        {"logic_error", [] { throw std::logic_error("estado impossível"); },
         "### PENDÊNCIA DO SISTEMA. Erro 0 - estado impossível(TarvoOn) (GERAL). ###"},
    };
    for (const Caso& c : casos) {
        historico().limpar();
        ciclos_.clear();
        bool lancou = false;
        // Throws only on the first call. The second tick then records exactly one cycle, which
        // shows the scheduler recovered.
        agendador_.executarCiclo = [&](long codigo, int retransmitir) {
            if (!lancou) {
                lancou = true;
                motor().vTransmitindo = true;
                c.lancar();
            }
            ciclos_.push_back({codigo, retransmitir});
        };
        ticks(1);
        EXPECT_TRUE(historico().texto().contains(c.linha)) << c.nome << qPrintable(historico().texto());
        EXPECT_FALSE(motor().vTransmitindo) << c.nome;
        EXPECT_EQ(fSituacaoUltimoCiclo(), 1) << c.nome;
        ticks(1);
        EXPECT_EQ(ciclos_.size(), 1u) << c.nome;
    }
}

}  // namespace
}  // namespace tarvo::teste
