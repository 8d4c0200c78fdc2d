/*
 * Draws a row of equal segments and turns mouse and keyboard input into one chosen key. Mouse
 * release, Space and the arrow keys meet in click, which emits the signals, while setValue changes
 * the choice silently. Painting and hit testing both take their areas from segmentRect, so what is
 * drawn is what reacts, in mirrored layouts too. The choice is kept as a key; the focus mark and
 * the hover are indexes into the options.
 */
#include "segmented.h"

#include "focus_ring.h"
#include "theme.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace {
constexpr int segmentHeight = 40;
constexpr int padding = 16;
constexpr qreal radius = 8;

QFont labelFont(bool chosen)
{
    return bodyFont(13.5, chosen ? 600 : 500);
}
} // namespace

Segmented::Segmented(const QList<SegmentOption> &options, bool clearable, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_clearable(clearable)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Without tracking, move events come only while a button is held down, and the hover shade
    // would not follow the mouse.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Segmented::setValue(const QString &key)
{
    // A key that no option has clears the choice; the focus mark then stays where it was.
    m_value = indexOf(key) >= 0 ? key : QString();
    if (!m_value.isEmpty())
        m_focusIndex = indexOf(m_value);
    update();
}

QSize Segmented::sizeHint() const
{
    // Measured in the heavier weight of a chosen label, so the size does not depend on the choice.
    // Three options with a widest label of 50 ask for 3 * (50 + 2 * 16) = 246.
    const QFontMetrics metrics(labelFont(true));
    int widest = 0;
    for (const SegmentOption &option : m_options)
        widest = std::max(widest, metrics.horizontalAdvance(option.label));
    return QSize(int(m_options.size()) * (widest + 2 * padding), segmentHeight);
}

QSize Segmented::minimumSizeHint() const
{
    return sizeHint();
}

int Segmented::indexOf(const QString &key) const
{
    for (int i = 0; i < m_options.size(); ++i)
        if (m_options[i].key == key)
            return i;
    return -1;
}

QRect Segmented::segmentRect(int index) const
{
    // Both edges come from the whole width, not from a rounded segment width, so neighbours meet
    // without gaps and the last one ends at the widget's edge: a width of 100 in three gives 0,
    // 33, 66, 100. The count is at least 1 to keep the division valid.
    const int count = std::max<int>(1, int(m_options.size()));
    const int left = width() * index / count;
    const int right = width() * (index + 1) / count;
    const QRect logical(left, 0, right - left, height());
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

QRect Segmented::segmentRect(const QString &key) const
{
    const int index = indexOf(key);
    return index < 0 ? QRect() : segmentRect(index);
}

int Segmented::indexAt(const QPoint &point) const
{
    for (int i = 0; i < m_options.size(); ++i)
        if (segmentRect(i).contains(point))
            return i;
    return -1;
}

void Segmented::click(int index)
{
    // indexAt gives -1 when the button is released outside the segments.
    if (index < 0 || index >= m_options.size())
        return;
    const QString key = m_options[index].key;
    m_focusIndex = index;
    const QString next = (key == m_value && m_clearable) ? QString() : key;
    const bool changed = next != m_value;
    // The new value is stored before the signals go out, so a slot that reads value() already sees
    // it. After a clearing click valueChanged carries an empty key, but activated still carries
    // the key clicked.
    m_value = next;
    update();
    if (changed)
        Q_EMIT valueChanged(m_value);
    Q_EMIT activated(key);
}

void Segmented::mouseMoveEvent(QMouseEvent *event)
{
    const int hovered = indexAt(event->position().toPoint());
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void Segmented::leaveEvent(QEvent *)
{
    m_hovered = -1;
    update();
}

void Segmented::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        click(indexAt(event->position().toPoint()));
}

void Segmented::keyPressEvent(QKeyEvent *event)
{
    // Left and Right move on screen: in a right-to-left control Left goes to the next segment.
    const int forward = isRightToLeft() ? Qt::Key_Left : Qt::Key_Right;
    const int backward = isRightToLeft() ? Qt::Key_Right : Qt::Key_Left;
    if (event->key() == forward || event->key() == backward) {
        const int step = event->key() == forward ? 1 : -1;
        const int index = m_focusIndex + step;
        // A step onto the segment already chosen moves only the mark, because a click there would
        // clear a clearable control. Past either end nothing moves, yet the key still counts as
        // handled.
        if (index >= 0 && index < m_options.size() && m_options[index].key != m_value)
            click(index);
        else if (index >= 0 && index < m_options.size())
            m_focusIndex = index;
        update();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        click(m_focusIndex);
        return;
    }
    QWidget::keyPressEvent(event);
}

void Segmented::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on pixel centres, so it comes out sharp.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, radius, radius);
    painter.fillPath(outline, Theme::surface);
    painter.save();
    // The clip keeps the square fills of the end segments inside the rounded corners. It is
    // dropped before the outline is drawn over them.
    painter.setClipPath(outline);
    for (int i = 0; i < m_options.size(); ++i) {
        const QRect area = segmentRect(i);
        const bool chosen = m_options[i].key == m_value;
        if (chosen)
            painter.fillRect(area, Theme::overWhite(Theme::ink, 0.08));
        else if (i == m_hovered)
            painter.fillRect(area, Theme::overWhite(Theme::ink, 0.04));
        painter.setFont(labelFont(chosen));
        painter.setPen(chosen ? Theme::ink : Theme::muted);
        painter.drawText(area, Qt::AlignCenter, m_options[i].label);
        if (i > 0) {
            painter.setPen(QPen(Theme::outline, 1));
            // QRect::right() is left + width - 1, so one is added to reach the edge shared with
            // the previous segment, which lies to the right here.
            const qreal x = isRightToLeft() ? area.right() + 1 : area.left();
            painter.drawLine(QPointF(x, 0), QPointF(x, height()));
        }
        // The keyboard's ring marks the segment that Space would click.
        if (i == m_focusIndex && FocusRing::shows(this))
            FocusRing::paint(&painter, QRectF(area).adjusted(3, 3, -3, -3), 6);
    }
    painter.restore();
    painter.setPen(QPen(Theme::outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}
