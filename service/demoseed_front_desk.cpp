#include "demoseed.h"

#include <QDateTime>
#include <QJsonObject>

using ServiceSeed::put;
using ServiceSeed::rowId;
using ServiceSeed::utcText;

namespace {

// One appointment of the demo book; the length follows from the service.
struct Booking
{
    int patient;
    int dayOffset; // from today
    int hour;
    int minute;
    const char *status;
    int service;
    int minutes;
    const char *source;
    int queue;
};

QString book(const DemoClinic &demo, const Booking &item)
{
    const QDateTime starts(demo.today.addDays(item.dayOffset), QTime(item.hour, item.minute));
    const QString id = rowId();
    const QString status = QString::fromUtf8(item.status);
    QJsonObject row { { QStringLiteral("id"), id },
                      { QStringLiteral("patient_id"), demo.patientIds.at(item.patient) },
                      { QStringLiteral("service_id"), demo.serviceIds.at(item.service) },
                      { QStringLiteral("starts_at"), utcText(starts) },
                      { QStringLiteral("ends_at"), utcText(starts.addSecs(item.minutes * 60)) },
                      { QStringLiteral("status"), status },
                      { QStringLiteral("source"), QString::fromUtf8(item.source) },
                      { QStringLiteral("user_id"), demo.home.reception.id } };
    if (item.queue > 0) {
        row.insert(QStringLiteral("queue_no"), item.queue);
        row.insert(QStringLiteral("arrived_at"), utcText(starts.addSecs(-300)));
    }
    put(demo.service, demo.workspaceId, QStringLiteral("cl_appointments"), row);
    return id;
}

// A finished visit of a patient, with the appointment it came from when there is one.
void visit(const DemoClinic &demo, int patient, const QDateTime &started, const QString &appointment,
           const QString &diagnosis, const QVariant &followUp)
{
    QJsonObject row { { QStringLiteral("id"), rowId() },
                      { QStringLiteral("patient_id"), demo.patientIds.at(patient) },
                      { QStringLiteral("doctor_id"), demo.home.doctor.id },
                      { QStringLiteral("status"), QStringLiteral("done") },
                      { QStringLiteral("started_at"), utcText(started) },
                      { QStringLiteral("finished_at"), utcText(started.addSecs(1200)) },
                      { QStringLiteral("diagnosis"), diagnosis },
                      { QStringLiteral("vitals"), QStringLiteral("{}") } };
    if (!appointment.isEmpty())
        row.insert(QStringLiteral("appointment_id"), appointment);
    if (followUp.isValid())
        row.insert(QStringLiteral("follow_up_on"), followUp.toString());
    put(demo.service, demo.workspaceId, QStringLiteral("cl_visits"), row);
}

} // namespace

// Tomorrow's bookings to remind, follow-ups due this week, an appointment booked online and
// yesterday's finished book.
void DemoSeed::frontDesk(const DemoClinic &demo)
{
    // Services of the base seed: 0 exam (20 min), 1 review (15), 2 cleaning (40), 3 filling (45),
    // 4 extraction (30), 5 panoramic x-ray (15), 6 root canal (60), 7 consultation (15).
    const Booking bookings[] = {
        // Today, booked online from the doctor's page.
        { 9, 0, 16, 0, "booked", 7, 15, "online", 0 },
        // Tomorrow.
        { 0, 1, 9, 0, "booked", 1, 15, "phone", 0 },
        { 2, 1, 9, 30, "booked", 3, 45, "phone", 0 },
        { 8, 1, 11, 0, "booked", 0, 20, "online", 0 },
        { 5, 1, 12, 0, "booked", 2, 40, "phone", 0 },
        { 9, 1, 13, 30, "booked", 7, 15, "phone", 0 },
        // Yesterday.
        { 6, -1, 9, 0, "done", 0, 20, "phone", 1 },
        { 7, -1, 9, 30, "done", 2, 40, "phone", 2 },
        { 3, -1, 10, 30, "no_show", 1, 15, "phone", 0 },
        { 4, -1, 11, 0, "done", 4, 30, "walk_in", 3 },
        { 1, -1, 12, 0, "cancelled", 7, 15, "phone", 0 },
    };
    for (const Booking &item : bookings) {
        const QString id = book(demo, item);
        if (QLatin1String(item.status) == QLatin1String("done")) {
            const QDateTime started(demo.today.addDays(-1), QTime(item.hour, item.minute + 5));
            visit(demo, item.patient, started, id, QStringLiteral("متابعة روتينية"), QVariant());
        }
    }

    // Last week's visits whose follow-up falls this week, with nothing booked since.
    const QDateTime lastWeek(demo.today.addDays(-6), QTime(10, 0));
    visit(demo, 10, lastWeek, {}, QStringLiteral("التهاب لثة"), demo.today.addDays(1).toString(Qt::ISODate));
    visit(demo, 11, lastWeek.addSecs(3600), {}, QStringLiteral("حشوة مؤقتة"),
          demo.today.addDays(-1).toString(Qt::ISODate));
}
