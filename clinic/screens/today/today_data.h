#pragma once

#include "clinic/day_row.h"
#include "value.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>

class Clinic;

// What the front desk's pages read besides the day's appointments: tomorrow's bookings and the
// due follow-ups of the reminders panel. No widgets; every read goes to the clinic's store.
class TodayReads
{
public:
    explicit TodayReads(Clinic &clinic)
        : m_clinic(clinic)
    { }

    // The local calendar date of a moment, and the date-time Clinic::day is asked with for it.
    static QDate localDate(const QDateTime &moment) { return moment.toLocalTime().date(); }
    static QDateTime noonOf(const QDate &date) { return QDateTime(date, QTime(12, 0)); }

    DayRows day(const QDate &date) const;
    // Tomorrow's (the next calendar day's) booked appointments, in the day's order.
    DayRows tomorrowBooked() const;
    // For doctors: patients whose latest follow-up date lies within a week either side of today
    // and who have no appointment from today on that is not cancelled; soonest first, at most 8.
    // Empty for everyone else.
    Rows followUps() const;

private:
    Clinic &m_clinic;
};
