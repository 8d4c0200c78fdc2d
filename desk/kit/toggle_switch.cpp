/*
 * Paints a checkable button as a sliding switch with an optional label. QAbstractButton holds the
 * text and the checked state, and paintEvent() reads both afresh each time. The geometry is worked
 * out for a left-to-right row and then mirrored by QStyle::visualRect(), so the label area and
 * trackRect() swap sides together. The size hints reserve the same ring room that the focus ring
 * is painted in.
 */
#include "toggle_switch.h"

#include "dir_of.h"
#include "focus_ring.h"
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
// Room around the track for the focus ring.
constexpr int ringRoom = 4;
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
    const int textWidth = text().isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(text()) + gap;
    return QSize(textWidth + trackWidth + 2 * ringRoom, rowHeight);
}

QSize ToggleSwitch::minimumSizeHint() const
{
    // Leaves the label out, so a layout may shrink the row to 48 pixels: the track and its ring
    // room.
    return QSize(trackWidth + 2 * ringRoom, rowHeight);
}

QRect ToggleSwitch::trackRect() const
{
    // The track sits at the end side of the row, with room for the focus ring around it.
    const QRect logical(width() - trackWidth - ringRoom, (height() - trackHeight) / 2, trackWidth,
                        trackHeight);
    // In a 200 pixel wide widget the track starts at x = 156, or at x = 4 once mirrored.
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

bool ToggleSwitch::hitButton(const QPoint &point) const
{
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
        const QRect labelArea = QStyle::visualRect(
            layoutDirection(), rect(), QRect(0, 0, width() - trackWidth - ringRoom - gap, height()));
        // The side follows the widget's direction; AlignAbsolute keeps it there whatever direction
        // dirOf() gives the text.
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
    if (FocusRing::shows(this)) {
        const QRectF ring = QRectF(track).adjusted(-ringRoom, -ringRoom, ringRoom, ringRoom);
        FocusRing::paint(&painter, ring, ring.height() / 2);
    }
    // On puts the thumb at the end side: the left in a right-to-left row.
    const int thumb = trackHeight - 2 * thumbMargin;
    // Off in a left-to-right row and on in a right-to-left row both give true. The thumb is 16
    // wide, so it starts 3 or 21 pixels into the track, leaving a margin of 3 either way.
    const bool atLeft = isChecked() == isRightToLeft();
    const int x = atLeft ? track.left() + thumbMargin : track.right() + 1 - thumbMargin - thumb;
    painter.setBrush(Theme::surface);
    painter.drawEllipse(QRectF(x, track.top() + thumbMargin, thumb, thumb));
}
