// The day grid driven by the mouse on the appointments page: moves, resizes, refusals, the
// block menu, booking on empty slots and the first scroll.
#include "clinic/screens/agenda/day_grid.h"
#include "clinic/screens/appointments/book_dialog.h"
#include "clinic/screens/appointments/front_desk_links.h"
#include "clinic/screens/today/today_screen.h"
#include "clinic_screen_fixture.h"
#include "segmented.h"
#include "text.h"
#include "toast.h"

#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Drives the day grid with synthetic mouse events and checks three things after a gesture: the
// stored row, the toast and where the block is drawn. A test first writes appointments with at(),
// then opens the page with gridOn(), asks the grid for the geometry of a block or slot, and sends
// mouse events to the grid's body at those points. The expected distances rest on one scale: 44
// pixels stand for 15 minutes, and slot minutes count from midnight, so 600 is 10:00. The gesture
// helpers end in settle(), so that the writes and redraws a release sets off have run before the
// checks.
class DayGridTest : public ClinicScreenTest
{
protected:
    // The appointments page on a day, in grid mode.
    DayGrid *gridOn(const QDate &day)
    {
        // The second argument chooses the page: true gives the appointments page with its grid,
        // while the board tests pass false. The day is set before settle(), so the grid handed
        // back already shows that day's blocks.
        screen = open(new TodayScreen(*clinic, true));
        screen->setDay(day);
        settle();
        DayGrid *grid = screen->grid();
        // EXPECT and not ASSERT, because a fatal assertion can stand only in a function returning
        // void. A null grid is therefore reported here but still returned to the caller.
        EXPECT_TRUE(grid);
        return grid;
    }

    // Books through the clinic, then brings the appointment to the wanted status. An arrival goes
    // through arrive() and not setStatus(), since arriving is the step after which the row carries
    // a queue number. Call it before a test installs a trigger that refuses updates, because it
    // updates the row itself.
    QString at(const QString &name, const QString &from, const QString &to,
               const QString &status = QStringLiteral("booked"), const QString &phone = {})
    {
        const QString id = clinic->book(patient(name, phone), local(from));
        // book() is given a start and no end, so a length of the test's own choosing is written
        // straight into the row, converted from local time to UTC as the column holds it.
        db().update(QStringLiteral("cl_appointments"), id,
                    { { QStringLiteral("ends_at"), utcText(local(to)) } });
        if (status == QLatin1String("arrived"))
            clinic->arrive(id);
        else if (status != QLatin1String("booked"))
            clinic->setStatus(id, status);
        return id;
    }

