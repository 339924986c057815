#pragma once
// What the transfer windows share: sizes given in twips as the screens were drawn, grids of whole
// rows filled from a query, dates shown as days.

#include <QString>
#include <QTableWidget>
#include <QVariant>

namespace tarvo {

// A length in twips (1/1440 inch) in pixels of this screen.
int fPixels(int vTwips);
// A read-only grid selecting whole rows.
QTableWidget* fNovaGrade(QWidget* parent, const QString& nome, bool variasLinhas);
// Caption, width in twips (0 leaves it) and alignment of a column.
void pDefinirColuna(QTableWidget* grade, int coluna, const QString& caption, int twips,
                    Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignVCenter);
// A cell with its text and, under Qt::UserRole, the value read.
QTableWidgetItem* fCelula(const QString& texto, const QVariant& valor = QVariant(),
                          Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignVCenter);
// A date serial as "dd/mm/yyyy" ("" for Null).
QString fTextoDia(const QVariant& v);

}  // namespace tarvo
