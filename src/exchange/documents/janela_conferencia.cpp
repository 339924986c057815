/*
 * A modal dialog in which the goods of one note, identified by its link, are counted one reading
 * at a time. The constructor reads the note's product rows to size a TabelaConferencia with one
 * row per item. Each Enter in the product field goes through the event filter to lerProduto, which
 * records the reading in add or subtract mode and redraws the grid. Conferido reads the items
 * again and asks the table for its differences. The answer in resultado_ stays "F" unless the
 * count matches or the user accepts the differences.
 */
#include "exchange/documents/janela_conferencia.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "common/prompt.h"
#include "common/vb.h"
#include "db/dberro.h"
#include "exchange/documents/tela_grade.h"
#include "exchange/documents/transferencias_estado.h"
#include "store/base_online.h"
#include "store/config_tarvo.h"
#include "store/permissoes.h"
#include "store/transmissoes.h"

namespace tarvo {

namespace {

// Background of the label of the active mode; the other label gets the button face colour.
const QString kCorModo = QStringLiteral("#FFFFC0");  // &HC0FFFF

// Empty, non-numeric, zero or negative text gives no quantity, so "0" and "-2" are refused.
std::optional<double> quantidadeValida(const QString& texto) {
    const auto q = numeroDeTexto(texto);
    if (!q || *q <= 0) return std::nullopt;
    return q;
}

}  // namespace

Conferencia::Conferencia(std::int64_t vLinkRecebido, QWidget* parent)
    : QDialog(parent), link_(vLinkRecebido) {
    setObjectName(QStringLiteral("Conferencia"));
    setWindowTitle(QStringLiteral("Conferir produtos das notas"));
    setModal(true);
    auto* grade = new QGridLayout(this);
    grade->addWidget(new QLabel(QStringLiteral("Nota"), this), 0, 0);
    lblNumero_ = new QLabel(this);
    lblNumero_->setObjectName(QStringLiteral("lblNumero"));
    grade->addWidget(lblNumero_, 0, 1);
    lblSomar_ = new QLabel(QStringLiteral("+"), this);
    lblSubtrair_ = new QLabel(QStringLiteral("-"), this);
    // Both mode labels send their mouse presses to eventFilter, where a click selects that label's
    // mode.
    for (QLabel* l : {lblSomar_, lblSubtrair_}) {
        l->setAlignment(Qt::AlignCenter);
        l->setAutoFillBackground(true);
        l->setMinimumWidth(fPixels(450));
        l->installEventFilter(this);
    }
    lblSomar_->setObjectName(QStringLiteral("lblSomar"));
    lblSubtrair_->setObjectName(QStringLiteral("lblSubtrair"));
    grade->addWidget(lblSomar_, 0, 2);
    grade->addWidget(lblSubtrair_, 0, 3);
    lblQuantidade_ = new QLabel(QStringLiteral("Qtd"), this);
    grade->addWidget(lblQuantidade_, 1, 0);
    txtQuantidade_ = new QLineEdit(QStringLiteral("1"), this);
    txtQuantidade_->setObjectName(QStringLiteral("txtQuantidade"));
    grade->addWidget(txtQuantidade_, 1, 1);
    grade->addWidget(new QLabel(QStringLiteral("Produto"), this), 2, 0);
    txtProduto_ = new QLineEdit(this);
    txtProduto_->setObjectName(QStringLiteral("txtProduto"));
    grade->addWidget(txtProduto_, 2, 1, 1, 3);
    grdConferencia_ = fNovaGrade(this, QStringLiteral("grdConferencia"), false);
    grdConferencia_->setColumnCount(2);
    pDefinirColuna(grdConferencia_, 0, QStringLiteral("Código"), 1720);
    pDefinirColuna(grdConferencia_, 1, QStringLiteral("Qtd"), 810, Qt::AlignRight | Qt::AlignVCenter);
    grade->addWidget(grdConferencia_, 3, 0, 1, 4);
    botReconferir_ = new QPushButton(QStringLiteral("&Reconferir"), this);
    botConferido_ = new QPushButton(QStringLiteral("&Conferido"), this);
    botReconferir_->setObjectName(QStringLiteral("botReconferir"));
    botConferido_->setObjectName(QStringLiteral("botConferido"));
    // A bar-code reader ends each code with Enter: no button may take it.
    for (QPushButton* b : {botReconferir_, botConferido_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    grade->addWidget(botReconferir_, 4, 2);
    grade->addWidget(botConferido_, 4, 3);
    connect(botReconferir_, &QPushButton::clicked, this, &Conferencia::botReconferir_Click);
    connect(botConferido_, &QPushButton::clicked, this, &Conferencia::botConferido_Click);
    // Through this filter, focusing a field selects its text, an invalid quantity is restored on
    // leaving, and Enter in the product field becomes a reading.
    for (QLineEdit* e : {txtQuantidade_, txtProduto_}) e->installEventFilter(this);

    const std::vector<ItemConferido> itens = lerItens();
    // With no items the table keeps capacity 0, so any reading in add mode reports that the note
    // was exceeded.
    if (!itens.empty()) tabela_ = TabelaConferencia(static_cast<int>(itens.size()));
    // Without the switch every reading counts one.
    const bool comQuantidade = fTransmissaoMarcada(QStringLiteral("02030101"), false);
    txtQuantidade_->setEnabled(comQuantidade);
    lblQuantidade_->setEnabled(comQuantidade);
    // Starts in add mode; selecionarModo also paints the two labels.
    selecionarModo(true);
    resize(fPixels(4200), fPixels(5200));
}

std::vector<ItemConferido> Conferencia::lerItens() {
    std::vector<ItemConferido> itens;
    try {
        auto modulo = fAbrirBaseOnLineDireto();
        // Rows of TIPO 35 are left out; the listing window reads those rows as the colour and size
        // detail.
        auto rs = modulo->OpenRecordset(
            QStringLiteral("SELECT * FROM TABELA_NOTA2 WHERE TIPO <> 35 AND LINK = ? ORDER BY ITEM"),
            deskdb::TipoRecordset::Snapshot, 0, {QVariant::fromValue<qlonglong>(link_)});
        for (; !rs->Eof(); rs->MoveNext())
            itens.push_back({rs->valor(QStringLiteral("CODIGO")).toString(),
                             rs->valor(QStringLiteral("QUANTIDADE")).toDouble()});
        rs->Close();
        auto nota = modulo->OpenRecordset(QStringLiteral("SELECT NUMERO FROM TABELA_NOTA1 WHERE LINK = ?"),
                                          deskdb::TipoRecordset::Snapshot, 0,
                                          {QVariant::fromValue<qlonglong>(link_)});
        // lerItens is called again by botConferido_Click, so the note number is refreshed at each
        // check.
        if (!nota->Eof()) lblNumero_->setText(nota->Fields(0).Value().toString());
        nota->Close();
        modulo->Close();
    } catch (const DbError& e) {
        // On a database error the items read so far are returned, possibly none.
        prompt().mensagem(e.descricao, Botoes::Ok, Icone::Critico);
    }
    return itens;
}

void Conferencia::selecionarModo(bool somar) {
    somar_ = somar;
    const QColor face = palette().color(QPalette::Button);
    for (QLabel* l : {lblSomar_, lblSubtrair_}) {
        QPalette p = l->palette();
        // The Window colour shows only because the constructor made both labels fill their
        // background.
        p.setColor(QPalette::Window, (l == lblSomar_) == somar ? QColor(kCorModo) : face);
        l->setPalette(p);
    }
}

void Conferencia::mostrarTabela() {
    // The grid is rebuilt from scratch after each reading, so a row freed by subtraction
    // disappears and rows appear in table order, not reading order.
    const auto linhas = tabela_.ocupadas();
    grdConferencia_->setRowCount(static_cast<int>(linhas.size()));
    int r = 0;
    for (const auto& [codigo, quantidade] : linhas) {
        grdConferencia_->setItem(r, 0, fCelula(codigo));
        grdConferencia_->setItem(r, 1, fCelula(quantidade, QVariant(), Qt::AlignRight | Qt::AlignVCenter));
        ++r;
    }
}

void Conferencia::reiniciarCampos() {
    txtProduto_->clear();
    txtQuantidade_->setText(QStringLiteral("1"));
    (txtQuantidade_->isEnabled() ? txtQuantidade_ : txtProduto_)->setFocus();
}

void Conferencia::lerProduto() {
    const auto q = quantidadeValida(txtQuantidade_->text());
    const QString codigo = txtProduto_->text().trimmed().toUpper();
    // An empty code or an invalid quantity does nothing and keeps both fields for correction.
    if (!q || codigo.isEmpty()) return;
    // Ignorada is treated like Contada: the grid is redrawn and the fields reset.
    if (tabela_.ler(codigo, *q, somar_) == TabelaConferencia::Leitura::Excedeu) {
        prompt().mensagem(QStringLiteral("Você excedeu a quantidade de produtos da nota!"), Botoes::Ok,
                          Icone::Critico);
        // On Excedeu the fields are kept and focus moves to the Conferido button.
        botConferido_->setFocus();
        return;
    }
    mostrarTabela();
    reiniciarCampos();
}

void Conferencia::botReconferir_Click() {
    tabela_.limpar();
    grdConferencia_->setRowCount(0);
    txtQuantidade_->setFocus();
}

void Conferencia::botConferido_Click() {
    // The items are read again from the database instead of being kept from the constructor.
    const QString secoes = tabela_.diferencas(lerItens());
    if (secoes.isEmpty()) {
        // A match answers "T" alone.
        resultado_ = QStringLiteral("T");
        accept();
        return;
    }
    // Without switch 02030102 the differences block the check: the report is shown and the window
    // stays open.
    if (!fTransmissaoMarcada(QStringLiteral("02030102"), false)) {
        prompt().mensagem("Conferência incorreta!\r\n\r\n" + secoes, Botoes::Ok, Icone::Critico);
        return;
    }
    if (prompt().mensagem(QStringLiteral("Conferência incorreta! Deseja prosseguir assim mesmo?"),
                          Botoes::SimNao, Icone::Critico) != Resposta::Sim)
        return;
    // The answer starts with "T", followed directly by the employee line, a blank line and the
    // report sections.
    resultado_ = "T" + QStringLiteral("FUNCIONÁRIO: ") + fNomeFuncionario(QString::number(vFuncionario())) +
                 "\r\n\r\n" + secoes;
    accept();
}

void Conferencia::keyPressEvent(QKeyEvent* e) {
    const bool alt = e->modifiers().testFlag(Qt::AltModifier);
    // Alt with + or - switches the mode without leaving the field being typed in.
    if (alt && e->key() == Qt::Key_Plus) {
        selecionarModo(true);
        return;
    }
    if (alt && e->key() == Qt::Key_Minus) {
        selecionarModo(false);
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        // Escape closes without touching resultado_, which stays "F".
        reject();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter in the quantity field reaches here and moves focus on; in the product field the
        // event filter consumes Enter first.
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool Conferencia::eventFilter(QObject* obj, QEvent* ev) {
    if (ev->type() == QEvent::MouseButtonPress && (obj == lblSomar_ || obj == lblSubtrair_)) {
        selecionarModo(obj == lblSomar_);
        return true;
    }
    if (ev->type() == QEvent::FocusIn && (obj == txtQuantidade_ || obj == txtProduto_)) {
        auto* campo = static_cast<QLineEdit*>(obj);
        // Queued so that the selection is made after the line edit has taken the focus.
        QTimer::singleShot(0, campo, [campo] { campo->selectAll(); });
    }
    if (ev->type() == QEvent::FocusOut && obj == txtQuantidade_ &&
        !quantidadeValida(txtQuantidade_->text())) {
        txtQuantidade_->setText(QStringLiteral("1"));
        // Queued until the current focus change is over, then the user is put back in the quantity
        // field.
        QTimer::singleShot(0, txtQuantidade_, [this] { txtQuantidade_->setFocus(); });
    }
    if (ev->type() == QEvent::KeyPress && obj == txtProduto_) {
        const int tecla = static_cast<QKeyEvent*>(ev)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            lerProduto();
            // Consumed, so keyPressEvent does not also move the focus.
            return true;
        }
    }
    return QDialog::eventFilter(obj, ev);
}

QString fAbrirConferencia(std::int64_t vLinkRecebido) {
    // Runs modally; closing with Escape or the title bar leaves "F".
    Conferencia janela(vLinkRecebido);
    janela.exec();
    const QString r = janela.resultado();
    // The transfers menu is rebuilt whenever its builder is set, whatever the answer.
    if (const auto& montar = estadoTransferencias().pMontarMenuTransferencias) montar();
    return r;
}

}  // namespace tarvo
