// Pictures of the front desk on the demo clinic: the board for the owner and for reception,
// the appointments page as grid and as list, and the booking dialog.
#include "clinic/repo.h"
#include "clinic/screens/appointments/book_dialog.h"
#include "clinic/screens/today/board.h"
#include "clinic/screens/today/card.h"
#include "clinic/screens/today/today_screen.h"
#include "demo_clinic_fixture.h"

#include <QPushButton>

namespace {

// Takes pictures of the front desk pages on the demo clinic. A test opens the clinic, reaches a
// page through its navigation entry with entry(), brings it into the wanted state and calls
// picture() with the name of the image. Events are processed between a change and the picture,
// because layout and painting wait for the event loop. The assertions guard what a picture is
// meant to show and do not compare pixels.
class FrontDeskGallery : public DemoClinicTest
{
protected:
    // Returns null when the entry does not open or its top page is another screen, so callers
    // assert on the result before using it.
    TodayScreen *entry(const QString &label)
    {
        PageStack *stack = openEntry(label);
        auto *screen = stack ? qobject_cast<TodayScreen *>(stack->top()) : nullptr;
        EXPECT_TRUE(screen);
        QCoreApplication::processEvents();
        return screen;
    }
};

TEST_F(FrontDeskGallery, BoardForTheOwner)
{
    openDemo();
    TodayScreen *screen = entry(QStringLiteral("اليوم"));
    ASSERT_TRUE(screen && screen->board());
    picture(QStringLiteral("frontdesk-board-owner"));
}

TEST_F(FrontDeskGallery, BoardWithTheFinishedColumnFilled)
{
    // Two of today's booked patients: one did not come, one called off.
    openDemo();
    TodayScreen *screen = entry(QStringLiteral("اليوم"));
    ASSERT_TRUE(screen && screen->board());
    // Column 2 holds the booked patients and column 3 the finished ones.
    const QList<QueueCard *> booked = screen->board()->columns().at(2)->cards();
    ASSERT_GE(booked.size(), 2);
    Clinic clinic(*desk);
    clinic.setStatus(booked.at(0)->id(), QStringLiteral("no_show"));
    clinic.setStatus(booked.at(1)->id(), QStringLiteral("cancelled"));
    QCoreApplication::processEvents();
    // The two patients changed above join one the demo clinic already has there, which makes
    // three.
    ASSERT_EQ(screen->board()->columns().at(3)->cards().size(), 3);
    picture(QStringLiteral("frontdesk-board-finished"));
}

TEST_F(FrontDeskGallery, BoardForReception)
{
    // The argument opens the demo clinic as reception instead of the owner.
    openDemo(true);
    TodayScreen *screen = entry(QStringLiteral("اليوم"));
    ASSERT_TRUE(screen && screen->board());
    picture(QStringLiteral("frontdesk-board-reception"));
}

TEST_F(FrontDeskGallery, AppointmentsAsGridAndList)
{
    openDemo();
    TodayScreen *screen = entry(QStringLiteral("المواعيد"));
    ASSERT_TRUE(screen && screen->grid());
    picture(QStringLiteral("frontdesk-appointments-grid"));
    screen->setListMode(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen->list());
    picture(QStringLiteral("frontdesk-appointments-list"));
}

TEST_F(FrontDeskGallery, BookingDialog)
{
    openDemo();
    TodayScreen *screen = entry(QStringLiteral("المواعيد"));
    ASSERT_TRUE(screen);
    screen->setDay(screen->day().addDays(1));
    QCoreApplication::processEvents();
    QPushButton *book = nullptr;
    // The button is found by its label and must be visible, which passes over hidden buttons with
    // the same text.
    for (QPushButton *candidate : screen->findChildren<QPushButton *>()) {
        if (candidate->text() == QStringLiteral("حجز موعد") && candidate->isVisible())
            book = candidate;
    }
    ASSERT_TRUE(book);
    QTest::mouseClick(book, Qt::LeftButton);
    QCoreApplication::processEvents();
    auto *dialog = root->findChild<BookDialog *>();
    ASSERT_TRUE(dialog);
    QCoreApplication::processEvents();
    picture(QStringLiteral("frontdesk-book-dialog"));
    // Closes the dialog without booking anything.
    dialog->reject();
}

} // namespace
