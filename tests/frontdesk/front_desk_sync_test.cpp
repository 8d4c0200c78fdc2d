// The front desk against the in-process reference service: another computer's arrival raises
// the doctor's alert after a sync and shows on the open board, without counting as local work.
#include "clinic/clinic_alerts.h"
#include "clinic/repo.h"
#include "clinic/screens/today/board.h"
#include "clinic/screens/today/card.h"
#include "clinic/screens/today/today_screen.h"
#include "desk_test_access.h"
#include "shell_fixture.h"
#include "text.h"
#include "time_text.h"
#include "wait_task.h"

#include <QJsonObject>

namespace {

using FrontDeskSyncTest = ShellFixture;

// Follows one arrival from the service to the screen: rows are put on the service, a sync pulls
// them, the hook run after the sync raises the alert, and the board that is already open gains the
// card.
TEST_F(FrontDeskSyncTest, AnotherComputersArrivalAlertsAndShowsOnTheBoard)
{
    const SeededClinic clinic = service().seedClinic();
    linkAndDownload(clinic.doctor, clinic.slug);
    ASSERT_TRUE(desk->isDoctor());
    Desk *owner = desk.get();
    // The alert hook is attached by the test itself, after the first download, so that download
    // raises no alert through it.
    desk->afterSync.append([owner] { return clinicAlerts(*owner); });

    // Declared before the window, so the screen, a child of the window, is destroyed while the
    // clinic it uses still exists.
    Clinic repo(*desk);
    QWidget window;
    window.resize(1360, 860);
    auto *screen = new TodayScreen(repo, false, &window);
    screen->resize(window.size());
    window.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen->board());
    EXPECT_TRUE(screen->board()->columns()[1]->cards().isEmpty());

    const QString patient = ServiceSeed::rowId();
    const QString appointment = ServiceSeed::rowId();
    const QDateTime now = QDateTime::currentDateTime();
    // Both rows go to the service and not into the local database, so they can reach the desk only
    // through the sync. The patient is needed too, since the alert and the card name him.
    service().putRow(clinic.workspaceId, QStringLiteral("cl_patients"),
                     { { QStringLiteral("id"), patient },
                       { QStringLiteral("file_no"), 1 },
                       { QStringLiteral("name"), QStringLiteral("سامي الحلبي") },
                       { QStringLiteral("balance"), 0 } });
    service().putRow(clinic.workspaceId, QStringLiteral("cl_appointments"),
                     { { QStringLiteral("id"), appointment },
                       { QStringLiteral("patient_id"), patient },
                       { QStringLiteral("starts_at"), utcText(now) },
                       { QStringLiteral("ends_at"), utcText(now.addSecs(900)) },
                       { QStringLiteral("status"), QStringLiteral("arrived") },
                       { QStringLiteral("source"), QStringLiteral("walk_in") },
                       { QStringLiteral("queue_no"), 4 } });
    // Drops whatever linking and downloading may have shown, so the count of one below belongs to
    // this arrival.
    fakes.notifications->shown.clear();

    waitTask(desk->syncNow());
    settle(*desk);
    ASSERT_EQ(fakes.notifications->shown.size(), 1);
    EXPECT_EQ(fakes.notifications->shown.first().first, QStringLiteral("وصل سامي الحلبي"));
    EXPECT_EQ(fakes.notifications->shown.first().second, QStringLiteral("رقم الدور 4 — في قائمة الانتظار."));
    QueueCard *card = screen->board()->card(appointment);
    ASSERT_TRUE(card);
    // Column 1 is the waiting column. It was empty before the sync, and the badge carries the
    // queue number 4 given by the other computer.
    EXPECT_EQ(screen->board()->columns()[1]->cards(), QList<QueueCard *>({ card }));
    EXPECT_EQ(card->badge()->text(), QStringLiteral("4"));
    // A pulled change is not local work: no sync is queued behind it.
    EXPECT_FALSE(DeskTestAccess::debounceTimer(*desk) && DeskTestAccess::debounceTimer(*desk)->isActive());

    // Another sync raises nothing new.
    waitTask(desk->syncNow());
    settle(*desk);
    EXPECT_EQ(fakes.notifications->shown.size(), 1);
}

} // namespace
