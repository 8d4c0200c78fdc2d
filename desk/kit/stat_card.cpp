/*
 * Lays an icon tile beside a column of label, value and note, and keeps the value and note
 * elements so that their texts can change later. The note is hidden while empty and then takes no
 * room in the column.
 */
#include "stat_card.h"

#include "icon_tile.h"
#include "text.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

QColor StatCard::valueColor(const QColor &color)
{
    // rgb() leaves the alpha out, so a translucent accent counts as the accent too.
    return color.rgb() == Theme::accent.rgb() ? Theme::text : color;
}

StatCard::StatCard(const QString &label, const QString &value, const QString &icon, const QColor &color,
                   const QString &note, QWidget *parent)
    : Card(parent)
    , m_value(new Text(value, ts(21, { .c = valueColor(color), .w = 600 }), this))
    , m_note(new Text(note, ts(12, { .c = Theme::faint }), this))
{
    // Tiles in a row share its height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(new IconTile(icon, 40, 20, 8, this), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *labelText = new Text(label, ts(13, { .c = Theme::secondary, .w = 500 }), this);
    // With its width ignored, a long label is cut with an ellipsis instead of widening the tile.
    // The value must stay whole, so it shrinks instead.
    labelText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(labelText);
    m_value->setMode(Text::Mode::Shrink);
    column->addWidget(m_value);
    m_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_note->setVisible(!note.isEmpty());
    column->addWidget(m_note);
    // Takes up any spare height, so the texts stay together at the top beside the icon.
    column->addStretch(1);
    row->addLayout(column, 1);
}

void StatCard::setValue(const QString &value)
{
    m_value->setText(value);
}

void StatCard::setNote(const QString &note)
{
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}
