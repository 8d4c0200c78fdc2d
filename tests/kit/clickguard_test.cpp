// The second click of a double click, made at the same point of the screen, when the first one
// changed what lies under the pointer: it must not reach the widget that took the place.
#include "buttons.h"
#include "click_guard.h"
#include "data_list.h"
#include "kit_support.h"
#include "list_row.h"
#include "screen_clicks.h"

#include <functional>

#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// A window whose first page holds one clickable source; a click on it turns to the second
// page, filled by a button that counts its clicks.
struct TwoPages
{
    QWidget window;
    QStackedWidget *pages = nullptr;
    QWidget *source = nullptr; // where the first click lands
    QPushButton *under = nullptr; // what lies there after it
    int sourceClicks = 0;
    int underClicks = 0;

    explicit TwoPages(const std::function<QWidget *(TwoPages &, QWidget *page)> &makeSource)
    {
        window.resize(600, 400);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        pages = new QStackedWidget(&window);
        column->addWidget(pages);
        auto *first = new QWidget;
        auto *firstColumn = new QVBoxLayout(first);
        firstColumn->setContentsMargins(0, 0, 0, 0);
        source = makeSource(*this, first);
        firstColumn->addWidget(source);
        pages->addWidget(first);
        under = Buttons::filled(QStringLiteral("طباعة"));
        under->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        QObject::connect(under, &QPushButton::clicked, under, [this] { ++underClicks; });
        pages->addWidget(under);
        window.show();
    }

    void turn()
    {
        ++sourceClicks;
        pages->setCurrentIndex(1);
    }
};

QWidget *filledButton(TwoPages &test, QWidget *page)
{
    QPushButton *button = Buttons::filled(QStringLiteral("وافق المريض"), page);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QObject::connect(button, &QPushButton::clicked, button, [&test] { test.turn(); });
    return button;
}

QWidget *iconButton(TwoPages &test, QWidget *page)
{
    // An icon button in the middle of the page.
    auto *box = new QWidget(page);
    auto *line = new QVBoxLayout(box);
    QToolButton *button = Buttons::icon(QStringLiteral("trash"), QStringLiteral("حذف"), box);
    line->addWidget(button, 0, Qt::AlignCenter);
    QObject::connect(button, &QToolButton::clicked, button, [&test] { test.turn(); });
    return box;
}

QWidget *listRow(TwoPages &test, QWidget *page)
{
    auto *row = new ListRow(QStringLiteral("person"), QStringLiteral("سعاد حداد"), QStringLiteral("ملف 12"),
                            nullptr, page);
    row->setClickable(true);
    QObject::connect(row, &ListRow::clicked, row, [&test] { test.turn(); });
    return row;
}

QWidget *tableRow(TwoPages &test, QWidget *page)
{
    auto *list = new DataList({ { .label = QStringLiteral("المريض") } }, page);
    list->setRows({ { cellText(QStringLiteral("سعاد حداد")) }, { cellText(QStringLiteral("باسل")) } });
    list->setOnTap([&test](int) { test.turn(); });
    return list;
}

// The point of the screen the first click is made at.
QPoint spotOf(const TwoPages &test)
{
    if (auto *list = qobject_cast<DataList *>(test.source)) {
        const QRect first = list->view()->visualRect(list->model()->index(0));
        return list->view()->viewport()->mapToGlobal(first.center());
    }
    if (auto *button = test.source->findChild<QToolButton *>())
        return ScreenClicks::centreOf(button);
    return ScreenClicks::centreOf(test.source);
}

const struct
{
    const char *name;
    QWidget *(*make)(TwoPages &, QWidget *);
} sources[] = {
    { "filled button", filledButton },
    { "icon button", iconButton },
    { "list row", listRow },
    { "table row", tableRow },
};

} // namespace

using ClickGuardTest = KitTest;

