// The kit's list of lines: updates pair lines by key and change only what changed, so the
// keyboard's line, the scroll of the page around the list and the focus survive; clicks and
// keys tap clickable lines only; the list is as tall as its lines and draws from the start side.
#include "kit_support.h"
#include "line_list.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The key decides whether a line is clickable: i2 is, while p1 or an empty key gives a passive
// line. Without a title the key goes into the text, so calls with the same key alone give the same
// fields, and an updated list can be compared with linesOf() of its keys.
ListLine lineOf(const QString &key, const QString &title = {})
{
    return ListLine { .key = key,
                      .icon = QStringLiteral("receipt"),
                      .iconColor = Theme::text,
                      .title = title.isEmpty() ? QStringLiteral("فاتورة ") + key : title,
                      .subtitle = QStringLiteral("2025/06/02"),
                      .amount = QStringLiteral("1,000 ل.س"),
                      .amountColor = Theme::text,
                      .clickable = key.startsWith(u'i') };
}

QList<ListLine> linesOf(const QStringList &keys)
{
    QList<ListLine> lines;
    for (const QString &key : keys)
        lines << lineOf(key);
    return lines;
}

QStringList keysOf(const LineList &list)
{
    QStringList keys;
    for (int row = 0; row < list.count(); ++row)
        keys << list.line(row).key;
    return keys;
}

// A list in a page that scrolls, as the panels of a page hold it.
struct ScrolledList
{
    QScrollArea area;
    QLineEdit *input = new QLineEdit; // where the focus is before the list takes it
    // Both widgets start without a parent: the column gives them to the page, and setWidget()
    // gives the page to the area. They die with the area, so the pointers last as long as this
    // struct.
    LineList *list = new LineList;

    explicit ScrolledList(const QSize &size = { 500, 400 })
    {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->addWidget(input);
        column->addWidget(list);
        column->addStretch(1);
        area.setWidgetResizable(true);
        area.setWidget(page);
        area.resize(size);
        area.show();
        (void)QTest::qWaitForWindowActive(&area);
        // A widget has the focus only in an active window, hence after the wait. The result of the
        // wait is dropped, so a test that needs the focus must check for it.
        input->setFocus();
    }
};

} // namespace

using LineListTest = KitTest;

