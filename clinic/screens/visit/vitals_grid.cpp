/*
 * Lays fields out in a grid whose column count follows the width, recomputed on each resize and
 * each added field, so that labels keep to one line while the tried counts allow it.
 */
#include "vitals_grid.h"

#include "field.h"
#include "text.h"

#include <algorithm>

#include <QGridLayout>

VitalsGrid::VitalsGrid(QWidget *parent)
    : QWidget(parent)
    , m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(spacing);
    m_grid->setVerticalSpacing(12);
}

void VitalsGrid::add(Field *field)
{
    m_fields.append(field);
    // No layout has zero columns, so arrange() can't return early and leave the new field
    // unplaced.
    m_columns = 0;
    arrange();
}

void VitalsGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

int VitalsGrid::columnsFor(int width) const
{
    int widest = 0;
    for (Field *field : m_fields) {
        if (auto *label = field->findChild<Text *>(QString(), Qt::FindDirectChildrenOnly))
            widest = std::max(widest, label->sizeHint().width());
    }
    const int count = int(m_fields.size());
    // Seven fields try 7, 4, then 3 columns, and fall back to 2 untested. With no fields the guard
    // skips division by zero and the result is 1.
    for (const int columns : { count, (count + 1) / 2, (count + 2) / 3 }) {
        if (columns >= 1 && (width - (columns - 1) * spacing) / columns >= widest)
            return columns;
    }
    return std::max(1, (count + 3) / 4);
}

void VitalsGrid::arrange()
{
    const int columns = columnsFor(width());
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (Field *field : std::as_const(m_fields))
        m_grid->removeWidget(field);
    // QGridLayout never drops columns, so old stretches would keep width for emptied ones.
    for (int column = 0; column < m_grid->columnCount(); ++column)
        m_grid->setColumnStretch(column, 0);
    for (qsizetype k = 0; k < m_fields.size(); ++k)
        m_grid->addWidget(m_fields.at(k), int(k) / columns, int(k) % columns);
    for (int column = 0; column < columns; ++column)
        m_grid->setColumnStretch(column, 1);
}
