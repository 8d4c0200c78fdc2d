// The dates the pregnancy and vaccination panels follow: gestational age, expected delivery,
// when each dose falls due and what its state is, and the dates typed into the forms.
#include "clinic/screens/specialty/follow_up_dates_data.h"
#include "clinic/screens/specialty/pregnancy_data.h"
#include "scoped_globals.h"
#include "time_text.h"

#include <gtest/gtest.h>

namespace {

// The result depends on the process's time zone at the moment of the call, so it must be called
// while the fixture's zone is in force.
QDateTime localAt(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::LocalTime);
}

// Gives the yyyy-MM-dd text that the tables below compare with. A date that is not valid comes out
// as an empty string.
QString iso(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

} // namespace

// Fixes the zone and the clock for the date rules under test. FollowUpDates gets "now" as an
// argument, so a test picks the hour as well as the day, and the hour matters because the rules
// count elapsed time rather than calendar days.
class FollowUpDatesTest : public ::testing::Test
{
protected:
    // Declared first because members are initialised in declaration order: tenOClock is a local
    // time and needs the zone set before it. Berlin changes its clocks twice a year, which the
    // 280-day test below relies on.
    ScopedZone zone { "Europe/Berlin" };
    const QDate today { 2025, 6, 2 };
    const QDateTime tenOClock = localAt(today, QTime(10, 0));
};

// The age is 280 days minus the whole days left until midnight of the delivery date, with the
// fraction cut towards zero. For "+85" at 10:00, 84 days and 14 hours are left, so the age is 196
// days, or 28 weeks and 0 days. For "0" the difference is minus 10 hours, which cuts to 0 and
// gives 40 weeks; rounding down would give 40 weeks and 1 day.
TEST_F(FollowUpDatesTest, GestationalAgeAtTenOClock)
{
    const struct
    {
        const char *edd; // days after today, or a text that is no date
        const char *value;
        const char *note;
    } cases[] = {
        { "+100", "25 أسبوع و 6 يوم", "الثلث 2" }, // 99 whole days left
        { "+85", "28 أسبوع و 0 يوم", "الثلث 3" },
        { "+1", "40 أسبوع و 0 يوم", "الثلث 3" },
        { "0", "40 أسبوع و 0 يوم", "الثلث 3" },
        { "-10", "41 أسبوع و 3 يوم", "الثلث 3" },
        { "+280", "0 أسبوع و 1 يوم", "الثلث 1" },
        { "+281", "0 أسبوع و 0 يوم", "الثلث 1" },
        // Below 0 days the age is not shown at all.
        { "+282", "—", "" },
        { "+400", "—", "" },
        { "x", "—", "" },
        { "2025-13-01", "—", "" },
    };
    for (const auto &item : cases) {
        const QString edd = QString::fromLatin1(item.edd);
        bool isOffset = false;
        const int offset = edd.toInt(&isOffset);
        // A number is turned into the ISO text of a date relative to today. A text that does not
        // parse as a number, such as "2025-13-01", goes through unchanged to show that an
        // unreadable stored value yields no age.
        const QVariant stored = isOffset ? QVariant(iso(today.addDays(offset))) : QVariant(edd);
        const std::optional<GestationalAge> age = FollowUpDates::gestationalAge(stored, tenOClock);
        EXPECT_EQ(age ? age->text() : QStringLiteral("—"), QString::fromUtf8(item.value)) << item.edd;
        EXPECT_EQ(age ? age->note() : QString(), QString::fromUtf8(item.note)) << item.edd;
    }
}

