/*
 * Sends alerts through the desk to a fake notification service and checks two things: what the
 * fake was asked to show, and which keys the store lists under "alerted". A key is stored whether
 * or not its notification could be shown, and a stored key is not shown again, even after boot()
 * starts the desk anew. The set-up state belongs to the static Alerts class and outlives a boot(),
 * so tests that need another set-up call Alerts::reset() first. The fake also lives on across
 * boots, so its lists keep growing unless a test clears them.
 */
#include "notices_fixture.h"
#include "warning_log.h"

#include <QSignalSpy>

using AlertsTest = NoticesTest;

namespace {
using Pair = QPair<QString, QString>;
}

TEST_F(AlertsTest, EachKeyIsShownOncePerComputer)
{
    desk->alert(QStringLiteral("arrived:01A"), QStringLiteral("وصل سامي"),
                QStringLiteral("رقم الدور 3 — في قائمة الانتظار."));
    desk->alert(QStringLiteral("arrived:01A"), QStringLiteral("وصل سامي"),
                QStringLiteral("رقم الدور 3 — في قائمة الانتظار."));
    desk->alert(QStringLiteral("done:01B"), QStringLiteral("انتهت معاينة ليلى"),
                QStringLiteral("جاهز للفاتورة."));
    EXPECT_EQ(
        fakes.notifications->shown,
        (QList<Pair> { { QStringLiteral("وصل سامي"), QStringLiteral("رقم الدور 3 — في قائمة الانتظار.") },
                       { QStringLiteral("انتهت معاينة ليلى"), QStringLiteral("جاهز للفاتورة.") } }));
    const auto alerted = desk->db().getJson(QStringLiteral("alerted"));
    ASSERT_TRUE(alerted);
    EXPECT_EQ(alerted->value(QStringLiteral("keys")).toStringList(),
              (QStringList { QStringLiteral("arrived:01A"), QStringLiteral("done:01B") }));

    // Remembered across restarts.
    boot();
    // The restarted desk has shown nothing itself; it knows this key only from the stored list.
    desk->alert(QStringLiteral("done:01B"), QStringLiteral("انتهت معاينة ليلى"),
                QStringLiteral("جاهز للفاتورة."));
    EXPECT_EQ(fakes.notifications->shown.size(), 2);
}

TEST_F(AlertsTest, The501stKeyPushesTheOldestOut)
{
    // The keys run from 0 to 500, one more than the store keeps. Storing arrived:500 drops
    // arrived:0, which leaves arrived:1 to arrived:500, oldest first.
    for (int index = 0; index < 501; ++index)
        desk->alert(QStringLiteral("arrived:%1").arg(index), QStringLiteral("t"), QStringLiteral("b"));
    EXPECT_EQ(fakes.notifications->shown.size(), 501);
    const QStringList keys
        = desk->db().getJson(QStringLiteral("alerted"))->value(QStringLiteral("keys")).toStringList();
    ASSERT_EQ(keys.size(), 500);
    EXPECT_EQ(keys.first(), QStringLiteral("arrived:1"));
    EXPECT_EQ(keys.last(), QStringLiteral("arrived:500"));

    // The order of these two calls matters. arrived:1 is still remembered and shows nothing;
    // arrived:0 was dropped, so it counts as new. Asked for first, arrived:0 would push arrived:1
    // out of the full list.
    desk->alert(QStringLiteral("arrived:1"), QStringLiteral("t"), QStringLiteral("b"));
    EXPECT_EQ(fakes.notifications->shown.size(), 501);
    desk->alert(QStringLiteral("arrived:0"), QStringLiteral("t"), QStringLiteral("b"));
    EXPECT_EQ(fakes.notifications->shown.size(), 502);
}

TEST_F(AlertsTest, KeyIsRememberedWhenNotificationsAreOff)
{
    // The fixture's own boot has already set the notifications up. Without this reset the next
    // boot would not try again and isSetUp() would stay true.
    Alerts::reset();
    fakes.notifications->available = false;
    boot();
    EXPECT_FALSE(Alerts::isSetUp());
    desk->alert(QStringLiteral("done:9"), QStringLiteral("t"), QStringLiteral("b"));
    EXPECT_TRUE(fakes.notifications->shown.isEmpty());
    EXPECT_EQ(desk->db().getJson(QStringLiteral("alerted"))->value(QStringLiteral("keys")).toStringList(),
              QStringList { QStringLiteral("done:9") });

    // Set up once per run: a later init does not try again.
    fakes.notifications->available = true;
    Alerts::init(QStringLiteral("Halvora Clinic"));
    EXPECT_FALSE(Alerts::isSetUp());
    EXPECT_EQ(fakes.notifications->initNames.size(), 2); // the first boot's, then the failed one
}

