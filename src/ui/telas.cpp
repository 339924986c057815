/*
 * Opens each secondary window as a modal dialog that exec() runs to its end. Some of them first
 * need the Senha password prompt for the matching destination.
 */
#include "ui/telas.h"

#include "ui/carga_inicial.h"
#include "ui/configuracoes.h"
#include "ui/logs.h"
#include "ui/senha.h"
#include "ui/troca_manual.h"

namespace tarvo {

void pAbrirConfiguracoesComSenha(const FinalizarPrograma& finalizar) {
    bool aceita = false;
    {
        Senha senha(Senha::Destino::Configuracao);
        aceita = senha.exec() == QDialog::Accepted;
    }
    if (aceita) pAbrirConfiguracoes(finalizar);
}

void pAbrirConfiguracoes(const FinalizarPrograma& finalizar, bool cargaInicialRecebida) {
    Configuracoes::Opcoes opcoes;
    opcoes.cargaInicialRecebida = cargaInicialRecebida;
    opcoes.finalizarPrograma = finalizar;
    Configuracoes janela(opcoes);
    janela.exec();
}

void pAbrirCarregamentoInicialComSenha() {
    bool aceita = false;
    {
        Senha senha(Senha::Destino::CarregamentoInicial);
        aceita = senha.exec() == QDialog::Accepted;
    }
    // A refused or cancelled password opens nothing.
    if (!aceita) return;
    CarregamentoInicial janela;
    janela.exec();
}

void pAbrirManualEnviar() {
    ManualEnviar janela;
    janela.exec();
}

void pAbrirManualReceber() {
    ManualReceber janela;
    janela.exec();
}

void pAbrirLogs() {
    Logs janela;
    janela.exec();
}

void pAbrirLogsPedidos() {
    LogsPedidos janela;
    janela.exec();
}

}  // namespace tarvo
