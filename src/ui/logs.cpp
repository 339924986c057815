/*
 * Shows two read-only log windows, one for activity and one for orders, each built around a grid
 * filled from a query. Both build their grid with novaGrade from a fixed column table. preencher
 * runs the SQL through fLinhasBaseOnLine and turns each value into an item according to its column
 * kind, keeping the raw value in the user role. Logs adds two filter check boxes that rerun the
 * query when clicked. It also has a panel laid over the grid that shows the full history of a
 * double-clicked row until Voltar hides it.
 */
#include "ui/logs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "common/datas.h"
#include "db/dberro.h"
#include "store/logs.h"

namespace tarvo {

namespace {

// One grid column: its header caption, its width, its horizontal alignment and its kind, which
// decides how preencher renders each value.
struct Coluna {
    const char* caption;
    int largura;  // pixels (1/15 of the twips of the original grid)
    Qt::Alignment alinhamento;
    enum Tipo { Texto, DataHora, Data, Marca } tipo;
};

// Creates a grid with no rows and one column per entry, headed and sized in the same order. It
// cannot be edited, selects one whole row at a time, hides its row header and uses 20-pixel rows.
QTableWidget* novaGrade(QWidget* pai, const std::vector<Coluna>& colunas) {
    auto* g = new QTableWidget(0, static_cast<int>(colunas.size()), pai);
    g->setObjectName("grdLogs");
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid's widths were made for a small font (Arial 8.25).
    QFont fonte("Liberation Sans");
    fonte.setPointSizeF(8.25);
    g->setFont(fonte);
    g->horizontalHeader()->setFont(fonte);
    g->verticalHeader()->setVisible(false);
    g->verticalHeader()->setDefaultSectionSize(20);
    for (int i = 0; i < static_cast<int>(colunas.size()); ++i) {
        g->setHorizontalHeaderItem(i, new QTableWidgetItem(QString::fromUtf8(colunas[i].caption)));
        g->setColumnWidth(i, colunas[i].largura);
    }
    return g;
}

// A null or invalid value gives empty text; any other value is read as a double and formatted with
// the date, plus the time when comHora is set.
QString textoData(const QVariant& v, bool comHora) {
    if (v.isNull() || !v.isValid()) return QString();
    return FormatData(v.toDouble(), comHora ? "dd/mm/yyyy hh:nn:ss" : "dd/mm/yyyy");
}

// Fills the grid from the rows of the query; a failed query leaves the grid as it was.
void preencher(QTableWidget* g, const std::vector<Coluna>& colunas, const QString& sql) {
    std::vector<std::vector<QVariant>> linhas;
    try {
        linhas = fLinhasBaseOnLine(sql);
    } catch (const DbError&) {
        return;
    }
    // Clearing to zero rows first discards every old item, so the new row count starts with empty
    // cells.
    g->setRowCount(0);
    g->setRowCount(static_cast<int>(linhas.size()));
    for (int l = 0; l < static_cast<int>(linhas.size()); ++l) {
        // Values are matched to columns by position. A row with fewer values than columns leaves
        // its last cells without items, and extra values are ignored. For example, 4 columns and 3
        // values leave column 3 empty.
        for (int c = 0; c < static_cast<int>(colunas.size()) && c < static_cast<int>(linhas[l].size()); ++c) {
            const QVariant& v = linhas[l][c];
            auto* item = new QTableWidgetItem;
            switch (colunas[c].tipo) {
                case Coluna::DataHora:
                case Coluna::Data:
                    item->setText(textoData(v, colunas[c].tipo == Coluna::DataHora));
                    break;
                case Coluna::Marca:
                    // Read-only check box: any non-zero value is True.
                    item->setData(Qt::CheckStateRole, v.toDouble() != 0 ? Qt::Checked : Qt::Unchecked);
                    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                    break;
                case Coluna::Texto:
                    item->setText(v.isNull() ? QString() : v.toString());
                    break;
            }
            // The raw value is kept under UserRole, and pMostrarHistorico reads the full text from
            // there rather than from the shown text.
            item->setData(Qt::UserRole, v);
            // Every cell is centred vertically on top of its column's horizontal alignment.
            item->setTextAlignment(colunas[c].alinhamento | Qt::AlignVCenter);
            g->setItem(l, c, item);
        }
    }
}

// The order here must follow the fields of fConsultaLogs, since preencher places values by index.
const std::vector<Coluna>& colunasLogs() {
    static const std::vector<Coluna> c = {
        {"Data/Hora", 115, Qt::AlignHCenter, Coluna::DataHora},
        {"Histórico", 175, Qt::AlignLeft, Coluna::Texto},
        {"Pendente", 57, Qt::AlignHCenter, Coluna::Marca},
        {"Qtd Pendencias", 87, Qt::AlignHCenter, Coluna::Texto},
    };
    return c;
}

const std::vector<Coluna>& colunasPedidos() {
    static const std::vector<Coluna> c = {
        {"Número Recebido", 97, Qt::AlignHCenter, Coluna::Texto},
        {"Alterado para", 70, Qt::AlignHCenter, Coluna::Texto},
        {"Recebido", 67, Qt::AlignHCenter, Coluna::Data},
        {"Unidade Negocio", 133, Qt::AlignLeft, Coluna::Texto},
        {"Atualizado", 67, Qt::AlignHCenter, Coluna::Data},
    };
    return c;
}

}  // namespace

// ---- Logs -------------------------------------------------------------------------------------

Logs::Logs(QWidget* parent) : TelaBase("Logs de Atividade", true, parent) {
    setObjectName("Logs");
    setFixedSize(472, 380);
    grdLogs_ = novaGrade(this, colunasLogs());
    grdLogs_->setGeometry(9, topo() + 8, width() - 18, 260);
    auto* filtro = new QGroupBox("Filtrar Registros", this);
    filtro->setGeometry(9, topo() + 276, 300, 56);
    chkPendentes_ = new QCheckBox("Pendentes", filtro);
    chkPendentes_->setObjectName("chkFiltro0");
    chkPendentes_->setGeometry(12, 24, 120, 22);
    chkEstiveram_ = new QCheckBox("Estiveram Pendentes", filtro);
    chkEstiveram_->setObjectName("chkFiltro1");
    chkEstiveram_->setGeometry(136, 24, 160, 22);
    // Both filters start checked, so the first query asks for both. clicked fires only on user
    // clicks, so setting the state here runs no query.
    chkPendentes_->setChecked(true);
    chkEstiveram_->setChecked(true);
    connect(chkPendentes_, &QCheckBox::clicked, this, &Logs::pProcessar);
    connect(chkEstiveram_, &QCheckBox::clicked, this, &Logs::pProcessar);

    // The history panel covers the window while one entry is read.
    painel_ = new QWidget(this);
    painel_->setObjectName("painelHistorico");
    painel_->setAutoFillBackground(true);
    // The panel covers the grid and the filter box, and stays hidden until a row is
    // double-clicked.
    painel_->setGeometry(9, topo() + 6, width() - 18, height() - topo() - 12);
    txtHistorico_ = new QPlainTextEdit(painel_);
    txtHistorico_->setObjectName("txtHistorico");
    txtHistorico_->setReadOnly(true);
    txtHistorico_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fonte("Liberation Sans");
    fonte.setPointSizeF(8.25);
    txtHistorico_->setFont(fonte);
    txtHistorico_->setGeometry(0, 0, painel_->width(), painel_->height() - 34);
    botVoltar_ = new QPushButton("&Voltar", painel_);
    botVoltar_->setObjectName("botVoltar");
    botVoltar_->setAutoDefault(false);
    botVoltar_->setGeometry(painel_->width() - 90, painel_->height() - 28, 90, 26);
    painel_->hide();
    connect(botVoltar_, &QPushButton::clicked, this, [this] {
        painel_->hide();
        grdLogs_->setFocus();
    });
    connect(grdLogs_, &QTableWidget::cellDoubleClicked, this,
            [this](int linha, int) { pMostrarHistorico(linha); });

    // The grid is filled once on construction; afterwards only the filter clicks refill it.
    pProcessar();
}

void Logs::pProcessar() {
    preencher(grdLogs_, colunasLogs(), fConsultaLogs(chkPendentes_->isChecked(), chkEstiveram_->isChecked()));
}

void Logs::pMostrarHistorico(int linha) {
    // The history text comes from column 1; a row whose short query result left no item there
    // shows nothing.
    const QTableWidgetItem* item = grdLogs_->item(linha, 1);
    if (!item) return;
    // The log keeps CR LF; the box shows each as one line break.
    txtHistorico_->setPlainText(item->data(Qt::UserRole).toString().replace("\r\n", "\n"));
    // raise keeps the panel above the grid while it is shown.
    painel_->show();
    painel_->raise();
    botVoltar_->setFocus();
}

// ---- LogsPedidos ------------------------------------------------------------------------------

LogsPedidos::LogsPedidos(QWidget* parent) : TelaBase("Logs de Pedidos", true, parent) {
    setObjectName("LogsPedidos");
    setFixedSize(472, 320);
    grdLogs_ = novaGrade(this, colunasPedidos());
    // With no filter box, the grid fills the window below topo() with 9-pixel margins.
    grdLogs_->setGeometry(9, topo() + 8, width() - 18, height() - topo() - 17);
    pProcessar();
}

void LogsPedidos::pProcessar() {
    // This query takes no filters, so each call reloads the same set.
    preencher(grdLogs_, colunasPedidos(), fConsultaLogsPedidos());
}

}  // namespace tarvo