    // Delivers one left-button event synchronously, so the handler has run when this returns. The
    // buttons argument is the state after the event: the left button for a press or a dragging
    // move, none for a release or a plain hover. Points are fractional widget coordinates, so a
    // block's exact center can be used unrounded.
    static void send(QWidget *target, QEvent::Type type, const QPointF &point, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, point, target->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // Presses at a point, moves by dy in steps and releases there.
    static void drag(QWidget *body, const QPointF &from, qreal dy, int steps = 4)
    {
        send(body, QEvent::MouseButtonPress, from, Qt::LeftButton);
        // The last move already lies on the release point. With dy 44 and 4 steps the moves are at
        // 11, 22, 33 and 44 pixels, so the grid sees a gradual pull and not one jump.
        for (int k = 1; k <= steps; ++k)
            send(body, QEvent::MouseMove, from + QPointF(0, dy * k / steps), Qt::LeftButton);
        send(body, QEvent::MouseButtonRelease, from + QPointF(0, dy), Qt::NoButton);
        settle();
    }

    // Press and release fall on the same point with no move between them, which is what sets a
    // click on a block apart from a drag that ends elsewhere.
    static void clickAt(QWidget *body, const QPointF &point)
    {
        send(body, QEvent::MouseButtonPress, point, Qt::LeftButton);
        send(body, QEvent::MouseButtonRelease, point, Qt::NoButton);
        settle();
    }

    // Folds the kind of toast into its text: an error reads "! " and then the message, a plain
    // toast reads as it is, and no toast gives an empty string. One comparison then checks
    // presence, kind and wording together.
    QString toastText() const
    {
        ToastBar *bar = ToastBar::current(window.get());
        return bar ? (bar->isError() ? QStringLiteral("! ") : QString()) + bar->message() : QString();
    }

    void clearToast() const
    {
        // Loops because another toast may come to light once the first is gone. The bar is deleted
        // at once, not with deleteLater(), so the next lookup cannot hand back the bar just dealt
        // with.
        while (ToastBar *bar = ToastBar::current(window.get())) {
            bar->hide();
            delete bar;
        }
    }

    // Reads the start from the database and not from the grid, so a block that was merely redrawn
    // in a new place does not pass for a saved move.
    QString startOf(const QString &id) const
    {
        return timeFmt(
            parseUtc(row(QStringLiteral("cl_appointments"), id).value(QStringLiteral("starts_at"))));
    }

    // One day after 2 June 2025, the day these tests treat as today. Slots on it lie ahead, so
    // moves and bookings are not refused as past.
    const QDate tomorrow { 2025, 6, 3 };
    // Set by gridOn(), or by the test itself where it opens the page without it. It is null until
    // then.
    TodayScreen *screen = nullptr;
};

// Runs one appointment through a move, a move too short to count, a resize and a clash. The stages
// build on each other: 10:05 to 10:20, then an end at 10:50, then a start at 12:05.
TEST_F(DayGridTest, MovesAndResizesByMouse)
{
    // The start lies off the quarter hour on purpose. A move shifts the time by whole slots and
    // keeps that offset: 10:05 becomes 10:20, not 10:15.
    const QString sami
        = at(QStringLiteral("سامي"), QStringLiteral("2025-06-03 10:05"), QStringLiteral("2025-06-03 10:20"));
    at(QStringLiteral("ليلى"), QStringLiteral("2025-06-03 12:00"), QStringLiteral("2025-06-03 12:30"));
    DayGrid *grid = gridOn(tomorrow);
    QWidget *body = grid->body();
    const QRectF box = grid->blockBox(sami);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_EQ(grid->countText()->text(), QStringLiteral("2 موعد"));

    // A move of 44 pixels is one slot: 10:05 goes to 10:20.
    drag(body, box.center() - QPointF(0, 8), 44);
    EXPECT_EQ(startOf(sami), QStringLiteral("10:20"));
    EXPECT_EQ(toastText(), QStringLiteral("نُقل موعد سامي إلى \u206810:20\u2069."));
    EXPECT_FALSE(grid->dragState().running());
    EXPECT_DOUBLE_EQ(grid->blockBox(sami).top(), box.top() + 15 * 44.0 / 15);

    // Released where it began: nothing is written, no toast.
    clearToast();
    const int notifications = notices;
    // 12 pixels are about 4 minutes, less than half of the 44 pixel slot, so the block falls back
    // to its own start. The notice count is compared as well, since a needless write would not
    // show in the unchanged time.
    drag(body, grid->blockBox(sami).center() - QPointF(0, 8), 12);
    EXPECT_EQ(notices, notifications);
    EXPECT_EQ(toastText(), QString());
    EXPECT_EQ(startOf(sami), QStringLiteral("10:20"));

    // The bottom edge resizes.
    const QRectF moved = grid->blockBox(sami);
    // Three pixels above the bottom edge the press takes hold of the edge and not of the block.
    // One slot down makes 15 minutes into 30, so the end goes from 10:35 to 10:50. The moves in
    // this test press above the center to keep clear of that edge.
    drag(body, QPointF(moved.center().x(), moved.bottom() - 3), 44);
    EXPECT_EQ(toastText(), QStringLiteral("موعد سامي صار 30 دقيقة."));
    EXPECT_EQ(
        timeFmt(parseUtc(row(QStringLiteral("cl_appointments"), sami).value(QStringLiteral("ends_at")))),
        QStringLiteral("10:50"));

    // Onto another appointment: kept, with the clash named.
    drag(body, grid->blockBox(sami).center() - QPointF(0, 10), 44 * 7);
    EXPECT_EQ(startOf(sami), QStringLiteral("12:05"));
    EXPECT_EQ(toastText(),
              QStringLiteral("نُقل موعد سامي إلى \u206812:05\u2069 — يتداخل مع ليلى (\u206812:00\u2069)."));
}

// The toast must name the length that was saved. The clinic's slot is set to 7 minutes here, and
// the expected 15 is neither the old length of 7 nor two such slots, which would be 14.
TEST_F(DayGridTest, TheResizeToastNamesTheStoredLength)
{
    // Set before the page opens, so that the grid is built with this slot length.
    desk->workspace.insert(QStringLiteral("settings"), QVariantMap { { QStringLiteral("slot_minutes"), 7 } });
    const QString sami
        = at(QStringLiteral("سامي"), QStringLiteral("2025-06-03 10:00"), QStringLiteral("2025-06-03 10:07"));
    DayGrid *grid = gridOn(tomorrow);
    const QRectF box = grid->blockBox(sami);
    drag(grid->body(), QPointF(box.center().x(), box.bottom() - 3), 44);
    EXPECT_EQ(toastText(), QStringLiteral("موعد سامي صار 15 دقيقة."));
}

// Both ways a move can fail must leave the row at 10:30 and the block in its old box: a target the
// screen refuses, and a write the database refuses.
TEST_F(DayGridTest, RefusedAndFailedMovesPutTheBlockBack)
{
    // Seven minutes into a slot, so that 10:00 on the same day is already past while 10:30 and
    // 10:45 still lie ahead.
    setNow(QStringLiteral("2025-06-02 10:07"));
    const QString sami
        = at(QStringLiteral("سامي"), QStringLiteral("2025-06-02 10:30"), QStringLiteral("2025-06-02 10:45"));
    DayGrid *grid = gridOn(QDate(2025, 6, 2));
    const QRectF box = grid->blockBox(sami);

    drag(grid->body(), box.center(), -44 * 2); // to 10:00, past
    EXPECT_EQ(toastText(), QStringLiteral("! هذا الوقت مضى. اختر وقتاً قادماً."));
    EXPECT_EQ(startOf(sami), QStringLiteral("10:30"));
    EXPECT_EQ(grid->blockBox(sami), box);

    // A store that fails: the block goes back and the failure is said.
    db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON cl_appointments "
                             "BEGIN SELECT RAISE(ABORT, 'القرص ممتلئ'); END"));
    // One slot down is 10:45, a time still ahead, so the move gets past the check that refused the
    // first one and fails only at the write. The drag state must be over afterwards, or the next
    // press would meet a half finished drag.
    drag(grid->body(), box.center(), 44);
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("! "))) << toastText().toStdString();
    EXPECT_TRUE(toastText().contains(QStringLiteral("القرص ممتلئ")));
    EXPECT_FALSE(grid->dragState().running());
    EXPECT_EQ(grid->blockBox(sami), box);
    EXPECT_EQ(startOf(sami), QStringLiteral("10:30"));
}

