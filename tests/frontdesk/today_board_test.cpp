// The today board: counts, columns, cards and their actions by status and role, the reminders
// panel, and the day it shows across midnight.
#include "clinic/screens/appointments/book_dialog.h"
#include "clinic/screens/appointments/front_desk_links.h"
#include "clinic/screens/billing/charge_form.h"
#include "clinic/screens/patient_pick/pick_patient.h"
#include "clinic/screens/patients/patient_screen.h"
#include "clinic/screens/today/board.h"
#include "clinic/screens/today/card.h"
#include "clinic/screens/today/reminders.h"
#include "clinic/screens/today/today_screen.h"
#include "clinic_screen_fixture.h"
#include "list_row.h"
#include "live.h"
#include "pill.h"
#include "stat_card.h"
#include "text.h"
#include "toast.h"

#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

// Works the today board with mouse and keyboard and checks the widgets against the stored rows.
// The base class prepares appointments for 2 June 2025 through the clinic and offers helpers for
// the card menu; one derived fixture fills a column with 120 rows to test which cards are made,
// and another prepares follow-up visits for the reminders panel. Columns go by index: 0 with the
// doctor, 1 waiting, 2 booked, 3 finished. An action is followed by settle() before its outcome is
// read, and a card that may be destroyed by a refresh is held in a QPointer.
class TodayBoardTest : public ClinicScreenTest
{
protected:
    // False asks for the board; the appointments tests pass true to the same screen.
    TodayScreen *openBoard() { return open(new TodayScreen(*clinic, false)); }

    // An appointment today at a time, moved to a status the way the desk moves it.
    QString todayAt(const QString &name, const QString &time, const QString &status,
                    const QString &phone = {})
    {
        // The time is joined to the fixed date, so it must be written as two digits, a colon and
        // two digits, such as 08:15. Patients who arrive get their queue numbers in the order of
        // these calls.
        const QString id = clinic->book(patient(name, phone), local(QStringLiteral("2025-06-02 ") + time));
        if (status == QLatin1String("arrived"))
            clinic->arrive(id);
        else if (status != QLatin1String("booked"))
            clinic->setStatus(id, status);
        return id;
    }

    // Opens the menu with a real click, copies its texts in order and closes it again, so no popup
    // stays up to take the next click. No menu gives an empty list.
    static QStringList menuTexts(QueueCard *card)
    {
        QTest::mouseClick(card->menuButton(), Qt::LeftButton);
        QStringList out;
        auto *menu = card->findChild<QMenu *>(QStringLiteral("queueCardMenu"));
        if (!menu)
            return out;
        for (QAction *action : menu->actions())
            out << action->text();
        menu->close();
        settle();
        return out;
    }

    static void chooseFromMenu(QueueCard *card, const QString &text)
    {
        QTest::mouseClick(card->menuButton(), Qt::LeftButton);
        auto *menu = card->findChild<QMenu *>(QStringLiteral("queueCardMenu"));
        ASSERT_TRUE(menu);
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                // Clicks the spot where the item is drawn instead of triggering the action, so the
                // menu's own mouse handling is tested too. It returns straight after, because
                // choosing an item may destroy the menu whose actions are being walked.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << text.toStdString();
    }
};

