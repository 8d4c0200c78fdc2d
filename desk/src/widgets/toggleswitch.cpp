/*
 * Draws a labelled on/off switch and leaves the checked state, clicks and keys to QAbstractButton.
 * The size hints, the track's place and the label's area share the same constants, so a change to
 * one moves them all. Positions are worked out for a left-to-right row and mirrored by
 * QStyle::visualRect.
 */
#include "toggleswitch.h"

#include "dirof.h"
#include "theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextOption>

namespace {
constexpr int trackWidth = 40;
constexpr int trackHeight = 22;
constexpr int thumbMargin = 3;
constexpr int gap = 12;
constexpr int rowHeight = 40;
} // namespace

ToggleSwitch::ToggleSwitch(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(label);
    setCheckable(true);
    setFont(bodyFont(14));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(label.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    // With a label 50 px wide the hint is 50 + 12 + 40 + 4 = 106 px; without one the gap goes too,
    // leaving 44.
    const int textWidth = text().isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(text()) + gap;
    return QSize(textWidth + trackWidth + 4, rowHeight);
}

QSize ToggleSwitch::minimumSizeHint() const
{
    return QSize(trackWidth + 4, rowHeight);
}

QRect ToggleSwitch::trackRect() const
{
    // The track sits at the end side of the row, with 2 px for the focus ring.
    const QRect logical(width() - trackWidth - 2, (height() - trackHeight) / 2, trackWidth, trackHeight);
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

bool ToggleSwitch::hitButton(const QPoint &point) const
{
    // The whole row toggles the switch, label included.
    return rect().contains(point);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QRect track = trackRect();
    if (!text().isEmpty()) {
        const QRect labelArea = QStyle::visualRect(layoutDirection(), rect(),
                                                   QRect(0, 0, width() - trackWidth - 2 - gap, height()));
        // AlignAbsolute keeps the label on the side the row's layout gives it. The text direction
        // set below comes from the label itself and would otherwise flip left and right.
        QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute
                           | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
        option.setTextDirection(dirOf(text()));
        option.setWrapMode(QTextOption::NoWrap);
        painter.setFont(font());
        painter.setPen(Theme::ink);
        painter.drawText(QRectF(labelArea), text(), option);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? Theme::primary : Theme::outline);
    painter.drawRoundedRect(QRectF(track), trackHeight / 2.0, trackHeight / 2.0);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::overWhite(Theme::primary, 0.45), 1.5));
        // The radius grows by the same 1.5 px as the rectangle, so the ring stays parallel to the
        // track.
        painter.drawRoundedRect(QRectF(track).adjusted(-1.5, -1.5, 1.5, 1.5), trackHeight / 2.0 + 1.5,
                                trackHeight / 2.0 + 1.5);
        painter.setPen(Qt::NoPen);
    }
    // On puts the thumb at the end side: the left in a right-to-left row.
    const int thumb = trackHeight - 2 * thumbMargin;
    const bool atLeft = isChecked() == isRightToLeft();
    // In a left-to-right row 200 px wide the track starts at 158 and the thumb is 16 px: off puts
    // it at 161, on at 179. The + 1 is there because QRect::right() is the last pixel inside, not
    // the edge.
    const int x = atLeft ? track.left() + thumbMargin : track.right() + 1 - thumbMargin - thumb;
    painter.setBrush(Theme::surface);
    painter.drawEllipse(QRectF(x, track.top() + thumbMargin, thumb, thumb));
}