// A patient already in the room has a block that cannot be dragged. 88 pixels would be two slots,
// to 10:30, yet the row and the box stay as they were.
TEST_F(DayGridTest, LockedBlocksDoNotMoveAndOpenTheirMenu)
{
    const QString locked = at(QStringLiteral("سامي"), QStringLiteral("2025-06-03 10:00"),
                              QStringLiteral("2025-06-03 10:30"), QStringLiteral("in_room"));
    DayGrid *grid = gridOn(tomorrow);
    const QRectF box = grid->blockBox(locked);
    drag(grid->body(), box.center(), 88);
    EXPECT_EQ(startOf(locked), QStringLiteral("10:00"));
    EXPECT_EQ(grid->blockBox(locked), box);
    // Pulled and let go elsewhere it is no click; a click on it opens its menu.
    EXPECT_FALSE(grid->menu());
    clickAt(grid->body(), box.center());
    ASSERT_TRUE(grid->menu());
    grid->menu()->close();
}

// A finished block is locked as well. Pulling it onto another patient's block must neither move
// either of them nor open a menu for whichever block lies under the release.
TEST_F(DayGridTest, ADoneBlockPulledOntoAnotherOpensNoMenuThere)
{
    const QString done = at(QStringLiteral("سامي"), QStringLiteral("2025-06-03 10:00"),
                            QStringLiteral("2025-06-03 10:30"), QStringLiteral("done"));
    const QString other
        = at(QStringLiteral("ليلى"), QStringLiteral("2025-06-03 11:00"), QStringLiteral("2025-06-03 11:30"));
    DayGrid *grid = gridOn(tomorrow);
    QWidget *body = grid->body();
    const QPoint from = grid->blockBox(done).center().toPoint();
    const QPoint onto = grid->blockBox(other).center().toPoint();

    QTest::mousePress(body, Qt::LeftButton, {}, from);
    // The distance is divided after the multiplication, so the fourth step lands exactly on the
    // release point. From the middle of 10:00 to 10:30 to the middle of 11:00 to 11:30 is an hour,
    // or 176 pixels, about 44 a step.
    for (int k = 1; k <= 4; ++k)
        QTest::mouseMove(body, from + (onto - from) * k / 4);
    QTest::mouseRelease(body, Qt::LeftButton, {}, onto);
    settle();
    EXPECT_FALSE(grid->menu()) << "a menu at the drop point, over another patient's block";
    EXPECT_FALSE(grid->dragState().running());
    EXPECT_EQ(startOf(done), QStringLiteral("10:00"));
    EXPECT_EQ(startOf(other), QStringLiteral("11:00"));
    EXPECT_EQ(toastText(), QString());

    // A plain click on it still opens its own menu where it was clicked.
    QTest::mouseClick(body, Qt::LeftButton, {}, from);
    settle();
    QMenu *menu = grid->menu();
    ASSERT_TRUE(menu);
    QStringList shown;
    for (QAction *action : menu->actions())
        shown << action->text();
    EXPECT_EQ(shown, QStringList({ QStringLiteral("ملف المريض"), QStringLiteral("فاتورة") }));
    menu->close();
}

