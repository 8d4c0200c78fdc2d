/*
 * Arranges items in wrapped rows, like words in a paragraph. Measuring and positioning share one
 * routine, place, so heightForWidth and setGeometry break the rows at the same points. The layout
 * owns its items, and a change to them or to the spacings invalidates it so that Qt asks for the
 * sizes again.
 */
#include "flow_layout.h"

#include <QGuiApplication>
#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , m_horizontal(horizontalSpacing)
    , m_vertical(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt hands over ownership, so each item is deleted here, from the front until null reports
    // an empty list.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::setSpacings(int horizontal, int vertical)
{
    m_horizontal = horizontal;
    m_vertical = vertical;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Gives null for an index out of range, which Qt relies on to find the end of a layout.
    return m_items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    // A height of 0 will do: place reads the width and the top of the area but not its height.
    return place(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // The largest single item in each direction, since rows can shrink to one item each.
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One row of everything: the widest the layout wants to be.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The gap is added from the second visible item on: widths 50 and 30 with a spacing of 8
        // give 88.
        width += hint.width() + (shown++ ? m_horizontal : 0);
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool rightToLeft = parentWidget() ? parentWidget()->isRightToLeft()
                                            : QGuiApplication::layoutDirection() == Qt::RightToLeft;
    // Rows are gathered first so that each row's items can be centred on its height.
    struct Row
    {
        QList<QLayoutItem *> items;
        int height = 0;
    };
    QList<Row> rows(1);
    int used = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // In a width of 100 with a spacing of 8, items 40, 40 and 30 wide need 40, 88 and 126, so
        // the third starts a new row with used = 30.
        const int needed = used == 0 ? hint.width() : used + m_horizontal + hint.width();
        // An item too wide for the area stays in the row it would start; without used > 0 an empty
        // row would come before it.
        if (used > 0 && needed > area.width()) {
            rows.append(Row {});
            used = hint.width();
        } else {
            used = needed;
        }
        rows.last().items.append(item);
        rows.last().height = std::max(rows.last().height, hint.height());
    }
    int y = area.top();
    bool first = true;
    for (const Row &row : rows) {
        if (row.items.isEmpty())
            continue;
        if (!first)
            y += m_vertical;
        first = false;
        int offset = 0;
        for (QLayoutItem *item : row.items) {
            const QSize hint = item->sizeHint();
            const int width = std::min(hint.width(), area.width());
            if (apply) {
                // QRect::right() is the last pixel inside, so + 1 gives the true edge: in an area
                // from 0 to 99, a first item 40 wide starts at 60.
                const int x = rightToLeft ? area.right() + 1 - offset - width : area.left() + offset;
                item->setGeometry(QRect(x, y + (row.height - hint.height()) / 2, width, hint.height()));
            }
            offset += width + m_horizontal;
        }
        y += row.height;
    }
    const QMargins margins = contentsMargins();
    return y - area.top() + margins.top() + margins.bottom();
}
