/*
 * Implements the prompt interface with QMessageBox. Each Botoes set becomes an ordered list of
 * Portuguese-labelled buttons with roles and answers. The first button is the default, and the one
 * whose answer equals respostaSegura also takes Esc. The answer comes from matching clickedButton
 * against that list and falls back to the safe answer. A single espera_ flag tracks the wait
 * cursor: while it is on, a box pushes an arrow over it, and the destructor pops the wait cursor
 * if it is still on.
 */
#include "ui/prompt_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

#include "ui/acoes_principal.h"

namespace tarvo {

namespace {

struct Botao {
    const char* texto;
    QMessageBox::ButtonRole papel;
    Resposta resposta;
};

// Order matters: the front entry becomes the default button.
std::vector<Botao> botoesDe(Botoes b) {
    using R = QMessageBox::ButtonRole;
    switch (b) {
        case Botoes::Ok:
            return {{"OK", R::AcceptRole, Resposta::Ok}};
        case Botoes::OkCancelar:
            return {{"OK", R::AcceptRole, Resposta::Ok}, {"Cancelar", R::RejectRole, Resposta::Cancelar}};
        case Botoes::SimNao:
            return {{"Sim", R::YesRole, Resposta::Sim}, {"Não", R::NoRole, Resposta::Nao}};
        case Botoes::SimNaoCancelar:
            return {{"Sim", R::YesRole, Resposta::Sim},
                    {"Não", R::NoRole, Resposta::Nao},
                    {"Cancelar", R::RejectRole, Resposta::Cancelar}};
        case Botoes::RepetirCancelar:
            return {{"Repetir", R::AcceptRole, Resposta::Repetir},
                    {"Cancelar", R::RejectRole, Resposta::Cancelar}};
        case Botoes::AnularRepetirIgnorar:
            return {{"Anular", R::RejectRole, Resposta::Anular},
                    {"Repetir", R::AcceptRole, Resposta::Repetir},
                    {"Ignorar", R::DestructiveRole, Resposta::Ignorar}};
    }
    // Reached only for a value outside the listed cases, which falls back to a single OK.
    return {{"OK", R::AcceptRole, Resposta::Ok}};
}

QMessageBox::Icon iconeDe(Icone i) {
    switch (i) {
        case Icone::Informacao:
            return QMessageBox::Information;
        case Icone::Exclamacao:
            return QMessageBox::Warning;
        case Icone::Critico:
            return QMessageBox::Critical;
        case Icone::Pergunta:
            return QMessageBox::Question;
        case Icone::Nenhum:
            break;
    }
    return QMessageBox::NoIcon;
}

// The safe answer when the box is closed without a button (Esc or the window's close).
Resposta respostaSegura(Botoes b) {
    // For example, OkCancelar, SimNaoCancelar and RepetirCancelar all fall to Cancelar.
    switch (b) {
        case Botoes::Ok:
            return Resposta::Ok;
        case Botoes::SimNao:
            return Resposta::Nao;
        case Botoes::AnularRepetirIgnorar:
            return Resposta::Anular;
        default:
            return Resposta::Cancelar;
    }
}

}  // namespace

PromptQt::~PromptQt() {
    // Skips the pop when no application object remains.
    if (espera_ && qApp) QApplication::restoreOverrideCursor();
}

Resposta PromptQt::mensagem(const QString& texto, Botoes botoes, Icone icone, const QString& titulo) {
    QMessageBox caixa(iconeDe(icone), titulo.isEmpty() ? kTituloPrograma : titulo, texto);
    std::vector<std::pair<QAbstractButton*, Resposta>> mapa;
    const auto lista = botoesDe(botoes);
    for (const Botao& b : lista)
        mapa.emplace_back(caixa.addButton(QString::fromUtf8(b.texto), b.papel), b.resposta);
    caixa.setDefaultButton(static_cast<QPushButton*>(mapa.front().first));
    // Esc picks the safe answer.
    for (auto& [botao, resposta] : mapa)
        if (resposta == respostaSegura(botoes)) caixa.setEscapeButton(botao);

    // The hourglass must not hide the arrow while a person has to answer.
    if (espera_) QApplication::setOverrideCursor(Qt::ArrowCursor);
    caixa.exec();
    // Pops only the arrow, which leaves the wait cursor underneath.
    if (espera_) QApplication::restoreOverrideCursor();

    for (auto& [botao, resposta] : mapa)
        if (caixa.clickedButton() == botao) return resposta;
    // Reached when the box closes without a listed button.
    return respostaSegura(botoes);
}

void PromptQt::cursorEspera(bool ligado) {
    // A repeated state returns early, so the override stack never gets two wait cursors.
    if (ligado == espera_) return;
    espera_ = ligado;
    if (ligado)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

}  // namespace tarvo
