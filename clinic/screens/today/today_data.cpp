/*
 * Answers from the clinic's store which rows a day has, which of tomorrow's are booked and which
 * follow-ups are due. Today and tomorrow are local calendar dates taken from Clock::now().
 */
#include "today_data.h"

#include "clinic/repo.h"
#include "clock.h"
#include "local_db.h"
#include "session.h"
#include "time_text.h"

DayRows TodayReads::day(const QDate &date) const
{
    return m_clinic.day(noonOf(date));
}

DayRows TodayReads::tomorrowBooked() const
{
    DayRows booked;
    for (const DayRow &row : day(localDate(Clock::now()).addDays(1))) {
        if (row.status == QLatin1String("booked"))
            booked.append(row);
    }
    return booked;
}

Rows TodayReads::followUps() const
{
    if (!m_clinic.session().isDoctor())
        return {};
    const QDate today = localDate(Clock::now());
    // Both ends count: on 10 March the range is 3 to 17 March, as ISO text, which compares in date
    // order.
    const QString from = today.addDays(-7).toString(Qt::ISODate);
    const QString to = today.addDays(7).toString(Qt::ISODate);
    // The bound is the start of the local day, so an appointment earlier today still keeps its
    // patient off the list.
    const QString todayStarts = dayRangeUtc(noonOf(today)).first;
    return m_clinic.session().db().q(
        QStringLiteral(
            "SELECT v.patient_id, MAX(v.follow_up_on) AS due, p.name, p.phone, p.file_no FROM cl_visits v "
            "JOIN cl_patients p ON p.id = v.patient_id WHERE v.deleted_at IS NULL AND p.deleted_at IS NULL "
            "AND v.follow_up_on BETWEEN ? AND ? AND NOT EXISTS (SELECT 1 FROM cl_appointments a "
            "WHERE a.patient_id = v.patient_id AND a.starts_at >= ? AND a.status <> 'cancelled') "
            "GROUP BY v.patient_id ORDER BY due LIMIT 8"),
        { from, to, todayStarts });
}
