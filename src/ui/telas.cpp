#include "ui/telas.h"

#include "ui/configuracoes.h"
#include "ui/logs.h"
#include "ui/senha.h"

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

void pAbrirLogs() {
    Logs janela;
    janela.exec();
}

void pAbrirLogsPedidos() {
    LogsPedidos janela;
    janela.exec();
}

}  // namespace tarvo
