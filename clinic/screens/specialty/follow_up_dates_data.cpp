/*
 * Works out pregnancy and vaccination dates from stored or typed dates and a moment the caller
 * passes in. Gestational age is counted back from the expected delivery date, dose dates are
 * counted forward in calendar months from birth, and a dose's status compares its local midnight
 * with two limits around now. Apart from the vaccine table, built once and then shared, nothing is
 * kept between calls.
 */
#include "follow_up_dates_data.h"

#include "digits.h"
#include "time_text.h"

namespace {

constexpr qint64 msPerDay = 86'400'000;
// The term of 40 weeks. It is added to the last period to get the delivery date and subtracted
// from to get the age, so both directions must use the same value.
constexpr int pregnancyDays = 280;

// The local midnight a date starts at (the first instant of the day when a clock change skips
// midnight).
QDateTime startOf(const QDate &date)
{
    return parseDate(date.toString(Qt::ISODate)).value_or(QDateTime());
}

} // namespace

QString GestationalAge::text() const
{
    return QString::number(weeks) + QStringLiteral(" أسبوع و ") + QString::number(days)
        + QStringLiteral(" يوم");
}

QString GestationalAge::note() const
{
    return QStringLiteral("الثلث ") + QString::number(trimester);
}

const QList<VaccineDose> &FollowUpDates::vaccineSchedule()
{
    // Built on the first call and kept until the program ends, which keeps the pointers from
    // doseOf valid. Codes must stay unique, as doseOf stops at the first match. Ages are in
    // months: 72 is six years and 132 is eleven.
    static const QList<VaccineDose> schedule {
        { QStringLiteral("bcg"), 0, QStringLiteral("السل (BCG)") },
        { QStringLiteral("hepb-1"), 0, QStringLiteral("التهاب الكبد ب 1") },
        { QStringLiteral("opv-0"), 0, QStringLiteral("شلل فموي (الجرعة صفر)") },
        { QStringLiteral("dtp-1"), 2, QStringLiteral("اللقاح الحاوي على الرباعي 1") },
        { QStringLiteral("ipv-1"), 2, QStringLiteral("شلل عضلي 1") },
        { QStringLiteral("hepb-2"), 2, QStringLiteral("التهاب الكبد ب 2") },
        { QStringLiteral("dtp-2"), 4, QStringLiteral("اللقاح الحاوي على الرباعي 2") },
        { QStringLiteral("ipv-2"), 4, QStringLiteral("شلل عضلي 2") },
        { QStringLiteral("dtp-3"), 6, QStringLiteral("اللقاح الحاوي على الرباعي 3") },
        { QStringLiteral("hepb-3"), 6, QStringLiteral("التهاب الكبد ب 3") },
        { QStringLiteral("opv-1"), 6, QStringLiteral("شلل فموي 1") },
        { QStringLiteral("mmr-1"), 12, QStringLiteral("الحصبة والنكاف والحميراء MMR 1") },
        { QStringLiteral("opv-2"), 12, QStringLiteral("شلل فموي 2") },
        { QStringLiteral("vita-1"), 12, QStringLiteral("فيتامين A (200000 وحدة)") },
        { QStringLiteral("dtp-b"), 18, QStringLiteral("الرباعي الداعم") },
        { QStringLiteral("opv-b"), 18, QStringLiteral("شلل فموي داعم") },
        { QStringLiteral("mmr-2"), 18, QStringLiteral("MMR 2") },
        { QStringLiteral("vita-2"), 18, QStringLiteral("فيتامين A (200000 وحدة)") },
        { QStringLiteral("dt"), 72, QStringLiteral("ثنائي طفلي (الصف الأول)") },
        { QStringLiteral("opv-s"), 72, QStringLiteral("شلل فموي (الصف الأول)") },
        { QStringLiteral("td"), 132, QStringLiteral("ثنائي كهلي (الصف السادس)") },
    };
    return schedule;
}

const VaccineDose *FollowUpDates::doseOf(const QString &code)
{
    for (const VaccineDose &dose : vaccineSchedule()) {
        if (dose.code == code)
            return &dose;
    }
    // A code outside the schedule gives null, so callers must test the result before using it.
    return nullptr;
}

std::optional<GestationalAge> FollowUpDates::gestationalAge(const QVariant &edd, const QDateTime &now)
{
    const std::optional<QDateTime> due = parseDate(edd);
    if (!due)
        return std::nullopt;
    // Whole days, truncated toward zero: 0 from one day before the EDD to one day after it.
    const qint64 remaining = now.msecsTo(*due) / msPerDay;
    // With 100 and a half days to go, remaining is 100 and the age 180 days: 25 weeks and 5 days,
    // trimester 2. Past the delivery date remaining turns negative and the age runs on: 3 full
    // days late gives 283 days, or 40 weeks and 3 days.
    const qint64 days = pregnancyDays - remaining;
    if (days < 0)
        return std::nullopt;
    GestationalAge age;
    age.weeks = int(days / 7);
    age.days = int(days % 7);
    // The limits are completed weeks: 13 weeks and 6 days is still the first trimester, 14 weeks
    // starts the second and 28 weeks the third.
    age.trimester = age.weeks <= 13 ? 1 : age.weeks <= 27 ? 2 : 3;
    return age;
}

QDate FollowUpDates::dueDateFromLmp(const QDate &lmp)
{
    return lmp.addDays(pregnancyDays);
}

// Counting months from the 1st, a day that each month has, avoids clamping; the day offset is
// added afterwards. Born on 31 December 2024 and due at 2 months: 1 February 2025 plus 30 days is
// 3 March.
QDate FollowUpDates::doseDueDate(const QDate &birth, int months)
{
    // QDate::addMonths would clamp 31 December + 2 months to 29 February.
    return QDate(birth.year(), birth.month(), 1).addMonths(months).addDays(birth.day() - 1);
}

DoseStatus FollowUpDates::doseStatus(bool given, const QDate &due, const QDateTime &now)
{
    if (given)
        return DoseStatus::Given;
    const QDateTime dueAt = startOf(due);
    // Days are added in local time, so the limits keep their wall-clock hour across a clock
    // change.
    const QDateTime local = now.toLocalTime();
    // Now keeps its time of day while the due date sits at midnight. At 10:00 on 20 March the
    // limit is 10:00 on 6 March, so a dose due on 6 March is late and one due on 7 March is not.
    if (dueAt < local.addDays(-14))
        return DoseStatus::Late;
    // Must follow the late test, since overdue doses would pass this one too.
    if (dueAt < local.addDays(30))
        return DoseStatus::DueSoon;
    return DoseStatus::Later;
}

std::optional<QDate> FollowUpDates::readTypedDate(const QString &text)
{
    QString typed = latinDigits(text.trimmed());
    // Only the separator changes, not the order of the parts, so the year has to be typed first.
    typed.replace(QLatin1Char('/'), QLatin1Char('-'));
    // Empty and unreadable texts give the same result; a caller that treats them differently must
    // look at the text itself, as PregnancyWork::values does.
    if (typed.isEmpty())
        return std::nullopt;
    return readIsoDate(typed);
}