// Seven appointments cover the statuses. The first figure is 6, one fewer than were made, while
// the columns hold all seven: 1, 2, 1 and 3, the last being the done, missed and cancelled ones.
TEST_F(TodayBoardTest, CountsColumnsAndBadges)
{
    todayAt(QStringLiteral("سامي"), QStringLiteral("08:00"), QStringLiteral("in_room"));
    todayAt(QStringLiteral("ليلى"), QStringLiteral("08:15"), QStringLiteral("arrived"));
    todayAt(QStringLiteral("رنا"), QStringLiteral("08:30"), QStringLiteral("arrived"));
    todayAt(QStringLiteral("خالد"), QStringLiteral("10:00"), QStringLiteral("booked"));
    todayAt(QStringLiteral("هدى"), QStringLiteral("07:00"), QStringLiteral("done"));
    todayAt(QStringLiteral("عمر"), QStringLiteral("07:30"), QStringLiteral("no_show"));
    todayAt(QStringLiteral("نور"), QStringLiteral("11:00"), QStringLiteral("cancelled"));

    TodayScreen *screen = openBoard();
    TodayBoard *board = screen->board();
    ASSERT_TRUE(board);
    EXPECT_EQ(screen->titleText()->text(), QStringLiteral("اليوم في العيادة"));
    QStringList stats;
    for (StatCard *card : board->stats())
        stats << card->valueText()->text();
    EXPECT_EQ(
        stats,
        QStringList({ QStringLiteral("6"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1") }));
    QStringList counts;
    QStringList titles;
    for (BoardColumn *column : board->columns()) {
        counts << QString::number(column->count());
        titles << column->title();
    }
    EXPECT_EQ(titles,
              QStringList({ QStringLiteral("عند الطبيب"), QStringLiteral("في الانتظار"),
                            QStringLiteral("محجوزون لم يصلوا"), QStringLiteral("انتهى") }));
    EXPECT_EQ(
        counts,
        QStringList({ QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3") }));
    QStringList badges;
    // ليلى was made to arrive before رنا, so she has number 1 and stands first. A hidden badge is
    // written as no number, which keeps it from passing as a shown one.
    for (QueueCard *card : board->columns()[1]->cards())
        badges << card->name()->text() + QLatin1Char('=')
                + (card->badge()->isVisible() ? card->badge()->text() : QStringLiteral(""));
    EXPECT_EQ(badges, QStringList({ QStringLiteral("ليلى=1"), QStringLiteral("رنا=2") }));
    // This patient was set to in_room directly, without arrive(), and the card shows no badge.
    EXPECT_FALSE(board->columns()[0]->cards().first()->badge()->isVisible());
}

TEST_F(TodayBoardTest, FinishedCardsSayWhatTheyAre)
{
    todayAt(QStringLiteral("سامي"), QStringLiteral("08:00"), QStringLiteral("in_room"));
    todayAt(QStringLiteral("ليلى"), QStringLiteral("08:15"), QStringLiteral("arrived"));
    todayAt(QStringLiteral("خالد"), QStringLiteral("10:00"), QStringLiteral("booked"));
    todayAt(QStringLiteral("هدى"), QStringLiteral("07:00"), QStringLiteral("done"));
    const QString missed = todayAt(QStringLiteral("عمر"), QStringLiteral("07:30"), QStringLiteral("no_show"));
    const QString called
        = todayAt(QStringLiteral("نور"), QStringLiteral("11:00"), QStringLiteral("cancelled"));

    TodayScreen *screen = openBoard();
    TodayBoard *board = screen->board();
    ASSERT_TRUE(board);
    // Puts the pill's text and its color as #rrggbb into one string, so wording and color are
    // compared together. A hidden pill gives an empty string.
    const auto pillOf = [](QueueCard *card) {
        return card->statusPill()->isVisible()
            ? card->statusPill()->text() + QLatin1Char(' ') + card->statusPill()->color().name()
            : QString();
    };
    QStringList finished;
    for (QueueCard *card : board->columns()[3]->cards())
        finished << card->name()->text() + QLatin1Char('=') + pillOf(card);
    // A finished visit carries no pill. Only the two outcomes that were not a visit, missed and
    // cancelled, are marked, and their colors differ.
    EXPECT_EQ(finished,
              QStringList({ QStringLiteral("هدى="), QStringLiteral("عمر=لم يحضر #6b6a66"),
                            QStringLiteral("نور=ملغى #c4302b") }));
    for (int column = 0; column < 3; ++column) {
        for (QueueCard *card : board->columns()[column]->cards())
            EXPECT_EQ(pillOf(card), QString()) << card->name()->text().toStdString();
    }
    // The pill stands under the name at the start edge, inside the card, and whole.
    QueueCard *missedCard = board->card(missed);
    const QRect pill = missedCard->statusPill()->geometry();
    EXPECT_TRUE(missedCard->rect().contains(pill));
    EXPECT_EQ(pill.size(), missedCard->statusPill()->sizeHint());
    EXPECT_GT(pill.top(), missedCard->name()->geometry().bottom());
    // In right to left layout the start edge is the right one, so the right edges are compared.
    // They may differ by up to 3 pixels.
    EXPECT_LT(qAbs(pill.right() - missedCard->name()->geometry().right()), 4);

    // Booked again, the card leaves the column without its pill; marked missed, it says so.
    QPointer<QueueCard> card = board->card(called);
    chooseFromMenu(card, QStringLiteral("إعادة إلى محجوز"));
    ASSERT_TRUE(card);
    EXPECT_TRUE(board->columns()[2]->cards().contains(card.data()));
    EXPECT_EQ(pillOf(card), QString());
    chooseFromMenu(card, QStringLiteral("لم يحضر"));
    ASSERT_TRUE(card);
    EXPECT_TRUE(board->columns()[3]->cards().contains(card.data()));
    EXPECT_EQ(pillOf(card), QStringLiteral("لم يحضر #6b6a66"));
}

TEST_F(TodayBoardTest, ButtonAndMenuByStatusAndRole)
{
    // A row gives the status, the member, the action button and the exact menu in order. The
    // doctor and the manager are offered to take an arrived patient in, while reception is offered
    // to send him to the doctor. Reception has no button for a patient already in the room. A
    // missed or cancelled appointment can be set back to booked.
    const struct
    {
        const char *status;
        const char *member;
        QString button;
        QStringList menu;
    } cases[] = {
        { "booked",
          "doc",
          QStringLiteral("وصل"),
          { QStringLiteral("فاتورة"), QStringLiteral("لم يحضر"), QStringLiteral("إلغاء الموعد") } },
        { "booked",
          "rec",
          QStringLiteral("وصل"),
          { QStringLiteral("فاتورة"), QStringLiteral("لم يحضر"), QStringLiteral("إلغاء الموعد") } },
        { "no_show",
          "rec",
          QStringLiteral("وصل"),
          { QStringLiteral("فاتورة"), QStringLiteral("إلغاء الموعد"), QStringLiteral("إعادة إلى محجوز") } },
        { "arrived",
          "doc",
          QStringLiteral("أدخل للمعاينة"),
          { QStringLiteral("فاتورة"), QStringLiteral("إلغاء الموعد") } },
        { "arrived",
          "mgr",
          QStringLiteral("أدخل للمعاينة"),
          { QStringLiteral("فاتورة"), QStringLiteral("إلغاء الموعد") } },
        { "arrived",
          "rec",
          QStringLiteral("أدخله للطبيب"),
          { QStringLiteral("فاتورة"), QStringLiteral("إلغاء الموعد") } },
        { "in_room",
          "doc",
          QStringLiteral("متابعة المعاينة"),
          { QStringLiteral("فاتورة"), QStringLiteral("إلغاء الموعد") } },
        { "in_room",
          "rec",
          QStringLiteral(""),
          { QStringLiteral("فاتورة"), QStringLiteral("إلغاء الموعد") } },
        { "done", "doc", QStringLiteral(""), { QStringLiteral("فاتورة") } },
        { "cancelled",
          "rec",
          QStringLiteral(""),
          { QStringLiteral("فاتورة"), QStringLiteral("إعادة إلى محجوز") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.member);
        // Rows, member and page are made afresh for each case in this order: the old appointment
        // is cleared, the member signs in, and then the board opens with the buttons of that role.
        db().exec(QStringLiteral("DELETE FROM cl_appointments"));
        signIn(QString::fromLatin1(c.member));
        const QString id
            = todayAt(QStringLiteral("سامي"), QStringLiteral("10:00"), QString::fromLatin1(c.status));
        TodayScreen *screen = openBoard();
        QueueCard *card = screen->board()->card(id);
        ASSERT_TRUE(card);
        // A hidden button may still hold a text, so visibility is asked first and a hidden one
        // counts as having none.
        EXPECT_EQ(card->actionButton()->isVisible() ? card->actionButton()->text() : QString(), c.button);
        const QStringList expected = c.menu;
        if (expected.isEmpty())
            EXPECT_FALSE(card->menuButton()->isVisible());
        else
            EXPECT_EQ(menuTexts(card), expected);
        stack->pop();
        settle();
    }
}

// Walks one patient from booked through waiting to the doctor with the card's single button, whose
// meaning changes with the status. The board stays open throughout, so the card has to follow the
// stored row by itself.
TEST_F(TodayBoardTest, CardActionsMoveTheQueue)
{
    const QString booked = todayAt(QStringLiteral("سامي"), QStringLiteral("08:00"), QStringLiteral("booked"));
    TodayScreen *screen = openBoard();
    TodayBoard *board = screen->board();
    QPointer<QueueCard> card = board->card(booked);
    ASSERT_TRUE(card);

    QTest::mouseClick(card->actionButton(), Qt::LeftButton); // "وصل"
    settle();
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), booked, QStringLiteral("status")),
              QStringLiteral("arrived"));
    ASSERT_TRUE(card); // the same card, moved to the waiting column
    EXPECT_EQ(board->columns()[1]->cards(), QList<QueueCard *>({ card.data() }));
    EXPECT_EQ(card->badge()->text(), QStringLiteral("1"));

    QTest::mouseClick(card->actionButton(), Qt::LeftButton); // "أدخل للمعاينة"
    settle();
    // Sending the patient in creates the visit. Pressing again after coming back must open that
    // same visit, so the count stays at 1 both times.
    EXPECT_EQ(count(QStringLiteral("cl_visits")), 1);
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), booked, QStringLiteral("status")),
              QStringLiteral("in_room"));
    EXPECT_EQ(stack->depth(), 3); // the visit page above the board
    stack->pop();
    settle();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("متابعة المعاينة"));
    QTest::mouseClick(card->actionButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(count(QStringLiteral("cl_visits")), 1); // the same visit again
    EXPECT_EQ(stack->depth(), 3);
    stack->pop();
    settle();

    // Reception sends the next patient in; a cancelled one is booked again from the menu.
    signIn(QStringLiteral("rec"));
    const QString waiting
        = todayAt(QStringLiteral("ليلى"), QStringLiteral("08:30"), QStringLiteral("arrived"));
    const QString cancelled
        = todayAt(QStringLiteral("رنا"), QStringLiteral("09:30"), QStringLiteral("cancelled"));
    settle();
    QueueCard *waitingCard = board->card(waiting);
    ASSERT_TRUE(waitingCard);
    EXPECT_EQ(waitingCard->actionButton()->text(), QStringLiteral("أدخله للطبيب"));
    QTest::mouseClick(waitingCard->actionButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), waiting, QStringLiteral("status")),
              QStringLiteral("in_room"));
    chooseFromMenu(board->card(cancelled), QStringLiteral("إعادة إلى محجوز"));
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), cancelled, QStringLiteral("status")),
              QStringLiteral("booked"));
    // Only the patient booked again stands here, since the first one has gone on to the doctor.
    EXPECT_EQ(board->columns()[2]->cards().size(), 1);
}

