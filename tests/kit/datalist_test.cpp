/*
 * Checks the table against real layouts: how widths are dealt out to columns, which row a click
 * reports, when the empty view takes the place of the rows, and that ten thousand rows can be
 * refreshed and scrolled without losing the place or building every cell. The tests share the
 * three columns and, but for the one on widget cells, the sample rows made at the top. Geometry is
 * read after the list has been resized, shown and settled.
 */
#include "data_list.h"
#include "empty_state.h"
#include "kit_support.h"

#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

// Each row has three cells to match the three columns below; the prefix lets a test swap in rows
// of the same shape with other texts.
QList<TableRow> rows(int count, const QString &prefix = QStringLiteral("مريض"))
{
    QList<TableRow> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result.append({ cellText(prefix + QLatin1Char(' ') + QString::number(i),
                                 { .bold = true, .sub = QStringLiteral("0999") }),
                        Cell::pill(QStringLiteral("محجوز"), Theme::accent), cellText(QString::number(i)) });
    return result;
}

const QList<Col> columns { { .label = QStringLiteral("الاسم"), .flex = 3 },
                           { .label = QStringLiteral("الحالة"), .flex = 1 },
                           { .label = QStringLiteral("تذكير"), .end = true, .width = 90 } };

} // namespace

using Table = KitTest;

TEST_F(Table, FixedColumnKeepsItsWidthAndFlexColumnsShareTheRest)
{
    // At 600 the fixed column takes 90 and leaves 510, split 3 to 1 into 382.5 and 127.5; the last
    // check proves that the spans fill the width with no gap at the end.
    for (const qreal width : { 600.0, 1000.0 }) {
        const auto spans = DataList::spans(columns, width);
        ASSERT_EQ(spans.size(), 3);
        EXPECT_DOUBLE_EQ(spans[2].second, 90);
        EXPECT_DOUBLE_EQ(spans[0].second, (width - 90) * 3 / 4);
        EXPECT_DOUBLE_EQ(spans[1].second, (width - 90) / 4);
        EXPECT_DOUBLE_EQ(spans[0].first, 0);
        EXPECT_DOUBLE_EQ(spans[2].first + spans[2].second, width);
    }

    DataList list(columns);
    list.setRows(rows(3));
    for (const int width : { 700, 1100 }) {
        list.resize(width, 400);
        list.show();
        settle();
        const QRect fixed = list.cellRect(0, 2);
        EXPECT_EQ(fixed.width(), 90);
        // Right to left: the first column is at the right-hand side, the end column at the left.
        EXPECT_GT(list.cellRect(0, 0).left(), list.cellRect(0, 1).left());
        EXPECT_LT(fixed.left(), list.cellRect(0, 1).left());
        EXPECT_EQ(fixed.left(), DataList::padding);
    }
}

TEST_F(Table, ClickOnTheSecondRowTapsIndexOne)
{
    DataList list(columns);
    int tapped = -1;
    list.setOnTap([&](int row) { tapped = row; });
    list.setRows(rows(5));
    list.resize(800, 400);
    list.show();
    settle();
    const QRect second = list.view()->visualRect(list.model()->index(1));
    // At least, not exactly: a row may be taller than the constant, for instance to hold a second
    // line.
    EXPECT_GE(second.height(), DataList::rowHeight);
    QTest::mouseClick(list.view()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(tapped, 1);
}

TEST_F(Table, NoRowsShowsTheHeaderAndTheEmptyView)
{
    DataList list(columns);
    auto *empty = new EmptyState(QStringLiteral("calendar"), QStringLiteral("لا مواعيد في هذا اليوم"));
    list.setEmpty(empty);
    list.resize(800, 400);
    list.show();
    settle();
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(list.view()->isVisible());
    list.setRows(rows(2));
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(list.view()->isVisible());
    // Going back to no rows must bring the same empty view again, so it has to outlive the time
    // when rows were shown.
    list.setRows({});
    EXPECT_TRUE(empty->isVisible());
}

TEST_F(Table, RefreshKeepsTheScrollPosition)
{
    DataList list(columns);
    list.setRows(rows(10000));
    list.resize(900, 600);
    list.show();
    settle();
    QScrollBar *bar = list.view()->verticalScrollBar();
    // The list is 600 high with its header, so the part that scrolls is no taller than that and
    // the range can come out larger than this bound.
    EXPECT_GE(bar->maximum(), 10000 * DataList::rowHeight - 600);
    bar->setValue(200000);
    list.setRows(rows(10000, QStringLiteral("محدث")));
    settle();
    EXPECT_EQ(bar->value(), 200000);
    // Ten more rows change the range of the bar as well as the texts, and the place must still
    // hold.
    list.setRows(rows(10010, QStringLiteral("محدث")));
    settle();
    EXPECT_EQ(bar->value(), 200000);
}

TEST_F(Table, WidgetCellsAreBuiltOnlyForRowsInView)
{
    DataList list(columns);
    int built = 0;
    QList<TableRow> data;
    for (int i = 0; i < 10000; ++i)
        data.append({ cellText(QString::number(i)), cellText(QStringLiteral("—")),
                      Cell::custom([&built](QWidget *parent) {
                          ++built;
                          return new QPushButton(QStringLiteral("تذكير"), parent);
                      }) });
    list.setRows(data);
    list.resize(900, 600);
    list.show();
    settle();
    EXPECT_GT(list.builtWidgets(), 0);
    // The two extra rows allow for one partly seen at the top and one at the bottom: with rows 50
    // high this would be 12 + 2 = 14.
    EXPECT_LE(list.builtWidgets(), 600 / DataList::rowHeight + 2);
    EXPECT_EQ(built, list.builtWidgets());
    list.view()->verticalScrollBar()->setValue(300000);
    settle();
    EXPECT_LE(list.builtWidgets(), 600 / DataList::rowHeight + 2);
    // This counter never goes down, so it also catches widgets built for the rows that the jump
    // passed over.
    EXPECT_LT(built, 40);
}
