/*
 * Paints a rounded square and lets a layout centre a child IconView on it; a child is painted
 * after its parent, so the icon lies on top of the tile.
 */
#include "icon_tile.h"

#include "icon_view.h"
#include "theme.h"

#include <QPainter>
#include <QVBoxLayout>

IconTile::IconTile(const QString &icon, int side, int iconSize, int radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
    setFixedSize(side, side);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new IconView(icon, Theme::secondary, iconSize, this), 0, Qt::AlignCenter);
}

void IconTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::iconTile);
    painter.drawRoundedRect(rect(), m_radius, m_radius);
}
