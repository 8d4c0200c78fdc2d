#pragma once

#include "clinic/day_row.h"

#include <optional>

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>

// One appointment placed on the day grid: its row, its start and length in wall-clock minutes
// of the day shown, and its column within its cluster of overlapping appointments.
struct GridBlock
{
    DayRow row;
    int start = 0;
    int duration = 0;
    int column = 0;
    int columns = 1;

    int end() const { return start + duration; }
    const QString &id() const { return row.id; }
    const QString &status() const { return row.status; }
    // Done and in-room appointments can be neither moved nor resized.
    bool locked() const;
};

// A move or resize of one block while the mouse drags it. Both change in whole slots from
// where the block stood when the drag began.
struct GridDrag
{
    QString id;
    bool resize = false;
    int liveStart = 0;
    int liveDuration = 0;
    int fromStart = 0;
    int fromDuration = 0;
    qreal distance = 0; // vertical pixels dragged so far

    bool running() const { return !id.isEmpty(); }
    bool changed() const { return liveStart != fromStart || liveDuration != fromDuration; }
    void begin(const GridBlock &block, bool resizing);
    // Adds a vertical movement (pixels) at the given slot length.
    void follow(qreal dy, int slot);
    void clear() { *this = GridDrag(); }
};

// The layout of one day on the grid, without widgets: the blocks, the time range and its rows,
// and the geometry of everything drawn. Minute m of the grid is the wall-clock time m minutes
// after the shown day's midnight (rows after midnight read "24:15").
class DayGridLayout
{
public:
    static constexpr qreal rowHeight = 44;
    static constexpr qreal gutterWidth = 64; // then a 1-pixel divider, then the body
    static constexpr qreal handleHeight = 9;
    static constexpr qreal secondLineHeight = 40; // blocks at least this high show a second line

    DayGridLayout() = default;
    DayGridLayout(const DayRows &rows, const QDate &day, int slot, QPair<int, int> hours);

    const QList<GridBlock> &blocks() const { return m_blocks; }
    QDate day() const { return m_day; }
    int slot() const { return m_slot; }
    int first() const { return m_first; } // S: the first row's minute
    int last() const { return m_last; } // E: the minute the last row ends
    int rows() const { return (m_last - m_first) / m_slot; }
    qreal perMinute() const { return rowHeight / m_slot; }
    qreal contentHeight() const { return rows() * rowHeight + 8; }

    // Distance from the body's top of a minute.
    qreal top(int minute) const { return (minute - m_first) * perMinute(); }
    // The block's box in the body, x measured from the start edge (the right in right to left),
    // at the given start and duration (a dragged block's live ones).
    QRectF blockRect(const GridBlock &block, qreal bodyWidth, int start, int duration) const;
    QRectF blockRect(const GridBlock &block, qreal bodyWidth) const
    {
        return blockRect(block, bodyWidth, block.start, block.duration);
    }
    // The slot under a vertical position of the body.
    int minuteAt(qreal y) const;
    // The minute the first scroll of the day aims at, and the scroll offset it gives.
    int scrollTarget(const QDateTime &now) const;
    qreal scrollOffset(int target, qreal viewportHeight) const;

    // The day's rows as blocks, skipping cancelled and unreadable ones, in columns per cluster.
    static QList<GridBlock> layBlocks(const DayRows &rows, const QDate &day, int slot);
    // Whether a minute of the day is past at `now`.
    static bool past(const QDate &day, int minute, const QDateTime &now);
    // "HH:MM", the hour not wrapped at 24.
    static QString hm(int minute);
    // The wall-clock moment of a grid minute.
    static QDateTime at(const QDate &day, int minute);
    static int minuteOfDay(const QDateTime &moment);

private:
    QList<GridBlock> m_blocks;
    QDate m_day;
    int m_slot = 15;
    int m_first = 600;
    int m_last = 1080;
};
