// Employee rights (TABELA_HABILITA), the employee login and the logs queries on real files.
#include "db/camada_basedados.h"
#include "funcionarios_teste.h"
#include "store/config_tarvo.h"
#include "store/logs.h"
#include "store/permissoes.h"
#include "unidade_teste.h"

namespace tarvo::teste {
namespace {

class Permissoes : public UnidadeTeste {
  protected:
    // The base SetUp runs first because it points the program folder at the temporary folder and
    // creates OnLine.mdb. configurarErp then builds the ERP file and records it as the unit's
    // base. pCriarFuncionarios fills the employees into that ERP path, so it must come last.
    void SetUp() override {
        UnidadeTeste::SetUp();
        erp = configurarErp();
        pCriarFuncionarios(erp);
    }
    // Reads TABELA_HABILITA straight from the ERP file rather than through fPermissao, so the
    // checks below see what was stored and not what the function answers. The result is an invalid
    // QVariant when the employee has no row for the code.
    QVariant habilitado(int funcionario, int codigo) {
        auto b = deskdb::Database::OpenDatabase(erp);
        auto rs = b->OpenRecordset("SELECT HABILITADO FROM TABELA_HABILITA WHERE FUNCIONARIO=? AND CODIGO=?",
                                   deskdb::TipoRecordset::Snapshot, 0, {funcionario, codigo});
        const QVariant v = rs->Eof() ? QVariant() : rs->Fields(0).Value();
        rs->Close();
        b->Close();
        return v;
    }
    QString erp;
};

// Each case reads as: funcionario -1 holds every right; with no row the answer is vTrue; with a
// row it is the row's HABILITADO; with atualizar set, vTrue is written to the row and answered.
TEST_F(Permissoes, FPermissao) {
    const struct {
        int codigo, funcionario;
        bool atualizar, vTrue, resultado;
    } casos[] = {
        {3050104, -1, false, false, true},  // every right
        {3050104, 5, false, false, false},  // no row: vTrue
        {3050104, 5, false, true, true},    //
        {2010300, 5, false, false, true},   // a row: its HABILITADO
        {3050104, 7, false, true, false},   //
        {3050104, 7, true, true, true},     // a row with vAtualizar: stored and answered
    };
    for (const auto& c : casos)
        EXPECT_EQ(fPermissao(c.codigo, c.funcionario, c.atualizar, c.vTrue), c.resultado)
            << c.codigo << " " << c.funcionario;
    // The last case (employee 7, atualizar true) must have left a nonzero HABILITADO in the ERP,
    // so the update reached the file.
    EXPECT_NE(habilitado(7, 3050104).toInt(), 0);
    // No row is created by a question.
    EXPECT_FALSE(habilitado(5, 3050104).isValid());
}

TEST_F(Permissoes, LoginListaEVerifica) {
    QStringList nomes;
    // Collects only the names, in the order fFuncionariosLogin returns them, so the comparison
    // below also checks that the list is sorted by name.
    for (const FuncionarioLogin& f : fFuncionariosLogin()) nomes << f.nome;
    // Other units' staff and employees without a role are not listed; by name.
    EXPECT_EQ(nomes, QStringList({"ANA", "CAIO"}));

    const struct {
        int funcionario;
        const char* senha;
        const char* operacao;
        ResultadoLogin resultado;
    } casos[] = {
        {5, "abc", "RECEBER", ResultadoLogin::Autorizado},
        {5, "abd", "RECEBER", ResultadoLogin::SenhaInvalida},
        {5, "abc", "EXCLUIR", ResultadoLogin::SemPermissao},  // no row: refused though the password is right
        {7, "senhalonga", "RECEBER", ResultadoLogin::Autorizado},  // SENHA & SENHA_AUXILIAR
        {7, "senhal", "RECEBER", ResultadoLogin::SenhaInvalida},
        {7, "senhalonga", "EXCLUIR", ResultadoLogin::SemPermissao},
    };
    // Each case is checked independently. The third case shows that a missing permission row is
    // refused even with the right password. The fourth shows that employee 7's long password is
    // accepted whole, while its six-character prefix is not.
    for (const auto& c : casos)
        EXPECT_EQ(fVerificarLogin(c.funcionario, c.senha, c.operacao), c.resultado)
            << c.funcionario << " " << c.senha << " " << c.operacao;
}

TEST(ConsultaLogs, FiltrosDosDoisQuadros) {
    const QString base =
        "SELECT LOG_DATAHORA, LOG_HISTORICO, LOG_ESTAPENDENTE, LOG_PENDENCIAS FROM TABELA_LOG";
    // The two flags pick which pending states are listed. With both flags false, the expected text
    // has no pending-state filter and no ORDER BY.
    EXPECT_EQ(fConsultaLogs(true, true), base +
                                             " WHERE (LOG_ESTAPENDENTE=TRUE OR LOG_ESTAPENDENTE=FALSE) AND "
                                             "LOG_PENDENCIAS > 0 ORDER BY LOG_DATAHORA DESC");
    EXPECT_EQ(fConsultaLogs(true, false), base + " WHERE (LOG_ESTAPENDENTE=TRUE) ORDER BY LOG_DATAHORA DESC");
    EXPECT_EQ(fConsultaLogs(false, true),
              base + " WHERE (LOG_ESTAPENDENTE=FALSE) AND LOG_PENDENCIAS > 0 ORDER BY LOG_DATAHORA DESC");
    EXPECT_EQ(fConsultaLogs(false, false), base + " WHERE LOG_PENDENCIAS > 20");
}

}  // namespace
}  // namespace tarvo::teste
