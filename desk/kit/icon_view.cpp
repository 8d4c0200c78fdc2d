/*
 * Draws one named icon through Icons::pixmap at every paint, so a new name, colour or screen pixel
 * ratio shows with the next repaint and no image is kept here.
 */
#include "icon_view.h"

#include "icons.h"

#include <QPainter>

IconView::IconView(const QString &name, const QColor &color, int size, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_color(color)
    , m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void IconView::setName(const QString &name)
{
    m_name = name;
    update();
}

void IconView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, Icons::pixmap(m_name, m_color, m_size, devicePixelRatioF()));
}
