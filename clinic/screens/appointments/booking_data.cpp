/*
 * Turns one day's appointments into a set of clock times and passes the active services through
 * from the billing side, keeping no results between calls.
 */
#include "booking_data.h"

#include "clinic/repo.h"
#include "clinic/screens/billing/services_data.h"
#include "local_db.h"
#include "session.h"
#include "time_text.h"

#include <QDateTime>

QSet<QString> BookingData::busyTimes(const QDate &date) const
{
    const auto [from, to] = dayRangeUtc(QDateTime(date, QTime(12, 0)));
    QSet<QString> busy;
    const Rows rows = m_clinic.session().db().q(
        QStringLiteral("SELECT starts_at FROM cl_appointments WHERE starts_at BETWEEN ? AND ? "
                       "AND status NOT IN ('cancelled','no_show')"),
        { from, to });
    // Starts are stored as UTC text, so each is parsed and formatted before insertion; two
    // appointments at one time leave a single entry.
    for (const Row &row : rows)
        busy.insert(timeFmt(parseUtc(row.value(QStringLiteral("starts_at")))));
    return busy;
}

Rows BookingData::services() const
{
    return ServicesData::active(m_clinic);
}
