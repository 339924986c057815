/*
 * Implements the two manual exchange windows on top of TelaBase. ManualEnviar fills a tree with
 * the send nodes and their remembered switches, and the right button toggles a node. On Enviar it
 * writes the tree's switches, asks for a folder when there is something to send, then runs the
 * send. However the window closes, the remembered switches are written back. ManualReceber starts
 * by itself once shown: it asks for a file, runs the receive and closes accepted or rejected. Both
 * report through a ProgressoManual that updates a label and a bar.
 */
#include "ui/troca_manual.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "common/eventos.h"
#include "common/prompt.h"
#include "common/protocolo_tela.h"
#include "db/dberro.h"
#include "exchange/batch/troca_manual.h"
#include "store/transmissoes.h"
#include "ui/acoes_principal.h"
#include "ui/arvore_itens.h"

namespace tarvo {

namespace {

QLabel* novaInformacao(QWidget* pai, const QRect& r) {
    auto* l = new QLabel(pai);
    l->setObjectName("lblInformacao");
    l->setGeometry(r);
    return l;
}

QProgressBar* novaBarra(QWidget* pai, const QRect& r) {
    auto* b = new QProgressBar(pai);
    b->setObjectName("ProgressBar1");
    b->setGeometry(r);
    // A range of 0..1 at value 0 shows an empty bar until the first progress report sets the real
    // maximum.
    b->setRange(0, 1);
    b->setValue(0);
    b->setTextVisible(false);
    return b;
}

// The window's status text and bar, repainted as the work goes on.
ProgressoManual fProgressoJanela(QLabel* informacao, QProgressBar* barra) {
    ProgressoManual p;
    p.informacao = [informacao](const QString& texto) {
        informacao->setText(texto);
        // Pending events are processed after each change, so the new text shows before control
        // returns to the work.
        pProcessarEventos();
    };
    p.barra = [barra](int valor, int maximo) {
        barra->setRange(0, maximo);
        barra->setValue(valor);
        pProcessarEventos();
    };
    return p;
}

}  // namespace

// ---- ManualEnviar -------------------------------------------------------------------------------

ManualEnviar::ManualEnviar(QWidget* parent)
    : TelaBase(QStringLiteral("Enviar Manualmente"), true, parent),
      protocolo_(std::make_unique<ProtocoloTela>()) {
    setObjectName("ManualEnviar");
    setFixedSize(380, 430);
    // The folder dialog is a replaceable std::function, read only when botEnviar_Click runs.
    escolherPasta = [this](const QString& titulo) { return QFileDialog::getExistingDirectory(this, titulo); };
    tree_ = new QTreeWidget(this);
    tree_->setObjectName("TreeView");
    tree_->setHeaderHidden(true);
    tree_->setGeometry(16, topo() + 10, 348, 290);
    tree_->setToolTip(QStringLiteral("Clique com o botão direito do mouse para alterar as Transmissões."));
    // Mouse presses on the items reach the viewport, not the tree itself, so the filter goes
    // there.
    tree_->viewport()->installEventFilter(this);
    lblInformacao_ = novaInformacao(this, QRect(16, topo() + 308, 348, 20));
    barra_ = novaBarra(this, QRect(16, topo() + 332, 348, 16));
    botEnviar_ = new QPushButton(QStringLiteral("&Enviar"), this);
    botEnviar_->setObjectName("botEnviar");
    botEnviar_->setGeometry(264, topo() + 356, 100, 26);
    botEnviar_->setAutoDefault(false);
    connect(botEnviar_, &QPushButton::clicked, this, &ManualEnviar::botEnviar_Click);

    try {
        lembradas_ = fLembrarChavesEnvioManual();
        const std::vector<DefinicaoTransmissao>& nos = fNosEnvioManual();
        // Remembered entries line up with the send nodes by index: entry i gives node i its first
        // mark. Both lists therefore need the same order, with at least as many remembered entries
        // as nodes.
        for (std::size_t i = 0; i < nos.size(); ++i)
            arvore_.adicionar(nos[i].codigo, nos[i].rotulo, lembradas_[i].second);
    } catch (const DbError& e) {
        // After a database error the tree is still shown, with the nodes added before the error.
        prompt().mensagem(QStringLiteral("Ocorreu o erro %1 - %2").arg(e.numero).arg(e.descricao), Botoes::Ok,
                          Icone::Critico, kTituloPrograma);
    }
    pMostrarArvore(tree_, arvore_);
    pAtualizarMarcas();
}

ManualEnviar::~ManualEnviar() = default;

void ManualEnviar::pAtualizarMarcas() {
    // Each item keeps its node index under kIndiceNo. Every checkbox is refreshed from the tree
    // model after any change.
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        (*it)->setCheckState(
            0, arvore_.nos()[(*it)->data(0, kIndiceNo).toInt()].marcado ? Qt::Checked : Qt::Unchecked);
}

QTreeWidgetItem* ManualEnviar::itemDoCodigo(const QString& codigo) const {
    return fItemDoCodigo(tree_, arvore_, codigo);
}

void ManualEnviar::pMarcarNo(QTreeWidgetItem* item) {
    if (!item) return;
    arvore_.pMarcarNo(item->data(0, kIndiceNo).toInt());
    pAtualizarMarcas();
}

bool ManualEnviar::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == tree_->viewport() && ev->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(ev);
        // A right press on an item selects it and toggles its node. Right presses anywhere in the
        // view are swallowed, so the tree never handles them.
        if (m->button() == Qt::RightButton) {
            if (QTreeWidgetItem* item = tree_->itemAt(m->position().toPoint())) {
                tree_->setCurrentItem(item);
                pMarcarNo(item);
            }
            return true;
        }
    }
    return TelaBase::eventFilter(obj, ev);
}

