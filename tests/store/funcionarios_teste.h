#pragma once
// Employees of the ERP for the login tests (own unit 1 in the sample ERP):
//   5 ANA   manager, every unit (LOJA -1), password "abc"; may receive (2010300), no cancel row
//   6 BIA   seller of unit 3: not listed here
//   7 CAIO  operator of unit 1, password "senhalonga" stored over SENHA and SENHA_AUXILIAR;
//           may receive, and a cancel row switched off
//   8 DIO   no role at all: not listed

#include <QString>

#include "common/cifra.h"
#include "db/deskdb.h"

namespace tarvo::teste {

inline void pCriarFuncionarios(const QString& erp) {
    auto b = deskdb::Database::OpenDatabase(erp);
    b->Execute("DELETE FROM TABELA_FUN");
    b->Execute("DELETE FROM TABELA_HABILITA");
    const QString caio = fCifrarSenha("senhalonga");
    const struct {
        int codigo;
        const char* nome;
        bool gerente, vendedor, operador;
        int loja;
        QString senha, auxiliar;
    } funcionarios[] = {
        {5, "ANA", true, false, false, -1, fCifrarSenha("abc"), QString()},
        {6, "BIA", false, true, false, 3, fCifrarSenha("abc"), QString()},
        {7, "CAIO", false, false, true, 1, caio.left(6), caio.mid(6)},
        {8, "DIO", false, false, false, 1, fCifrarSenha("abc"), QString()},
    };
    for (const auto& f : funcionarios)
        b->Execute(
            "INSERT INTO TABELA_FUN (CODIGO, NOME, SENHA, SENHA_AUXILIAR, GERENTE, VENDEDOR, OPERADOR, "
            "ADMINISTRATIVO, LOJA) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {f.codigo, f.nome, f.senha, f.auxiliar.isEmpty() ? QVariant() : QVariant(f.auxiliar), f.gerente,
             f.vendedor, f.operador, false, f.loja});
    const struct {
        int funcionario, codigo;
        bool habilitado;
    } direitos[] = {{5, 2010300, true}, {7, 2010300, true}, {7, 3050104, false}};
    for (const auto& d : direitos)
        b->Execute("INSERT INTO TABELA_HABILITA (FUNCIONARIO, CODIGO, HABILITADO) VALUES (?, ?, ?)",
                   {d.funcionario, d.codigo, d.habilitado});
    b->Close();
}

}  // namespace tarvo::teste