// Tests the last day of one trimester against the first day of the next: 13 weeks and 6 days is
// still the first, 14 weeks is the second, 27 weeks and 6 days is still the second, 28 weeks is
// the third.
TEST_F(FollowUpDatesTest, TrimesterBoundaries)
{
    const struct
    {
        // Whole days left until delivery, written as 280 minus the wanted age in days. The first
        // row is 280 - 97 = 183.
        int eddOffset;
        int weeks;
        int trimester;
    } cases[] = {
        { 280 - 13 * 7 - 6, 13, 1 },
        { 280 - 14 * 7, 14, 2 },
        { 280 - 27 * 7 - 6, 27, 2 },
        { 280 - 28 * 7, 28, 3 },
    };
    for (const auto &item : cases) {
        // One day more than the offset at 10:00 truncates to the offset itself.
        const auto age = FollowUpDates::gestationalAge(iso(today.addDays(item.eddOffset + 1)), tenOClock);
        // Stops the test before the empty optional would be dereferenced below.
        ASSERT_TRUE(age) << item.eddOffset;
        EXPECT_EQ(age->weeks, item.weeks);
        EXPECT_EQ(age->trimester, item.trimester);
    }
}

// The 31st is the hardest birthday, since a due month may be shorter. Surplus days run on into the
// next month instead of being cut to the month's last day, as QDate::addMonths would do: four
// months on would be 31 April, which becomes 1 May.
TEST_F(FollowUpDatesTest, DueDatesOfAChildBornOnTheLastDayOfTheYear)
{
    const QDate born(2023, 12, 31);
    const struct
    {
        const char *code;
        const char *due;
    } cases[] = {
        { "bcg", "2023-12-31" },   { "dtp-1", "2024-03-02" }, // no 31 February: two days into March
        { "dtp-2", "2024-05-01" }, { "dtp-3", "2024-07-01" }, { "mmr-1", "2024-12-31" },
        { "dtp-b", "2025-07-01" }, { "dt", "2029-12-31" },    { "td", "2034-12-31" },
    };
    for (const auto &item : cases) {
        // doseOf returns null for a code that is not in the schedule, so the pointer is checked
        // before its months are read.
        const VaccineDose *dose = FollowUpDates::doseOf(QString::fromLatin1(item.code));
        ASSERT_TRUE(dose) << item.code;
        EXPECT_EQ(iso(FollowUpDates::doseDueDate(born, dose->months)), QString::fromLatin1(item.due))
            << item.code;
    }
    // A day every month has keeps its day.
    EXPECT_EQ(iso(FollowUpDates::doseDueDate(QDate(2024, 1, 15), 2)), QStringLiteral("2024-03-15"));
}

// Pins the size, the two ends and one entry in the middle, so that a dose added, dropped or moved
// across them is noticed.
TEST_F(FollowUpDatesTest, TheScheduleHas21DosesInItsOrder)
{
    const QList<VaccineDose> &schedule = FollowUpDates::vaccineSchedule();
    ASSERT_EQ(schedule.size(), 21);
    EXPECT_EQ(schedule.first().code, QStringLiteral("bcg"));
    EXPECT_EQ(schedule.at(11).label, QStringLiteral("الحصبة والنكاف والحميراء MMR 1"));
    EXPECT_EQ(schedule.last().code, QStringLiteral("td"));
    EXPECT_EQ(schedule.last().months, 132);
    // Starts at 1 to compare each dose with the one before it. Equal months are allowed, because
    // several doses can fall due at the same age.
    for (qsizetype k = 1; k < schedule.size(); ++k)
        EXPECT_LE(schedule.at(k - 1).months, schedule.at(k).months);
    EXPECT_EQ(FollowUpDates::doseOf(QStringLiteral("polio")), nullptr);
}

