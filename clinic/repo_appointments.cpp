// Appointments: the day's board, booking, arrival with its queue number, walk-ins and moves.
#include "clinic/day_query.h"
#include "clinic/repo.h"
#include "clock.h"
#include "desk.h"
#include "isolate.h"
#include "time_text.h"

#include <cmath>

namespace {

// The local day of a stored start, or of now when the text does not parse.
QDateTime queueDay(const QVariant &startsAt)
{
    return parseUtc(startsAt).value_or(Clock::now().toLocalTime());
}

} // namespace

QString Clinic::daySql()
{
    return DayQuery::sql();
}

DayRows Clinic::day(const QDateTime &date) const
{
    // Converted to local time first, so the day is the clinic's calendar day and not the UTC one:
    // at UTC+3, 22:30 UTC on the 4th belongs to the 5th.
    const auto [from, to] = dayRangeUtc(date.toLocalTime());
    DayQuery::Read read;
    DayQuery::read(desk.db(), from, to, read);
    DayQuery::sort(read);
    // The move is spelled out because rows is a member of a local object, which a plain return
    // would copy.
    return std::move(read.rows);
}

std::optional<Row> Clinic::appointment(const QString &id) const
{
    return desk.db().find(QStringLiteral("cl_appointments"), id);
}

// Returns the new appointment's id. Overlaps are not looked for here, and no queue number is set:
// arrive() hands that out.
QString Clinic::book(const QString &patientId, const QDateTime &start, const std::optional<QString> &notes,
                     const QString &serviceId, const QString &source)
{
    qint64 length = slotMinutes();
    if (!serviceId.isEmpty()) {
        if (const std::optional<Row> service = desk.db().find(QStringLiteral("cl_services"), serviceId)) {
            const qint64 minutes = i(service->value(QStringLiteral("minutes")));
            // An unknown service, or one without a positive length, keeps the workspace's slot
            // length.
            if (minutes >= 1)
                length = minutes;
        }
    }
    // slotMinutes() never gives less than 5, so this floor matters for short services: 3 minutes
    // are booked as 5.
    length = qMax<qint64>(5, length);
    return desk.db().insert(QStringLiteral("cl_appointments"),
                            {
                                { QStringLiteral("patient_id"), patientId },
                                { QStringLiteral("service_id"), _orNull(serviceId) },
                                { QStringLiteral("doctor_id"), QVariant() },
                                { QStringLiteral("starts_at"), _utc(start) },
                                { QStringLiteral("ends_at"), _utc(start.addSecs(length * 60)) },
                                { QStringLiteral("status"), QStringLiteral("booked") },
                                { QStringLiteral("source"), source },
                                { QStringLiteral("notes"), notes ? QVariant(*notes) : QVariant() },
                                { QStringLiteral("user_id"), _userId() },
                            });
}

void Clinic::setStatus(const QString &apptId, const QString &status)
{
    // An arrival also needs a time and a queue number, so it must go through arrive(); the other
    // statuses are a plain write.
    if (status == QLatin1String("arrived")) {
        arrive(apptId);
        return;
    }
    desk.db().update(QStringLiteral("cl_appointments"), apptId, { { QStringLiteral("status"), status } });
}

void Clinic::arrive(const QString &apptId)
{
    // Only a booked or missed appointment can arrive, so a second call on one that has already
    // arrived changes nothing. The test runs twice: once as a cheap way out, then on the row as
    // the transaction sees it.
    const auto canArrive = [](const std::optional<Row> &appt) {
        if (!appt)
            return false;
        const QString status = s(appt->value(QStringLiteral("status")));
        return status == QLatin1String("booked") || status == QLatin1String("no_show");
    };
    // Nothing to do: leave without opening a transaction (which would notify the views).
    if (!canArrive(desk.db().find(QStringLiteral("cl_appointments"), apptId)))
        return;

    // The status check, the largest number of the day and the write form one transaction,
    // so a double click or a pull in between can never hand out the same number twice.
    desk.db().tx([&](Tx &tx) {
        // Read again inside the transaction, since the row may have changed after the first check.
        const std::optional<Row> appt
            = tx.one(QStringLiteral("SELECT * FROM cl_appointments WHERE id = ?"), { apptId });
        if (!canArrive(appt))
            return;
        qint64 number = i(appt->value(QStringLiteral("queue_no")));
        // A number given earlier is kept, so a patient who arrived, was marked as missed and then
        // arrives again has the same one.
        if (number < 1) {
            // The queue is that of the day the appointment starts on, which need not be today. If
            // the day's largest number is 7, this one gets 8.
            const auto [from, to] = dayRangeUtc(queueDay(appt->value(QStringLiteral("starts_at"))));
            number = i(tx.scalar(
                         QStringLiteral(
                             "SELECT MAX(queue_no) m FROM cl_appointments WHERE starts_at BETWEEN ? AND ?"),
                         { from, to }))
                + 1;
        }
        tx.update(QStringLiteral("cl_appointments"), apptId,
                  {
                      { QStringLiteral("status"), QStringLiteral("arrived") },
                      { QStringLiteral("arrived_at"), nowUtc() },
                      { QStringLiteral("queue_no"), number },
                  });
    });
}

