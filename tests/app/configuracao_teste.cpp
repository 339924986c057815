// The rules of the configuration screen that need no window.
#include <QDir>

#include <gtest/gtest.h>

#include "app/configuracao.h"
#include "support/pasta_temporaria.h"

namespace tarvo {
namespace {

TEST(Configuracao, ValidacaoDosCampos) {
    teste::PastaTemporaria pasta;
    const QString erp = pasta.escrever("Tarvo.mdb", "x");
    const QString troca = pasta.caminho() + "/troca";
    QDir().mkpath(troca);
    // A baseline that passes validation; each case below changes one field of a copy of it.
    CamposConfiguracao ok;
    ok.intervalo = "5";
    ok.tempo = "Minuto(s)";
    ok.periodo = "10";
    ok.espera = "30";
    // In FTP mode the folder is only a name and need not exist locally. The offLine cases show
    // that in folder mode it must be an existing path.
    ok.pasta = "LOJA5";
    ok.baseTarvo = erp;
    // Two units listed and one marked. When the list has entries, at least one must be marked.
    ok.unidadesListadas = 2;
    ok.unidadesMarcadas = 1;
    ASSERT_TRUE(fValidarConfiguracao(ok));

    // An empty unit list passes for a store but fails when concentrador is set, so a head office
    // must list units.
    const struct {
        const char* caso;
        std::function<void(CamposConfiguracao&)> mudar;
        bool valida;
    } casos[] = {
        {"intervalo em branco", [](auto& c) { c.intervalo = ""; }, false},
        {"intervalo zero", [](auto& c) { c.intervalo = "0"; }, false},
        {"período zero", [](auto& c) { c.periodo = "0"; }, false},
        {"espera em branco", [](auto& c) { c.espera = " "; }, false},
        {"sem unidade de tempo", [](auto& c) { c.tempo = ""; }, false},
        {"pasta em branco", [](auto& c) { c.pasta = ""; }, false},
        {"modo pasta, pasta inexistente", [](auto& c) { c.offLine = true; }, false},
        {"modo pasta, pasta existente", [&](auto& c) { c.offLine = true, c.pasta = troca; }, true},
        {"banco do ERP inexistente", [&](auto& c) { c.baseTarvo = pasta.arquivo("Outro/Tarvo.mdb"); }, false},
        {"nenhuma unidade marcada", [](auto& c) { c.unidadesMarcadas = 0; }, false},
        {"lista vazia numa loja", [](auto& c) { c.unidadesListadas = 0, c.unidadesMarcadas = 0; }, true},
        {"lista vazia na matriz",
         [](auto& c) { c.unidadesListadas = 0, c.unidadesMarcadas = 0, c.concentrador = true; }, false},
    };
    for (const auto& c : casos) {
        // Each case starts from a fresh copy of ok, so changes never build up from one case to the
        // next.
        CamposConfiguracao campos = ok;
        c.mudar(campos);
        EXPECT_EQ(fValidarConfiguracao(campos), c.valida) << c.caso;
    }
}

TEST(Configuracao, LimiteDoIntervalo) {
    const struct {
        int valor;
        bool horas;
        int resultado;
        const char* aviso;
    } casos[] = {
        {75, false, 59, "Para minutos o valor máximo é 59!"},
        {59, false, 59, ""},
        {30, true, 23, "Para horas o valor máximo é 23!"},
        {23, true, 23, ""},
    };
    for (const auto& c : casos) {
        int v = c.valor;
        // fLimiteIntervalo lowers the value in place to 59 for minutes or 23 for hours and returns
        // the warning. It returns an empty text when the value is already in range.
        EXPECT_EQ(fLimiteIntervalo(v, c.horas), QString::fromUtf8(c.aviso)) << c.valor;
        EXPECT_EQ(v, c.resultado);
    }
}

// Only an existing file named Tarvo.mdb is accepted. Other names, missing files, folders and empty
// paths are rejected.
TEST(Configuracao, CaminhoDoBancoDoErp) {
    teste::PastaTemporaria pasta;
    EXPECT_TRUE(fCaminhoBaseTarvoValido(pasta.escrever("tarvo.mdb", "x")));  // any case
    EXPECT_TRUE(fCaminhoBaseTarvoValido(pasta.escrever("a/TARVO.MDB", "x")));
    EXPECT_FALSE(fCaminhoBaseTarvoValido(pasta.escrever("outro.mdb", "x")));
    EXPECT_FALSE(fCaminhoBaseTarvoValido(pasta.arquivo("b/Tarvo.mdb")));  // missing
    EXPECT_FALSE(fCaminhoBaseTarvoValido(pasta.caminho()));               // a folder
    EXPECT_FALSE(fCaminhoBaseTarvoValido(""));
}

}  // namespace
}  // namespace tarvo
