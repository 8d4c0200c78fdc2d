// The desk's start-up, restore, getters and local profile edits: no service needed.
#include "alerts.h"
#include "api.h"
#include "clock.h"
#include "desk.h"
#include "desk_fixture.h"
#include "desk_test_access.h"
#include "fake_platform.h"
#include "money.h"
#include "password_memory.h"
#include "scoped_globals.h"
#include "wait_task.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// A loopback port that nothing listens on.
int closedPort()
{
    QTcpServer server;
    // Port 0 asks the system for a free port, so the number does not clash with a service already
    // running on the machine.
    server.listen(QHostAddress::LocalHost, 0);
    // Has to be read before close(), because a server that is not listening reports port 0.
    const int port = server.serverPort();
    server.close();
    return port;
}

// Holds only the path of the database and boots no desk itself, so that a test can write entries
// to the file or replace a clock first. Tests that need a linked computer point it at a closed
// port, which makes each request fail as if the service were out of reach.
class DeskState : public DeskTest
{
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        if (HasFatalFailure())
            return;
        dbPath = dir.filePath(QStringLiteral("clinic.db"));
    }

    void TearDown() override
    {
        // The clock functions are global, and one test installs a lambda that refers to its own
        // local variable. Left in place, it would be called in a later test after that variable is
        // gone.
        Clock::setMonotonic({});
        Clock::setNow({});
        DeskTest::TearDown();
    }

    // Writes a linked computer's entries into a fresh store, as an earlier run left them.
    void prepareLinked(const QString &server)
    {
        // This store is local to the function, so the file is closed again before the test boots a
        // desk on it.
        std::unique_ptr<LocalDb> db = LocalDb::open(dbPath);
        db->putJson(QStringLiteral("link"),
                    { { QStringLiteral("server"), server },
                      { QStringLiteral("token"), QStringLiteral("tok-1") },
                      { QStringLiteral("device_id"), QStringLiteral("dev-1") },
                      { QStringLiteral("linked_at"), QStringLiteral("2024-05-01T09:00:00.000") } });
        // The id matches the workspaceId set further down, so the stored clinic and the inserted
        // row belong together.
        db->putJson(QStringLiteral("workspace"),
                    { { QStringLiteral("id"), 7 },
                      { QStringLiteral("name"), QStringLiteral("عيادة النور") },
                      { QStringLiteral("currency"), QStringLiteral("USD") } });
        db->putJson(
            QStringLiteral("members"),
            { { QStringLiteral("list"),
                QVariantList { QVariantMap { { QStringLiteral("id"), 1 },
                                             { QStringLiteral("name"), QStringLiteral("Dr. Sam") },
                                             { QStringLiteral("role"), QStringLiteral("owner") } } } } });
        // Written without a time zone and expected back as local time, to the millisecond.
        db->put(QStringLiteral("last_sync"), QStringLiteral("2024-05-01T10:15:30.250"));
        db->putJson(QStringLiteral("account"),
                    { { QStringLiteral("modules"), QVariantList { QStringLiteral("dental") } } });
        db->putJson(QStringLiteral("sync_log"),
                    { { QStringLiteral("list"),
                        QVariantList { QVariantMap { { QStringLiteral("type"), QStringLiteral("error") },
                                                     { QStringLiteral("text"), QStringLiteral("x") } } } } });
        db->workspaceId = 7;
        // An insert through the store is unsent work, so a desk started on this file has to count
        // one pending change.
        db->insert(QStringLiteral("cl_services"), { { QStringLiteral("name"), QStringLiteral("Cleaning") } });
    }

    QString dbPath;
};

