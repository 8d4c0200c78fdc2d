/*
 * Checks the conversions between stored UTC text and local time, and the texts shown for dates and
 * times. The results of the LocalZone tests depend on the zone of the process, so each begins with
 * useZone() and the fixture restores the zone and the clock afterwards. They cover the UTC bounds
 * of a local day, the parsing of dates and moments, and the current time and day. The TimeTexts
 * tests only format given moments and set no zone.
 */
#include "clock.h"
#include "time_text.h"

#include <ctime>
#include <gtest/gtest.h>

#include <QByteArray>

namespace {

// Runs a test in a given local time zone. Qt reads the zone of the C library, so setting
// TZ and calling tzset() switches it for this process. POSIX rules keep the tests
// independent of the installed zone database.
class LocalZone : public ::testing::Test
{
protected:
    // Call this before creating or parsing any local time in a test, because local readings use
    // the zone in force at that moment.
    void useZone(const char *zone)
    {
        qputenv("TZ", zone);
        tzset();
    }
    // Runs even when an ASSERT has ended the test early, so neither the zone nor a fixed clock
    // reaches the next test.
    void TearDown() override
    {
        // A missing TZ and an empty one differ: the C library reads an empty value as UTC, so a
        // variable that was not there has to be removed.
        if (m_hadZone)
            qputenv("TZ", m_savedZone);
        else
            qunsetenv("TZ");
        tzset();
        Clock::setNow({});
    }

private:
    // Both members are filled while the fixture is constructed, before the test body can change
    // TZ.
    bool m_hadZone = qEnvironmentVariableIsSet("TZ");
    QByteArray m_savedZone = qgetenv("TZ");
};

// Lebanon: summer time from the last Sunday of March 00:00 to the last Sunday of October 00:00.
constexpr const char *beirut = "EET-2EEST,M3.5.0/0,M10.5.0/0";
// POSIX counts offsets westward, so minus three means three hours ahead of UTC.
constexpr const char *threeAhead = "XXX-3";

TEST_F(LocalZone, DayRangeThreeHoursAhead)
{
    useZone(threeAhead);
    // The time of day is ignored. Local midnight of 1 March is 21:00 UTC on the day before, 29
    // February in this leap year, and the end is the day's last second, not the next midnight.
    const auto range = dayRangeUtc(QDateTime(QDate(2024, 3, 1), QTime(15, 20)));
    EXPECT_EQ(range.first, QStringLiteral("2024-02-29 21:00:00"));
    EXPECT_EQ(range.second, QStringLiteral("2024-03-01 20:59:59"));
}

TEST_F(LocalZone, DayRangeAcrossClockChanges)
{
    // Each bound needs the offset in force at that bound; adding 24 hours to the start would be
    // wrong on two of these days. On 26 October the day starts at +3 (21:00 UTC) and ends at +2
    // (21:59:59 UTC), 25 hours in all.
    useZone(beirut);
    const struct
    {
        QDate day;
        const char *start;
        const char *end;
    } cases[] = {
        // 23-hour day: local midnight does not exist, the day starts at 01:00 summer time.
        { QDate(2024, 3, 31), "2024-03-30 22:00:00", "2024-03-31 20:59:59" },
        { QDate(2024, 3, 30), "2024-03-29 22:00:00", "2024-03-30 21:59:59" },
        // 25-hour day: the clock goes back from the 27th's midnight to 23:00 of the 26th.
        { QDate(2024, 10, 26), "2024-10-25 21:00:00", "2024-10-26 21:59:59" },
        { QDate(2024, 10, 27), "2024-10-26 22:00:00", "2024-10-27 21:59:59" },
        { QDate(2024, 7, 1), "2024-06-30 21:00:00", "2024-07-01 20:59:59" },
        { QDate(2024, 1, 1), "2023-12-31 22:00:00", "2024-01-01 21:59:59" },
    };
    for (const auto &c : cases) {
        // Noon exists exactly once on each of these days, so the input itself is never ambiguous.
        const auto range = dayRangeUtc(QDateTime(c.day, QTime(12, 0)));
        EXPECT_EQ(range.first, QString::fromLatin1(c.start)) << c.day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(range.second, QString::fromLatin1(c.end)) << c.day.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(LocalZone, ParseDateGivesTheDaysFirstInstant)
{
    useZone(beirut);
    // The time in the text is dropped. Midnight is skipped on this day, so its first instant is
    // 01:00.
    const auto skipped = parseDate(QStringLiteral("2024-03-31 08:00:00"));
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->date(), QDate(2024, 3, 31));
    EXPECT_EQ(skipped->time(), QTime(1, 0));

    // The date is read as written, not converted from UTC: 22:30 UTC would already be 2 March in
    // this zone.
    const auto plain = parseDate(QStringLiteral("2024-03-01 22:30:00"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->date(), QDate(2024, 3, 1));
    EXPECT_EQ(plain->time(), QTime(0, 0));
    EXPECT_EQ(plain->timeSpec(), Qt::LocalTime);

    for (const char *bad : { "", "2024-03", "2024-13-01", "not a date at all" })
        EXPECT_FALSE(parseDate(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(parseDate(QVariant()));
}

TEST_F(LocalZone, ParseUtc)
{
    useZone(threeAhead);
    // The form with a space is read as UTC, so 22:30 becomes 01:30 of the next day, three hours
    // ahead.
    const auto stored = parseUtc(QStringLiteral("2024-03-01 22:30:00"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->toUTC(), QDateTime(QDate(2024, 3, 1), QTime(22, 30), Qt::UTC));
    EXPECT_EQ(stored->date(), QDate(2024, 3, 2));
    EXPECT_EQ(stored->time(), QTime(1, 30));

    // With a T and no offset the text is already local and stays 10:00. With +01:00 it is 09:00
    // UTC, hence 12:00 here.
    const auto local = parseUtc(QStringLiteral("2024-03-01T10:00:00"));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->time(), QTime(10, 0));
    const auto zoned = parseUtc(QStringLiteral("2024-03-01T10:00:00+01:00"));
    ASSERT_TRUE(zoned);
    EXPECT_EQ(zoned->time(), QTime(12, 0));

    // 30 February is refused, not rolled over into March.
    for (const char *bad : { "", "x", "2024-02-30 10:00:00", "yesterday evening" })
        EXPECT_FALSE(parseUtc(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(parseUtc(QVariant()));
}

// The zoned reading follows the zone's own rules whatever the process's local zone is.
TEST_F(LocalZone, ParseUtcInAZone)
{
    // The process zone is three hours ahead all year, so the winter case tells the two zones
    // apart: 00:30 by the given zone, 01:30 by the local one.
    useZone(threeAhead);
    // This zone comes from the zone database, unlike the POSIX rules above, so it is checked
    // before use.
    const QTimeZone beirut("Asia/Beirut");
    ASSERT_TRUE(beirut.isValid());
    struct Case
    {
        const char *text;
        QDate date;
        QTime time;
    };
    const Case cases[] = {
        { "2024-03-01 22:30:00", QDate(2024, 3, 2), QTime(0, 30) }, // winter, two hours ahead
        { "2024-07-01 22:30:00", QDate(2024, 7, 2), QTime(1, 30) }, // summer, three hours ahead
        { "2024-07-01T10:00:00+01:00", QDate(2024, 7, 1), QTime(12, 0) }, // its own offset
    };
    for (const Case &c : cases) {
        const auto moment = parseUtc(QString::fromLatin1(c.text), beirut);
        ASSERT_TRUE(moment) << c.text;
        EXPECT_EQ(moment->date(), c.date) << c.text;
        EXPECT_EQ(moment->time(), c.time) << c.text;
        EXPECT_EQ(moment->timeZone(), beirut) << c.text;
        // The zone changes only the reading; the instant must match the one parsed without a zone.
        EXPECT_EQ(moment->toUTC(), parseUtc(QString::fromLatin1(c.text))->toUTC()) << c.text;
    }
    for (const char *bad : { "", "x", "2024-02-30 10:00:00" })
        EXPECT_FALSE(parseUtc(QString::fromLatin1(bad), beirut)) << bad;
    EXPECT_FALSE(parseUtc(QVariant(), beirut));
}

TEST_F(LocalZone, NowAndTodayFollowTheClock)
{
    useZone(threeAhead);
    // 22:30:05 UTC is 01:30:05 on 2 March locally, so the two functions must give different days.
    Clock::setNow([] { return QDateTime(QDate(2024, 3, 1), QTime(22, 30, 5), Qt::UTC); });
    EXPECT_EQ(nowUtc(), QStringLiteral("2024-03-01 22:30:05"));
    EXPECT_EQ(today(), QStringLiteral("2024-03-02"));
}

TEST(TimeTexts, Formats)
{
    // A missing moment gives a dash, with or without the time. Date and time are separated by two
    // spaces.
    const QDateTime moment(QDate(2024, 2, 5), QTime(9, 7));
    EXPECT_EQ(dateFmt(moment), QStringLiteral("2024/02/05"));
    EXPECT_EQ(dateFmt(moment, true), QStringLiteral("2024/02/05  09:07"));
    EXPECT_EQ(timeFmt(moment), QStringLiteral("09:07"));
    EXPECT_EQ(dateFmt(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(dateFmt(std::nullopt, true), QStringLiteral("—"));
    EXPECT_EQ(timeFmt(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(utcText(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)),
              QStringLiteral("2024-01-02 03:04:05"));
}

TEST(TimeTexts, LongDate)
{
    // The day has no leading zero, and the cases include month names of two words.
    const struct
    {
        QDate date;
        const char16_t *expected;
    } cases[] = {
        { QDate(2024, 2, 5), u"الاثنين 5 شباط 2024" },
        { QDate(2024, 1, 7), u"الأحد 7 كانون الثاني 2024" },
        { QDate(2024, 12, 28), u"السبت 28 كانون الأول 2024" },
        { QDate(2024, 10, 31), u"الخميس 31 تشرين الأول 2024" },
        { QDate(2024, 11, 1), u"الجمعة 1 تشرين الثاني 2024" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(longDate(QDateTime(c.date, QTime(10, 0))), QString::fromUtf16(c.expected));
}

} // namespace
