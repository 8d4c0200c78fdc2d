/*
 * Draws a short text on a rounded tint of its own colour. The widget's sizeHint and paintEvent
 * pass their state to size and paint, which work from their arguments alone.
 */
#include "pill.h"

#include "dir_of.h"
#include "theme.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

namespace {
constexpr qreal padX = 9;
constexpr qreal padY = 3;
} // namespace

Pill::Pill(const QString &text, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Pill::set(const QString &text, const QColor &color)
{
    if (text == m_text && color == m_color)
        return;
    m_text = text;
    m_color = color;
    // The size policy is fixed, so the layout goes by sizeHint and must be told that a new text
    // changed it.
    updateGeometry();
    update();
}

QSizeF Pill::size(const QString &text)
{
    // This must stay the font that paint sets, or the text no longer fits the measured box.
    const QFontMetricsF metrics(bodyFont(12, 500));
    // A text 30 wide and 15 high gives 30 + 2 * 9 = 48 by 15 + 2 * 3 = 21.
    return QSizeF(metrics.horizontalAdvance(text) + 2 * padX, metrics.height() + 2 * padY);
}

QSize Pill::sizeHint() const
{
    const QSizeF s = size(m_text);
    // Rounded up, so 48.2 becomes 49 and the padding is never cut short.
    return QSize(std::ceil(s.width()), std::ceil(s.height()));
}

void Pill::paint(QPainter *painter, const QRectF &rect, const QString &text, const QColor &color,
                 Qt::LayoutDirection)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::overWhite(color, 0.10));
    painter->drawRoundedRect(rect, 6, 6);
    painter->setPen(color);
    painter->setFont(bodyFont(12, 500));
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(dirOf(text));
    option.setWrapMode(QTextOption::NoWrap);
    painter->drawText(rect, text, option);
    painter->restore();
}

void Pill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(&painter, QRectF(rect()), m_text, m_color, layoutDirection());
}
