#pragma once
// A unit's program folder for the store tests: a fresh OnLine.mdb made by the installation code,
// default settings, a fixed clock and a prompt that records what it was asked to show.

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include "common/ajustes.h"
#include "common/cifra.h"
#include "common/cp1252.h"
#include "common/pastas.h"
#include "common/prompt.h"
#include "common/relogio.h"
#include "db/deskdb.h"
#include "fixtures/erp.h"
#include "store/base_online.h"
#include "store/config_online.h"
#include "support/pasta_temporaria.h"
#include "support/prompt_gravado.h"

namespace tarvo::teste {

class UnidadeTeste : public ::testing::Test {
  protected:
    void SetUp() override {
        definirPastaSistema(pasta.caminho());
        definirAjustes(Ajustes::padrao());
        definirRelogio([] { return QDateTime(QDate(2024, 3, 31), QTime(10, 0)); });
        definirPrompt(promptGravado);
        pCriarBaseOnLine(fCaminhoBaseOnLine());
        pLiberarConfiguracoes();
    }
    void TearDown() override {
        pLiberarConfiguracoes();
        definirBuscaConexoes({});
        definirPrompt(nullptr);
        definirRelogio({});
    }

    std::shared_ptr<deskdb::Database> online() { return fAbrirBaseOnLineDireto(); }

    // Runs one statement on OnLine.mdb.
    void executar(const QString& sql, const deskdb::Parametros& p = {}) {
        auto b = online();
        b->Execute(sql, p);
        b->Close();
    }

    // The first column of the first row of a query on OnLine.mdb (invalid when no row).
    QVariant valor(const QString& sql, const deskdb::Parametros& p = {}) {
        auto b = online();
        auto rs = b->OpenRecordset(sql, deskdb::TipoRecordset::Snapshot, 0, p);
        const QVariant v = rs->Eof() ? QVariant() : rs->Fields(0).Value();
        rs->Close();
        b->Close();
        return v;
    }

    // An ERP database of the reference schema with the sample rows (matrix 1 = concentrator,
    // stores 2 and 3; MINHA_UN 1), configured as this unit's ERP.
    QString configurarErp(const QString& scriptExtra = QString()) {
        const QString erp = criarBaseErp(pasta.caminho(), true);
        if (!scriptExtra.isEmpty()) {
            auto b = deskdb::Database::OpenDatabase(erp);
            executarScript(*b, scriptExtra);
            b->Close();
        }
        ConfigBASEONLINE& c = configOnline();
        c.vLocalBaseTarvo = erp;
        c.pGravaConfiguracoes();
        pLiberarConfiguracoes();
        return erp;
    }

    // Writes the definition file: each "code label" line enciphered with the module key, CP1252, CRLF.
    void escreverDefinicoes(const QStringList& linhas) {
        QByteArray bytes;
        for (const QString& l : linhas) bytes += paraCp1252(fCifrarTexto(l)) + "\r\n";
        pasta.escrever("Kelvar.dll", bytes);
    }

    PastaTemporaria pasta;
    std::shared_ptr<PromptGravado> promptGravado = std::make_shared<PromptGravado>();
};

}  // namespace tarvo::teste