// The database's own reason for refusing must reach the user as an error toast when a card action
// fails.
TEST_F(TodayBoardTest, AFailingCardActionShowsItsSentence)
{
    const QString booked = todayAt(QStringLiteral("سامي"), QStringLiteral("08:00"), QStringLiteral("booked"));
    TodayScreen *screen = openBoard();
    // Installed after the booking and after the board is open, so the first update it meets is the
    // one made by the card's button.
    db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON cl_appointments "
                             "BEGIN SELECT RAISE(ABORT, 'القرص ممتلئ'); END"));
    QTest::mouseClick(screen->board()->card(booked)->actionButton(), Qt::LeftButton);
    settle();
    ToastBar *bar = ToastBar::current(window.get());
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isError());
    EXPECT_TRUE(bar->message().contains(QStringLiteral("القرص ممتلئ"))) << bar->message().toStdString();
}

// One second before midnight the board must have its reload due in 1000 milliseconds, and after it
// the new day must start empty.
TEST_F(TodayBoardTest, TheBoardShowsTheNewDayAfterMidnight)
{
    setNow(QStringLiteral("2025-06-02 23:59:59"));
    todayAt(QStringLiteral("سامي"), QStringLiteral("10:00"), QStringLiteral("booked"));
    TodayScreen *screen = openBoard();
    EXPECT_EQ(screen->board()->columns()[2]->count(), 1);
    EXPECT_EQ(screen->midnightIn(), 1000);

    // Past midnight the timer's reload shows the new day (and a walk-in booked now would be on it).
    setNow(QStringLiteral("2025-06-03 00:00:01"));
    // setNow() moves the clinic's clock but not real time, so the timer still needs about a second
    // to fire. The long limit is for slow machines, and the wait ends as soon as the column is
    // empty.
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->board()->columns()[2]->count() == 0; }, 20000));
    const QString walkIn = clinic->walkIn(patient(QStringLiteral("ليلى")));
    settle();
    EXPECT_TRUE(screen->board()->card(walkIn));
    // The reload must also set the next midnight. At 00:00:01 nearly 24 hours remain, well above
    // the 23 hours asked for.
    EXPECT_GT(screen->midnightIn(), 23 * 3600 * 1000);
}