QString Clinic::walkIn(const QString &patientId)
{
    // Booking comes first because arrive() needs a stored row with the status "booked". Starting
    // now puts the patient in today's queue, and without a service the length is the slot length.
    const QString id
        = book(patientId, Clock::now().toLocalTime(), std::nullopt, QString(), QStringLiteral("walk_in"));
    arrive(id);
    return id;
}

RescheduleResult Clinic::reschedule(const QString &apptId, const QDateTime &start, int minutes)
{
    const std::optional<Row> appt = desk.db().find(QStringLiteral("cl_appointments"), apptId);
    if (!appt)
        return { std::nullopt, QStringLiteral("الموعد غير موجود.") };
    const QString status = s(appt->value(QStringLiteral("status")));
    if (status == QLatin1String("done") || status == QLatin1String("in_room"))
        return { std::nullopt, QStringLiteral("هذه الزيارة بدأت أو انتهت، لا يمكن نقلها.") };
    const bool waiting = status == QLatin1String("booked") || status == QLatin1String("no_show")
        || status == QLatin1String("cancelled");
    // Only appointments still waiting for the patient are held to a future time; one that has
    // arrived may be set to a past time. The minute of leeway lets 10:00 be chosen at 10:00:30.
    if (waiting && start < Clock::now().addSecs(-60))
        return { std::nullopt, QStringLiteral("هذا الوقت مضى. اختر وقتاً قادماً.") };

    // Rounded to the nearest 5 minutes, then kept between 5 and 480: 52 gives 50, 53 gives 55.
    // Dividing by 5.0 keeps the fraction that the rounding needs.
    const int length = qBound(5, int(std::lround(minutes / 5.0)) * 5, 480);
    const QString startsAt = _utc(start);
    const QString endsAt = _utc(start.addSecs(qint64(length) * 60));
    QVariantMap changes = {
        { QStringLiteral("starts_at"), startsAt },
        { QStringLiteral("ends_at"), endsAt },
    };
    // Moving a missed or cancelled appointment brings it back as booked; an arrived one keeps its
    // status.
    if (status == QLatin1String("no_show") || status == QLatin1String("cancelled"))
        changes.insert(QStringLiteral("status"), QStringLiteral("booked"));
    // Written before the overlap is looked for, because a clash is only reported and does not undo
    // the move.
    desk.db().update(QStringLiteral("cl_appointments"), apptId, changes);

    // An empty doctor must become NULL here, or the "? IS NULL" test in the query would not see
    // that there is none.
    const QVariant doctor = _orNull(s(appt->value(QStringLiteral("doctor_id"))));
    // Two appointments overlap when each starts before the other ends, so 10:00 to 10:30 and 10:30
    // to 11:00 do not clash. An appointment without a doctor, on either side, can clash with any
    // doctor's. The times are compared as stored text, so both bounds have to come from _utc().
    const std::optional<Row> other = desk.db().one(
        QStringLiteral(
            "SELECT p.name, a.starts_at FROM cl_appointments a JOIN cl_patients p ON p.id = a.patient_id "
            "WHERE a.id <> ? AND a.status IN ('booked','arrived','in_room') AND a.starts_at < ? "
            "AND a.ends_at > ? AND (COALESCE(a.doctor_id, '') = '' OR ? IS NULL OR a.doctor_id = ?) LIMIT 1"),
        { apptId, endsAt, startsAt, doctor, doctor });
    // Neither field set means the appointment was moved and nothing overlaps it.
    if (!other)
        return {};
    return { s(other->value(QStringLiteral("name"))) + QStringLiteral(" (")
                 + isolate(timeFmt(parseUtc(other->value(QStringLiteral("starts_at"))))) + QLatin1Char(')'),
             std::nullopt };
}