TEST_F(AlertsTest, SetUpOnceUnderTheAppNameAndAClickOpensTheNotices)
{
    EXPECT_EQ(fakes.notifications->initNames, QStringList { QStringLiteral("Halvora Clinic") });
    Alerts::init(QStringLiteral("Halvora Clinic"));
    EXPECT_EQ(fakes.notifications->initNames.size(), 1);

    // The spy listens from before the alert, so the single signal expected below covers the alert
    // and the click together.
    QSignalSpy changed(desk.get(), &Desk::changed);
    desk->alert(QStringLiteral("arrived:1"), QStringLiteral("t"), QStringLiteral("b"));
    ASSERT_EQ(fakes.notifications->shown.size(), 1);
    EXPECT_FALSE(desk->openNotices);
    fakes.notifications->click();
    EXPECT_TRUE(desk->openNotices);
    EXPECT_EQ(changed.count(), 1);

    // Without a handler a click does nothing.
    desk->openNotices = false;
    Alerts::setClickHandler({});
    fakes.notifications->click();
    EXPECT_FALSE(desk->openNotices);
}

TEST_F(AlertsTest, ASetUpDeferredAtTheStartRunsOnceWhenReleased)
{
    // The program's start: the desk boots before the first frame, the set-up waits.
    Alerts::reset();
    // Removes the name recorded by the fixture's boot, so that the list shows only what happens
    // from here on.
    fakes.notifications->initNames.clear();
    // Has to come before boot(), because the boot is what asks for the set-up.
    Alerts::deferSetUp();
    boot();
    EXPECT_TRUE(fakes.notifications->initNames.isEmpty());
    EXPECT_FALSE(Alerts::isSetUp());
    desk->alert(QStringLiteral("arrived:1"), QStringLiteral("t"), QStringLiteral("b"));
    EXPECT_TRUE(fakes.notifications->shown.isEmpty());

    // The first frame is on screen: the set-up runs once, under the name the boot gave.
    Alerts::setUpDeferred();
    EXPECT_EQ(fakes.notifications->initNames, QStringList { QStringLiteral("Halvora Clinic") });
    EXPECT_TRUE(Alerts::isSetUp());
    Alerts::setUpDeferred();
    Alerts::init(QStringLiteral("Halvora Clinic"));
    EXPECT_EQ(fakes.notifications->initNames.size(), 1);

    desk->alert(QStringLiteral("arrived:2"), QStringLiteral("t"), QStringLiteral("b"));
    // One, not two: arrived:1, raised during the deferral, is not shown late once the set-up has
    // run.
    ASSERT_EQ(fakes.notifications->shown.size(), 1);
    // The boot took place during the deferral, yet its click handler works after the release.
    fakes.notifications->click();
    EXPECT_TRUE(desk->openNotices);
}

TEST_F(AlertsTest, ReleasingADeferralThatNothingAskedForSetsNothingUp)
{
    Alerts::reset();
    fakes.notifications->initNames.clear();
    Alerts::deferSetUp();
    // No init came in between, so there is no name to set up under. The call still ends the
    // deferral, as the init below shows.
    Alerts::setUpDeferred();
    EXPECT_TRUE(fakes.notifications->initNames.isEmpty());
    EXPECT_FALSE(Alerts::isSetUp());
    // Later set-ups run at once again.
    Alerts::init(QStringLiteral("Halvora Clinic"));
    EXPECT_EQ(fakes.notifications->initNames, QStringList { QStringLiteral("Halvora Clinic") });
    EXPECT_TRUE(Alerts::isSetUp());
}

TEST_F(AlertsTest, WithoutAnyNotificationServiceNothingBreaks)
{
    Alerts::reset();
    Platform::reset();
    boot();
    EXPECT_FALSE(Alerts::isSetUp());
    // This path takes no key and stores nothing; the check is simply that it returns without a
    // service.
    Alerts::show(QStringLiteral("t"), QStringLiteral("b"));
    desk->alert(QStringLiteral("k"), QStringLiteral("t"), QStringLiteral("b"));
    EXPECT_EQ(desk->db().getJson(QStringLiteral("alerted"))->value(QStringLiteral("keys")).toStringList(),
              QStringList { QStringLiteral("k") });
}

TEST_F(AlertsTest, ANotificationThatCannotBeShownIsNotedAndTheKeyStaysRemembered)
{
    // The set-up has succeeded here and only the showing fails. The key is stored all the same, so
    // a failed alert is not repeated later.
    fakes.notifications->showFailure = QStringLiteral("the notification service went away");
    const WarningLog warnings;
    desk->alert(QStringLiteral("done:7"), QStringLiteral("t"), QStringLiteral("b"));
    EXPECT_TRUE(fakes.notifications->shown.isEmpty());
    EXPECT_TRUE(warnings.has({ QStringLiteral("notification"), QStringLiteral("went away") }))
        << warnings.lines().join(u'\n').toStdString();
    EXPECT_EQ(desk->db().getJson(QStringLiteral("alerted"))->value(QStringLiteral("keys")).toStringList(),
              QStringList { QStringLiteral("done:7") });
}
