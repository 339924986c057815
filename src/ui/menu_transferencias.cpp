/*
 * Rebuilds the note entries of a transfers menu from the pending-notes query. Each note gets a
 * sub-menu named by its link zero-padded to nine digits, with receive, cancel and list-products
 * actions whose data is the entry id * 10 + a digit. Receive and cancel run their operation and
 * then rebuild the menu. The rebuild prefers the engine's installed callback and otherwise
 * rebuilds the captured menu. pInstalarJanelasTransferencias installs that callback with the
 * employee prompt and the conference window.
 */
#include "ui/menu_transferencias.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "common/datas.h"
#include "common/prompt.h"
#include "db/dberro.h"
#include "exchange/documents/janela_conferencia.h"
#include "exchange/documents/janela_listagem.h"
#include "exchange/documents/transferencias_estado.h"
#include "exchange/documents/transferencias_estoque.h"
#include "store/config_tarvo.h"
#include "ui/senha.h"

namespace tarvo {

namespace {

// The engine's "no data" error ends the rebuild without a word.
constexpr int kErroSemDados = 2007;

// Passes the single link to the receive routine along with the retry question for a busy database.
void receber(std::int64_t link) {
    pReceberTransferencias(
        {link}, false,
        QStringLiteral("Não foi possível importar a trasnferência, a base de dados pode estar "
                       "ocupada. Gostaria de tentar novamente?"));
}

void cancelar(std::int64_t link) {
    // Only a Sim answer goes on; any other answer leaves the note untouched.
    if (prompt().mensagem(
            QStringLiteral("Esta operação não poderá ser desfeita!\r\nVocê tem certeza que deseja "
                           "cancelar o recebimento desta nota de transferência?"),
            Botoes::SimNao, Icone::Pergunta) != Resposta::Sim)
        return;
    pCancelarTransferencias({link},
                            QStringLiteral("Não foi possível cancelar a transferência, a base de dados pode "
                                           "estar ocupada. Gostaria de tentar novamente?"));
}

// A database error yields an empty unit name, so the entry still appears with the unit left blank.
QString descricao(int unidade) {
    try {
        return fDescricaoUnidade(unidade);
    } catch (const DbError&) {
        return QString();
    }
}

}  // namespace

void pMontarMenuTransferencias(QMenu* mnu) {
    if (!mnu) return;
    const QList<QAction*> acoes = mnu->actions();
    // Index 0 is the kept first tool. Later actions are deferred-deleted because this runs from
    // inside a triggered slot of one of these very actions, and deleting at once would destroy the
    // sender mid-emission.
    for (int i = 1; i < acoes.size(); ++i) {
        QAction* a = acoes.at(i);
        mnu->removeAction(a);
        if (QMenu* sub = a->menu()) sub->deleteLater();
        if (a->parent() == mnu) a->deleteLater();
    }
    std::vector<NotaPendente> notas;
    try {
        notas = fNotasPendentes();
    } catch (const DbError& e) {
        // Both the silent "no data" case and a shown error leave the menu with only its first
        // tool.
        if (e.numero != kErroSemDados)
            prompt().mensagem(QStringLiteral("Ocorreu o erro %1 - %2!").arg(e.numero).arg(e.descricao),
                              Botoes::Ok, Icone::Critico);
        return;
    }
    if (!notas.empty()) mnu->addSeparator();
    int id = kPrimeiraNotaMenu;
    QPointer<QMenu> alvo(mnu);
    for (const NotaPendente& n : notas) {
        const QString unidade = descricao(n.unidade);
        auto* sub = new QMenu("Nota " + QString::number(n.numero) + " do dia " +
                                  FormatData(n.dia, QStringLiteral("dd/mm/yyyy")) + " da UN " + unidade,
                              mnu);
        // The link as nine digits, for example 1234 gives "000001234".
        const QString nome = QStringLiteral("%1").arg(n.link, 9, 10, QLatin1Char('0'));
        sub->setObjectName(nome);
        sub->menuAction()->setObjectName(nome);
        // The first note gets 2001, so its receive action carries 20011 and its products action
        // 20012.
        sub->menuAction()->setData(id);
        mnu->addMenu(sub);
        const std::int64_t link = n.link;
        // Captures sub and id by reference, which is only sound because it is called within this
        // iteration.
        auto ferramenta = [&](const char* objeto, const char* caption, int digito) {
            auto* a = sub->addAction(QString::fromUtf8(caption));
            a->setObjectName(QLatin1String(objeto));
            a->setData(id * 10 + digito);
            return a;
        };
        // Each action rebuilds the sub-menu once it is done: the note may have left the pending store.
        const auto remontar = [alvo] {
            if (const auto& montar = estadoTransferencias().pMontarMenuTransferencias)
                montar();
            else if (alvo)
                pMontarMenuTransferencias(alvo);
        };
        QObject::connect(ferramenta("mnuReceber", "Receber no estoque", 1), &QAction::triggered, mnu,
                         [link, remontar] {
                             receber(link);
                             remontar();
                         });
        QObject::connect(ferramenta("mnuDeletar", "Cancelar recebimento", 3), &QAction::triggered, mnu,
                         [link, remontar] {
                             cancelar(link);
                             remontar();
                         });
        sub->addSeparator();
        const QString titulo = "Nota " + QString::number(n.numero) + " da Unidade " + unidade;
        QObject::connect(ferramenta("mnuProdutos", "Visualizar produtos", 2), &QAction::triggered, mnu,
                         [link, titulo] { pListagem(1, link, titulo); });
        ++id;
    }
}

void pInstalarJanelasTransferencias(QMenu* mnuTransferencias) {
    EstadoTransferencias& e = estadoTransferencias();
    // Wrapped in a lambda so the one-argument seam can use fPedirFuncionario's default parent.
    e.fPedirFuncionario = [](const QString& operacao) { return fPedirFuncionario(operacao); };
    e.fAbrirConferencia = &fAbrirConferencia;
    QPointer<QMenu> menu(mnuTransferencias);
    // The QPointer makes the callback do nothing once the main window's menu is gone.
    e.pMontarMenuTransferencias = [menu] {
        if (menu) pMontarMenuTransferencias(menu);
    };
}

}  // namespace tarvo