TEST_F(DayGridTest, TheTimeColumnTakesNoBookingAndShowsNoMarker)
{
    DayGrid *grid = gridOn(tomorrow);
    QWidget *body = grid->body();
    const QPoint slot = grid->slotPoint(630);
    ASSERT_TRUE(body->isRightToLeft());
    // The gutter stands at the right in right to left: its middle, and the divider before it.
    const QList<QPoint> column { QPoint(body->width() - 32, slot.y()), QPoint(body->width() - 8, slot.y()),
                                 QPoint(body->width() - 65, slot.y()) };

    // Hovers over a real slot first, so a marker is showing. The first point of the loop then
    // proves that moving into the time column clears it, and not merely that none was set.
    QTest::mouseMove(body, slot);
    EXPECT_EQ(grid->hoverMinute(), 630);
    for (const QPoint &point : column) {
        SCOPED_TRACE(point.x());
        QTest::mouseMove(body, point);
        EXPECT_EQ(grid->hoverMinute(), std::nullopt);
        // A single and a double click are both tried, with the events settled after each, so a
        // dialog opened late by either is still caught.
        QTest::mouseClick(body, Qt::LeftButton, {}, point);
        settle();
        QTest::mouseDClick(body, Qt::LeftButton, {}, point);
        settle();
        EXPECT_EQ(window->findChild<BookDialog *>(), nullptr);
        EXPECT_EQ(grid->hoverMinute(), std::nullopt);
        EXPECT_EQ(toastText(), QString());
    }

    // The slot beside it books.
    QTest::mouseClick(body, Qt::LeftButton, {}, slot);
    settle();
    auto *dialog = window->findChild<BookDialog *>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->slot(), QTime(10, 30));
    dialog->reject();
    settle();
}

TEST_F(DayGridTest, OpensAtNowOnFirstShowAndBackFromTheList)
{
    // 14:20 today: the grid opens at 13:20, the working day starting at 10:00.
    setNow(QStringLiteral("2025-06-02 14:20"));
    at(QStringLiteral("سامي"), QStringLiteral("2025-06-02 10:00"), QStringLiteral("2025-06-02 10:30"));
    // Now less one hour, counted from the working day's start at 600 minutes: 860 - 60 - 600 is
    // 200 minutes, and 200 * 44 / 15 rounds to 587 pixels.
    const int expected = qRound((14 * 60 + 20 - 60 - 600) * 44.0 / 15);
    // Opened without gridOn(), since this test needs the page's own first showing on today's date
    // and not a day set afterwards. The scroll is waited for because it follows the showing of the
    // grid.
    screen = open(new TodayScreen(*clinic, true));
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->grid() && screen->grid()->isVisible(); }, 10000));
    QScrollBar *bar = screen->grid()->scrollArea()->verticalScrollBar();
    ASSERT_GE(bar->maximum(), expected); // the window is short enough for the target to be reachable
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == expected; }, 10000)) << bar->value();

    // To the list and back, by the switch's segments.
    Segmented *modes = screen->modeSwitch();
    QTest::mouseClick(modes, Qt::LeftButton, {}, modes->segmentRect(QStringLiteral("list")).center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->list() != nullptr; }, 10000));
    QTest::mouseClick(modes, Qt::LeftButton, {}, modes->segmentRect(QStringLiteral("grid")).center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->grid() && screen->grid()->isVisible(); }, 10000));
    // The grid and its bar are fetched again after the list was shown, as the earlier pointers
    // need not belong to the grid now on the page.
    QScrollBar *again = screen->grid()->scrollArea()->verticalScrollBar();
    EXPECT_TRUE(QTest::qWaitFor([&] { return again->value() == expected; }, 10000)) << again->value();
}

