#include "card.h"

#include "theme.h"

#include <QChildEvent>
#include <QPainter>
#include <QPainterPath>

class Card::Rim : public QWidget
{
public:
    explicit Rim(Card *card)
        : QWidget(card)
        , m_card(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outside;
        outside.addRect(rect());
        QPainterPath inside;
        inside.addRoundedRect(box, m_card->radius(), m_card->radius());
        // What lies outside the rounded corners takes the colour of what is behind the card.
        const QWidget *behind = m_card->parentWidget();
        painter.fillPath(outside.subtracted(inside),
                         behind ? behind->palette().color(QPalette::Window) : Theme::surface);
        painter.setPen(QPen(Theme::border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, m_card->radius(), m_card->radius());
    }

private:
    Card *m_card;
};

Card::Card(QWidget *parent, qreal radius)
    : QFrame(parent)
    , m_radius(radius)
    , m_background(Theme::surface)
{
    m_rim = new Rim(this);
    m_rim->raise();
}

void Card::setBackground(const QColor &color)
{
    m_background = color;
    update();
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

void Card::resizeEvent(QResizeEvent *event)
{
    m_rim->setGeometry(rect());
    m_rim->raise();
    QFrame::resizeEvent(event);
}

void Card::childEvent(QChildEvent *event)
{
    QFrame::childEvent(event);
    if (event->added() && m_rim && event->child() != m_rim && event->child()->isWidgetType())
        m_rim->raise();
}