// A busy day: the booked column holds many rows; only the cards around the view are made.
class BusyBoardTest : public TodayBoardTest
{
protected:
    // Far more rows than fit in the window. One a minute from 08:00 puts the last of them at
    // 09:59.
    static constexpr int kRows = 120;

    // kRows booked appointments today, one a minute from 08:00; every seventh name is long
    // enough to wrap onto a second line.
    void book()
    {
        for (int k = 0; k < kRows; ++k) {
            // The long names fall on rows 3, 10, 17 and so on. The last row, 119, leaves no
            // remainder by 7 and has a short name, which the scrolling test relies on.
            const QString name = k % 7 == 3
                ? QStringLiteral("عبد الرحمن محمد سعيد عبد الكريم الحلبي الدمشقي %1").arg(k)
                : QStringLiteral("مريض %1").arg(k);
            // Hour and minute come from the row number: row 75 is 8 + 1 and 15, so 09:15. Both are
            // padded to two digits for the date parser.
            ids << clinic->book(patient(name),
                                local(QStringLiteral("2025-06-02 %1:%2")
                                          .arg(8 + k / 60, 2, 10, QLatin1Char('0'))
                                          .arg(k % 60, 2, 10, QLatin1Char('0'))));
        }
    }

    // Its value is the top of the visible part in the coordinates of the column's content, the
    // same ones the cards' geometry uses.
    static QScrollBar *bar(BoardColumn *column) { return column->scrollArea()->verticalScrollBar(); }

