/*
 * Gives each test its own store in a temporary folder, with the currency, members, signed-in user,
 * time zone and clock set to known values. SetUp builds the desk first and the clinic on top of
 * it, and TearDown takes them down in the opposite order. Tests write through the clinic or
 * directly through db(), then read rows back with the small helpers. Local times go in through
 * local() and setNow(), while the store holds UTC text, two hours behind in June.
 */
#pragma once

#include "clinic/repo.h"
#include "clock.h"
#include "desk.h"
#include "local_db.h"
#include "money.h"
#include "scoped_globals.h"
#include "time_text.h"

#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

#include <QTemporaryDir>

// GoogleTest finds this overload by the argument's type and prints readable text in failures
// instead of the string's elements.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// A clinic on a fresh database in a temporary folder, in a fixed time zone with a fixed
// clock, signed in as a doctor. Counts the store's change notifications.
class ClinicTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A zone with daylight saving, so the day boundaries are exercised for real.
        qputenv("TZ", "Europe/Berlin");
        // The C library reads TZ again only when told to.
        tzset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        desk = Desk::boot(dir.filePath(QStringLiteral("clinic.db")));
        ASSERT_TRUE(desk);
        desk->workspace = { { QStringLiteral("currency"), QStringLiteral("SYP") } };
        m_currency.emplace(QStringLiteral("SYP"));
        m_clock.emplace();
        desk->members = {
            QVariantMap { { QStringLiteral("id"), QStringLiteral("doc") },
                          { QStringLiteral("role"), QStringLiteral("owner") } },
            QVariantMap { { QStringLiteral("id"), QStringLiteral("mgr") },
                          { QStringLiteral("role"), QStringLiteral("manager") } },
            QVariantMap { { QStringLiteral("id"), QStringLiteral("rec") },
                          { QStringLiteral("role"), QStringLiteral("reception") } },
        };
        signIn(QStringLiteral("doc"));
        setNow(QStringLiteral("2025-06-02 09:00"));
        clinic = std::make_unique<Clinic>(*desk);
        // The store is the context object, so the connection ends with it, before the counter it
        // writes to is gone. Tests that check notices set it to zero after their own setup.
        QObject::connect(&desk->db(), &LocalDb::changed, &desk->db(), [this] { ++notices; });
    }

    void TearDown() override
    {
        // The clinic was built on the desk, so it goes first.
        clinic.reset();
        desk.reset();
        m_clock.reset();
        m_currency.reset();
    }

    // A local wall-clock time "yyyy-MM-dd HH:mm[:ss]".
    static QDateTime local(const QString &text)
    {
        // The short form has exactly 16 characters; anything longer is read with seconds.
        const QDateTime moment = QDateTime::fromString(
            text,
            text.size() > 16 ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd HH:mm"));
        // Not fatal, because ASSERT works only in functions that return void.
        EXPECT_TRUE(moment.isValid()) << text.toStdString();
        return moment;
    }

    static void setNow(const QString &localText) { setNow(local(localText)); }
    static void setNow(const QDateTime &moment)
    {
        const QDateTime fixed = moment.toUTC();
        Clock::setNow([fixed] { return fixed; });
    }

    // The id is not checked against the members, so a test can sign in someone the desk does not
    // know.
    void signIn(const std::optional<QString> &memberId)
    {
        if (memberId)
            desk->user = QVariantMap { { QStringLiteral("id"), *memberId } };
        else
            desk->user.reset();
    }

    LocalDb &db() const { return desk->db(); }

    QString patient(const QString &name, const QString &phone = {})
    {
        return clinic->savePatient({ { QStringLiteral("name"), name }, { QStringLiteral("phone"), phone } });
    }

    Row row(const QString &table, const QString &id) const
    {
        const std::optional<Row> found = db().find(table, id);
        EXPECT_TRUE(found) << table.toStdString() << " " << id.toStdString();
        // A missing row fails the test but still yields an empty one, so the caller can go on.
        return found.value_or(Row {});
    }

    QString text(const QString &table, const QString &id, const QString &column) const
    {
        return s(row(table, id).value(column));
    }

    double count(const QString &table) const
    {
        // Counts rows marked as deleted too. The table name is joined in because a placeholder
        // cannot stand for it.
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    }

    // The ClinicError message of the call, or the empty text when it did not throw one.
    static QString refusal(const std::function<void()> &call)
    {
        // Any other exception passes through and fails the test.
        try {
            call();
        } catch (const ClinicError &error) {
            return error.message();
        }
        return {};
    }

    std::optional<ScopedCurrency> m_currency;
    std::optional<ScopedClock> m_clock;
    // Declared before the desk, so the folder outlives the store inside it.
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Clinic> clinic;
    int notices = 0;
};