TEST_F(ClickGuardTest, TheSecondClickDoesNotReachWhatTookThePlace)
{
    for (const auto &source : sources) {
        SCOPED_TRACE(source.name);
        TwoPages test(source.make);
        settle();
        ScreenClicks clicks(&test.window);
        const QPoint spot = spotOf(test);
        ASSERT_TRUE(clicks.under(spot) == test.source || test.source->isAncestorOf(clicks.under(spot)));

        // Press, release, press, double click, release; the page turns between the clicks.
        clicks.doubleClick(spot, [&] {
            settle();
            ASSERT_EQ(clicks.under(spot), test.under) << "the first click changed what is under the pointer";
        });
        settle();
        EXPECT_EQ(test.sourceClicks, 1);
        EXPECT_EQ(test.underClicks, 0);
        EXPECT_FALSE(test.under->isDown());

        // Once the interval has passed, a click there is an ordinary click.
        clicks.later();
        clicks.click(spot);
        EXPECT_EQ(test.underClicks, 1);
    }
}

TEST_F(ClickGuardTest, ADoubleClickMadeBeforeTheProgramTurnsItsLoop)
{
    // Both clicks reach the program before it handles anything else; the first turns the page
    // at once, and Qt makes the second press a double click.
    TwoPages test(filledButton);
    settle();
    const QPoint spot = spotOf(test);
    QWindow *window = test.window.windowHandle();
    ASSERT_TRUE(window);
    QTest::mouseDClick(window, Qt::LeftButton, {}, window->mapFromGlobal(spot));
    settle();
    EXPECT_EQ(test.sourceClicks, 1);
    EXPECT_EQ(test.underClicks, 0);
    EXPECT_FALSE(test.under->isDown());
}

TEST_F(ClickGuardTest, ClicksThatReachTheSourceOrAnotherPlaceGoThrough)
{
    // A button that stays where it is takes both clicks of a double click.
    QWidget window;
    window.resize(400, 200);
    auto *line = new QHBoxLayout(&window);
    QPushButton *next = Buttons::outlined(QStringLiteral("اليوم التالي"), &window);
    QPushButton *other = Buttons::outlined(QStringLiteral("اليوم السابق"), &window);
    line->addWidget(next);
    line->addWidget(other);
    int nextClicks = 0;
    int otherClicks = 0;
    QObject::connect(next, &QPushButton::clicked, next, [&] { ++nextClicks; });
    QObject::connect(other, &QPushButton::clicked, other, [&] { ++otherClicks; });
    window.show();
    settle();
    ScreenClicks clicks(&window);
    clicks.doubleClick(ScreenClicks::centreOf(next), [] { settle(); });
    EXPECT_EQ(nextClicks, 2);

    // A quick click somewhere else is a click of its own.
    clicks.click(ScreenClicks::centreOf(other));
    EXPECT_EQ(otherClicks, 1);
}

TEST_F(ClickGuardTest, AMenuEntryPickedLeavesNothingForTheSecondClick)
{
    // A row action picked from a menu: the menu closes and the page turns; what lay below the
    // entry is not clicked by the second click at that spot.
    TwoPages test([](TwoPages &pages, QWidget *page) -> QWidget * {
        QPushButton *more = Buttons::outlined(QStringLiteral("المزيد"), page);
        QObject::connect(more, &QPushButton::clicked, more, [&pages, more] {
            auto *menu = new QMenu(more);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->setObjectName(QStringLiteral("rowMenu"));
            QAction *entry = menu->addAction(QStringLiteral("إلغاء الموعد"));
            QObject::connect(entry, &QAction::triggered, more, [&pages] { pages.turn(); });
            menu->popup(pages.window.mapToGlobal(pages.window.rect().center()));
        });
        return more;
    });
    settle();
    ScreenClicks clicks(&test.window);
    clicks.click(ScreenClicks::centreOf(test.source));
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = test.window.findChild<QMenu *>(QStringLiteral("rowMenu"))) && menu->isVisible());
    ASSERT_TRUE(menu->windowHandle());
    QAction *entry = menu->actions().constFirst();
    const QPoint spot = menu->mapToGlobal(menu->actionGeometry(entry).center());
    ScreenClicks onMenu(menu);

    // The pick, then a quick second click at the same spot, on the window below.
    onMenu.click(spot);
    settle();
    ASSERT_EQ(test.sourceClicks, 1);
    ASSERT_EQ(clicks.under(spot), test.under);
    clicks.click(spot);
    settle();
    EXPECT_EQ(test.underClicks, 0);

    // Once the interval has passed, a click there is an ordinary click.
    clicks.later();
    clicks.click(spot);
    EXPECT_EQ(test.underClicks, 1);
}
