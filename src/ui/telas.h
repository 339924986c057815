#pragma once
// How the shell opens its secondary windows: the configuration screen behind the password of the
// day, the configuration screen alone (start-up, after an initial load, after the ERP refused its
// password), and the two logs windows.

#include <functional>

namespace tarvo {

// pFinalizarPrograma of the running program, which the configuration screen may need.
using FinalizarPrograma = std::function<void()>;

// Menu "Configurações": the password prompt, then (when accepted) the configuration screen.
void pAbrirConfiguracoesComSenha(const FinalizarPrograma& finalizar);
// The configuration screen, modal.
void pAbrirConfiguracoes(const FinalizarPrograma& finalizar, bool cargaInicialRecebida = false);
void pAbrirLogs();
// Menu "Carregamento Inicial" (concentrator): the password prompt, then the window.
void pAbrirCarregamentoInicialComSenha();
void pAbrirManualEnviar();
void pAbrirManualReceber();
void pAbrirLogsPedidos();

}  // namespace tarvo
