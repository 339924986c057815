/*
 * Dialog where the operator marks which units get an initial load. The list is built from
 * TarvoUNEX with each unit's pending request as its check state, and Confirmar writes every
 * entry's state back through fDefinirCarregamentoInicial before closing. The carregando_ flag
 * keeps itemChanged from re-evaluating the button while the list is being filled.
 */
#include "ui/carga_inicial.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "common/prompt.h"
#include "common/protocolo_tela.h"
#include "db/dberro.h"
#include "exchange/batch/carga_inicial.h"
#include "store/config_tarvo.h"
#include "ui/acoes_principal.h"

namespace tarvo {

CarregamentoInicial::CarregamentoInicial(QWidget* parent)
    : TelaBase(QStringLiteral("Carregamento Inicial"), true, parent),
      protocolo_(std::make_unique<ProtocoloTela>()) {
    setObjectName("CarregamentoInicial");
    setFixedSize(360, 300);
    auto* rotulo = new QLabel(QStringLiteral("Unidades para envio do Carregamento Inicial"), this);
    rotulo->setGeometry(16, topo() + 10, 328, 20);
    lstUnidades_ = new QListWidget(this);
    lstUnidades_->setObjectName("lstUnidades");
    lstUnidades_->setGeometry(16, topo() + 34, 328, 180);
    lstUnidades_->setSortingEnabled(true);
    botConfirmar_ = new QPushButton(QStringLiteral("&Confirmar"), this);
    botConfirmar_->setObjectName("botConfirmar");
    botConfirmar_->setGeometry(244, topo() + 224, 100, 26);
    botConfirmar_->setAutoDefault(false);
    botConfirmar_->setEnabled(false);
    // Checking or unchecking an entry re-evaluates Confirmar, except while pCarregarLista is
    // filling the list.
    connect(lstUnidades_, &QListWidget::itemChanged, this, [this] {
        if (!carregando_) pHabilitarConfirmar();
    });
    connect(botConfirmar_, &QPushButton::clicked, this, &CarregamentoInicial::botConfirmar_Click);
    pCarregarLista();
}

CarregamentoInicial::~CarregamentoInicial() = default;

void CarregamentoInicial::pCarregarLista() {
    carregando_ = true;
    lstUnidades_->clear();
    existiaPedido_ = false;
    try {
        for (const ConfigBASETarvo_Unidades& u : configTarvo().TarvoUNEX) {
            auto* item = new QListWidgetItem(u.UNEXDescricao.trimmed());
            item->setData(Qt::UserRole, static_cast<int>(u.UNEXCodigo));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            const bool pedido = fCarregamentoInicialSolicitado(u.UNEXCodigo);
            item->setCheckState(pedido ? Qt::Checked : Qt::Unchecked);
            // Remembers whether any unit already had a request, so Confirmar stays usable after
            // every mark is removed and the request can be withdrawn.
            existiaPedido_ = existiaPedido_ || pedido;
            lstUnidades_->addItem(item);
        }
    } catch (const DbError& e) {
        prompt().mensagem(QStringLiteral("Ocorreu o erro %1 - %2").arg(e.numero).arg(e.descricao), Botoes::Ok,
                          Icone::Critico, kTituloPrograma);
    }
    if (lstUnidades_->count() > 0) lstUnidades_->setCurrentRow(0);
    carregando_ = false;
    pHabilitarConfirmar();
}

void CarregamentoInicial::pHabilitarConfirmar() {
    bool algum = false;
    for (int i = 0; i < lstUnidades_->count(); ++i)
        algum = algum || lstUnidades_->item(i)->checkState() == Qt::Checked;
    // Enabled with at least one mark, or with none when a request existed at opening: confirming
    // with zero marks then cancels it.
    botConfirmar_->setEnabled(algum || existiaPedido_);
}

void CarregamentoInicial::botConfirmar_Click() {
    int marcadas = 0;
    for (int i = 0; i < lstUnidades_->count(); ++i) {
        const QListWidgetItem* item = lstUnidades_->item(i);
        const bool marcada = item->checkState() == Qt::Checked;
        // Unmarked units are written too, which clears any request they had; the code comes from
        // the item's data, not its text.
        fDefinirCarregamentoInicial(item->data(Qt::UserRole).toInt(), marcada);
        if (marcada) ++marcadas;
    }
    // The texts are the ones the operators know, spelling included.
    const QString texto =
        marcadas == 0 ? QStringLiteral("O envio do Carregamento Inical foi cancelado.")
        : marcadas == 1
            ? QStringLiteral("O Carregamento Inical será enviado para a unidade marcada na próxima execução.")
            : QStringLiteral(
                  "O Carregamento Inical será enviado para as unidades marcadas na próxima execução.");
    prompt().mensagem(texto, Botoes::Ok, Icone::Informacao, kTituloPrograma);
    accept();
}

}  // namespace tarvo
