// The password of the day, the master code and the daily service code.
#include <gtest/gtest.h>

#include "common/senha_dia.h"

namespace tarvo {
namespace {

TEST(SenhaDoDia, SerialEDiaMesIntercalados) {
    const struct {
        QDate dia;
        const char* senha;
    } casos[] = {
        {QDate(2024, 3, 5), "405530536"},    // serial 45356, "0503 "
        {QDate(2025, 12, 31), "436101222"},  // serial 46022, "3112 "
        {QDate(2024, 3, 6), "405630537"},    // the next day: another password
    };
    for (const auto& c : casos) EXPECT_EQ(fSenhaDoDia(c.dia), c.senha) << c.dia.toString().toStdString();
}

TEST(SenhaDoDia, AceitaSoADoDiaOuOCodigoMestre) {
    const QDate dia(2024, 3, 5);
    EXPECT_TRUE(fSenhaAceita("405530536", dia, "73"));
    EXPECT_TRUE(fSenhaAceita(" 405530536 ", dia, "73"));
    EXPECT_FALSE(fSenhaAceita("405530537", dia, "73"));
    // Midnight changes it.
    EXPECT_FALSE(fSenhaAceita("405530536", QDate(2024, 3, 6), "73"));
    EXPECT_TRUE(fSenhaAceita("73", dia, "73"));
    EXPECT_FALSE(fSenhaAceita("731", dia, "73"));
    // Without a master code in the settings only the password of the day opens.
    EXPECT_FALSE(fSenhaAceita("", dia, ""));
}

TEST(SenhaDoDia, OkHabilitadoComNoveCaracteresOuPrefixoMestre) {
    const struct {
        const char* texto;
        const char* mestre;
        bool habilitado;
    } casos[] = {
        {"12345678", "73", false}, {"123456789", "73", true},  // nine characters, even wrong ones
        {"7", "73", false},        {"73", "73", true},        {"735", "73", true}, {"73", "", false},
    };
    for (const auto& c : casos) EXPECT_EQ(fSenhaPodeConfirmar(c.texto, c.mestre), c.habilitado) << c.texto;
}

TEST(SenhaDoDia, CodigoServicoDependeDoDiaEDoSegredo) {
    const QDate dia(2024, 3, 5);
    const QString codigo = fCodigoServico(dia, "SEGREDO");
    EXPECT_EQ(codigo.size(), 6);
    EXPECT_EQ(codigo, fCodigoServico(dia, "SEGREDO"));
    EXPECT_NE(codigo, fCodigoServico(dia.addDays(1), "SEGREDO"));
    EXPECT_NE(codigo, fCodigoServico(dia, "OUTRO"));
    EXPECT_EQ(fCodigoServico(dia, ""), "");
}

}  // namespace
}  // namespace tarvo