    // The made cards stand where their rows are, are as tall as they need and do not overlap;
    // together they cover what the column shows.
    static void expectPlaced(BoardColumn *column)
    {
        const QList<QueueCard *> cards = column->cards();
        ASSERT_FALSE(cards.isEmpty());
        // Starts at -1 so that a first card at the very top, with top 0, still lies below it.
        int lastBottom = -1;
        for (QueueCard *card : cards) {
            SCOPED_TRACE(card->name()->text().toStdString());
            EXPECT_TRUE(card->isVisible());
            EXPECT_EQ(card->geometry(), column->cardBox(card->id()));
            EXPECT_EQ(card->height(), card->heightForWidth(card->width()));
            // The label must be at least as tall as its wrapped text needs at this width, or the
            // second line of a long name would be cut off.
            EXPECT_GE(card->name()->height(), card->name()->heightForWidth(card->name()->width()));
            EXPECT_GT(card->geometry().top(), lastBottom);
            lastBottom = card->geometry().bottom();
        }
        const int top = bar(column)->value();
        const int bottom = top + column->scrollArea()->viewport()->height();
        EXPECT_LE(cards.first()->geometry().top(), top);
        // The last card must reach the end of the view, or the end of the content where that comes
        // first. The 1 is taken off because QRect::bottom() is top + height - 1.
        EXPECT_GE(cards.last()->geometry().bottom(),
                  std::min(bottom, column->scrollArea()->widget()->height() - 1));
    }

    // In booking order, which is also time order, so ids.at(n) belongs to row n of the booked
    // column as long as nobody has left it.
    QStringList ids;
};

TEST_F(BusyBoardTest, OnlyTheCardsInViewAreMade)
{
    book();
    TodayScreen *screen = openBoard();
    BoardColumn *booked = screen->board()->columns()[2];
    // count() speaks of the rows and cards() of the widgets made for them: 120 rows, but fewer
    // than 40 cards.
    EXPECT_EQ(booked->count(), kRows);
    EXPECT_LT(booked->cards().size(), kRows / 3);
    expectPlaced(booked);
    EXPECT_TRUE(screen->board()->card(ids.first()));
    // A row without a card gives null here, so callers must not take a missing card for a missing
    // appointment.
    EXPECT_FALSE(screen->board()->card(ids.last()));
    // A name of four parts takes two lines and its card is taller than a short name's.
    QueueCard *shortName = screen->board()->card(ids.at(0));
    QueueCard *longName = screen->board()->card(ids.at(3));
    ASSERT_TRUE(shortName && longName);
    EXPECT_GT(longName->name()->height(), shortName->name()->height());
    EXPECT_GT(longName->height(), shortName->height());

    // Scrolled to the end, the last rows are made and the first ones are gone.
    QPointer<QueueCard> first = shortName;
    bar(booked)->setValue(bar(booked)->maximum());
    settle();
    EXPECT_FALSE(first);
    expectPlaced(booked);
    QueueCard *last = screen->board()->card(ids.last());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->name()->text(), QStringLiteral("مريض %1").arg(kRows - 1));

    // A click on it opens that patient's file.
    QTest::mouseClick(last, Qt::LeftButton, {}, QPoint(last->width() / 2, 8));
    settle();
    auto *file = qobject_cast<PatientScreen *>(stack->top());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->patientId(),
              text(QStringLiteral("cl_appointments"), ids.last(), QStringLiteral("patient_id")));
}

TEST_F(BusyBoardTest, ARefreshKeepsTheViewAndTouchesOnlyWhatChanged)
{
    book();
    TodayScreen *screen = openBoard();
    TodayBoard *board = screen->board();
    BoardColumn *booked = board->columns()[2];
    // Halfway down, so there are rows without cards both above and below the view and a refresh
    // has room to shift it either way.
    bar(booked)->setValue(bar(booked)->maximum() / 2);
    settle();
    const int scrolled = bar(booked)->value();
    const QList<QueueCard *> before = booked->cards();
    QList<QRect> boxes;
    for (QueueCard *card : before)
        boxes << card->geometry();
    QueueCard *middle = before.at(before.size() / 2);
    middle->actionButton()->setFocus(Qt::TabFocusReason);

    // A row far below changes: the cards in view stay the same widgets in the same places,
    // and the focus stays where it was.
    clinic->setStatus(ids.last(), QStringLiteral("no_show"));
    settle();
    EXPECT_EQ(board->columns()[3]->count(), 1);
    EXPECT_EQ(bar(booked)->value(), scrolled);
    // Compares the pointers, so cards that were destroyed and made again fail here even if they
    // look the same.
    EXPECT_EQ(booked->cards(), before);
    for (qsizetype k = 0; k < before.size(); ++k)
        EXPECT_EQ(before.at(k)->geometry(), boxes.at(k));
    EXPECT_EQ(QApplication::focusWidget(), middle->actionButton());

    // The focused card arrives ("وصل" by the keyboard): it moves to the waiting column as the
    // same card, the cards below it move up, and the booked column keeps its scroll.
    const QString moved = middle->id();
    QPointer<QueueCard> card = middle;
    // Space presses the focused button. This tests the harder case, where the card that holds the
    // focus is itself the one taken out of the column.
    QTest::keyClick(middle->actionButton(), Qt::Key_Space);
    settle();
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), moved, QStringLiteral("status")),
              QStringLiteral("arrived"));
    ASSERT_TRUE(card);
    EXPECT_EQ(board->columns()[1]->cards(), QList<QueueCard *>({ card.data() }));
    // Two rows are gone by now, but half of the old maximum is still within the bar's range, so
    // the value has no reason to change.
    EXPECT_EQ(bar(booked)->value(), scrolled);
    expectPlaced(booked);
    expectPlaced(board->columns()[1]);
}

