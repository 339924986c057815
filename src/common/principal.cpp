/*
 * Converts connection states to caption texts and back, routes IPrincipal's default message
 * through the prompt, and keeps the process-wide IPrincipal in the shared process state.
 * PrincipalSemJanela stores the built text and reads its state back from it.
 */
#include "common/principal.h"

#include "common/estado_processo.h"
#include "common/prompt.h"

namespace tarvo {

QString fTextoStatus(int vStatus, const QString& vComplemento) {
    // A non-blank complement wins over the state, so pAlterarStatus(2, " - Em Processamento")
    // still shows "Conexão Ativa - Em Processamento".
    if (!vComplemento.trimmed().isEmpty()) return "Conexão Ativa" + vComplemento;
    switch (vStatus) {
        case kConexaoAtiva:
            return "Conexão Ativa";
        case kConexaoPendente:
            return "Conexão Ativa (Pendente)";
        case kConexaoDesativada:
            return "Conexão Desativada";
        case kSemConexao:
            return "Sem Conexão";
        default:
            return QString();
    }
}

int fStatusDoTexto(const QString& texto) {
    if (texto.contains("Sem Conexão")) return kSemConexao;
    if (texto.contains("Desativada")) return kConexaoDesativada;
    if (texto.contains("Pendente")) return kConexaoPendente;
    return kConexaoAtiva;
}

void IPrincipal::pMostrarMensagem(const QString& vCaption, const QString& vMensagem, const QString& vIcone,
                                  bool, bool, bool, int) {
    const QString tipo = vIcone.toUpper();
    // Any other name, "CONEXAO" included, shows no icon; the box only ever has Ok, and the
    // finalize, non-modal and timer arguments are ignored.
    const Icone icone = tipo == "CRITICO"        ? Icone::Critico
                        : tipo == "INTERROGACAO" ? Icone::Pergunta
                        : tipo == "EXCLAMACAO"   ? Icone::Exclamacao
                        : tipo == "INFORMACAO"   ? Icone::Informacao
                                                 : Icone::Nenhum;
    prompt().mensagem(vMensagem, Botoes::Ok, icone, vCaption);
}

void PrincipalSemJanela::pAlterarStatus(int vStatus, const QString& vComplemento) {
    // The tag goes back to "Habilitado" on every call, even when an unknown state leaves the text
    // as it was; only state 2 without complement disables it.
    tag_ = "Habilitado";
    const QString texto = fTextoStatus(vStatus, vComplemento);
    if (texto.isEmpty()) return;
    texto_ = texto;
    if (vComplemento.trimmed().isEmpty() && vStatus == kConexaoDesativada) tag_ = "Desabilitado";
}

namespace {
std::shared_ptr<IPrincipal>& instalado() {
    return estadoComum().principal;
}
}  // namespace

IPrincipal& principal() {
    // Dereferenced without a check; definirPrincipal never stores null.
    return *instalado();
}

void definirPrincipal(std::shared_ptr<IPrincipal> p) {
    instalado() = p ? std::move(p) : std::make_shared<PrincipalSemJanela>();
}

}  // namespace tarvo
