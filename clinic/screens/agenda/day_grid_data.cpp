/*
 * Turns a day's rows into positioned blocks and converts between minutes, pixels and clock times,
 * without touching a widget. The layout's constructor places the blocks first, then widens the
 * given hours to cover them and rounds the range to whole slots; the geometry and scroll functions
 * read that range. A drag is kept apart from the layout: begin copies a block's start and
 * duration, follow changes the live copies, and blockRect can draw a block at those live values.
 */
#include "day_grid_data.h"

#include "time_text.h"

#include <algorithm>
#include <cmath>

bool GridBlock::locked() const
{
    const QString &state = status();
    return state == QLatin1String("done") || state == QLatin1String("in_room");
}

void GridDrag::begin(const GridBlock &block, bool resizing)
{
    id = block.id();
    resize = resizing;
    liveStart = fromStart = block.start;
    liveDuration = fromDuration = block.duration;
    distance = 0;
}

void GridDrag::follow(qreal dy, int slot)
{
    // The total distance is rounded, not each movement, so a slow drag of a pixel at a time still
    // adds up. With 15-minute slots, 70 pixels are 1.59 rows, which rounds to 2 and gives a change
    // of 30 minutes.
    distance += dy;
    const int change = slot * int(std::lround(distance / DayGridLayout::rowHeight));
    if (resize)
        liveDuration = qBound(slot, fromDuration + change, 480);
    else
        liveStart = qBound(0, fromStart + change, qMax(0, 1440 - fromDuration));
}

DayGridLayout::DayGridLayout(const DayRows &rows, const QDate &day, int slot, QPair<int, int> hours)
    : m_blocks(layBlocks(rows, day, slot))
    , m_day(day)
    , m_slot(qMax(1, slot))
    , m_first(hours.first)
    , m_last(hours.second)
{
    for (const GridBlock &block : std::as_const(m_blocks)) {
        if (block.start < m_first)
            m_first = block.start / 60 * 60;
        if (block.end() > m_last)
            m_last = block.end();
    }
    // Rows start on multiples of the slot, and the range must hold a whole number of them or
    // rows() would cut the last one off. With 25-minute slots, 540 to 1080 becomes 525 to 1100.
    m_first = m_first / m_slot * m_slot;
    if ((m_last - m_first) % m_slot != 0)
        m_last += m_slot - (m_last - m_first) % m_slot;
    // At least one row must remain, because minuteAt uses rows() - 1 as its upper bound.
    if (m_last <= m_first)
        m_last = m_first + m_slot;
}

QList<GridBlock> DayGridLayout::layBlocks(const DayRows &rows, const QDate &day, int slot)
{
    QList<GridBlock> blocks;
    blocks.reserve(rows.size());
    for (const DayRow &row : rows) {
        if (row.status == QLatin1String("cancelled"))
            continue;
        const std::optional<QDateTime> start = parseUtc(row.startsAt);
        if (!start)
            continue;
        const std::optional<QDateTime> end = parseUtc(row.endsAt);
        int duration = end ? int(start->secsTo(*end) / 60) : 0;
        // An unreadable end, an end before the start or a length under 5 minutes falls back to one
        // slot.
        if (duration < 5)
            duration = slot;
        GridBlock block;
        block.row = row;
        block.start = int(day.daysTo(start->date())) * 1440 + minuteOfDay(*start);
        block.duration = duration;
        blocks.append(block);
    }
    // The sweep below needs ascending starts; on equal starts the longer block comes first and so
    // gets the earlier column.
    std::stable_sort(blocks.begin(), blocks.end(), [](const GridBlock &a, const GridBlock &b) {
        return a.start != b.start ? a.start < b.start : a.duration > b.duration;
    });

    // Sweep: blocks that overlap, directly or through a chain, form a cluster whose width is
    // split into equal columns; a block takes the first column free at its start.
    qsizetype clusterFrom = 0;
    int latestEnd = -1;
    QList<int> columnEnds; // latest end per column of the current cluster
    const auto close = [&](qsizetype to) {
        const int count = qMax(1, int(columnEnds.size()));
        for (qsizetype k = clusterFrom; k < to; ++k)
            blocks[k].columns = count;
        clusterFrom = to;
        columnEnds.clear();
    };
    for (qsizetype k = 0; k < blocks.size(); ++k) {
        GridBlock &block = blocks[k];
        // A block that starts exactly when the cluster ends does not overlap it and opens a new
        // one.
        if (k > clusterFrom && block.start >= latestEnd)
            close(k);
        // With blocks 540-600, 550-580 and 580-620, the second goes to column 1 and the third
        // reuses column 1, free again at 580; all three end up with columns = 2.
        int column = 0;
        while (column < columnEnds.size() && columnEnds.at(column) > block.start)
            ++column;
        if (column == columnEnds.size())
            columnEnds.append(block.end());
        else
            columnEnds[column] = qMax(columnEnds.at(column), block.end());
        block.column = column;
        latestEnd = qMax(latestEnd, block.end());
    }
    // The last cluster has no later block to close it.
    close(blocks.size());
    return blocks;
}

QRectF DayGridLayout::blockRect(const GridBlock &block, qreal bodyWidth, int start, int duration) const
{
    // At width 308 with two columns, each column is 150 wide and the boxes span 4 to 150 and 154
    // to 300.
    const qreal columnWidth = (bodyWidth - 8) / qMax(1, block.columns);
    const qreal height = qBound<qreal>(18, duration * perMinute() - 3, 9999);
    return { block.column * columnWidth + 4, top(start) + 1, columnWidth - 4, height };
}

int DayGridLayout::minuteAt(qreal y) const
{
    const int row = qBound(0, int(std::floor(y / rowHeight)), rows() - 1);
    return m_first + m_slot * row;
}

int DayGridLayout::scrollTarget(const QDateTime &now) const
{
    // The target may lie before the first row; scrollOffset clamps it.
    const QDateTime local = now.toLocalTime();
    if (local.date() == m_day)
        return minuteOfDay(local) - 60;
    if (!m_blocks.isEmpty())
        return m_blocks.first().start - m_slot;
    return m_first;
}

qreal DayGridLayout::scrollOffset(int target, qreal viewportHeight) const
{
    const qreal greatest = qMax<qreal>(0, contentHeight() - viewportHeight);
    return qBound<qreal>(0, (target - m_first) * perMinute(), greatest);
}

bool DayGridLayout::past(const QDate &day, int minute, const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    if (day < local.date())
        return true;
    return day == local.date() && minute < minuteOfDay(local) - 1;
}

QString DayGridLayout::hm(int minute)
{
    return QStringLiteral("%1:%2")
        .arg(minute / 60, 2, 10, QLatin1Char('0'))
        .arg(minute % 60, 2, 10, QLatin1Char('0'));
}

QDateTime DayGridLayout::at(const QDate &day, int minute)
{
    return QDateTime(day.addDays(minute / 1440), QTime(minute % 1440 / 60, minute % 60));
}

int DayGridLayout::minuteOfDay(const QDateTime &moment)
{
    const QTime time = moment.time();
    return time.hour() * 60 + time.minute();
}
