// Appointments: the day's board, booking, arrival with its queue number, walk-ins and moves.
#include "clinic/repo.h"
#include "clock.h"
#include "desk.h"
#include "isolate.h"
#include "timetext.h"

#include <cmath>

namespace {

// The local day of a stored start, or of now when the text does not parse.
QDateTime queueDay(const QVariant &startsAt)
{
    return parseUtc(startsAt).value_or(Clock::now().toLocalTime());
}

// The day's appointments, sorted for the boards: by status rank (with the doctor, waiting,
// booked, done, no-show, cancelled, anything else), two waiting patients by queue number (as
// whole numbers), all others by start. Every appointment column comes from one covering index
// (ix_cl_appointments__starts_at__status_...), the patient's from ix_cl_patients__id__name_...
// and the visit's from ix_cl_visits__appointment_id__deleted_at__id_.
const QString kDaySql = QStringLiteral(
    "SELECT a.id, a.patient_id, a.starts_at, a.ends_at, a.status, a.queue_no, a.source, a.notes, "
    "p.name, p.phone, p.file_no, p.balance, p.birth_date, sv.name, "
    "(SELECT v.id FROM cl_visits v WHERE v.appointment_id = a.id AND v.deleted_at IS NULL LIMIT 1) "
    "FROM cl_appointments a JOIN cl_patients p ON p.id = a.patient_id "
    "LEFT JOIN cl_services sv ON sv.id = a.service_id WHERE a.starts_at BETWEEN ? AND ? "
    "ORDER BY CASE a.status WHEN 'in_room' THEN 0 WHEN 'arrived' THEN 1 WHEN 'booked' THEN 2 "
    "WHEN 'done' THEN 3 WHEN 'no_show' THEN 4 WHEN 'cancelled' THEN 5 ELSE 9 END, "
    "CASE WHEN a.status = 'arrived' THEN COALESCE(ROUND(a.queue_no), 0) END, a.starts_at, a.id");

} // namespace

QString Clinic::daySql()
{
    return kDaySql;
}

DayRows Clinic::day(const QDateTime &date) const
{
    const auto [from, to] = dayRangeUtc(date.toLocalTime());
    DayRows rows;
    desk.db().each(kDaySql, { from, to }, [&rows](const DbCursor &c) {
        DayRow &row = rows.emplace_back();
        row.id = c.text(0);
        row.patientId = c.text(1);
        row.startsAt = c.text(2);
        row.endsAt = c.text(3);
        row.status = c.text(4);
        row.queueNo = c.whole(5);
        row.source = c.text(6);
        row.notes = c.text(7);
        row.patient = c.text(8);
        row.phone = c.text(9);
        row.fileNo = c.whole(10);
        row.balance = c.number(11);
        row.birthDate = c.text(12);
        row.service = c.text(13);
        row.visitId = c.text(14);
    });
    return rows;
}

std::optional<Row> Clinic::appointment(const QString &id) const
{
    return desk.db().find(QStringLiteral("cl_appointments"), id);
}

QString Clinic::book(const QString &patientId, const QDateTime &start, const std::optional<QString> &notes,
                     const QString &serviceId, const QString &source)
{
    qint64 length = slotMinutes();
    if (!serviceId.isEmpty()) {
        if (const std::optional<Row> service = desk.db().find(QStringLiteral("cl_services"), serviceId)) {
            const qint64 minutes = i(service->value(QStringLiteral("minutes")));
            if (minutes >= 1)
                length = minutes;
        }
    }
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
    if (status == QLatin1String("arrived")) {
        arrive(apptId);
        return;
    }
    desk.db().update(QStringLiteral("cl_appointments"), apptId, { { QStringLiteral("status"), status } });
}

void Clinic::arrive(const QString &apptId)
{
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
        const std::optional<Row> appt
            = tx.one(QStringLiteral("SELECT * FROM cl_appointments WHERE id = ?"), { apptId });
        if (!canArrive(appt))
            return;
        qint64 number = i(appt->value(QStringLiteral("queue_no")));
        if (number < 1) {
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
    if (waiting && start < Clock::now().addSecs(-60))
        return { std::nullopt, QStringLiteral("هذا الوقت مضى. اختر وقتاً قادماً.") };

    const int length = qBound(5, int(std::lround(minutes / 5.0)) * 5, 480);
    const QString startsAt = _utc(start);
    const QString endsAt = _utc(start.addSecs(qint64(length) * 60));
    QVariantMap changes = {
        { QStringLiteral("starts_at"), startsAt },
        { QStringLiteral("ends_at"), endsAt },
    };
    if (status == QLatin1String("no_show") || status == QLatin1String("cancelled"))
        changes.insert(QStringLiteral("status"), QStringLiteral("booked"));
    desk.db().update(QStringLiteral("cl_appointments"), apptId, changes);

    const QVariant doctor = _orNull(s(appt->value(QStringLiteral("doctor_id"))));
    const std::optional<Row> other = desk.db().one(
        QStringLiteral(
            "SELECT p.name, a.starts_at FROM cl_appointments a JOIN cl_patients p ON p.id = a.patient_id "
            "WHERE a.id <> ? AND a.status IN ('booked','arrived','in_room') AND a.starts_at < ? "
            "AND a.ends_at > ? AND (COALESCE(a.doctor_id, '') = '' OR ? IS NULL OR a.doctor_id = ?) LIMIT 1"),
        { apptId, endsAt, startsAt, doctor, doctor });
    if (!other)
        return {};
    return { s(other->value(QStringLiteral("name"))) + QStringLiteral(" (")
                 + isolate(timeFmt(parseUtc(other->value(QStringLiteral("starts_at"))))) + QLatin1Char(')'),
             std::nullopt };
}