// Keyboard users must be able to reach rows that have no card yet. Focus moving towards the edge
// has to get the next cards made and scrolled into view.
TEST_F(BusyBoardTest, TabWalksTheRowsIntoView)
{
    book();
    TodayScreen *screen = openBoard();
    BoardColumn *booked = screen->board()->columns()[2];
    const int made = int(booked->cards().size());
    ASSERT_LT(made, kRows);
    QueueCard *first = screen->board()->card(ids.first());
    ASSERT_TRUE(first);
    first->menuButton()->setFocus(Qt::TabFocusReason);
    // Each card has its menu and its "وصل": two stops a row.
    const int rows = made + 5;
    for (int k = 0; k < 2 * rows; ++k)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
    QueueCard *reached = screen->board()->card(ids.at(rows));
    ASSERT_TRUE(reached);
    EXPECT_EQ(QApplication::focusWidget(), reached->menuButton());
    // The column scrolled to it: the card shows whole in the view.
    const QRect view(QPoint(0, bar(booked)->value()), booked->scrollArea()->viewport()->size());
    EXPECT_TRUE(view.contains(reached->geometry())) << bar(booked)->value();
    expectPlaced(booked);

    // Shift+Tab and the Up arrow go back the same way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    // Within a card the menu comes before the action button. Going back from a menu therefore
    // lands on the action button of the row above, then on that row's menu, then on the action
    // button one row higher.
    QueueCard *previous = screen->board()->card(ids.at(rows - 1));
    ASSERT_TRUE(previous);
    EXPECT_EQ(QApplication::focusWidget(), previous->actionButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), previous->menuButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), screen->board()->card(ids.at(rows - 2))->actionButton());

    // The focused card stays made when the column is scrolled away from it.
    QPointer<QueueCard> focused = screen->board()->card(ids.at(rows - 2));
    bar(booked)->setValue(0);
    settle();
    ASSERT_TRUE(focused);
    EXPECT_EQ(QApplication::focusWidget(), focused->actionButton());
}

class RemindersTest : public TodayBoardTest
{
protected:
    // Opens a new board on each call, so the rows must be written before it. A test that calls it
    // repeatedly pops the page in between.
    RemindersPanel *panel() { return openBoard()->board()->reminders(); }

    // A finished visit of the patient with a follow-up date.
    void followUp(const QString &patientId, const QString &due)
    {
        // The date is saved while the visit is open, and the visit is finished last.
        const QString visit = clinic->startVisit(patientId);
        VisitValues values;
        values.followUpOn = due;
        clinic->saveVisit(visit, values);
        clinic->finishVisit(visit);
    }
};

TEST_F(RemindersTest, TomorrowShowsTheCountAndEightRows)
{
    desk->workspace.insert(QStringLiteral("name"), QStringLiteral("عيادة النور"));
    for (int k = 0; k < 10; ++k) {
        // Row k starts at 10:00 plus 5 * k minutes, from 10:00 to 10:45, and has the phone 0933
        // followed by k, which makes the link below traceable to the first row.
        clinic->book(patient(QStringLiteral("مريض %1").arg(k), QStringLiteral("0933%1").arg(k)),
                     local(QStringLiteral("2025-06-03 10:%1").arg(k * 5, 2, 10, QLatin1Char('0'))));
    }
    const QString cancelled
        = clinic->book(patient(QStringLiteral("ملغى")), local(QStringLiteral("2025-06-03 12:00")));
    clinic->setStatus(cancelled, QStringLiteral("cancelled"));
    RemindersPanel *reminders = panel();
    // The text counts all ten patients while the list stops at eight names. The cancelled
    // appointment enters neither.
    EXPECT_EQ(reminders->tomorrow()->subtitle()->text(), QStringLiteral("10 مواعيد — ذكّرهم على واتساب"));
    EXPECT_EQ(reminders->tomorrow()->names().size(), 8);
    EXPECT_EQ(reminders->tomorrow()->names().first(), QStringLiteral("مريض 0"));

    auto *messaging = reminders->tomorrow()->findChild<QToolButton *>();
    ASSERT_TRUE(messaging);
    EXPECT_EQ(messaging->toolTip(), QStringLiteral("واتساب"));
    QTest::mouseClick(messaging, Qt::LeftButton);
    ASSERT_EQ(fakes.opener->opened.size(), 1);
    // The first patient's 09330 becomes 9639330, the leading 0 giving way to 963. Without the text
    // that follows, a link to another row's patient would differ in the last digit.
    EXPECT_TRUE(fakes.opener->opened.first()
                    .toString(QUrl::FullyEncoded)
                    .startsWith(QStringLiteral("https://wa.me/9639330?text=")));
}

