/*
 * Lays out one row from left to right in reading order and paints its background. The child
 * widgets draw the tile and the texts; paintEvent adds only what lies behind them, chosen from the
 * cursor's selection property, m_clickable and m_hovered. The enter and leave handlers keep
 * m_hovered current and ask for a repaint.
 */
#include "list_row.h"

#include "click_guard.h"
#include "icon_tile.h"
#include "list_cursor.h"
#include "text.h"
#include "theme.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>

ListRow::ListRow(const QString &icon, const QString &title, const QString &subtitle, QWidget *trailing,
                 QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
    , m_title(new Text(title, ts(14, { .w = 500 }), this))
    , m_subtitle(new Text(subtitle, ts(12.5, { .c = Theme::secondary }), this))
{
    setAttribute(Qt::WA_Hover);
    m_row->setContentsMargins(10, 8, 10, 8);
    m_row->setSpacing(12);
    if (!icon.isEmpty()) {
        m_tile = new IconTile(icon, 36, 18, 8, this);
        m_row->addWidget(m_tile, 0, Qt::AlignVCenter);
    }
    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    // Equal stretches above and below keep the texts centred in the row's height, also when the
    // subtitle is hidden and takes no space.
    lines->addStretch(1);
    lines->addWidget(m_title);
    lines->addWidget(m_subtitle);
    lines->addStretch(1);
    // An ignored width lets the layout give a text less than it asks for, so a long title cannot
    // widen the row.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_row->addLayout(lines, 1);
    setMinimumHeight(52);
    setTrailing(trailing);
}

void ListRow::setTitle(const QString &title)
{
    m_title->setText(title);
}

void ListRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void ListRow::setTrailing(QWidget *trailing)
{
    // Deleting the old widget also takes it out of the layout. On the constructor's call
    // m_trailing is still null and the delete does nothing.
    delete m_trailing;
    m_trailing = trailing;
    if (m_trailing)
        m_row->addWidget(m_trailing, 0, Qt::AlignVCenter);
}

void ListRow::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ListRow::paintEvent(QPaintEvent *)
{
    // The keyboard's selection shows over the hover.
    if (ListCursor::isSelected(this)) {
        QPainter painter(this);
        ListCursor::paintSelection(&painter, QRectF(rect()), 8);
        return;
    }
    if (!m_clickable || !m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::rowHover);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void ListRow::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void ListRow::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void ListRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt keeps sending the mouse to the widget that was pressed, so a release can arrive from
    // outside the row; that one is no click.
    if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        ClickGuard::arm(this);
        Q_EMIT clicked();
    } else {
        QWidget::mouseReleaseEvent(event);
    }
}
