/*
 * Helpers for the transfer windows' grids. Sizes given in twips become pixels at the primary
 * screen's logical DPI. Grids are read-only and select whole rows. Cells keep the raw value beside
 * the shown text. Dates are shown as days.
 */
#include "exchange/documents/tela_grade.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>

#include "common/datas.h"
#include "common/vb.h"

namespace tarvo {

// Uses the logical horizontal DPI, or 96 when there is no primary screen. The +0.5 rounds to the
// nearest pixel for positive lengths. At 96 DPI, 1440 twips give 96 px.
int fPixels(int vTwips) {
    const QScreen* tela = QGuiApplication::primaryScreen();
    const double dpi = tela ? tela->logicalDotsPerInchX() : 96.0;
    return static_cast<int>(vTwips * dpi / 1440.0 + 0.5);
}

QTableWidget* fNovaGrade(QWidget* parent, const QString& nome, bool variasLinhas) {
    auto* g = new QTableWidget(parent);
    g->setObjectName(nome);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(variasLinhas ? QAbstractItemView::ExtendedSelection
                                     : QAbstractItemView::SingleSelection);
    // A row height of 285 twips: 285 × 96 / 1440 = 19.0, which gives 19 px at 96 DPI.
    g->verticalHeader()->setDefaultSectionSize(fPixels(285));
    g->verticalHeader()->hide();
    g->setAlternatingRowColors(true);
    return g;
}

void pDefinirColuna(QTableWidget* grade, int coluna, const QString& caption, int twips,
                    Qt::Alignment alinhamento) {
    auto* h = new QTableWidgetItem(caption);
    h->setTextAlignment(alinhamento);
    grade->setHorizontalHeaderItem(coluna, h);
    // A width of zero or below leaves Qt's default column width.
    if (twips > 0) grade->setColumnWidth(coluna, fPixels(twips));
}

QTableWidgetItem* fCelula(const QString& texto, const QVariant& valor, Qt::Alignment alinhamento) {
    auto* c = new QTableWidgetItem(texto);
    // The raw value sits under Qt::UserRole, so code reading the grid gets it without parsing the
    // shown text.
    c->setData(Qt::UserRole, valor);
    c->setTextAlignment(alinhamento);
    return c;
}

QString fTextoDia(const QVariant& v) {
    if (vazio(v)) return QString();
    // A QDateTime is formatted with Qt's pattern, where "MM" is the month. Any other non-empty
    // value is taken as a date serial and formatted by FormatData.
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy"));
    return FormatData(v.toDouble(), QStringLiteral("dd/mm/yyyy"));
}

}  // namespace tarvo
