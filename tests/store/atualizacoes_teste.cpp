// The start-up upgrade on real files: idempotent, the log purge boundary, the pending store kept
// in step with the ERP without losing values, and the ERP changes with their switches.
#include <QDir>

#include "common/datas.h"
#include "store/atualizacoes.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"
#include "unidade_teste.h"

namespace tarvo::teste {
namespace {

using Atualizacoes = UnidadeTeste;

// Everything the upgrade may change in a file: tables, fields with their types, indexes, row counts.
QString estrutura(const QString& arquivo, const QString& connect) {
    // Opens the file with the connect string passed in, so the same helper reads the ERP file with
    // its password and the pending store with the module's.
    auto b = deskdb::Database::OpenDatabase(arquivo, false, false, connect);
    QString s;
    for (const QString& t : b->TableNames()) {
        const deskdb::TableDef def = b->TableDefs(t);
        s += t + ":";
        // The field type is printed as its enum number, so a field that keeps its name but changes
        // type still changes the snapshot.
        for (const deskdb::CampoDef& c : def.Fields) s += " " + c.Name + "/" + QString::number(int(c.Type));
        for (const deskdb::IndiceDef& i : def.Indexes) s += " idx " + i.Name;
        // A row count per table makes the snapshot catch an upgrade that deletes or duplicates
        // rows, which the list of tables, fields and indexes alone would not show.
        auto rs = b->OpenRecordset("SELECT COUNT(*) FROM " + t);
        s += " rows " + rs->Fields(0).Value().toString() + "\n";
        rs->Close();
    }
    b->Close();
    return s;
}

// The name is matched without case, so a check for "Data_Atualizado" finds a column stored as
// DATA_ATUALIZADO.
bool temCampo(const QString& arquivo, const QString& connect, const QString& tabela, const QString& campo) {
    auto b = deskdb::Database::OpenDatabase(arquivo, false, false, connect);
    bool achou = false;
    for (const deskdb::CampoDef& c : b->TableDefs(tabela).Fields)
        achou = achou || c.Name.compare(campo, Qt::CaseInsensitive) == 0;
    b->Close();
    return achou;
}

// Runs the upgrade twice against an old ERP and checks that the second run changes neither file
// nor the operator's switches.
TEST_F(Atualizacoes, SegundaExecucaoNaoMudaNadaEEscolhaDoOperadorSobrevive) {
    // An ERP from before the change marks of the product tables, whose notes still carry IPI.
    const QString erp = configurarErp(
        "ALTER TABLE TABELA_PROFOR DROP COLUMN DATA_ATUALIZADO; ALTER TABLE TABELA_NOTA2 ADD COLUMN IPI "
        "CURRENCY;");
    // Only the first six entries have their marks checked below; the seventh is written but not
    // asserted on.
    escreverDefinicoes({"01021600 CÓDIGOS DE BARRAS", "01021700 CORES DOS PRODUTOS", "01021800 FORNECEDORES",
                        "02021600 CÓDIGOS DE BARRAS", "02021700 CORES DOS PRODUTOS", "02021800 FORNECEDORES",
                        "02020112 UNIDADE"});
    pAtualizarEstruturas();
    // Drops the loaded configurations, so the checks below and the second run read what the
    // upgrade left on disk.
    pLiberarConfiguracoes();

    EXPECT_TRUE(QDir(pastas().vPastaEnviados).exists());
    EXPECT_TRUE(QDir(pastas().vPastaRecebidos).exists());
    // The ERP is opened with the first ERP password from the settings, in the same ";pwd=" form
    // the module uses.
    const QString connectErp = ";pwd=" + ajustes().senhasErp.first();
    EXPECT_TRUE(temCampo(erp, connectErp, "TABELA_PROFOR", "Data_Atualizado"));
    for (const char* c : {"01021600", "01021700", "01021800", "02021600", "02021700", "02021800"})
        EXPECT_TRUE(fTransmissaoMarcada(c)) << c;
    // The pending store has every column of the ERP tables.
    EXPECT_TRUE(temCampo(fCaminhoBaseOnLine(), fConnectModulo(), "TABELA_NOTA1", "NUMERO"));
    EXPECT_TRUE(temCampo(fCaminhoBaseOnLine(), fConnectModulo(), "TABELA_NOTA2", "IPI"));
    EXPECT_TRUE(temCampo(fCaminhoBaseOnLine(), fConnectModulo(), "TABELA_COR", "NOME"));

    // The operator switches two of them off; the next start leaves that alone.
    pDefinirTransmissao("01021800", false);
    pDefinirTransmissao("02021800", false);
    const QString online = estrutura(fCaminhoBaseOnLine(), fConnectModulo());
    const QString base = estrutura(erp, connectErp);
    pAtualizarEstruturas();
    pLiberarConfiguracoes();
    EXPECT_EQ(estrutura(fCaminhoBaseOnLine(), fConnectModulo()), online);
    EXPECT_EQ(estrutura(erp, connectErp), base);
    EXPECT_FALSE(fTransmissaoMarcada("01021800"));
    EXPECT_FALSE(fTransmissaoMarcada("02021800"));
}

TEST_F(Atualizacoes, LogDeMaisDeUmMesSaiOLimiteEhOMesmoDiaAZeroHora) {
    // Today is 31/03/2024: a month before is 29/02/2024.
    const double limite = serialDeData(QDate(2024, 2, 29));
    // Dates are day serials with the time as a fraction: limite + 10/24 is 10:00 on 29/02, on the
    // kept side of the boundary.
    executar("INSERT INTO TABELA_LOG (LOG_DATAHORA, LOG_HISTORICO) VALUES (?, 'fica')", {limite + 10.0 / 24});
    // 1/1440 of a day is one minute, so this row is 23:59 on 28/02 and is the one purged.
    executar("INSERT INTO TABELA_LOG (LOG_DATAHORA, LOG_HISTORICO) VALUES (?, 'sai')", {limite - 1.0 / 1440});
    // A row in another table, to show that the purge touches only the log.
    executar("INSERT INTO TABELA_PEDIDOS_RECEBIDOS (PED_NUMEROANTIGO, PED_NUMERONOVO) VALUES (1, 2)");
    pAtualizarEstruturas();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_LOG").toInt(), 1);
    EXPECT_EQ(valor("SELECT LOG_HISTORICO FROM TABELA_LOG").toString(), "fica");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_PEDIDOS_RECEBIDOS").toInt(), 1);
    // Without an ERP file the pending store is left as it is.
    EXPECT_FALSE(temCampo(fCaminhoBaseOnLine(), fConnectModulo(), "TABELA_NOTA1", "NUMERO"));
}

TEST_F(Atualizacoes, BaseAntigaGanhaTabelaDePedidosECamposNovos) {
    executar("DROP TABLE TABELA_PEDIDOS_RECEBIDOS");
    {
        auto b = online();
        // Each deleted field must come back from the upgrade, as asserted below.
        b->DeleteField("TABELA_ESTATISTICA", "EST_DEFSEG");
        b->DeleteField("TABELA_CONFIG", "CON_ULTIMO_ENVIO");
        b->Close();
    }
    pAtualizarEstruturas();
    auto b = online();
    EXPECT_EQ(b->TableDefs("TABELA_PEDIDOS_RECEBIDOS").Fields.size(), 5u);
    b->Close();
    EXPECT_TRUE(temCampo(fCaminhoBaseOnLine(), fConnectModulo(), "TABELA_ESTATISTICA", "EST_DEFSEG"));
    EXPECT_TRUE(temCampo(fCaminhoBaseOnLine(), fConnectModulo(), "TABELA_CONFIG", "CON_ULTIMO_ENVIO"));
}

TEST_F(Atualizacoes, CampoObsoletoDoPendenteSoSaiQuandoOErpNaoOTem) {
    struct Caso {
        const char* nome;
        const char* scriptErp;
        bool fica;
    } casos[] = {
        {"ERP com IPI: o valor pendente fica", "ALTER TABLE TABELA_NOTA2 ADD COLUMN IPI CURRENCY;", true},
        {"ERP sem IPI: o campo sai", "", false},
    };
    for (const Caso& c : casos) {
        // Both files are removed and the pending store is rebuilt, so each case starts without IPI
        // and with a fresh ERP.
        QFile::remove(pasta.arquivo("Tarvo.mdb"));
        QFile::remove(fCaminhoBaseOnLine());
        pCriarBaseOnLine(fCaminhoBaseOnLine());
        // An empty script leaves the sample ERP as it is, without IPI.
        configurarErp(c.scriptErp);
        {
            auto b = online();
            deskdb::CampoDef ipi;
            ipi.Name = "IPI";
            ipi.Type = deskdb::TipoCampo::Currency;
            b->AppendField("TABELA_NOTA2", ipi);
            // A pending row whose IPI value 5 must survive when the ERP still has the column.
            b->Execute("INSERT INTO TABELA_NOTA2 (LINK, UNIDADE_NEGOCIO, IPI) VALUES (77, 2, 5)");
            b->Close();
        }
        pAtualizarEstruturas();
        pLiberarConfiguracoes();
        EXPECT_EQ(temCampo(fCaminhoBaseOnLine(), fConnectModulo(), "TABELA_NOTA2", "IPI"), c.fica) << c.nome;
        if (c.fica) {
            EXPECT_EQ(valor("SELECT IPI FROM TABELA_NOTA2 WHERE LINK=77").toDouble(), 5.0) << c.nome;
        }
        // In both cases the row itself remains; only the column decides between the cases.
        EXPECT_EQ(valor("SELECT COUNT(*) FROM TABELA_NOTA2").toInt(), 1) << c.nome;
    }
}

}  // namespace
}  // namespace tarvo::teste