TEST_F(LineListTest, AnUpdatePairsLinesByKeyAndKeepsTheKeyboardsLine)
{
    // In each case with a current line, that line changes its row: i2 from 1 to 2, i4 from 3 to 1,
    // i1 from 0 to 2 and, in the last, i1 from 2 to 0. Staying on the old row number would fail.
    const struct
    {
        QStringList before;
        QStringList after;
        QString current; // the keyboard's line before the update
    } cases[] = {
        { { QStringLiteral("i1"), QStringLiteral("i2"), QStringLiteral("i3") },
          { QStringLiteral("p9"), QStringLiteral("i1"), QStringLiteral("i2"), QStringLiteral("i3") },
          QStringLiteral("i2") },
        { { QStringLiteral("i1"), QStringLiteral("i2"), QStringLiteral("i3"), QStringLiteral("i4") },
          { QStringLiteral("i1"), QStringLiteral("i4") },
          QStringLiteral("i4") },
        { { QStringLiteral("i1"), QStringLiteral("i2"), QStringLiteral("i3") },
          { QStringLiteral("i3"), QStringLiteral("p5"), QStringLiteral("i1"), QStringLiteral("i2") },
          QStringLiteral("i1") },
        { { QStringLiteral("i1"), QStringLiteral("i2") }, {}, QString() },
        { {}, { QStringLiteral("i1"), QStringLiteral("p2") }, QString() },
        // Lines without keys of their own pair up in order.
        { { QString(), QString(), QStringLiteral("i1") },
          { QStringLiteral("i1"), QString() },
          QStringLiteral("i1") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.before.join(u',') + QStringLiteral(" → ") + c.after.join(u',')).toStdString());
        LineList list;
        // Attached before the first update so it watches both; in Fatal mode a model that breaks
        // the rules of its row signals aborts the run.
        QAbstractItemModelTester tester(list.lines(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        list.setLines(linesOf(c.before));
        if (!c.current.isEmpty())
            list.setCurrentIndex(list.lines()->index(list.lines()->rowOf(c.current)));
        list.setLines(linesOf(c.after));
        EXPECT_EQ(keysOf(list), c.after);
        // Keys alone wouldn't show a row that kept an old title or click state, so whole lines are
        // compared.
        EXPECT_EQ(list.lines()->lines(), linesOf(c.after));
        if (!c.current.isEmpty() && c.after.contains(c.current)) {
            EXPECT_EQ(list.line(list.currentIndex().row()).key, c.current);
        }
    }
}

TEST_F(LineListTest, ALineAddedAtTheTopInsertsOneRowAndRedrawsNoOther)
{
    LineList list;
    QStringList keys;
    for (int k = 0; k < 1000; ++k)
        keys << QStringLiteral("i%1").arg(k);
    list.setLines(linesOf(keys));
    QSignalSpy inserted(list.lines(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(list.lines(), &QAbstractItemModel::dataChanged);
    QSignalSpy removed(list.lines(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(list.lines(), &QAbstractItemModel::rowsMoved);

    QList<ListLine> next = linesOf(QStringList { QStringLiteral("p1") } + keys);
    next[500].note = QStringLiteral("غير مدفوع");
    list.setLines(next);
    ASSERT_EQ(inserted.size(), 1);
    // rowsInserted carries the parent, the first and the last row, so 0 and 0 mean one row at the
    // top.
    EXPECT_EQ(inserted.first().at(1).toInt(), 0);
    EXPECT_EQ(inserted.first().at(2).toInt(), 0);
    ASSERT_EQ(changed.size(), 1);
    // This is i499, which was row 499 before p1 came in front. Row 500 means the change is
    // announced with the numbering that holds after the insertion.
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 500);
    EXPECT_EQ(changed.first().at(1).toModelIndex().row(), 500);
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_TRUE(moved.isEmpty());
}

TEST_F(LineListTest, AClickTapsAClickableLineOnly)
{
    ScrolledList page;
    LineList *list = page.list;
    list->setLines(linesOf({ QStringLiteral("p1"), QStringLiteral("i2"), QStringLiteral("i3") }));
    settle();
    QSignalSpy tapped(list, &LineList::tapped);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->lineRect(1).center());
    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped.first().first().toInt(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->lineRect(0).center());
    EXPECT_EQ(tapped.size(), 1);
    // Only the keyboard enters the list: a click shows no keyboard line.
    EXPECT_FALSE(list->hasFocus());
}

TEST_F(LineListTest, TheKeyboardMovesThroughTheLinesAndTapsWithEnterOrSpace)
{
    ScrolledList page;
    LineList *list = page.list;
    list->setLines(linesOf({ QStringLiteral("p1"), QStringLiteral("i2"), QStringLiteral("i3") }));
    settle();
    QSignalSpy tapped(list, &LineList::tapped);
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus());
    // Focus by Tab puts the keyboard on row 0, which is the passive p1.
    EXPECT_EQ(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(tapped.isEmpty()); // a payment line is passive
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_EQ(tapped.size(), 2);
    EXPECT_EQ(tapped.at(0).first().toInt(), 1);
    EXPECT_EQ(tapped.at(1).first().toInt(), 2);

    // An update that adds a line above keeps the keyboard on the same line and the focus.
    list->setLines(
        linesOf({ QStringLiteral("i0"), QStringLiteral("p1"), QStringLiteral("i2"), QStringLiteral("i3") }));
    EXPECT_TRUE(list->hasFocus());
    // i3 moved from row 2 to 3 when i0 came in above; keeping the row number would give i2.
    EXPECT_EQ(list->line(list->currentIndex().row()).key, QStringLiteral("i3"));
}

TEST_F(LineListTest, TheListIsAsTallAsItsLinesAndThePageScrollsToTheKeyboardsLine)
{
    ScrolledList page;
    LineList *list = page.list;
    QStringList keys;
    for (int k = 0; k < 300; ++k)
        keys << QStringLiteral("i%1").arg(k);
    QList<ListLine> lines = linesOf(keys);
    // One line with more to show and one with less, so the sum below goes line by line instead of
    // taking one height times 300.
    lines[7].note = QStringLiteral("غير مدفوع");
    lines[8].subtitle.clear();
    lines[8].amount.clear();
    list->setLines(lines);
    settle();
    int total = 0;
    for (const ListLine &line : lines)
        total += list->lineHeight(line);
    EXPECT_EQ(list->height(), total);
    EXPECT_GE(list->lineHeight(lines[8]), 52);
    // Nothing to scroll inside the list: it has its full height, and the page around it does the
    // scrolling.
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    // QRect::bottom() is the last row of pixels inside, one less than top plus height, hence the +
    // 1.
    EXPECT_EQ(list->lineRect(299).bottom() + 1, total);

    QScrollBar *bar = page.area.verticalScrollBar();
    // Makes sure there is a long way to scroll; on a short page the checks below could hold
    // without any scrolling.
    ASSERT_GT(bar->maximum(), 1000);
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_End);
    settle();
    const QRect last = list->lineRect(299);
    // In the coordinates of the area's viewport, so the two checks say that the whole last line is
    // in sight.
    const QPoint top = list->viewport()->mapTo(page.area.viewport(), last.topLeft());
    EXPECT_GE(top.y(), 0);
    EXPECT_LE(top.y() + last.height(), page.area.viewport()->height());
    const int at = bar->value();
    list->setLines(linesOf(QStringList { QStringLiteral("p0") } + keys));
    settle();
    EXPECT_EQ(bar->value(), at);
}

TEST_F(LineListTest, ALineReadsFromTheStartSideWithItsAmountAtTheEnd)
{
    LineList list;
    list.resize(600, 60);
    ListLine line = lineOf(QStringLiteral("i1"));
    line.icon.clear();
    line.subtitle.clear();
    list.setLines({ line });
    list.show();
    settle();
    ASSERT_EQ(list.layoutDirection(), Qt::RightToLeft);
    QImage image(list.viewport()->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    list.viewport()->render(&image);
    // Ink in the right-hand third (the title) and the left-hand third (the amount), none between
    // (the band of the texts, inside a keyboard ring the line may show).
    const auto inkIn = [&](int from, int to) {
        // Looks for one dark pixel in the columns from "from" up to, but not including, "to", in
        // the middle half of the height: for an image 60 high, rows 15 to 44.
        for (int x = from; x < to; ++x)
            for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
                if (qGray(image.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    // At a width of 600 a third is 200: the title is sought in 400 to 599, the amount in 0 to 199.
    // The gap checked is 240 to 359, leaving 40 pixels on both sides for a text that reaches past
    // its third.
    const int third = image.width() / 3;
    EXPECT_TRUE(inkIn(2 * third, image.width()));
    EXPECT_TRUE(inkIn(0, third));
    EXPECT_FALSE(inkIn(third + 40, 2 * third - 40));
}