TEST_F(DeskState, FirstStartIsSetupAndSetsUpNotifications)
{
    const std::unique_ptr<Desk> desk = Desk::boot(dbPath);
    EXPECT_EQ(desk->stage, Stage::setup);
    EXPECT_EQ(desk->api, nullptr);
    EXPECT_EQ(desk->kind(), QStringLiteral("clinic"));
    EXPECT_EQ(desk->product.title, QStringLiteral("هالفورا للعيادات"));
    EXPECT_EQ(desk->product.version, QStringLiteral("3.6.0"));
    // The program's name must be handed over exactly once during the start; a second call would
    // make the list longer.
    EXPECT_EQ(fakes.notifications->initNames, QStringList { QStringLiteral("Halvora Clinic") });

    // A click on a notification raises openNotices and tells the views.
    QSignalSpy changed(desk.get(), &Desk::changed);
    Alerts::show(QStringLiteral("t"), QStringLiteral("b"));
    // Checked with ASSERT because the click below needs a notification to act on.
    ASSERT_EQ(fakes.notifications->shown.size(), 1);
    fakes.notifications->click();
    EXPECT_TRUE(desk->openNotices);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(DeskState, LinkedComputerStartsLockedWithItsStateRestored)
{
    // Nothing answers on this port, so what the desk knows after the start has come from the file.
    prepareLinked(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    const std::unique_ptr<Desk> desk = Desk::boot(dbPath);

    EXPECT_EQ(desk->stage, Stage::locked);
    ASSERT_NE(desk->api, nullptr);
    EXPECT_EQ(desk->api->token, std::optional<QString>(QStringLiteral("tok-1")));
    EXPECT_EQ(desk->deviceId, QStringLiteral("dev-1"));
    EXPECT_EQ(desk->db().workspaceId, 7);
    EXPECT_EQ(desk->wsName(), QStringLiteral("عيادة النور"));
    EXPECT_EQ(desk->members.size(), 1);
    ASSERT_TRUE(desk->lastSync.has_value());
    // Both sides are in local time, so the result does not depend on the machine's time zone.
    EXPECT_EQ(desk->lastSync->toLocalTime(), QDateTime(QDate(2024, 5, 1), QTime(10, 15, 30, 250)));
    EXPECT_EQ(desk->log.size(), 1);
    EXPECT_EQ(desk->modules(), QStringList { QStringLiteral("dental") });
    // The count is taken from the store at the start, without waiting for a sync.
    EXPECT_EQ(desk->pending, 1);
    // The start also passes the workspace's currency to Money, which keeps it in one global value.
    EXPECT_EQ(Money::currency, QStringLiteral("USD"));
    EXPECT_FALSE(desk->user.has_value());
    EXPECT_EQ(desk->syncState, SyncState::idle);
}

TEST_F(DeskState, ChangeWorkspaceKeepsEveryUnsentKeyAndTheLaterValue)
{
    const std::unique_ptr<Desk> desk = Desk::boot(dbPath);
    // Created after the start, so only the writes made by the three edits are counted.
    QSignalSpy stored(&desk->db(), &LocalDb::changed);
    // The edits are merged into one set of unsent changes: after {name: A}, {phone: 011} and
    // {name: B} it holds name B and phone 011. Storing only the latest edit would lose the phone.
    desk->changeWorkspace({ { QStringLiteral("name"), QStringLiteral("A") } });
    desk->changeWorkspace({ { QStringLiteral("phone"), QStringLiteral("011") } });
    desk->changeWorkspace({ { QStringLiteral("name"), QStringLiteral("B") } });

    const QVariantMap unsent
        = desk->db().getJson(QStringLiteral("workspace_changes")).value_or(QVariantMap());
    EXPECT_EQ(unsent.value(QStringLiteral("name")).toString(), QStringLiteral("B"));
    EXPECT_EQ(unsent.value(QStringLiteral("phone")).toString(), QStringLiteral("011"));
    EXPECT_EQ(desk->wsName(), QStringLiteral("B"));
    // The edits reach the saved workspace as well, not just the list of changes to send, so they
    // survive a restart before the next sync.
    const QVariantMap saved = desk->db().getJson(QStringLiteral("workspace")).value_or(QVariantMap());
    EXPECT_EQ(saved.value(QStringLiteral("phone")).toString(), QStringLiteral("011"));
    // At least one signal per edit; a single edit may write more than one entry.
    EXPECT_GE(stored.count(), 3);
}

TEST_F(DeskState, ActivityRecordsNow)
{
    const QDateTime fixed(QDate(2025, 3, 14), QTime(8, 30), Qt::UTC);
    // Installed before the start, so the desk reads the fixed time from its first use of the
    // clock.
    Clock::setNow([fixed] { return fixed; });
    const std::unique_ptr<Desk> desk = Desk::boot(dbPath);
    // The clock delivers UTC while the desk keeps local time, so the expected value is converted
    // the same way.
    EXPECT_EQ(desk->activity(), fixed.toLocalTime());
    EXPECT_EQ(desk->lastActivity, fixed.toLocalTime());
}

// One combination of role, sign-in and permission list, followed by the answers the desk's getters
// must give for it.
struct RoleCase
{
    const char *label;
    QVariant role; // invalid: the signed-in member is not in the list
    bool signedIn;
    // Invalid means that the member has no permissions entry at all, which is not the same as an
    // empty list.
    QVariant permissions;
    QString userRole;
    bool owner;
    bool doctor;
    QString roleLabel;
    bool canInvoices;
};

TEST_F(DeskState, RolesAndPermissions)
{
    // Owner and manager may issue invoices whatever their list says: one has none and the other an
    // empty one. A reception member needs the entry in the list. Without a known role the label
    // falls back to the reception one, but no permission comes with it.
    const RoleCase cases[] = {
        { "owner", QStringLiteral("owner"), true, QVariant(), QStringLiteral("owner"), true, true,
          QStringLiteral("طبيب (المالك)"), true },
        { "manager", QStringLiteral("manager"), true, QVariantList {}, QStringLiteral("manager"), false, true,
          QStringLiteral("طبيب"), true },
        { "reception with invoices", QStringLiteral("reception"), true,
          QVariantList { QStringLiteral("invoices") }, QStringLiteral("reception"), false, false,
          QStringLiteral("استقبال"), true },
        { "reception without", QStringLiteral("reception"), true, QVariantList { QStringLiteral("till") },
          QStringLiteral("reception"), false, false, QStringLiteral("استقبال"), false },
        { "missing from the list", QVariant(), true, QVariant(), QString(), false, false,
          QStringLiteral("استقبال"), false },
        { "nobody signed in", QStringLiteral("owner"), false, QVariant(), QString(), false, false,
          QStringLiteral("استقبال"), false },
    };
    const std::unique_ptr<Desk> desk = Desk::boot(dbPath);
    for (const RoleCase &c : cases) {
        SCOPED_TRACE(c.label);
        // One desk serves all the cases, so the member of the previous case has to go first.
        desk->members.clear();
        if (c.role.isValid()) {
            QVariantMap member { { QStringLiteral("id"), 5 },
                                 { QStringLiteral("name"), QStringLiteral("Rana") },
                                 { QStringLiteral("role"), c.role } };
            if (c.permissions.isValid())
                member.insert(QStringLiteral("permissions"), c.permissions);
            desk->members << QVariant(member);
        }
        // The signed-in id is the text "5" while the list holds the number 5, so the lookup must
        // match across the two types.
        if (c.signedIn)
            desk->user = QVariantMap { { QStringLiteral("id"), QStringLiteral("5") },
                                       { QStringLiteral("name"), QStringLiteral("Rana") } };
        else
            desk->user.reset();
        EXPECT_EQ(desk->userRole(), c.userRole);
        EXPECT_EQ(desk->isOwner(), c.owner);
        EXPECT_EQ(desk->isDoctor(), c.doctor);
        EXPECT_EQ(desk->roleLabel(), c.roleLabel);
        EXPECT_EQ(desk->can(QStringLiteral("invoices")), c.canInvoices);
        EXPECT_EQ(desk->userName(), c.signedIn ? QStringLiteral("Rana") : QString());
    }

    // Without a permission list a reception member gets the default set.
    desk->members = { QVariantMap { { QStringLiteral("id"), 5 },
                                    { QStringLiteral("role"), QStringLiteral("reception") },
                                    { QStringLiteral("permissions"), QStringLiteral("not a list") } } };
    desk->user = QVariantMap { { QStringLiteral("id"), 5 } };
    // A value of the wrong type counts as a missing list, so the default set applies. It contains
    // no "invoices".
    EXPECT_EQ(desk->permissions(),
              (QStringList { QStringLiteral("discount"), QStringLiteral("credit"), QStringLiteral("returns"),
                             QStringLiteral("till") }));
    // The member is found but has no name, which gives the same empty text as the unknown id 6
    // below.
    EXPECT_EQ(desk->memberName(QStringLiteral("5")), QString());
    desk->members
        = { QVariantMap { { QStringLiteral("id"), 5 }, { QStringLiteral("name"), QStringLiteral("Rana") } } };
    EXPECT_EQ(desk->memberName(5), QStringLiteral("Rana"));
    EXPECT_EQ(desk->memberName(6), QString());
}

TEST_F(DeskState, FallbacksOfCurrencyAndPaymentMethods)
{
    const std::unique_ptr<Desk> desk = Desk::boot(dbPath);
    // A missing value, an empty text and a number. The number would convert to the text "12", so
    // the fallback has to look at the type and not only at emptiness.
    const QVariant currencies[] = { QVariant(), QStringLiteral(""), QVariant(12) };
    for (const QVariant &value : currencies) {
        desk->workspace = { { QStringLiteral("currency"), value } };
        EXPECT_EQ(desk->currency(), QStringLiteral("SYP"));
    }
    desk->workspace = { { QStringLiteral("currency"), QStringLiteral("EUR") } };
    EXPECT_EQ(desk->currency(), QStringLiteral("EUR"));

    const QList<QPair<QString, QString>> cash { { QStringLiteral("cash"), QStringLiteral("نقداً") } };
    desk->account = {};
    // A missing entry, an empty map and a list in place of a map all lead to cash alone, so there
    // is always a way to pay.
    EXPECT_EQ(desk->paymentMethods(), cash);
    desk->account = { { QStringLiteral("payment_methods"), QVariantMap() } };
    EXPECT_EQ(desk->paymentMethods(), cash);
    desk->account = { { QStringLiteral("payment_methods"), QVariantList { QStringLiteral("card") } } };
    EXPECT_EQ(desk->paymentMethods(), cash);
    desk->account = { { QStringLiteral("payment_methods"),
                        QVariantMap { { QStringLiteral("card"), QStringLiteral("بطاقة") },
                                      { QStringLiteral("bank"), QVariant() } } } };
    // Without an order the methods come sorted by key, so "bank" precedes "card". A method without
    // a name stays in the list with an empty label.
    EXPECT_EQ(desk->paymentMethods(),
              (QList<QPair<QString, QString>> { { QStringLiteral("bank"), QString() },
                                                { QStringLiteral("card"), QStringLiteral("بطاقة") } }));
    // The order the service sent them in; keys it does not name follow in key order.
    desk->account = { { QStringLiteral("payment_methods"),
                        QVariantMap { { QStringLiteral("card"), QStringLiteral("بطاقة") },
                                      { QStringLiteral("bank"), QStringLiteral("تحويل") },
                                      { QStringLiteral("cash"), QStringLiteral("نقداً") } } },
                      { QStringLiteral("payment_methods_order"),
                        QVariantList { QStringLiteral("cash"), QStringLiteral("gone"), QStringLiteral("card"),
                                       QStringLiteral("cash") } } };
    // Going through the order: "cash" is taken, "gone" is skipped as no such method exists, "card"
    // is taken, and the second "cash" is ignored. "bank" was never named and goes last.
    EXPECT_EQ(desk->paymentMethods(),
              (QList<QPair<QString, QString>> { { QStringLiteral("cash"), QStringLiteral("نقداً") },
                                                { QStringLiteral("card"), QStringLiteral("بطاقة") },
                                                { QStringLiteral("bank"), QStringLiteral("تحويل") } }));
    desk->account = {};
    EXPECT_TRUE(desk->modules().isEmpty());
}

TEST_F(DeskState, LockoutGrowsAndFollowsTheMonotonicClockOnly)
{
    // A member who signed in here before; the service cannot be reached, so a wrong password
    // is judged against the remembered one.
    prepareLinked(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    {
        // The extra braces close this store before the desk opens the same file.
        std::unique_ptr<LocalDb> db = LocalDb::open(dbPath);
        const QString salt = PasswordMemory::newSalt();
        // The key and the digest use the lower-case address, while the attempts below type it with
        // spaces and capitals. Both forms must lead to the same entry.
        db->putJson(
            QStringLiteral("pw:rana@clinic.test"),
            { { QStringLiteral("salt"), salt },
              { QStringLiteral("hash"),
                PasswordMemory::digest(salt, QStringLiteral("rana@clinic.test"), QStringLiteral("right")) },
              { QStringLiteral("user"),
                QVariantMap { { QStringLiteral("id"), 1 },
                              { QStringLiteral("email"), QStringLiteral("rana@clinic.test") } } } });
    }
    // Declared before the desk because the clock function refers to it and the desk may ask for
    // the time until it is destroyed.
    qint64 monotonic = 1000000;
    Clock::setMonotonic([&monotonic] { return monotonic; });
    const std::unique_ptr<Desk> desk = Desk::boot(dbPath);

    // Turns the outcome into text, as the waiting time is visible only in the message of the
    // exception.
    const auto attempt = [&desk](const QString &password) -> QString {
        try {
            waitTask(desk->signIn(QStringLiteral(" Rana@Clinic.test "), password));
            return QStringLiteral("ok");
        } catch (const ApiError &error) {
            return error.message;
        }
    };

    for (int failure = 1; failure <= 4; ++failure)
        EXPECT_EQ(attempt(QStringLiteral("wrong")), QStringLiteral("كلمة المرور غير صحيحة."));
    // The fourth failure still has no wait; the fifth starts it.
    EXPECT_EQ(desk->lockoutSecondsLeft(), 0);
    EXPECT_EQ(attempt(QStringLiteral("wrong")), QStringLiteral("كلمة المرور غير صحيحة."));
    EXPECT_EQ(DeskTestAccess::failedLogins(*desk), 5);

    // 30 s from the fifth failure: whole seconds left plus one, even with the right password.
    EXPECT_EQ(attempt(QStringLiteral("right")), QStringLiteral("محاولات كثيرة. انتظر 31 ثانية."));
    // 10.5 s later, 19.5 s are left: 19 whole seconds plus one gives the 20 in the message. The
    // refused attempts in between neither count as failures nor restart the wait.
    monotonic += 10500;
    EXPECT_EQ(attempt(QStringLiteral("right")), QStringLiteral("محاولات كثيرة. انتظر 20 ثانية."));
    // Moving the wall clock neither lifts nor extends the wait.
    Clock::setNow([] { return QDateTime::currentDateTimeUtc().addDays(2); });
    EXPECT_EQ(attempt(QStringLiteral("right")), QStringLiteral("محاولات كثيرة. انتظر 20 ثانية."));
    Clock::setNow([] { return QDateTime::currentDateTimeUtc().addDays(-2); });
    EXPECT_EQ(attempt(QStringLiteral("right")), QStringLiteral("محاولات كثيرة. انتظر 20 ثانية."));
    Clock::setNow({});

    // After the wait, the sixth failure sets 60 s.
    monotonic += 20000;
    // 30.5 s have passed since the fifth failure, so the password is judged again. It is the sixth
    // failure, and its 60 s are reported as 60 + 1 = 61.
    EXPECT_EQ(attempt(QStringLiteral("wrong")), QStringLiteral("كلمة المرور غير صحيحة."));
    EXPECT_EQ(desk->lockoutSecondsLeft(), 61);
    EXPECT_EQ(desk->stage, Stage::locked);

    // The remembered password works offline once the wait is over, and resets the count.
    monotonic += 60000;
    // Exactly 60 s after the sixth failure the wait is already over; the limit itself does not
    // count as waiting.
    EXPECT_EQ(attempt(QStringLiteral("right")), QStringLiteral("ok"));
    EXPECT_EQ(desk->stage, Stage::ready);
    EXPECT_EQ(DeskTestAccess::failedLogins(*desk), 0);
    // The address is remembered trimmed but with the capitals as typed, unlike the key of the
    // password entry.
    EXPECT_EQ(desk->lastEmail(), std::optional<QString>(QStringLiteral("Rana@Clinic.test")));
}

TEST_F(DeskState, SignInOfflineNeedsTheNetworkTheFirstTime)
{
    prepareLinked(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    const std::unique_ptr<Desk> desk = Desk::boot(dbPath);
    try {
        // The store holds no password entry for this account, so without the service there is
        // nothing to judge the password against.
        waitTask(desk->signIn(QStringLiteral("new@clinic.test"), QStringLiteral("x")));
        FAIL() << "signed in without the network";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.message,
                  QStringLiteral("هذا الحساب لم يدخل على هذا الجهاز من قبل، ويلزم الإنترنت لأول دخول."));
    }
    // The password was never judged, so the attempt must not count towards the lockout.
    EXPECT_EQ(DeskTestAccess::failedLogins(*desk), 0);
    EXPECT_EQ(desk->stage, Stage::locked);
}

TEST(PasswordMemoryTest, DigestsDifferBySaltEmailAndPasswordAndCompareExactly)
{
    // This test does not use the desk fixture, so it lowers the hashing cost itself. The setting
    // covers every digest compared below.
    const ScopedPasswordRounds cheap(1000);
    const QString salt = PasswordMemory::newSalt();
    EXPECT_EQ(QByteArray::fromBase64(salt.toLatin1()).size(), 16);
    // Two calls must give different salts, so that equal passwords do not end up with equal
    // digests.
    EXPECT_NE(salt, PasswordMemory::newSalt());
    const QString a = PasswordMemory::digest(salt, QStringLiteral(" A@b.c "), QStringLiteral("pw"));
    EXPECT_EQ(a, PasswordMemory::digest(salt, QStringLiteral("a@b.c"), QStringLiteral("pw")));
    // The asynchronous form must agree with the direct one, or entries made by one could not be
    // checked by the other.
    EXPECT_EQ(a, waitTask(PasswordMemory::digestAsync(salt, QStringLiteral("a@b.c"), QStringLiteral("pw"))));
    EXPECT_NE(a, PasswordMemory::digest(salt, QStringLiteral("x@b.c"), QStringLiteral("pw")));
    EXPECT_NE(a, PasswordMemory::digest(salt, QStringLiteral("a@b.c"), QStringLiteral("pw2")));
    EXPECT_NE(
        a, PasswordMemory::digest(PasswordMemory::newSalt(), QStringLiteral("a@b.c"), QStringLiteral("pw")));
    EXPECT_TRUE(PasswordMemory::equal(a, a));
    // A value that is merely the beginning of the other must not pass, and neither must an empty
    // one.
    EXPECT_FALSE(PasswordMemory::equal(a, a.left(a.size() - 1)));
    EXPECT_FALSE(PasswordMemory::equal(a, QString()));
}

TEST(PlatformRegistry, HostRegistersTheServicesInItsFixedOrder)
{
    // The registry is global and earlier tests may have filled it, so it is emptied to see only
    // what this call registers.
    Platform::reset();
    registerPlatformServices();
    // Comparing lists checks the order as well as the names, so a moved, missing or additional
    // service fails here.
    EXPECT_EQ(Platform::registered(),
              (QStringList { QStringLiteral("file_picker"), QStringLiteral("web_view"),
                             QStringLiteral("notifications"), QStringLiteral("printing"),
                             QStringLiteral("preferences"), QStringLiteral("sqlite"),
                             QStringLiteral("url_launcher") }));
    EXPECT_NE(Platform::urlOpener(), nullptr);
    EXPECT_NE(Platform::notifications(), nullptr);
    // Leaves the registry empty for the tests that follow; the desk fixture installs its fakes
    // anew before each of its tests.
    Platform::reset();
    EXPECT_EQ(Platform::notifications(), nullptr);
    EXPECT_TRUE(Platform::registered().isEmpty());
}

} // namespace
