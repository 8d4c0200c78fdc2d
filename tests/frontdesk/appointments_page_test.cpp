// The appointments page: grid and list, the list's order and reminder buttons, and day
// navigation by calendar days.
#include "clinic/screens/agenda/day_grid.h"
#include "clinic/screens/today/list.h"
#include "clinic/screens/today/today_screen.h"
#include "clinic_screen_fixture.h"
#include "data_list.h"
#include "empty_state.h"
#include "segmented.h"
#include "text.h"

#include <QPushButton>
#include <QToolButton>

namespace {

// Opens the TodayScreen in its appointments form and checks what a user sees after each click:
// which of grid and list is up, the list's rows, the day the arrows lead to and where the header
// buttons sit. The tests get their page from openPage, press real widgets with QTest, call settle,
// and then read the screen's own accessors back. What counts as today comes from the fixture's
// clock, so a test about other dates sets it before opening the page. BeirutPageTest reuses the
// same helpers with the process switched to another time zone.
class AppointmentsPageTest : public ClinicScreenTest
{
protected:
    TodayScreen *openPage() { return open(new TodayScreen(*clinic, true)); }
};

TEST_F(AppointmentsPageTest, SwitchesBetweenGridAndList)
{
    TodayScreen *screen = openPage();
    EXPECT_EQ(screen->titleText()->text(), QStringLiteral("المواعيد"));
    // grid() serves as the test of the mode: it gives a pointer while the grid is up and null once
    // the list has taken its place.
    EXPECT_TRUE(screen->grid());
    EXPECT_EQ(screen->dateButton()->text(), QStringLiteral("اليوم"));
    Segmented *modes = screen->modeSwitch();
    // The segments are areas inside one widget, so the click is aimed at the centre of the
    // segment's rectangle.
    QTest::mouseClick(modes, Qt::LeftButton, {}, modes->segmentRect(QStringLiteral("list")).center());
    settle();
    EXPECT_FALSE(screen->grid());
    ASSERT_TRUE(screen->list());
    EXPECT_EQ(modes->value(), QStringLiteral("list"));
    // An empty day offers booking.
    EXPECT_TRUE(screen->list()->table()->empty()->isVisible());
    EXPECT_TRUE(button(QStringLiteral("حجز موعد")));
    QTest::mouseClick(modes, Qt::LeftButton, {}, modes->segmentRect(QStringLiteral("grid")).center());
    settle();
    EXPECT_TRUE(screen->grid());
}

TEST_F(AppointmentsPageTest, ListInTimeOrderWithRemindersOnBookedPhones)
{
    const auto at = [&](const QString &name, const QString &time, const QString &status,
                        const QString &phone) {
        // A fresh booking already counts as "booked", so only the other states need a second call.
        const QString id = clinic->book(patient(name, phone), local(QStringLiteral("2025-06-02 ") + time));
        if (status != QLatin1String("booked"))
            clinic->setStatus(id, status);
    };
    // Booked out of time order, so the order of insertion cannot pass for a sorted list. Only رنا
    // is both booked and has a phone; each other row lacks one of the two.
    at(QStringLiteral("ليلى"), QStringLiteral("11:00"), QStringLiteral("booked"), QString());
    at(QStringLiteral("سامي"), QStringLiteral("09:30"), QStringLiteral("arrived"), QStringLiteral("0933"));
    at(QStringLiteral("رنا"), QStringLiteral("10:15"), QStringLiteral("booked"), QStringLiteral("0944"));
    at(QStringLiteral("خالد"), QStringLiteral("12:00"), QStringLiteral("cancelled"), QStringLiteral("0955"));

    TodayScreen *screen = openPage();
    screen->setListMode(true);
    settle();
    AppointmentList *list = screen->list();
    ASSERT_TRUE(list);
    DataList *table = list->table();
    QStringList shown;
    for (int r = 0; r < table->rowCount(); ++r) {
        const TableRow &cells = table->model()->row(r);
        // Time, name and state become one string, with ✆ added when the sixth cell holds a widget.
        // One comparison then covers the order, the states and the reminder buttons.
        shown << cells[0].text + QLatin1Char(' ') + cells[1].text + QLatin1Char(' ') + cells[3].text
                + (cells[5].kind == Cell::Kind::Widget ? QStringLiteral(" ✆") : QString());
    }
    EXPECT_EQ(shown,
              QStringList({ QStringLiteral("09:30 سامي في الانتظار"), QStringLiteral("10:15 رنا محجوز ✆"),
                            QStringLiteral("11:00 ليلى محجوز"), QStringLiteral("12:00 خالد ملغى") }));
    EXPECT_EQ(table->model()->row(1)[1].sub, QStringLiteral("0944"));
    EXPECT_EQ(table->model()->row(0)[2].text, QStringLiteral("—"));

    // The lookup by name is unambiguous because a single row, the one at 10:15, has the button.
    auto *remind = table->findChild<QToolButton *>(QStringLiteral("listReminder"));
    ASSERT_TRUE(remind);
    EXPECT_EQ(remind->toolTip(), QStringLiteral("تذكير على واتساب"));
    QTest::mouseClick(remind, Qt::LeftButton);
    // The fake opener records the address instead of opening it. The number is in international
    // form: the leading 0 gives way to 963, so 0944 becomes 963944.
    ASSERT_EQ(fakes.opener->opened.size(), 1);
    EXPECT_TRUE(
        fakes.opener->opened.first().toString().startsWith(QStringLiteral("https://wa.me/963944?text=")));
}

// Day navigation in a zone whose clocks change at midnight.
class BeirutPageTest : public AppointmentsPageTest
{
protected:
    static void SetUpTestSuite()
    {
        // TZ belongs to the whole process, and tzset makes the C library read it again. Setting it
        // for the suite puts it in place before the first fixture is built.
        qputenv("TZ", "Asia/Beirut");
        tzset();
    }
    static void TearDownTestSuite()
    {
        // Sets a fixed zone rather than one saved earlier, so it has to match what the other tests
        // in this process count on.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
};

TEST_F(BeirutPageTest, PreviousAndNextMoveByCalendarDays)
{
    // Steps of 24 hours would fail here. From midnight on 1 April, 24 hours back crosses the
    // 23-hour 31 March and lands on 30 March at 23:00, one day too far.
    const struct
    {
        QDate from;
        bool next;
        QDate to;
    } cases[] = {
        { QDate(2024, 10, 26), true, QDate(2024, 10, 27) }, // a 25-hour day follows
        { QDate(2024, 10, 27), true, QDate(2024, 10, 28) },
        { QDate(2024, 4, 1), false, QDate(2024, 3, 31) }, // a 23-hour day before
        { QDate(2024, 3, 31), false, QDate(2024, 3, 30) },
    };
    // None of the target days is this one, so the button shows a date in all four cases and not
    // the word for today.
    setNow(QStringLiteral("2024-10-26 12:00"));
    TodayScreen *screen = openPage();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString());
        screen->setDay(c.from);
        QTest::mouseClick(c.next ? screen->nextDay() : screen->previousDay(), Qt::LeftButton);
        settle();
        EXPECT_EQ(screen->day(), c.to);
        // The grid keeps a day of its own, so it is checked apart from the screen's.
        EXPECT_EQ(screen->grid()->layout().day(), c.to);
        EXPECT_EQ(screen->dateButton()->text(), c.to.toString(QStringLiteral("yyyy/MM/dd")));
    }
}

