// The day grid's layout without widgets: clusters and columns, the time range, geometry, past
// slots, time texts and the drag steps.
#include "clinic/screens/agenda/day_grid_data.h"
#include "time_text.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// The grid counts minutes from the midnight that starts this day: 10:00 is 600, and 00:30 on the
// next day is 1470.
const QDate kDay(2025, 6, 2);

// "HH:mm-HH:mm" on kDay (an end of "-" is none), with an id and a status.
DayRow appt(const QString &id, const QString &span, const QString &status = QStringLiteral("booked"))
{
    // An end before the start is on the next day.
    const QStringList parts = span.split(u'-');
    const QTime from = QTime::fromString(parts.value(0), QStringLiteral("HH:mm"));
    // Turns a local time into the stored UTC text. Text that is no time is passed through
    // unchanged, which is how "nonsense-10:30" yields a row with an unreadable start.
    const auto moment = [from](const QString &text) {
        const QTime time = QTime::fromString(text, QStringLiteral("HH:mm"));
        // For "23:30-00:30" the end is earlier than the start and so lands on the next day. The
        // start itself equals from and stays on kDay.
        const QDate date = from.isValid() && time < from ? kDay.addDays(1) : kDay;
        return time.isValid() ? utcText(QDateTime(date, time)) : text;
    };
    DayRow row;
    row.id = id;
    row.status = status;
    row.startsAt = moment(parts.value(0));
    row.endsAt = parts.value(1) == QLatin1String("-") ? QString() : moment(parts.value(1));
    return row;
}

// Each block as "id:start/duration@column/columns" in layout order.
QStringList described(const QList<GridBlock> &blocks)
{
    // Writes blocks as text so a failed comparison is easy to read: "b:615/30@1/2" is block b from
    // 10:15 for 30 minutes, in the second of two columns, as columns count from 0.
    QStringList out;
    for (const GridBlock &b : blocks)
        out << QStringLiteral("%1:%2/%3@%4/%5")
                   .arg(b.id())
                   .arg(b.start)
                   .arg(b.duration)
                   .arg(b.column)
                   .arg(b.columns);
    return out;
}