// A dose not given is late once more than 14 full days have passed since midnight of its due date,
// and due soon while less than 30 full days remain. Exactly 30 days ahead still counts as later. A
// given dose stays given on either side of these limits.
TEST_F(FollowUpDatesTest, DoseStatusAroundItsDueDate)
{
    const QTime midnight(0, 0);
    const QTime ten(10, 0);
    const struct
    {
        // Negative values put the due date in the future: -30 means due 30 days from today.
        int daysLate; // today minus the due date
        QTime at;
        bool given;
        DoseStatus status;
    } cases[] = {
        { 10, ten, false, DoseStatus::DueSoon },
        { 14, midnight, false, DoseStatus::DueSoon }, // exactly 14 days: not more
        { 14, ten, false, DoseStatus::Late }, // 14 days and 10 hours
        { 15, midnight, false, DoseStatus::Late },
        { 15, ten, false, DoseStatus::Late },
        { 15, ten, true, DoseStatus::Given },
        { 0, ten, false, DoseStatus::DueSoon },
        { -29, ten, false, DoseStatus::DueSoon },
        { -30, ten, false, DoseStatus::DueSoon }, // 29 days and 14 hours ahead
        { -30, midnight, false, DoseStatus::Later },
        { -31, ten, false, DoseStatus::Later },
        { -31, ten, true, DoseStatus::Given },
    };
    for (const auto &item : cases) {
        const DoseStatus status
            = FollowUpDates::doseStatus(item.given, today.addDays(-item.daysLate), localAt(today, item.at));
        // The casts make a failed comparison print the two states as plain numbers.
        EXPECT_EQ(int(status), int(item.status)) << item.daysLate << " days late at " << item.at.hour();
    }
}

TEST_F(FollowUpDatesTest, TheDueDateFromTheLastPeriodIsTheCalendarDate280DaysLater)
{
    // Summer time at the last period, winter time at the delivery: 280 × 24 hours from the
    // period's midnight land on the evening before.
    const QDate summer(2024, 6, 1);
    // Shows why adding seconds is not enough: midnight of 1 June in summer time plus 280 × 24
    // hours is 23:00 on 7 March in winter time, one calendar day short of the expected 8 March.
    EXPECT_EQ(parseDate(iso(summer))->addSecs(280LL * 86400).date(), QDate(2025, 3, 7));
    EXPECT_EQ(FollowUpDates::dueDateFromLmp(summer), QDate(2025, 3, 8));
    EXPECT_EQ(FollowUpDates::dueDateFromLmp(QDate(2024, 1, 1)), QDate(2024, 10, 7));

    // The form's own path must give the same date when the last period is the sole input, so the
    // calendar rule is checked through it too.
    const auto values = PregnancyWork::values({ .lmp = QStringLiteral("2024-06-01") });
    ASSERT_TRUE(std::holds_alternative<QVariantMap>(values));
    EXPECT_EQ(std::get<QVariantMap>(values).value(QStringLiteral("edd")), QStringLiteral("2025-03-08"));
}

// Accepts year, month and day in that order, with dashes, slashes or no separator, in Latin,
// Arabic or Persian digits, ignoring outer spaces and a time after the date. One-digit months,
// day-first order and days that do not exist are refused.
TEST_F(FollowUpDatesTest, TypedDates)
{
    const struct
    {
        const char *typed;
        const char *date; // empty: not a date
    } cases[] = {
        { "2024-01-05", "2024-01-05" },
        { " 2024/01/05 ", "2024-01-05" },
        { "٢٠٢٤/٠١/٠٥", "2024-01-05" },
        { "۲۰۲۴-۰۱-۰۵", "2024-01-05" },
        { "20240105", "2024-01-05" },
        { "2024-01-05T08:30", "2024-01-05" },
        { "", "" },
        { "   ", "" },
        { "x", "" },
        { "2024-02-30", "" },
        { "2024/1/5", "" },
        { "05/01/2024", "" },
    };
    for (const auto &item : cases) {
        const std::optional<QDate> read = FollowUpDates::readTypedDate(QString::fromUtf8(item.typed));
        EXPECT_EQ(read ? iso(*read) : QString(), QString::fromLatin1(item.date)) << item.typed;
    }
}