TEST_F(DayGridTest, MenuByStatusAndRole)
{
    // A row gives the status, the signed-in member, the phone and the exact menu in order. The
    // reminder item is listed for a booked patient with a phone, and not for one without. A
    // patient in the room gets no cancel item here, although the board's card menu offers one.
    const struct
    {
        const char *status;
        const char *member;
        QString phone;
        QStringList items;
    } cases[] = {
        { "booked",
          "doc",
          QStringLiteral("0933"),
          { QStringLiteral("ملف المريض"), QStringLiteral("وصل"), QStringLiteral("فاتورة"),
            QStringLiteral("تذكير على واتساب"), QStringLiteral("لم يحضر"), QStringLiteral("إلغاء الموعد") } },
        { "booked",
          "rec",
          QString(),
          { QStringLiteral("ملف المريض"), QStringLiteral("وصل"), QStringLiteral("فاتورة"),
            QStringLiteral("لم يحضر"), QStringLiteral("إلغاء الموعد") } },
        { "no_show",
          "rec",
          QStringLiteral("0933"),
          { QStringLiteral("ملف المريض"), QStringLiteral("وصل"), QStringLiteral("فاتورة"),
            QStringLiteral("إلغاء الموعد") } },
        { "arrived",
          "doc",
          QString(),
          { QStringLiteral("ملف المريض"), QStringLiteral("أدخل للمعاينة"), QStringLiteral("فاتورة"),
            QStringLiteral("إلغاء الموعد") } },
        { "arrived",
          "rec",
          QString(),
          { QStringLiteral("ملف المريض"), QStringLiteral("أدخله للطبيب"), QStringLiteral("فاتورة"),
            QStringLiteral("إلغاء الموعد") } },
        { "in_room",
          "mgr",
          QString(),
          { QStringLiteral("ملف المريض"), QStringLiteral("متابعة المعاينة"), QStringLiteral("فاتورة") } },
        { "in_room", "rec", QString(), { QStringLiteral("ملف المريض"), QStringLiteral("فاتورة") } },
        { "done", "doc", QString(), { QStringLiteral("ملف المريض"), QStringLiteral("فاتورة") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.member);
        // Clears the last case's appointment, so that a single block stands at 10:00 and the click
        // cannot meet an overlapping one.
        db().exec(QStringLiteral("DELETE FROM cl_appointments"));
        signIn(QString::fromLatin1(c.member));
        const QString id = at(QStringLiteral("سامي"), QStringLiteral("2025-06-03 10:00"),
                              QStringLiteral("2025-06-03 10:30"), QString::fromLatin1(c.status), c.phone);
        DayGrid *grid = gridOn(tomorrow);
        clickAt(grid->body(), grid->blockBox(id).center());
        QStringList shown;
        if (grid->menu()) {
            for (QAction *action : grid->menu()->actions())
                shown << action->text();
            grid->menu()->close();
        }
        EXPECT_EQ(shown, c.items);
        // Takes the page off again, so the next case opens its own grid for the member signed in
        // then.
        stack->pop();
        settle();
    }
}

TEST_F(DayGridTest, MenuActionsWriteThroughTheClinic)
{
    desk->workspace.insert(QStringLiteral("name"), QStringLiteral("عيادة النور"));
    const QString sami
        = at(QStringLiteral("سامي"), QStringLiteral("2025-06-03 10:00"), QStringLiteral("2025-06-03 10:30"),
             QStringLiteral("booked"), QStringLiteral("0933 111 222"));
    DayGrid *grid = gridOn(tomorrow);
    // Opens the menu anew for each choice, because its items follow the status the previous choice
    // left behind. A failed ASSERT inside leaves the lambda and not the test, so the checks after
    // it still run.
    const auto choose = [&](const QString &text) {
        clickAt(grid->body(), grid->blockBox(sami).center());
        QMenu *menu = grid->menu();
        ASSERT_TRUE(menu);
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                settle();
                return;
            }
        }
        ADD_FAILURE() << text.toStdString();
    };
    choose(QStringLiteral("تذكير على واتساب"));
    ASSERT_EQ(fakes.opener->opened.size(), 1);
    // The number goes out in international form: spaces dropped and the leading 0 replaced by 963,
    // so 0933 111 222 becomes 963933111222. The characters !*'() are left unescaped in the
    // expected text, as JavaScript's encodeURIComponent does.
    EXPECT_EQ(
        fakes.opener->opened.first().toString(QUrl::FullyEncoded),
        QStringLiteral("https://wa.me/963933111222?text=")
            + QString::fromLatin1(QUrl::toPercentEncoding(
                QStringLiteral("مرحباً سامي، نذكّرك بموعدك في عيادة النور يوم الثلاثاء 3 حزيران 2025 الساعة "
                               "10:00. نرجو إعلامنا إذا تعذّر حضورك."),
                "!*'()")));
    choose(QStringLiteral("وصل"));
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), sami, QStringLiteral("status")),
              QStringLiteral("arrived"));
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), sami, QStringLiteral("queue_no")), QStringLiteral("1"));
    choose(QStringLiteral("أدخل للمعاينة"));
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), sami, QStringLiteral("status")),
              QStringLiteral("in_room"));
    // Sending the patient in also opens the visit page, which lies on the stack above the
    // appointments page.
    EXPECT_EQ(stack->depth(), 3);
}

