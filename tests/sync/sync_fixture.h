#pragma once

#include "api.h"
#include "clock.h"
#include "desk.h"
#include "desk_test_access.h"
#include "fake_platform.h"
#include "local_db.h"
#include "platform.h"
#include "scoped_globals.h"
#include "test_service.h"
#include "test_tables.h"

#include <gtest/gtest.h>
#include <memory>

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

// A patient written on this computer, as the patient form writes one.
inline QString newPatient(Desk &desk, const QString &name, int fileNo = 1)
{
    return desk.db().insert(TestTables::patients,
                            { { QStringLiteral("name"), name }, { QStringLiteral("file_no"), fileNo } });
}

// Computers linked to one clinic of the reference service, on their own database files, with
// a wall clock the test moves by hand.
class SyncFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_home.emplace("HOME", m_dir.path().toUtf8()); // backups land in the temporary folder
        Platform::registerNotifications(std::make_unique<FakeNotifications>());
        m_now = QDateTime(QDate(2025, 3, 10), QTime(9, 0), QTimeZone::utc());
        m_clock.emplace([this] { return m_now; });
        m_service = std::make_unique<TestService>();
        clinic = m_service->seedClinic();
    }

    void TearDown() override
    {
        for (const auto &desk : m_desks)
            settle(*desk);
        m_desks.clear();
        m_service.reset();
        m_clock.reset();
        m_home.reset();
    }

    TestService &service() { return *m_service; }

    // A computer linked as `member` that finished its first sync and the run the loop started.
    Desk &linked(const SeededMember &member)
    {
        const QString path = m_dir.filePath(QStringLiteral("desk%1.db").arg(m_desks.size()));
        m_desks.push_back(Desk::boot(path));
        Desk &desk = *m_desks.back();
        const QVariantList choices
            = QCoro::waitFor(desk.link(member.email, service().url(), member.password, clinic.slug));
        EXPECT_TRUE(choices.isEmpty());
        QCoro::waitFor(desk.firstSync());
        settle(desk);
        return desk;
    }

    // Boots another Desk on the file of `desk` (which is closed first), as a restart does.
    Desk &restart(Desk &desk)
    {
        settle(desk);
        const QString path = desk.db().path;
        for (auto &owned : m_desks) {
            if (owned.get() == &desk) {
                owned.reset();
                owned = Desk::boot(path);
                return *owned;
            }
        }
        ADD_FAILURE() << "not a desk of this test";
        return desk;
    }

    // Waits (bounded) until no run is in flight.
    static void settle(Desk &desk)
    {
        EXPECT_TRUE(QTest::qWaitFor([&desk] { return !desk.syncRunning(); }, 30000));
    }

    static void sync(Desk &desk) { QCoro::waitFor(desk.syncNow()); }

    // Keeps a computer from syncing on its own (loop tick, debounce after a local write), so
    // that the test alone decides when it syncs.
    static void quiet(Desk &desk)
    {
        DeskTestAccess::stopLoop(desk);
        QObject::disconnect(&desk.db(), nullptr, &desk, nullptr);
    }

    static void pull(Desk &desk) { QCoro::waitFor(DeskTestAccess::pull(desk)); }

    static std::optional<Row> row(Desk &desk, const QString &table, const QString &id)
    {
        return desk.db().find(table, id);
    }

    static qint64 dirty(Desk &desk, const QString &table, const QString &id)
    {
        return i(desk.db().scalar(
            QStringLiteral("SELECT _dirty FROM ") + table + QStringLiteral(" WHERE id = ?"), { id }));
    }

    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }

    // The answer of the next request of an endpoint, instead of the real one.
    static Fault answering(int status, const QByteArray &body = "{}")
    {
        Fault fault;
        fault.status = status;
        fault.body = body;
        fault.times = 1;
        return fault;
    }

    SeededClinic clinic;
    QDateTime m_now;

private:
    QTemporaryDir m_dir;
    std::optional<ScopedEnv> m_home;
    std::optional<ScopedClock> m_clock;
    std::unique_ptr<TestService> m_service;
    std::vector<std::unique_ptr<Desk>> m_desks;
};
