/*
 * Builds the four-tab transfers dialog and keeps its grids in step with the module database. Each
 * grid is filled by carregar from one query, using a column table (Coluna) that sets captions,
 * hidden columns and day formatting. Hidden columns carry the links used to act on a row. Every
 * receive, cancel or resend ends with pCarregarGrds reloading all four grids and ativar refreshing
 * the receive button and the row colours. The recarregando_ flag stops window activation from
 * running ativar while a reload is under way.
 */
#include "exchange/documents/janela_transferencias.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/prompt.h"
#include "common/vb.h"
#include "db/dberro.h"
#include "exchange/documents/janela_listagem.h"
#include "exchange/documents/tela_grade.h"
#include "exchange/documents/transferencias_estado.h"
#include "store/base_online.h"
#include "store/config_tarvo.h"
#include "store/transmissoes.h"

namespace tarvo {

namespace {

// Rows with a conference difference are shown in blue; deletions in red.
const QColor kCorDiferenca(0, 0, 255);
const QColor kCorExclusao(255, 0, 0);
constexpr Qt::Alignment kCentro = Qt::AlignCenter;

// Pending notes come straight from TABELA_NOTA1. The left join keeps a note whose unit is unknown,
// with an empty origin. Column 4, the note's LINK, is hidden in the grid but read back by
// linksSelecionados and abrirListagem.
const QString kConsultaParaReceber = QStringLiteral(
    "SELECT TABELA_NOTA1.NUMERO, TABELA_NOTA1.DATA_INCLUSAO, TABELA_UNIDADES_ONLINE.UNI_DESC, "
    "TABELA_NOTA1.UNIDADE_NEGOCIO, TABELA_NOTA1.LINK FROM TABELA_NOTA1 LEFT JOIN TABELA_UNIDADES_ONLINE ON "
    "TABELA_NOTA1.UNIDADE_NEGOCIO = TABELA_UNIDADES_ONLINE.UNI_COD ORDER BY TABELA_NOTA1.DATA_INCLUSAO DESC, "
    "TABELA_NOTA1.NUMERO DESC");
// Received and sent tables share one layout, so one query serves both, with t as the table name.
// TRA_LINK lands in column 5 and TRA_ERRO in column 6, the indexes abrirListagem and ativar rely
// on.
QString consultaRegistro(const QString& t) {
    return "SELECT " + t + ".TRA_NOTA, " + t + ".TRA_DATAENVIO, TABELA_UNIDADES_ONLINE.UNI_DESC, " + t +
           ".TRA_DATARECEBIDO, " + t + ".TRA_DEL, " + t + ".TRA_LINK, " + t + ".TRA_ERRO FROM " + t +
           " LEFT JOIN TABELA_UNIDADES_ONLINE ON " + t +
           ".TRA_UNIDADE = TABELA_UNIDADES_ONLINE.UNI_COD ORDER BY " + t + ".TRA_DATAENVIO DESC, " + t +
           ".TRA_NOTA DESC";
}
// The units table is joined twice, once under an alias, to name both origin and destination.
// TRA_LINK is column 6 and TRA_ERRO column 8, matching abrirListagem and ativar.
const QString kConsultaFiliais = QStringLiteral(
    "SELECT TABELA_TRANSF_FILIAIS.TRA_NOTA, TABELA_TRANSF_FILIAIS.TRA_DATAENVIO, "
    "TABELA_UNIDADES_ONLINE.UNI_DESC AS "
    "ORIGEM, TABELA_UNIDADES_ONLINE_1.UNI_DESC AS DESTINO, TABELA_TRANSF_FILIAIS.TRA_DATARECEBIDO, "
    "TABELA_TRANSF_FILIAIS.TRA_DEL, TABELA_TRANSF_FILIAIS.TRA_LINK, TABELA_TRANSF_FILIAIS.TRA_ARQUIVO, "
    "TABELA_TRANSF_FILIAIS.TRA_ERRO FROM (TABELA_TRANSF_FILIAIS LEFT JOIN TABELA_UNIDADES_ONLINE ON "
    "TABELA_TRANSF_FILIAIS.TRA_UNIDADEENVIO = TABELA_UNIDADES_ONLINE.UNI_COD) LEFT JOIN "
    "TABELA_UNIDADES_ONLINE AS "
    "TABELA_UNIDADES_ONLINE_1 ON TABELA_TRANSF_FILIAIS.TRA_UNIDADERECEBIDO = "
    "TABELA_UNIDADES_ONLINE_1.UNI_COD ORDER "
    "BY TABELA_TRANSF_FILIAIS.TRA_DATAENVIO DESC, TABELA_TRANSF_FILIAIS.TRA_NOTA DESC");

// How each column of a grid is shown: caption, width in twips (0: hidden), alignment, a day or not.
struct Coluna {
    const char* caption;
    // Zero hides the column in configurar; any other value goes to pDefinirColuna as the width.
    int twips;
    Qt::Alignment alinhamento;
    bool dia;
};

// The order of the vector must match the SELECT order of the grid's query, because carregar pairs
// columns with fields by index.
void configurar(QTableWidget* g, const std::vector<Coluna>& colunas) {
    g->setColumnCount(static_cast<int>(colunas.size()));
    for (int c = 0; c < static_cast<int>(colunas.size()); ++c) {
        pDefinirColuna(g, c, QString::fromUtf8(colunas[c].caption), colunas[c].twips, colunas[c].alinhamento);
        g->setColumnHidden(c, colunas[c].twips == 0);
        // A day is never cut, whatever the font of this screen.
        if (colunas[c].dia)
            g->setColumnWidth(
                c, std::max(g->columnWidth(c),
                            g->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000")) + 14));
    }
}

// A grid whose query fails stays empty.
void carregar(QTableWidget* g, const QString& sql, const std::vector<Coluna>& colunas) {
    // Rows are cleared before the database is opened, so a reload never mixes stale rows with new
    // ones.
    g->setRowCount(0);
    try {
        auto modulo = fAbrirBaseOnLineDireto();
        auto rs = modulo->OpenRecordset(sql, deskdb::TipoRecordset::Snapshot);
        // Row r is inserted as the recordset advances. Cells beyond the shorter of the column
        // table and the field count get no item, and texto and valor read those as empty.
        for (int r = 0; !rs->Eof(); rs->MoveNext(), ++r) {
            g->insertRow(r);
            for (int c = 0; c < static_cast<int>(colunas.size()) && c < rs->FieldCount(); ++c) {
                const QVariant v = rs->Fields(c).Value();
                // Day columns are formatted by fTextoDia, and other empty values become empty
                // text. The raw value also goes to fCelula, and valor reads Qt::UserRole back from
                // the cell.
                const QString texto = colunas[c].dia ? fTextoDia(v) : (vazio(v) ? QString() : v.toString());
                g->setItem(r, c, fCelula(texto, v, colunas[c].alinhamento));
            }
        }
        rs->Close();
        modulo->Close();
    } catch (const DbError&) {
        g->setRowCount(0);
    }
}

const Qt::Alignment kEsquerda = Qt::AlignLeft | Qt::AlignVCenter;

// The hidden UNIDADE_NEGOCIO and LINK columns keep the grid's indexes aligned with
// kConsultaParaReceber.
const std::vector<Coluna> kColunasParaReceber = {{"Nº Nota", 900, kEsquerda, false},
                                                 {"Enviada", 950, kCentro, true},
                                                 {"Origem", 4400, kEsquerda, false},
                                                 {"UNIDADE_NEGOCIO", 0, kEsquerda, false},
                                                 {"LINK", 0, kEsquerda, false}};
// Shared by the received and sent tabs; only the third caption differs, "Origem" or "Destino".
std::vector<Coluna> colunasRegistro(const char* unidade) {
    return {{"Nº Nota", 900, kEsquerda, false}, {"Enviada", 950, kCentro, true},
            {unidade, 2500, kEsquerda, false},  {"Recebida", 950, kCentro, true},
            {"Exclusão", 950, kCentro, true},   {"TRA_LINK", 0, kEsquerda, false},
            {"TRA_ERRO", 0, kEsquerda, false}};
}
const std::vector<Coluna> kColunasFiliais = {
    {"Nº Nota", 900, kEsquerda, false}, {"Enviada", 950, kCentro, true},
    {"Origem", 1260, kEsquerda, false}, {"Destino", 1250, kEsquerda, false},
    {"Recebida", 950, kCentro, true},   {"Exclusão", 950, kCentro, true},
    {"TRA_LINK", 0, kEsquerda, false},  {"TRA_ARQUIVO", 0, kEsquerda, false},
    {"TRA_ERRO", 0, kEsquerda, false}};

// Both texto and valor answer empty for a cell without an item, so reading a column the query did
// not fill gives an empty value.
QString texto(QTableWidget* g, int linha, int coluna) {
    const QTableWidgetItem* c = g->item(linha, coluna);
    return c ? c->text() : QString();
}
QVariant valor(QTableWidget* g, int linha, int coluna) {
    const QTableWidgetItem* c = g->item(linha, coluna);
    return c ? c->data(Qt::UserRole) : QVariant();
}

// Shows the wait cursor for the lifetime of the scope and resets it even when the scope is left by
// an exception.
struct CursorEspera {
    CursorEspera() { prompt().cursorEspera(true); }
    ~CursorEspera() { prompt().cursorEspera(false); }
};

}  // namespace

Transferencias::Transferencias(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Transferencias"));
    setWindowTitle(QStringLiteral("Transferências"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabTransferencias"));
    layout->addWidget(tabs_);

    // Builds one tab: a grid with this dialog as its event filter (for Delete), a double-click
    // handler and an optional footer reparented into the page. The grid pointer is passed by
    // reference so that the member is set here.
    auto pagina = [this](const QString& caption, QTableWidget*& grade, const char* nome, QWidget* rodape) {
        auto* p = new QWidget(tabs_);
        auto* v = new QVBoxLayout(p);
        grade = fNovaGrade(p, QString::fromLatin1(nome), true);
        grade->installEventFilter(this);
        connect(grade, &QTableWidget::cellDoubleClicked, this,
                [this, g = grade](int linha, int) { abrirListagem(g, linha); });
        v->addWidget(grade);
        if (rodape) {
            rodape->setParent(p);
            v->addWidget(rodape);
        }
        tabs_->addTab(p, caption);
    };

    auto* rodapeReceber = new QWidget;
    auto* h = new QHBoxLayout(rodapeReceber);
    h->setContentsMargins(0, 0, 0, 0);
    barra_ = new QProgressBar(rodapeReceber);
    barra_->setObjectName(QStringLiteral("barra"));
    // A 0..1 range at 0 shows an empty bar until a receipt reports progress.
    barra_->setRange(0, 1);
    barra_->setValue(0);
    barra_->setTextVisible(false);
    botReceber_ = new QPushButton(QStringLiteral("&Receber Notas"), rodapeReceber);
    botReceber_->setObjectName(QStringLiteral("botReceber"));
    h->addWidget(barra_, 1);
    h->addWidget(botReceber_);
    pagina(QStringLiteral("&Notas para Receber"), grdParaReceber_, "grdParaReceber", rodapeReceber);
    pagina(QStringLiteral("Notas Recebidas"), grdRecebidas_, "grdRecebidas", nullptr);
    auto* rodapeEnviadas = new QWidget;
    auto* h2 = new QHBoxLayout(rodapeEnviadas);
    h2->setContentsMargins(0, 0, 0, 0);
    h2->addStretch(1);
    botReenviar_ = new QPushButton(QStringLiteral("Re&enviar Notas"), rodapeEnviadas);
    botReenviar_->setObjectName(QStringLiteral("botReenviar"));
    h2->addWidget(botReenviar_);
    pagina(QStringLiteral("Notas Enviadas"), grdEnviadas_, "grdEnviadas", rodapeEnviadas);
    pagina(QStringLiteral("Transferências das filiais"), grdFiliais_, "grdFiliais", nullptr);
    // Neither button is auto-default, so Enter does not press it.
    for (QPushButton* b : {botReceber_, botReenviar_}) b->setAutoDefault(false);
    connect(botReceber_, &QPushButton::clicked, this, &Transferencias::botReceber_Click);
    connect(botReenviar_, &QPushButton::clicked, this, &Transferencias::botReenviar_Click);

    configurar(grdParaReceber_, kColunasParaReceber);
    configurar(grdRecebidas_, colunasRegistro("Origem"));
    configurar(grdEnviadas_, colunasRegistro("Destino"));
    configurar(grdFiliais_, kColunasFiliais);
    // The grids are configured first, so the first load finds its columns in place.
    pCarregarGrds();
    tabs_->setCurrentIndex(0);
    // Tab 3 (branch transfers) is shown only when this unit is the configured matrix. A zero
    // matrix unit or a configuration error leaves it hidden.
    bool matriz = false;
    try {
        matriz =
            configTarvo().vUnidadeMatriz != 0 && configTarvo().vUnidadeAtual == configTarvo().vUnidadeMatriz;
    } catch (const DbError&) {
    }
    tabs_->setTabVisible(3, matriz);
    // Each button starts enabled by its transmission switch. ativar later sets the receive button
    // by whether the pending grid has rows.
    botReenviar_->setEnabled(fTransmissaoMarcada(QStringLiteral("01030000"), false));
    botReceber_->setEnabled(fTransmissaoMarcada(QStringLiteral("02030000"), false));
    resize(fPixels(9000), fPixels(5200));
}

// Each grid reloads on its own, so a failing query empties only its own grid.
void Transferencias::pCarregarGrds() {
    CursorEspera espera;
    // While this is set, the activation handler skips ativar, so it never runs on half-loaded
    // grids.
    recarregando_ = true;
    carregar(grdParaReceber_, kConsultaParaReceber, kColunasParaReceber);
    carregar(grdRecebidas_, consultaRegistro(QStringLiteral("TABELA_TRANSF_RECEBIDAS")),
             colunasRegistro("Origem"));
    carregar(grdEnviadas_, consultaRegistro(QStringLiteral("TABELA_TRANSF_ENVIADAS")),
             colunasRegistro("Destino"));
    carregar(grdFiliais_, kConsultaFiliais, kColunasFiliais);
    recarregando_ = false;
}

// colunaErro is the hidden TRA_ERRO column and visiveis the number of leading columns recoloured.
// A row with non-blank error text turns blue only when the switch is on. The Exclusão column is
// red in every row. For example, grdFiliais passes 8 and 5, so Nota, Enviada, Origem, Destino and
// Recebida take the row colour.
void Transferencias::colorirDiferencas(QTableWidget* grade, int colunaErro, int visiveis) {
    const bool marcar = fTransmissaoMarcada(QStringLiteral("02030102"), false);
    for (int r = 0; r < grade->rowCount(); ++r) {
        const bool diferenca = marcar && !texto(grade, r, colunaErro).trimmed().isEmpty();
        for (int c = 0; c < grade->columnCount(); ++c) {
            QTableWidgetItem* item = grade->item(r, c);
            if (!item) continue;
            if (grade->horizontalHeaderItem(c)->text() == QStringLiteral("Exclusão"))
                item->setForeground(kCorExclusao);
            else if (c < visiveis)
                item->setForeground(diferenca ? QBrush(kCorDiferenca) : QBrush());
        }
    }
}

// The receive button follows the pending grid's row count, which overrides the switch used in the
// constructor.
void Transferencias::ativar() {
    botReceber_->setEnabled(grdParaReceber_->rowCount() > 0);
    colorirDiferencas(grdRecebidas_, 6, 4);
    colorirDiferencas(grdEnviadas_, 6, 4);
    colorirDiferencas(grdFiliais_, 8, 5);
}

// Collects the link column of each fully selected row, as QItemSelectionModel::selectedRows
// reports them. With soAtivas, rows whose column 4 holds a value are skipped. In the sent grid
// that column is the Exclusão date, so only notes without a deletion remain.
LinksTransferencia Transferencias::linksSelecionados(QTableWidget* grade, int coluna, bool soAtivas) const {
    LinksTransferencia links;
    for (const QModelIndex& i : grade->selectionModel()->selectedRows()) {
        if (soAtivas && !vazio(valor(grade, i.row(), 4))) continue;
        links.push_back(valor(grade, i.row(), coluna).toLongLong());
    }
    return links;
}

// The progress hook is set on the shared transfer state for the duration of the receipt and
// cleared afterwards. The grids are reloaded before ativar, which reads the new row count.
void Transferencias::botReceber_Click() {
    const LinksTransferencia links = linksSelecionados(grdParaReceber_, 4);
    if (links.empty()) return;
    EstadoTransferencias& e = estadoTransferencias();
    // Each report resets the range, so the bar follows whatever maximum the receiver passes.
    e.pProgresso = [this](int valor, int maximo) {
        barra_->setRange(0, maximo);
        barra_->setValue(valor);
    };
    pReceberTransferencias(
        links, true,
        QStringLiteral("Não foi possível importar a transferência, a base de dados pode estar "
                       "ocupada. Gostaria de tentar novamente?"));
    e.pProgresso = nullptr;
    pCarregarGrds();
    ativar();
}

// Uses the same link column as receiving. The question comes before any change, and any answer
// other than Sim leaves the notes untouched.
void Transferencias::cancelarRecebimento() {
    const LinksTransferencia links = linksSelecionados(grdParaReceber_, 4);
    if (links.empty()) return;
    if (prompt().mensagem(
            QStringLiteral("Esta operação não poderá ser desfeita!\r\nVocê tem certeza que deseja "
                           "cancelar o recebimento desta(s) nota(s) de transferência?"),
            Botoes::SimNao, Icone::Pergunta) != Resposta::Sim)
        return;
    pCancelarTransferencias(links,
                            QStringLiteral("Não foi possível cancelar a(s) transferência(s), a base de dados "
                                           "pode estar ocupada. Gostaria de tentar novamente?"));
    pCarregarGrds();
    ativar();
}

// Sends all selected links together with the subset that has no deletion date. The reload runs
// inside the wait-cursor scope even after a database error. The success message comes after
// ativar, once the cursor is restored.
void Transferencias::botReenviar_Click() {
    // Nothing chosen, nothing to send again.
    const LinksTransferencia todas = linksSelecionados(grdEnviadas_, 5);
    if (todas.empty()) return;
    bool ok = false;
    {
        CursorEspera espera;
        try {
            ok = fReenviarTransferencias(todas, linksSelecionados(grdEnviadas_, 5, true));
        } catch (const DbError& e) {
            prompt().mensagem(e.descricao, Botoes::Ok, Icone::Critico);
        }
        pCarregarGrds();
    }
    ativar();
    if (ok) prompt().mensagem(QStringLiteral("Arquivos Reenviados."), Botoes::Ok, Icone::Informacao);
}

void Transferencias::abrirListagem(QTableWidget* grade, int linha) {
    // Rows outside the grid are ignored.
    if (linha < 0 || linha >= grade->rowCount()) return;
    // The mode, link column and title depend on the tab. Pending notes open in mode 1 with link
    // column 4, and the grid is reloaded afterwards. For example, row "12" from unit "Centro"
    // gives the title "Nota 12 da Unidade Centro". The other tabs open in mode 2.
    if (grade == grdParaReceber_) {
        pListagem(1, valor(grade, linha, 4).toLongLong(),
                  "Nota " + texto(grade, linha, 0) + " da Unidade " + texto(grade, linha, 2));
        // The listing may have received the note.
        pCarregarGrds();
        ativar();
    } else if (grade == grdRecebidas_) {
        pListagem(2, valor(grade, linha, 5).toLongLong(),
                  "Nota " + texto(grade, linha, 0) + " Recebida da Unidade " + texto(grade, linha, 2));
    } else if (grade == grdEnviadas_) {
        pListagem(2, valor(grade, linha, 5).toLongLong(),
                  "Nota " + texto(grade, linha, 0) + " Enviada para a Unidade " + texto(grade, linha, 2));
    } else {
        pListagem(2, valor(grade, linha, 6).toLongLong(),
                  "Nota " + texto(grade, linha, 0) + " Enviada da Unidade " + texto(grade, linha, 2) +
                      " para a Unidade " + texto(grade, linha, 3));
    }
}

// Activation refreshes the button and the colours, except while pCarregarGrds is running.
bool Transferencias::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && !recarregando_) ativar();
    return QDialog::event(e);
}

void Transferencias::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Delete in the pending grid cancels the selected receipts, but only when there is a current row.
// The key is consumed, so the grid never sees it.
bool Transferencias::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == grdParaReceber_ && ev->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(ev)->key() == Qt::Key_Delete && grdParaReceber_->currentRow() >= 0) {
        cancelarRecebimento();
        return true;
    }
    return QDialog::eventFilter(obj, ev);
}

// The window lives in its own scope, so it is destroyed before the menu-rebuild hook runs. The
// hook is skipped when it is unset.
void pAbrirTransferencias() {
    {
        Transferencias janela;
        janela.exec();
    }
    if (const auto& montar = estadoTransferencias().pMontarMenuTransferencias) montar();
}

}  // namespace tarvo
