/*
 * Paints a fixed 36-pixel circle in a pale accent tint and centres the text on it, in a smaller
 * font when the text is too wide.
 */
#include "patient_badge.h"

#include "theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int side = 36;
}

PatientBadge::PatientBadge(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    setFixedSize(sizeHint());
}

QSize PatientBadge::sizeHint() const
{
    return { side, side };
}

void PatientBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::overWhite(Theme::accent, 0.1));
    painter.drawEllipse(rect());
    // Long numbers shrink to stay inside the circle.
    QFont font = bodyFont(13, 600);
    // Leaves 36 - 8 = 28 pixels for the text, 4 free on each side; shrinking stops at 6 points, so
    // a very long text can still be wider.
    const int room = side - 8;
    while (font.pointSizeF() > 6 && QFontMetrics(font).horizontalAdvance(m_text) > room)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    painter.setFont(font);
    painter.setPen(Theme::accent);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