// A delivery date typed by hand wins over the one worked out from the last period, and edd_by
// records which of the two was stored. With a last period of 2024-01-01, the worked-out date is
// 2024-10-07, but a typed 2024-10-10 is kept as "manual".
TEST_F(FollowUpDatesTest, WhatThePregnancyFormStores)
{
    const struct
    {
        const char *lmp;
        const char *edd;
        const char *storedLmp; // "-" for none
        const char *storedEdd;
        const char *eddBy;
        const char *refusal;
    } cases[] = {
        { "2024-01-01", "", "2024-01-01", "2024-10-07", "lmp", "" },
        { "٢٠٢٤/٠١/٠١", "", "2024-01-01", "2024-10-07", "lmp", "" },
        { "2024-01-01", "2024-10-10", "2024-01-01", "2024-10-10", "manual", "" },
        { "", "2024/10/10", "-", "2024-10-10", "manual", "" },
        { "", "", "", "", "", "اكتب تاريخ آخر دورة أو موعد الولادة المتوقع." },
        { "  ", " ", "", "", "", "اكتب تاريخ آخر دورة أو موعد الولادة المتوقع." },
        // A typed date that cannot be read is refused, not dropped.
        { "2024-13-01", "", "", "", "", "اكتب تاريخ آخر دورة هكذا \u20682025-03-07\u2069." },
        { "x", "2024-10-10", "", "", "", "اكتب تاريخ آخر دورة هكذا \u20682025-03-07\u2069." },
        { "2024-01-01", "soon", "", "", "", "اكتب موعد الولادة المتوقع هكذا \u20682025-03-07\u2069." },
    };
    for (const auto &item : cases) {
        const auto values = PregnancyWork::values(
            { .lmp = QString::fromUtf8(item.lmp), .edd = QString::fromUtf8(item.edd) });
        // values() returns either the refusal text or the row to store, so the expected kind is
        // asserted before std::get, which throws on the other one.
        if (*item.refusal) {
            ASSERT_TRUE(std::holds_alternative<QString>(values)) << item.lmp << "|" << item.edd;
            EXPECT_EQ(std::get<QString>(values), QString::fromUtf8(item.refusal));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<QVariantMap>(values)) << item.lmp << "|" << item.edd;
        const QVariantMap row = std::get<QVariantMap>(values);
        const QVariant lmp = row.value(QStringLiteral("lmp"));
        // A last period that was not typed must be stored as null, not as an empty text. The dash
        // keeps the two apart, since both would read as empty through toString().
        EXPECT_EQ(lmp.isNull() ? QStringLiteral("-") : lmp.toString(), QString::fromLatin1(item.storedLmp));
        EXPECT_EQ(row.value(QStringLiteral("edd")).toString(), QString::fromLatin1(item.storedEdd));
        EXPECT_EQ(row.value(QStringLiteral("edd_by")).toString(), QString::fromLatin1(item.eddBy));
        EXPECT_EQ(row.value(QStringLiteral("status")).toString(), QStringLiteral("active"));
    }
}

// Counts are read in Arabic digits and with spaces around them, and a count left out becomes 0.
// Blood factor and risks are trimmed but otherwise kept as typed, including the minus sign, which
// is not changed to a hyphen.
TEST_F(FollowUpDatesTest, CountsRhAndRisksAsTyped)
{
    const auto values = PregnancyWork::values({ .lmp = QStringLiteral("2025-01-01"),
                                                .gravida = QStringLiteral("٣"),
                                                .para = QStringLiteral("2"),
                                                .abortions = QString(),
                                                .living = QStringLiteral(" 2 "),
                                                .rh = QStringLiteral(" − "),
                                                .risks = QStringLiteral(" سكري حملي ") });
    const QVariantMap row = std::get<QVariantMap>(values);
    EXPECT_EQ(row.value(QStringLiteral("gravida")).toLongLong(), 3);
    EXPECT_EQ(row.value(QStringLiteral("para")).toLongLong(), 2);
    EXPECT_EQ(row.value(QStringLiteral("abortions")).toLongLong(), 0);
    EXPECT_EQ(row.value(QStringLiteral("living")).toLongLong(), 2);
    EXPECT_EQ(row.value(QStringLiteral("rh")).toString(), QStringLiteral("−"));
    EXPECT_EQ(row.value(QStringLiteral("risks")).toString(), QStringLiteral("سكري حملي"));
}
