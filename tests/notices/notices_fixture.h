#pragma once

#include "alerts.h"
#include "clock.h"
#include "desk.h"
#include "fake_platform.h"
#include "local_db.h"
#include "platform.h"
#include "scoped_globals.h"
#include "test_service.h"

#include <gtest/gtest.h>
#include <memory>

#include <QDate>
#include <QTemporaryDir>
#include <QTime>

// A desk on a fresh database in a temporary home folder, with the fake platform services
// installed and the wall clock fixed at noon of 14 March 2025 (local time).
class NoticesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        m_home.emplace("HOME", home.path().toUtf8());
        m_profile.emplace("USERPROFILE", std::nullopt);
        m_clock.emplace();
        setDay(QDate(2025, 3, 14));
        fakes = FakePlatform::install();
        Alerts::reset();
        boot();
    }

    void TearDown() override
    {
        desk.reset();
        Alerts::reset();
        Platform::reset();
        Clock::setMonotonic({});
        m_clock.reset();
        m_profile.reset();
        m_home.reset();
    }

    // Starts the desk on the store; with a link, as a computer linked to that server.
    void boot(const std::optional<QVariantMap> &link = std::nullopt)
    {
        desk.reset();
        if (link) {
            const auto db = LocalDb::open(storePath());
            db->putJson(QStringLiteral("link"), *link);
        }
        desk = Desk::boot(storePath());
        ASSERT_TRUE(desk);
    }

    QString storePath() const { return home.filePath(QStringLiteral("store/halvora-clinic.db")); }

    static void setDay(const QDate &day, const QTime &time = QTime(12, 0))
    {
        const QDateTime moment(day, time);
        Clock::setNow([moment] { return moment.toUTC(); });
    }

    QString backupFolder() const { return home.path() + QStringLiteral("/Documents/Halvora Backups/Clinic"); }

    QTemporaryDir home;
    std::optional<ScopedEnv> m_home;
    std::optional<ScopedEnv> m_profile;
    std::optional<ScopedClock> m_clock;
    FakePlatform fakes;
    std::unique_ptr<Desk> desk;
};

// The same desk linked to the clinic's doctor on a freshly seeded reference service.
class LinkedNoticesTest : public NoticesTest
{
protected:
    void SetUp() override
    {
        NoticesTest::SetUp();
        clinic = service.seedClinic();
        const DeviceLink device = service.linkDevice(clinic.workspaceId, clinic.doctor.id);
        boot(QVariantMap { { QStringLiteral("server"), service.url() },
                           { QStringLiteral("token"), device.token },
                           { QStringLiteral("device_id"), device.deviceId } });
        ASSERT_TRUE(desk->api);
    }

    TestService service;
    SeededClinic clinic;
};
