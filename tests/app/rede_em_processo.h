#pragma once
// The units of the test network run in this process: each unit's OnLine.mdb is made by the
// installation code, and its cycle runs as the Executar button runs it. The exchange goes through
// the network's shared folder (folder mode) or one FTP account. The engine's state is process-wide,
// so the fixture switches the process from one unit to another before each run.

#include <QDateTime>
#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "app/ciclo.h"
#include "app/estado_processo.h"
#include "app/familias.h"
#include "app/instalacao.h"
#include "app/motor.h"
#include "app/servicos.h"
#include "common/ajustes.h"
#include "common/historico.h"
#include "common/pastas.h"
#include "common/principal.h"
#include "common/prompt.h"
#include "common/relogio.h"
#include "db/deskdb.h"
#include "fixtures/rede.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "support/pasta_temporaria.h"
#include "support/prompt_gravado.h"
#include "transport/modulo_ftp.h"

namespace tarvo::teste {

struct UnidadeRede {
    int codigo = 0;
    QString pasta;
    QString erp;
    EstadoMotor estado;  // the engine state of this unit between its runs
};

class RedeTeste : public ::testing::Test {
  protected:
    void SetUp() override {
        reiniciarEstadoProcesso();
        definirPrompt(prompt_);
    }
    void TearDown() override { reiniciarEstadoProcesso(); }

    // A unit of the network: unit 1 is the matrix (the concentrator); every unit exchanges with
    // all the others. pares: further --set pairs (the exchange folder is set by the fixture).
    UnidadeRede& criarUnidade(int codigo, const QStringList& codigos, const QStringList& pares = {}) {
        auto u = std::make_unique<UnidadeRede>();
        u->codigo = codigo;
        u->pasta = rede_.pasta(codigo);
        QDir().mkpath(u->pasta);
        definirPastaSistema(u->pasta);
        pLiberarConfiguracoes();
        QString erro;
        EXPECT_EQ(fInstalarIniciar(erro), 0) << qPrintable(erro);
        u->erp = rede_.criarErp(codigo);
        QStringList definicoes = {"vLocalBaseTarvo=" + u->erp, "vIntervalo=5", "vPeriodo=1",
                                  "vTempoEspera=5"};
        if (pares.isEmpty()) definicoes << rede_.conexaoPasta();
        definicoes << pares;
        EXPECT_EQ(fInstalarDefinir(definicoes, {}, erro), 0) << qPrintable(erro);
        EXPECT_EQ(fInstalarUnidades(RedeUnidades::outrasUnidades(codigo), erro), 0) << qPrintable(erro);
        QStringList marcados;
        for (const QString& c : codigos) marcados << c + "=1";
        if (!marcados.isEmpty()) {
            EXPECT_EQ(fInstalarCodigos(marcados, erro), 0) << qPrintable(erro);
        }
        pLiberarConfiguracoes();
        unidades_[codigo] = std::move(u);
        return *unidades_[codigo];
    }

    // Makes the process that unit: its folder, its configuration, a fresh connection, its state.
    void usar(int codigo) {
        if (atual_ && unidades_.count(atual_)) unidades_[atual_]->estado = motor();
        UnidadeRede& u = *unidades_.at(codigo);
        pLiberarConfiguracoes();
        reiniciarModuloFTP();
        definirPastaSistema(u.pasta);
        definirAjustes(Ajustes::padrao());
        ServicosMotor s = fServicosReais();
        s.encerrarProcesso = [this](int c) { encerrado_ = c; };
        // These tests compare the exchange folder's contents; the access report of every pass has
        // tests of its own.
        s.pTransmitirAcesso = [] {};
        definirServicos(std::move(s));
        definirPrincipal(principal_ = std::make_shared<PrincipalSemJanela>());
        motor() = u.estado;
        motor().vConfigurado = true;
        atual_ = codigo;
    }

    // One cycle of a unit, as the Executar button runs it; the final status.
    int ciclo(int codigo, long vCodigoLog = 0, int vRetransmitir = 0) {
        usar(codigo);
        pTransmitir(vCodigoLog, vRetransmitir);
        texto_ = historico().texto();
        return fSituacaoUltimoCiclo();
    }

    std::shared_ptr<deskdb::Database> online() { return fAbrirBaseOnLineDireto(); }
    QVariant valorOnLine(const QString& sql) {
        auto b = online();
        const QVariant v = primeiroValor(*b, sql);
        b->Close();
        return v;
    }
    void executarOnLine(const QString& sql, const deskdb::Parametros& p = {}) {
        auto b = online();
        b->Execute(sql, p);
        b->Close();
    }
    int vezes(const QString& trecho) const { return texto_.count(trecho); }

    PastaTemporaria raiz_;
    RedeUnidades rede_{raiz_.caminho()};
    std::map<int, std::unique_ptr<UnidadeRede>> unidades_;
    std::shared_ptr<PromptGravado> prompt_ = std::make_shared<PromptGravado>();
    std::shared_ptr<PrincipalSemJanela> principal_;
    int atual_ = 0;
    int encerrado_ = -1;
    QString texto_;
};

}  // namespace tarvo::teste