TEST_F(AppointmentsPageTest, TheHeaderButtonsKeepTheirPlaceWhenTheDayChanges)
{
    TodayScreen *screen = openPage();
    const QList<QWidget *> actions { screen->modeSwitch(), screen->previousDay(), screen->dateButton(),
                                     screen->nextDay(), button(QStringLiteral("حجز موعد")) };
    // Positions are taken relative to the screen and include the size, so a button that only grows
    // wider also fails the comparison.
    const auto places = [&] {
        QList<QRect> rects;
        for (QWidget *action : actions)
            rects << QRect(action->mapTo(screen, QPoint(0, 0)), action->size());
        return rects;
    };
    const QList<QRect> today = places();
    const struct
    {
        QWidget *press;
        const char *label;
    } steps[] = {
        { screen->nextDay(), "2025/06/03" },
        { screen->nextDay(), "2025/06/04" },
        { screen->previousDay(), "2025/06/03" },
        { screen->previousDay(), "اليوم" },
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.label);
        QTest::mouseClick(step.press, Qt::LeftButton);
        settle();
        EXPECT_EQ(screen->dateButton()->text(), QString::fromUtf8(step.label));
        EXPECT_EQ(places(), today);
    }
    // A date of the widest digits is shown whole, in the same place.
    screen->setDay(QDate(2025, 8, 28));
    settle();
    const QPushButton *date = screen->dateButton();
    EXPECT_EQ(date->text(), QStringLiteral("2025/08/28"));
    // A width below the size hint would mean the label is squeezed, even though text() still
    // returns it whole.
    EXPECT_GE(date->width(), date->sizeHint().width());
    EXPECT_EQ(places(), today);
}

} // namespace