void ManualEnviar::botEnviar_Click() {
    const ProgressoManual progresso = fProgressoJanela(lblInformacao_, barra_);
    prompt().cursorEspera(true);
    bool enviado = false;
    try {
        std::vector<std::pair<QString, bool>> chaves;
        // The switches are written from the tree, in node order, before anything is sent.
        for (const NoTransmissao& no : arvore_.nos()) chaves.emplace_back(no.codigo, no.marcado);
        pDefinirTransmissoes(chaves);
        QString pasta;
        // A folder is asked for only when there is something to send; otherwise fEnviarManual gets
        // an empty folder.
        if (fEnvioManualTemConteudo()) {
            pasta = escolherPasta(QStringLiteral("Indique o Local da Destino dos Arquivos."));
            // A cancelled dialog sends nothing.
            if (pasta.isEmpty()) {
                lblInformacao_->setText(QStringLiteral("O envio não foi concluído!"));
                // This early return clears the wait cursor itself, because it skips the reset
                // below. The window stays open.
                prompt().cursorEspera(false);
                return;
            }
        }
        enviado = fEnviarManual(pasta, progresso);
    } catch (const DbError&) {
        lblInformacao_->setText(QStringLiteral("O envio não foi concluído!"));
    }
    prompt().cursorEspera(false);
    if (!enviado) return;
    prompt().mensagem(QStringLiteral("Envio efetuado com sucesso!"), Botoes::Ok, Icone::Informacao,
                      kTituloPrograma);
    // accept ends in done, which writes the remembered switches back.
    accept();
}

void ManualEnviar::done(int r) {
    // The tree served this send only: the switches go back to what they were.
    try {
        // This runs on accept, reject and Esc alike, since each of them ends in done.
        pDefinirTransmissoes(lembradas_);
    } catch (const DbError& e) {
        prompt().mensagem(QStringLiteral("Ocorreu o erro %1 - %2").arg(e.numero).arg(e.descricao), Botoes::Ok,
                          Icone::Critico, kTituloPrograma);
    }
    TelaBase::done(r);
}

// ---- ManualReceber ------------------------------------------------------------------------------

ManualReceber::ManualReceber(QWidget* parent)
    : TelaBase(QStringLiteral("Receber Manualmente"), true, parent),
      protocolo_(std::make_unique<ProtocoloTela>()) {
    setObjectName("ManualReceber");
    setFixedSize(380, 130);
    escolherArquivo = [this](const QString& titulo) { return QFileDialog::getOpenFileName(this, titulo); };
    aguardar = [] { pAguardar(2); };
    lblInformacao_ = novaInformacao(this, QRect(16, topo() + 14, 348, 20));
    barra_ = novaBarra(this, QRect(16, topo() + 44, 348, 16));
}

ManualReceber::~ManualReceber() = default;

void ManualReceber::showEvent(QShowEvent* e) {
    TelaBase::showEvent(e);
    if (iniciado_) return;
    iniciado_ = true;
    // The zero-delay timer starts the receive after the show is handled, so the window is on
    // screen before the file dialog opens. iniciado_ keeps a later show from starting it again.
    QTimer::singleShot(0, this, &ManualReceber::pReceber);
}

void ManualReceber::pReceber() {
    const ProgressoManual progresso = fProgressoJanela(lblInformacao_, barra_);
    prompt().cursorEspera(true);
    lblInformacao_->setText(QStringLiteral("Processando..."));
    const QString escolhido = escolherArquivo(QStringLiteral("Indique o Local de Origem dos Arquivos."));
    // A cancelled dialog gives an empty name, which skips fReceberManual and counts as a failure.
    const bool recebido = !escolhido.isEmpty() && fReceberManual(escolhido, progresso);
    if (recebido) {
        // aguardar may be empty. The pause comes before the wait cursor is cleared and before the
        // success message.
        if (aguardar) aguardar();
        prompt().cursorEspera(false);
        prompt().mensagem(QStringLiteral("Recebimento efetuado com sucesso!"), Botoes::Ok, Icone::Informacao,
                          kTituloPrograma);
        accept();
        return;
    }
    lblInformacao_->setText(QStringLiteral("O recebimento não foi concluído!"));
    prompt().cursorEspera(false);
    prompt().mensagem(QStringLiteral("O recebimento não foi concluído!"), Botoes::Ok, Icone::Critico,
                      kTituloPrograma);
    // A failed or cancelled receive closes the window rejected, after its message.
    reject();
}

}  // namespace tarvo
