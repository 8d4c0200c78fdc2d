// The sync loop: single flight, failures, pacing, the debounce and the sync log.
#include "desk_test_access.h"
#include "sync_fixture.h"
#include "test_tables.h"

#include <QSignalSpy>

namespace {

using TestTables::patients;
// The message expected after the service answers 401: it tells the user that the link was ended
// and that the computer has to be linked again.
const QString linkEnded = QStringLiteral("انتهى ربط هذا الجهاز من الموقع. اربطه من جديد.");

} // namespace

// The suite keeps its name; its fixture lives apart from the desk's own SyncLoop.
namespace LoopTests {

class SyncLoop : public SyncFixture
{
};

TEST_F(SyncLoop, SyncNowDoesNothingWhenNotLinked)
{
    // This desk is held by the test and not by the fixture, so it is torn down here. Being
    // declared after the folder, it is destroyed first and closes its file before the folder is
    // removed.
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk = Desk::boot(dir.filePath(QStringLiteral("setup.db")));
    service().clearJournal();
    QCoro::waitFor(desk->syncNow());
    EXPECT_FALSE(desk->syncRunning());
    EXPECT_EQ(desk->syncState, SyncState::idle);
    // Without an endpoint name the journal covers all requests, so this rules out any contact with
    // the service.
    EXPECT_TRUE(service().journal().isEmpty());
}

// A call during a run starts no second run. It asks for one more pass, and several such calls
// share it, so a change made after the pull has passed is still picked up.
TEST_F(SyncLoop, CallsDuringARunJoinItAndRepeatItsPassOnce)
{
    Desk &a = linked(clinic.doctor);
    service().clearJournal();
    const auto gate = std::make_shared<FaultGate>();
    // Holds the first pass at its pull until the gate opens, which keeps the run in flight while
    // the other calls are made.
    service().fault(QStringLiteral("changes"), Fault::held(gate));
    // The task starts at the call and not when it is awaited, so the run already counts as running
    // on the next line.
    auto first = a.syncNow();
    ASSERT_TRUE(a.syncRunning());
    EXPECT_EQ(a.syncState, SyncState::syncing);
    // Once the request has reached the service, the first pass is surely under way and the next
    // three calls fall inside it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->reached() > 0; }, 30000));
    auto second = a.syncNow();
    auto third = a.syncNow();
    auto fourth = a.syncNow();
    gate->open();
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    QCoro::waitFor(std::move(third));
    QCoro::waitFor(std::move(fourth));

    EXPECT_FALSE(a.syncRunning());
    EXPECT_EQ(a.syncState, SyncState::idle);
    // Four separate runs would give 4 requests, and calls that were merely dropped would give 1.
    EXPECT_EQ(service().journal(QStringLiteral("changes")).size(), 2); // one run, two passes
}

// A 401 ends the link but costs no data: the desk returns to setup and forgets its link, while the
// unsent patient stays stored, marked and counted as pending.
TEST_F(SyncLoop, UnauthorizedEndsTheLinkAndKeepsTheData)
{
    Desk &b = linked(clinic.doctor);
    const QString patient = newPatient(b, QStringLiteral("يبقى"));
    const qsizetype logBefore = b.log.size();
    service().fault(QStringLiteral("push"), answering(401, R"({"message":"revoked"})"));
    sync(b);

    EXPECT_EQ(b.stage, Stage::setup);
    EXPECT_EQ(b.syncState, SyncState::error);
    EXPECT_EQ(b.syncMessage.value_or(QString()), linkEnded);
    EXPECT_FALSE(b.db().get(QStringLiteral("link")));
    EXPECT_TRUE(b.db().find(patients, patient));
    EXPECT_GT(dirty(b, patients, patient), 0);
    EXPECT_EQ(b.pending, 1);
    // The ended link is shown through the state and the message; it adds no line to the sync log.
    EXPECT_EQ(b.log.size(), logBefore);
    // Accepts a timer that is gone as well as one that is stopped.
    EXPECT_FALSE(DeskTestAccess::loopTimer(b) && DeskTestAccess::loopTimer(b)->isActive());

    // Unlinked, nothing syncs any more.
    service().clearJournal();
    DeskTestAccess::tick(b);
    EXPECT_FALSE(b.syncRunning());
    EXPECT_TRUE(service().journal().isEmpty());
}

// A 503 counts as being offline, not as an error. The fault lasts for one request, so the retry
// reaches the real service and sends the waiting patient.
TEST_F(SyncLoop, OfflineIsShownUnloggedAndTheLoopRetriesAfterTwentySeconds)
{
    Desk &b = linked(clinic.doctor);
    const QString patient = newPatient(b, QStringLiteral("ينتظر"));
    const qsizetype logBefore = b.log.size();
    const QDateTime lastSync = *b.lastSync;
    service().fault(QStringLiteral("push"), answering(503));
    sync(b);

    EXPECT_EQ(b.syncState, SyncState::offline);
    EXPECT_TRUE(b.syncMessage.has_value());
    EXPECT_EQ(b.log.size(), logBefore);
    EXPECT_EQ(b.pending, 1);
    // Only a success moves this time; the wait before the retry is therefore measured from the
    // failed attempt.
    EXPECT_EQ(*b.lastSync, lastSync);

    // 15 seconds after the failure is too early, while 15 + 6 = 21 is past the twenty. The test
    // moves the clock and calls the tick itself, so no real time has to pass.
    advance(15);
    DeskTestAccess::tick(b);
    EXPECT_FALSE(b.syncRunning());
    advance(6);
    DeskTestAccess::tick(b);
    EXPECT_TRUE(b.syncRunning());
    settle(b);
    EXPECT_EQ(b.syncState, SyncState::idle);
    EXPECT_FALSE(b.syncMessage);
    EXPECT_EQ(b.pending, 0);
    EXPECT_EQ(dirty(b, patients, patient), 0);
}

TEST_F(SyncLoop, FailureOfAComputerThatNeverSyncedPacesWithoutInventingALastSync)
{
    Desk &linkedDesk = linked(clinic.doctor);
    // Removed before the restart, so that the new desk boots without a last sync. After restart()
    // only the returned reference may be used, as the old desk is destroyed.
    linkedDesk.db().put(QStringLiteral("last_sync"), std::nullopt);
    Desk &desk = restart(linkedDesk);
    ASSERT_FALSE(desk.lastSync);
    ASSERT_EQ(desk.stage, Stage::locked);

    service().fault(QStringLiteral("changes"), answering(503));
    DeskTestAccess::startLoop(desk);
    settle(desk);
    EXPECT_EQ(desk.syncState, SyncState::offline);
    EXPECT_FALSE(desk.lastSync);
    // A time stored here would claim a sync that never succeeded. The failed attempt still sets
    // the pace: no run after 10 seconds, a run after 10 + 11 = 21.
    EXPECT_FALSE(desk.db().get(QStringLiteral("last_sync")));

    advance(10);
    DeskTestAccess::tick(desk);
    EXPECT_FALSE(desk.syncRunning());
    advance(11);
    DeskTestAccess::tick(desk);
    EXPECT_TRUE(desk.syncRunning());
    settle(desk);
    EXPECT_EQ(desk.syncState, SyncState::idle);
    ASSERT_TRUE(desk.lastSync);
    EXPECT_TRUE(desk.db().get(QStringLiteral("last_sync")));
}

// The tick picks its interval from the state: more than 25 and at most 35 seconds while in use,
// more than 35 and at most 121 after 360 seconds without activity, and more than 15 and at most 21
// when offline. With the clock an hour behind the last success it runs at once, since waiting
// would take over an hour.
TEST_F(SyncLoop, TickPacesByActivityAndOfflineState)
{
    Desk &a = linked(clinic.doctor);
    const QDateTime start = m_now;
    struct Case
    {
        const char *name;
        qint64 idleSeconds; // since the last activity
        qint64 elapsed; // since the last success
        bool offline;
        bool runs;
    };
    const Case cases[] = {
        { "active, 25 s", 0, 25, false, false },     { "active, 35 s", 0, 35, false, true },
        { "idle, 35 s", 360, 35, false, false },     { "idle, 121 s", 360, 121, false, true },
        { "offline, 15 s", 0, 15, true, false },     { "offline, 21 s", 0, 21, true, true },
        { "clock set back", 0, -3600, false, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a real sync at the same moment, so that the elapsed seconds count
        // from a known success.
        m_now = start;
        sync(a);
        ASSERT_EQ(*a.lastSync, start.toLocalTime());
        m_now = start.addSecs(c.elapsed);
        // Counted back from the moved clock. The state is set by hand as well, so an offline case
        // needs no failed run.
        a.lastActivity = m_now.addSecs(-c.idleSeconds);
        a.syncState = c.offline ? SyncState::offline : SyncState::idle;
        DeskTestAccess::tick(a);
        EXPECT_EQ(a.syncRunning(), c.runs);
        // Ends the run a tick may have started; otherwise the next case would begin in the middle
        // of it.
        settle(a);
    }
}

TEST_F(SyncLoop, FiveQuickWritesGiveOnePushAndThePullDoesNotCountAsWork)
{
    Desk &a = linked(clinic.doctor);
    Desk &b = linked(clinic.doctor);
    newPatient(b, QStringLiteral("من جهاز آخر")); // gives A's pull something to apply
    sync(b);

    service().clearJournal();
    // The debounce never comes due on its own here: the test decides when it has passed.
    DeskTestAccess::setDebounce(a, std::chrono::hours(1));
    // The writes are one second apart, so the last activity must be the time of the fifth and not
    // of the first.
    for (int k = 0; k < 5; ++k) {
        advance(1);
        newPatient(a, QStringLiteral("كتابة %1").arg(k));
    }
    const QDateTime lastWrite = m_now.toLocalTime();
    EXPECT_EQ(a.lastActivity, lastWrite);
    ASSERT_TRUE(DeskTestAccess::debounceTimer(a));
    EXPECT_TRUE(DeskTestAccess::debounceTimer(a)->isActive());
    EXPECT_FALSE(a.syncRunning());

    // Separates the run from the last write by a second; activity recorded by the pull would then
    // show as a later time.
    advance(1);
    QSignalSpy fired(DeskTestAccess::debounceTimer(a), &QTimer::timeout);
    // Replaces the hour by zero, so the timeout comes with the next turn of the event loop. The
    // spy is already attached and cannot miss it.
    DeskTestAccess::debounceTimer(a)->start(0);
    ASSERT_TRUE(fired.wait(10000));
    EXPECT_EQ(fired.size(), 1);
    EXPECT_TRUE(a.syncRunning());
    settle(a);

    EXPECT_EQ(service().journal(QStringLiteral("push")).size(), 1);
    // Five patients written here and one from the other computer: the pull did apply something,
    // which gives the two checks below their meaning.
    EXPECT_EQ(i(a.db().scalar(QStringLiteral("SELECT COUNT(*) FROM cl_patients"))), 6);
    // The pull's notification neither restarted the debounce nor recorded activity.
    EXPECT_FALSE(DeskTestAccess::debounceTimer(a)->isActive());
    EXPECT_EQ(a.lastActivity, lastWrite);
}

// Unlike a lost connection, a refusal is logged, with the same text the user sees. The second half
// fills the log past its limit and then empties it.
TEST_F(SyncLoop, RefusalIsLoggedAndTheLogKeepsSixtyNewestFirst)
{
    Desk &a = linked(clinic.doctor);
    newPatient(a, QStringLiteral("مرفوض"));
    service().fault(QStringLiteral("push"), answering(422, R"({"message":"البيانات غير مقبولة"})"));
    const qsizetype before = a.log.size();
    sync(a);
    EXPECT_EQ(a.syncState, SyncState::error);
    ASSERT_EQ(a.log.size(), before + 1);
    const QVariantMap entry = a.log.first().toMap();
    EXPECT_EQ(s(entry.value(QStringLiteral("type"))), QStringLiteral("error"));
    EXPECT_EQ(s(entry.value(QStringLiteral("text"))), a.syncMessage.value_or(QString()));
    EXPECT_TRUE(entry.value(QStringLiteral("table")).isNull());
    EXPECT_FALSE(s(entry.value(QStringLiteral("at"))).isEmpty());

    for (int k = 0; k < 70; ++k)
        DeskTestAccess::log(a, QStringLiteral("renumbered"), QStringLiteral("سطر %1").arg(k), patients,
                            QString::number(k));
    EXPECT_EQ(a.log.size(), 60);
    EXPECT_EQ(s(a.log.first().toMap().value(QStringLiteral("text"))), QStringLiteral("سطر 69"));
    EXPECT_EQ(s(a.log.last().toMap().value(QStringLiteral("text"))), QStringLiteral("سطر 10"));
    // The stored list is cut as well, so it cannot outgrow the one in memory.
    EXPECT_EQ(a.db().getJson(QStringLiteral("sync_log"))->value(QStringLiteral("list")).toList().size(), 60);

    QSignalSpy notified(&a, &Desk::changed);
    a.clearLog();
    EXPECT_TRUE(a.log.isEmpty());
    EXPECT_TRUE(a.db().getJson(QStringLiteral("sync_log"))->value(QStringLiteral("list")).toList().isEmpty());
    EXPECT_EQ(notified.size(), 1);
}

// Hooks run after a successful run, one after another. A hook that throws costs only a log line:
// the next one still runs and the sync still counts as a success.
TEST_F(SyncLoop, AfterSyncHooksRunInOrderAndTheirFailuresAreLoggedWithoutFailingTheRun)
{
    Desk &a = linked(clinic.doctor);
    QStringList calls;
    a.afterSync << [&calls]() -> QCoro::Task<void> {
        calls << QStringLiteral("first");
        throw std::runtime_error("hook failed");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of the task it returns.
        co_return;
    };
    a.afterSync << [&calls]() -> QCoro::Task<void> {
        calls << QStringLiteral("second");
        co_return;
    };
    a.afterSync << [&calls]() -> QCoro::Task<void> {
        calls << QStringLiteral("third");
        // Not a std::exception, so there is no text to take over and the log falls back to a fixed
        // one.
        throw 7;
        co_return;
    };
    const qsizetype logBefore = a.log.size();
    sync(a);
    EXPECT_EQ(calls,
              QStringList({ QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third") }));
    EXPECT_EQ(a.syncState, SyncState::idle);
    EXPECT_FALSE(a.syncMessage);
    // Each failure is a line of the sync log, newest first, kept in the store as well.
    ASSERT_EQ(a.log.size(), logBefore + 2);
    // The third hook failed last and is therefore at the front; the first hook's failure is behind
    // it. The second hook adds no line.
    const QVariantMap unknown = a.log.at(0).toMap();
    const QVariantMap failed = a.log.at(1).toMap();
    EXPECT_EQ(s(failed.value(QStringLiteral("type"))), QStringLiteral("error"));
    EXPECT_EQ(s(failed.value(QStringLiteral("text"))), QStringLiteral("hook failed"));
    EXPECT_TRUE(failed.value(QStringLiteral("table")).isNull());
    EXPECT_EQ(s(unknown.value(QStringLiteral("type"))), QStringLiteral("error"));
    EXPECT_EQ(s(unknown.value(QStringLiteral("text"))), QStringLiteral("unknown failure"));
    EXPECT_EQ(a.db().getJson(QStringLiteral("sync_log"))->value(QStringLiteral("list")).toList().size(),
              a.log.size());

    // No hooks after a failed run.
    calls.clear();
    service().fault(QStringLiteral("changes"), answering(503));
    sync(a);
    EXPECT_TRUE(calls.isEmpty());
    // The hooks refer to the local list of calls, while the desk lives on until TearDown, so they
    // are removed before that list goes away.
    a.afterSync.clear();
}

} // namespace LoopTests
