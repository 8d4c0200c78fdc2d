/*
 * Draws a rounded tile with an icon on it and the name beside it, all scaled from one height.
 * sizeHint() and paintEvent() both use nameFont(), so the measured width fits the painted text; a
 * change to the proportions must be made in both.
 */
#include "wordmark.h"

#include "icons.h"
#include "theme.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

namespace {
const QString kName = QStringLiteral("Halvora");
}

Wordmark::Wordmark(int height, QWidget *parent)
    : QWidget(parent)
    , m_height(height)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(kName);
}

QFont Wordmark::nameFont() const
{
    QFont font = bodyFont(m_height * 0.82, 700);
    font.setFamilies({ Theme::plexFamily, Theme::notoFamily });
    font.setLetterSpacing(QFont::PercentageSpacing, 98);
    return font;
}

QSize Wordmark::sizeHint() const
{
    const QFontMetricsF metrics(nameFont());
    // The tile, a gap of 0.3 of the height and the name: at height 40 the text starts 52 pixels
    // in.
    const qreal width = m_height + m_height * 0.3 + metrics.horizontalAdvance(kName);
    // Rounded up with a pixel to spare, so that a fractional advance does not cut the last letter.
    return { int(std::ceil(width)) + 1, m_height };
}

void Wordmark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal h = m_height;
    const QSize hint = sizeHint();
    // Place the whole mark at the start side of the widget.
    const qreal left = layoutDirection() == Qt::RightToLeft ? width() - hint.width() : 0;

    const QRectF tile(left, 0, h, h);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::ink);
    painter.drawRoundedRect(tile, h * 0.24, h * 0.24);
    const QPixmap mark
        = Icons::pixmap(QStringLiteral("wordmark-mark"), Qt::white, int(h * 0.7), devicePixelRatioF());
    // The icon takes 0.7 of the tile, which leaves 0.15 on each side.
    painter.drawPixmap(QPointF(left + h * 0.15, h * 0.15), mark);

    painter.setPen(Theme::ink);
    painter.setFont(nameFont());
    painter.setLayoutDirection(Qt::LeftToRight);
    const QRectF textRect(left + h * 1.3, 0, width() - h * 1.3, h);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter, kName);
}