TEST_F(DayGridTest, EmptySlotsBookOrRefuseWhenPast)
{
    setNow(QStringLiteral("2025-06-02 10:07"));
    DayGrid *grid = gridOn(QDate(2025, 6, 2));
    // 10:00 began seven minutes ago. A slot counts as past once its start is past, even though it
    // runs until 10:15.
    clickAt(grid->body(), grid->slotPoint(600));
    EXPECT_EQ(toastText(), QStringLiteral("! هذا الوقت مضى. اختر وقتاً قادماً."));
    EXPECT_EQ(window->findChild<BookDialog *>(), nullptr);

    clickAt(grid->body(), grid->slotPoint(615));
    auto *dialog = window->findChild<BookDialog *>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleText()->text(), QStringLiteral("حجز الاثنين 2 حزيران 2025 · \u206810:15\u2069"));
    EXPECT_EQ(dialog->slot(), QTime(10, 15));
    dialog->reject();
    settle();

    // Hover marks a free slot, not a past one.
    send(grid->body(), QEvent::MouseMove, grid->slotPoint(630), Qt::NoButton);
    EXPECT_EQ(grid->hoverMinute(), 630);
}

TEST_F(DayGridTest, FirstScrollOncePerDay)
{
    at(QStringLiteral("سامي"), QStringLiteral("2025-06-03 15:00"), QStringLiteral("2025-06-03 15:30"));
    DayGrid *grid = gridOn(tomorrow);
    QScrollBar *bar = grid->scrollArea()->verticalScrollBar();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, 5000));
    // The first appointment is at 15:00, or 900 minutes, and the view opens 15 minutes earlier:
    // (885 - 600) * 44 / 15 is 836 pixels. A tall window may not scroll that far, hence the limit
    // at the bar's maximum.
    EXPECT_EQ(bar->value(), qMin(bar->maximum(), qRound((885 - 600) * 44.0 / 15)));

    // New rows of the same day keep the scroll; another day scrolls again.
    bar->setValue(10);
    at(QStringLiteral("ليلى"), QStringLiteral("2025-06-03 16:00"), QStringLiteral("2025-06-03 16:30"));
    settle();
    EXPECT_EQ(bar->value(), 10);
    screen->setDay(QDate(2025, 6, 4));
    settle();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return bar->value() == 0; }, 5000)); // no blocks: the working day's start
}

} // namespace