TEST_F(RemindersTest, FollowUpsDueThisWeekWithoutABooking)
{
    // Today is 2 June. A date 6 days back is still listed, 8 days back is not, and 7 days ahead
    // is. A cancelled appointment tomorrow does not count as a booking, so the patient stays
    // listed, while a missed one this morning takes him off.
    const struct
    {
        const char *name;
        const char *member;
        QString due;
        std::optional<QPair<QString, QString>> appointment; // local start, status
        QStringList listed;
        QString subtitle;
    } cases[] = {
        { "due six days ago with a cancelled appointment tomorrow",
          "doc",
          QStringLiteral("2025-05-27"),
          QPair<QString, QString>(QStringLiteral("2025-06-03 10:00"), QStringLiteral("cancelled")),
          { QStringLiteral("سامي") },
          QStringLiteral("حان موعد مراجعتهم ولم يحجزوا") },
        { "with a no-show this morning",
          "doc",
          QStringLiteral("2025-05-27"),
          QPair<QString, QString>(QStringLiteral("2025-06-02 08:00"), QStringLiteral("no_show")),
          {},
          QStringLiteral("لا مراجعات مستحقة هذا الأسبوع.") },
        { "eight days ago is too old",
          "doc",
          QStringLiteral("2025-05-25"),
          std::nullopt,
          {},
          QStringLiteral("لا مراجعات مستحقة هذا الأسبوع.") },
        { "in a week",
          "mgr",
          QStringLiteral("2025-06-09"),
          std::nullopt,
          { QStringLiteral("سامي") },
          QStringLiteral("حان موعد مراجعتهم ولم يحجزوا") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The patients go too, since each case adds one with the same name and a leftover would be
        // listed beside him.
        db().exec(QStringLiteral("DELETE FROM cl_visits"));
        db().exec(QStringLiteral("DELETE FROM cl_appointments"));
        db().exec(QStringLiteral("DELETE FROM cl_patients"));
        signIn(QString::fromLatin1(c.member));
        const QString p = patient(QStringLiteral("سامي"), QStringLiteral("0933000000"));
        followUp(p, c.due);
        if (c.appointment) {
            // Made after the visit and then moved to its status, so that a cancelled or missed
            // appointment is the latest thing known about the patient.
            const QString id = clinic->book(p, local(c.appointment->first));
            clinic->setStatus(id, c.appointment->second);
        }
        RemindersPanel *reminders = panel();
        EXPECT_TRUE(reminders->followUps()->isVisible());
        EXPECT_EQ(reminders->followUps()->subtitle()->text(), c.subtitle);
        EXPECT_EQ(reminders->followUps()->names(), c.listed);
        stack->pop();
        settle();
    }

    // Reception sees no follow-ups block at all.
    signIn(QStringLiteral("rec"));
    // Due today and without an appointment, which would be listed for a doctor. The block is
    // hidden because of the role and not because it is empty.
    followUp(patient(QStringLiteral("ليلى")), QStringLiteral("2025-06-02"));
    EXPECT_FALSE(panel()->followUps()->isVisible());
}

TEST_F(RemindersTest, FollowUpBookButtonOpensTheDialogForThePatient)
{
    const QString p = patient(QStringLiteral("سامي"), QStringLiteral("0933000000"));
    followUp(p, QStringLiteral("2025-06-04"));
    RemindersPanel *reminders = panel();
    QToolButton *book = nullptr;
    for (QToolButton *button : reminders->followUps()->findChildren<QToolButton *>()) {
        // The button is picked by its tooltip, because the block may hold other tool buttons, such
        // as the one for messages.
        if (button->toolTip() == QStringLiteral("حجز موعد"))
            book = button;
    }
    ASSERT_TRUE(book);
    QTest::mouseClick(book, Qt::LeftButton);
    settle();
    auto *dialog = window->findChild<BookDialog *>();
    ASSERT_TRUE(dialog);
    // The dialog opens with the patient already chosen, shown with file number 1, as he is the
    // first patient made in this test.
    EXPECT_EQ(dialog->patientButton()->text(), QStringLiteral("سامي — ملف \u20681\u2069"));
    dialog->reject();
}

} // namespace