// In the chain, b overlaps both a and c, while c starts just as a ends. So c takes column 0 again,
// yet all three belong to one cluster and share its count of two columns. An end equal to the next
// start is no overlap.
TEST(DayGridLayoutTest, BlocksClusterIntoColumns)
{
    const struct
    {
        const char *name;
        DayRows rows;
        QStringList expected;
    } cases[] = {
        { "a chain of three overlaps makes two columns",
          { appt(QStringLiteral("a"), QStringLiteral("10:00-10:30")),
            appt(QStringLiteral("b"), QStringLiteral("10:15-10:45")),
            appt(QStringLiteral("c"), QStringLiteral("10:30-11:00")) },
          { QStringLiteral("a:600/30@0/2"), QStringLiteral("b:615/30@1/2"),
            QStringLiteral("c:630/30@0/2") } },
        { "the longer of two equal starts comes first",
          { appt(QStringLiteral("short"), QStringLiteral("10:00-10:30")),
            appt(QStringLiteral("long"), QStringLiteral("10:00-11:00")) },
          { QStringLiteral("long:600/60@0/2"), QStringLiteral("short:600/30@1/2") } },
        { "back to back blocks do not overlap",
          { appt(QStringLiteral("a"), QStringLiteral("10:00-10:30")),
            appt(QStringLiteral("b"), QStringLiteral("10:30-11:00")) },
          { QStringLiteral("a:600/30@0/1"), QStringLiteral("b:630/30@0/1") } },
        { "cancelled and unreadable rows are left out",
          { appt(QStringLiteral("gone"), QStringLiteral("10:00-10:30"), QStringLiteral("cancelled")),
            appt(QStringLiteral("bad"), QStringLiteral("nonsense-10:30")),
            appt(QStringLiteral("kept"), QStringLiteral("11:00-11:15"), QStringLiteral("no_show")) },
          { QStringLiteral("kept:660/15@0/1") } },
        { "no end or under 5 minutes is one slot long",
          { appt(QStringLiteral("none"), QStringLiteral("09:00--")),
            appt(QStringLiteral("tiny"), QStringLiteral("12:00-12:03")) },
          { QStringLiteral("none:540/15@0/1"), QStringLiteral("tiny:720/15@0/1") } },
        { "a block past midnight keeps counting minutes",
          { appt(QStringLiteral("late"), QStringLiteral("23:30-00:30")) },
          { QStringLiteral("late:1410/60@0/1") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is the slot length in minutes. It is also the duration given to a
        // block with no end or one that is too short, such as 12:00-12:03.
        EXPECT_EQ(described(DayGridLayout::layBlocks(c.rows, kDay, 15)), c.expected);
    }
}

// Starts and ends widen differently. A block at 09:20 (560) pulls the start back to the whole
// hour, 540, and not just to the slot at 555. An end at 18:40 (1120) goes on to the next slot
// border, 1125. Blocks inside the working hours change nothing.
TEST(DayGridLayoutTest, RangeWidensToTheBlocksAndWholeSlots)
{
    const struct
    {
        const char *name;
        DayRows rows;
        int slot;
        QPair<int, int> hours;
        int first;
        int last;
    } cases[] = {
        { "working hours alone", {}, 15, { 600, 1080 }, 600, 1080 },
        { "an early block starts the grid at its whole hour",
          { appt(QStringLiteral("a"), QStringLiteral("09:20-09:40")) },
          15,
          { 600, 1080 },
          540,
          1080 },
        { "a late end extends to the next slot",
          { appt(QStringLiteral("a"), QStringLiteral("18:00-18:40")) },
          15,
          { 600, 1080 },
          600,
          1125 },
        { "hours not on the slot round outwards", {}, 20, { 610, 1075 }, 600, 1080 },
        { "past midnight",
          { appt(QStringLiteral("a"), QStringLiteral("23:30-00:30")) },
          15,
          { 600, 1080 },
          600,
          1470 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const DayGridLayout layout(c.rows, kDay, c.slot, c.hours);
        EXPECT_EQ(layout.first(), c.first);
        EXPECT_EQ(layout.last(), c.last);
        // Both ends lie on slot borders, so the division leaves no remainder: (1080 - 600) / 15 is
        // 32 rows.
        EXPECT_EQ(layout.rows(), (c.last - c.first) / c.slot);
    }
}

TEST(DayGridLayoutTest, Geometry)
{
    const DayGridLayout twenty({}, kDay, 20, { 600, 1080 });
    // A slot is 44 px high whatever its length, so 20 minutes give 44 / 20 = 2.2 px per minute.
    // The 480 minutes make 24 rows, with 8 px added to the content height.
    EXPECT_DOUBLE_EQ(twenty.perMinute(), 2.2);
    EXPECT_DOUBLE_EQ(twenty.contentHeight(), 24 * 44 + 8);
    EXPECT_EQ(twenty.minuteAt(0), 600);
    // A position maps to the start of the slot it falls in, so 43.9 px is still the first slot and
    // 44 px the second. Positions outside are held to the first slot and to the last one's start,
    // 1080 - 20 = 1060.
    EXPECT_EQ(twenty.minuteAt(43.9), 600);
    EXPECT_EQ(twenty.minuteAt(44), 620);
    EXPECT_EQ(twenty.minuteAt(-30), 600);
    EXPECT_EQ(twenty.minuteAt(99999), 1060);

    const DayRows rows { appt(QStringLiteral("a"), QStringLiteral("10:00-10:30")),
                         appt(QStringLiteral("b"), QStringLiteral("10:15-10:45")),
                         appt(QStringLiteral("c"), QStringLiteral("10:30-11:00")),
                         appt(QStringLiteral("q"), QStringLiteral("12:00-12:15")),
                         appt(QStringLiteral("t"), QStringLiteral("13:00-13:10")) };
    const DayGridLayout layout(rows, kDay, 15, { 600, 1080 });
    // Blocks come in order of start, so indexes 3 and 4 below are q and t.
    const QList<GridBlock> &blocks = layout.blocks();
    // Three overlapping blocks are each half the body (W = 808: (808 - 8) / 2 - 4).
    EXPECT_EQ(layout.blockRect(blocks[0], 808), QRectF(4, 1, 396, 2 * 44 - 3));
    // The second column starts 400 px further right. The top is 15 minutes down, 44 px, plus the 1
    // px inset. The height is two slots less 3 px, 85.
    EXPECT_EQ(layout.blockRect(blocks[1], 808), QRectF(404, 45, 396, 2 * 44 - 3));
    EXPECT_DOUBLE_EQ(layout.blockRect(blocks[3], 808).height(), 41); // shows the second line
    // Ten minutes keep their true height: 10 * 44 / 15 - 3 = 26.33. The 15 minute block gets 44 -
    // 3 = 41, and the height needed for a second line lies between the two.
    EXPECT_NEAR(layout.blockRect(blocks[4], 808).height(), 26.33, 0.01); // does not
    EXPECT_GE(layout.blockRect(blocks[3], 808).height(), DayGridLayout::secondLineHeight);
    EXPECT_LT(layout.blockRect(blocks[4], 808).height(), DayGridLayout::secondLineHeight);
}

// Now is 10:07, minute 607. A start two minutes back (605) is past, while one minute back (606) is
// not yet. On other days the date decides, whatever the minute.
TEST(DayGridLayoutTest, PastSlotsAndTimeTexts)
{
    const QDateTime now(kDay, QTime(10, 7));
    const struct
    {
        QDate day;
        int minute;
        bool past;
    } cases[] = {
        { kDay, 600, true },
        { kDay, 615, false },
        { kDay, 605, true },
        { kDay, 606, false },
        { kDay.addDays(-1), 1400, true },
        { kDay.addDays(1), 0, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString().toStdString() + " " + std::to_string(c.minute));
        EXPECT_EQ(DayGridLayout::past(c.day, c.minute, now), c.past);
    }
    EXPECT_EQ(DayGridLayout::hm(605), QStringLiteral("10:05"));
    // The text keeps counting hours past 24, while at() turns the same minute into a real moment:
    // 1455 is 1440 + 15, so 00:15 on the next day.
    EXPECT_EQ(DayGridLayout::hm(1455), QStringLiteral("24:15"));
    EXPECT_EQ(DayGridLayout::at(kDay, 1455), QDateTime(kDay.addDays(1), QTime(0, 15)));
}

// A move changes the start and keeps the duration; a resize does the reverse. Steps are whole 15
// minute slots of 44 px added to the original value, so a block at 10:05 goes to 10:20 and keeps
// its odd five minutes. The latest start for 30 minutes is 1440 - 30 = 1410.
TEST(DayGridLayoutTest, DragStepsInWholeSlotsWithinLimits)
{
    const struct
    {
        const char *name;
        QString span;
        bool resize;
        qreal dy;
        int start;
        int duration;
    } cases[] = {
        { "10:05 moved 44 px goes to 10:20", QStringLiteral("10:05-10:20"), false, 44, 620, 15 },
        { "21 px is still in place", QStringLiteral("10:05-10:20"), false, 21, 605, 15 },
        { "22 px rounds to one slot", QStringLiteral("10:05-10:20"), false, 22, 620, 15 },
        { "not before 00:00", QStringLiteral("00:30-01:00"), false, -440, 0, 30 },
        { "not after 24:00", QStringLiteral("23:00-23:30"), false, 440, 1410, 30 },
        { "resize keeps one slot", QStringLiteral("10:00-10:30"), true, -400, 600, 15 },
        { "resize stops at 480", QStringLiteral("10:00-10:30"), true, 44 * 40, 600, 480 },
        { "resize by one slot", QStringLiteral("10:00-10:30"), true, 44, 600, 45 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<GridBlock> blocks
            = DayGridLayout::layBlocks({ appt(QStringLiteral("a"), c.span) }, kDay, 15);
        // first() needs a block to be there, so the test stops here if the layout dropped the row.
        ASSERT_EQ(blocks.size(), 1);
        GridDrag drag;
        drag.begin(blocks.first(), c.resize);
        // follow() takes the distance since the last call, and rounding applies to the sum. For 22
        // px the two calls give 11 each: alone each would round to no step, together they make
        // half a slot, which rounds up to one.
        drag.follow(c.dy / 2, 15);
        drag.follow(c.dy / 2, 15);
        EXPECT_EQ(drag.liveStart, c.start);
        EXPECT_EQ(drag.liveDuration, c.duration);
    }
}

TEST(DayGridLayoutTest, FirstScrollTarget)
{
    const DayRows rows { appt(QStringLiteral("a"), QStringLiteral("12:00-12:30")),
                         appt(QStringLiteral("b"), QStringLiteral("11:30-11:45")) };
    const DayGridLayout layout(rows, kDay, 15, { 600, 1080 });
    EXPECT_EQ(layout.scrollTarget(QDateTime(kDay, QTime(14, 10))), 790); // today: now - 60
    // On another day the target is one slot before the earliest block, 690 - 15 = 675. The
    // earliest is b, although it comes second in rows.
    EXPECT_EQ(layout.scrollTarget(QDateTime(kDay.addDays(-1), QTime(9, 0))), 675); // earliest - slot
    const DayGridLayout empty({}, kDay, 15, { 600, 1080 });
    // Without blocks, and on a day that is not today, the target is the start of the grid.
    EXPECT_EQ(empty.scrollTarget(QDateTime(kDay.addDays(1), QTime(9, 0))), 600);
    // The offset is in pixels from the top of the grid: 75 minutes make 220 px. It is held between
    // 0 and the content height less the visible 300 px, so the view does not scroll past either
    // end.
    EXPECT_DOUBLE_EQ(layout.scrollOffset(675, 300), (675 - 600) * 44.0 / 15);
    EXPECT_DOUBLE_EQ(layout.scrollOffset(100, 300), 0);
    EXPECT_DOUBLE_EQ(layout.scrollOffset(5000, 300), layout.contentHeight() - 300);
}

} // namespace