namespace {

// A patient without an appointment is picked from the list and goes straight into the waiting
// column with number 1. The row is marked walk_in, which tells it from a booking.
TEST_F(TodayBoardTest, WalkInThroughThePatientPicker)
{
    patient(QStringLiteral("سامر حداد"));
    TodayScreen *screen = openBoard();
    click(QStringLiteral("مريض بدون موعد"));
    auto *picker = window->findChild<PickPatient *>();
    ASSERT_TRUE(picker);
    ListRow *tile = nullptr;
    for (ListRow *candidate : picker->findChildren<ListRow *>()) {
        // Matches the whole title, so a row that merely contains the name is not taken.
        if (candidate->titleText()->text() == QStringLiteral("سامر حداد"))
            tile = candidate;
    }
    ASSERT_TRUE(tile);
    QTest::mouseClick(tile, Qt::LeftButton);
    settle();
    ToastBar *bar = ToastBar::current(window.get());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->message(), QStringLiteral("سامر حداد في قائمة الانتظار."));
    const QList<QueueCard *> waiting = screen->board()->columns()[1]->cards();
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting.first()->name()->text(), QStringLiteral("سامر حداد"));
    EXPECT_EQ(waiting.first()->badge()->text(), QStringLiteral("1"));
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), waiting.first()->id(), QStringLiteral("source")),
              QStringLiteral("walk_in"));
}

TEST_F(TodayBoardTest, ACardOpensThePatientFileAndItsInvoice)
{
    const QString id = todayAt(QStringLiteral("سامي"), QStringLiteral("08:00"), QStringLiteral("booked"));
    TodayScreen *screen = openBoard();
    QueueCard *card = screen->board()->card(id);
    ASSERT_TRUE(card);
    chooseFromMenu(card, QStringLiteral("فاتورة"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->findChild<ChargeForm *>() != nullptr; }, 5000));
    // The invoice dialogs are dismissed first, as one left open could keep the next click from
    // reaching the card.
    for (QDialog *dialog : window->findChildren<QDialog *>()) {
        if (dialog->isVisible())
            dialog->reject();
    }
    settle();
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 8));
    settle();
    EXPECT_EQ(stack->depth(), 3);
    EXPECT_TRUE(qobject_cast<PatientScreen *>(stack->top()));
}

TEST_F(TodayBoardTest, CancellingAnAppointmentAsksNamingThePatientAndTime)
{
    const QString id = todayAt(QStringLiteral("سامي"), QStringLiteral("10:30"), QStringLiteral("booked"));
    TodayScreen *screen = openBoard();
    // Looks the dialog up on each call and demands that it is visible, so a closed dialog that
    // still exists as a child counts as not asked.
    const auto asked = [&]() -> QDialog * {
        auto *dialog = window->findChild<QDialog *>(QStringLiteral("confirmDialog"));
        return dialog && dialog->isVisible() ? dialog : nullptr;
    };

    // "إلغاء" leaves the appointment as it was.
    chooseFromMenu(screen->board()->card(id), QStringLiteral("إلغاء الموعد"));
    QDialog *dialog = asked();
    ASSERT_TRUE(dialog);
    // Gathers the title and all the texts into one string, so the test asks that patient and time
    // are named and not in which label.
    QStringList words { dialog->windowTitle() };
    for (Text *text : dialog->findChildren<Text *>())
        words << text->text();
    const QString said = words.join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QStringLiteral("سامي"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("10:30"))) << said.toStdString();
    auto *sure = dialog->findChild<QPushButton *>(QStringLiteral("confirm"));
    ASSERT_TRUE(sure);
    EXPECT_EQ(sure->text(), QStringLiteral("إلغاء الموعد"));
    EXPECT_EQ(sure->property("kind").toString(), QStringLiteral("danger"));
    // In this dialog "cancel" is the button that backs out and "confirm" the one that cancels the
    // appointment, even though the latter bears the words for it.
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(asked());
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), id, QStringLiteral("status")),
              QStringLiteral("booked"));

    // Confirming cancels it.
    chooseFromMenu(screen->board()->card(id), QStringLiteral("إلغاء الموعد"));
    // Asked for again, since the pointer from the first round belongs to a dialog already closed.
    dialog = asked();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirm")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(asked());
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), id, QStringLiteral("status")),
              QStringLiteral("cancelled"));

    // Setting it back is one click.
    chooseFromMenu(screen->board()->card(id), QStringLiteral("إعادة إلى محجوز"));
    EXPECT_FALSE(asked());
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), id, QStringLiteral("status")),
              QStringLiteral("booked"));
}

} // namespace
