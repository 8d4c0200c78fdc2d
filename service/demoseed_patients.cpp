// The demo clinic's patient file: the first patient's medical information, earlier visits (one
// still open, with vitals), a second invoice with money left on it, payments, upcoming
// appointments and two attachments whose files the service holds.
#include "clinicservice.h"
#include "demoseed.h"
#include "rowstore.h"
#include "servicetables.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>

namespace {

// A 4 × 4 grey PNG: the demo's X-ray picture.
QByteArray demoPicture()
{
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAAAAACMmsGiAAAAEklEQVR4nGNgYGD4z8DAwMDAAAAHEAEB"
        "3dAOhAAAAABJRU5ErkJggg==");
}

// A one-page PDF: the demo's lab result.
QByteArray demoDocument()
{
    return QByteArrayLiteral("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                             "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                             "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\n"
                             "trailer<</Root 1 0 R>>\n%%EOF\n");
}

} // namespace

// The steps build on each other: visits come first because the invoice names one of them, and the
// balance is recomputed once the invoice and both payments are stored. Everything here belongs to
// the first base patient; without one nothing is written.
void DemoSeed::patients(const DemoClinic &demo)
{
    using ServiceSeed::put;
    using ServiceSeed::rowId;
    using ServiceSeed::utcText;

    const qint64 ws = demo.workspaceId;
    const QString patientId = demo.patientIds.value(0);
    if (patientId.isEmpty())
        return;
    const QString currency = ServiceSeed::demoSpec().currency;
    const qint64 doctorId = demo.home.doctor.id;

    // Medical information on the patient's row.
    const ServiceTable patients = *ServiceTables::find(QStringLiteral("cl_patients"));
    // The row is read and put back with the new fields added, so what the base seed stored stays.
    // If the row is not found, only this step is skipped.
    if (std::optional<QJsonObject> patient = demo.service.rows().get(ws, patients.name, patientId)) {
        patient->insert(QStringLiteral("conditions"), QStringLiteral("ارتفاع ضغط الدم"));
        patient->insert(QStringLiteral("medications"), QStringLiteral("أملوديبين 5 ملغ يومياً"));
        patient->insert(QStringLiteral("blood_type"), QStringLiteral("A+"));
        patient->insert(QStringLiteral("address"), QStringLiteral("دمشق - المزة، جانب الحديقة"));
        patient->insert(QStringLiteral("notes"), QStringLiteral("يفضّل المواعيد الصباحية."));
        // Removed so that the old change time is not written back together with the new content.
        patient->remove(QStringLiteral("updated_at"));
        put(demo.service, ws, patients.name, *patient);
    }

    // Earlier visits: one left open two days ago, two finished.
    struct Visit
    {
        // Also picks the visit that the invoice below is for, so the value 30 is tied to the check
        // in the loop.
        int daysAgo;
        bool open;
        const char *complaint;
        const char *diagnosis;
        // JSON kept as text and stored as a string, not as a nested object; "{}" stands for no
        // measurements.
        const char *vitals;
    };
    const Visit visits[] = {
        { 2, true, "ألم عند المضغ", "",
          "{\"bp_sys\":\"135\",\"bp_dia\":\"85\",\"pulse\":\"78\",\"temp\":\"37.1\"}" },
        { 30, false, "نزف لثة", "التهاب لثة", "{\"bp_sys\":\"130\",\"bp_dia\":\"80\"}" },
        { 95, false, "مراجعة دورية", "", "{}" },
    };
    // Filled by the visit of 30 days ago. If no entry had that age, the invoice would be stored
    // with an empty visit_id.
    QString chargedVisit;
    for (const Visit &item : visits) {
        const QString id = rowId();
        // Local time. A finished visit lasts 1,800 seconds, so it ends at 10:45, five minutes
        // before the invoice is issued at 10:50 on the same day.
        const QDateTime started(demo.today.addDays(-item.daysAgo), QTime(10, 15));
        QJsonObject row { { QStringLiteral("id"), id },
                          { QStringLiteral("patient_id"), patientId },
                          { QStringLiteral("doctor_id"), doctorId },
                          { QStringLiteral("status"),
                            item.open ? QStringLiteral("open") : QStringLiteral("done") },
                          { QStringLiteral("started_at"), utcText(started) },
                          { QStringLiteral("complaint"), QString::fromUtf8(item.complaint) },
                          { QStringLiteral("diagnosis"), QString::fromUtf8(item.diagnosis) },
                          { QStringLiteral("vitals"), QString::fromUtf8(item.vitals) } };
        // An open visit has no end yet, so the field is left out. The last-visit step passes over
        // it too, because its status is not "done".
        if (!item.open)
            row.insert(QStringLiteral("finished_at"), utcText(started.addSecs(1800)));
        put(demo.service, ws, QStringLiteral("cl_visits"), row);
        if (item.daysAgo == 30)
            chargedVisit = id;
    }

    // A second invoice, with money left on it, and two payments since.
    const ServiceTable invoices = *ServiceTables::find(QStringLiteral("cl_invoices"));
    const QString invoice = rowId();
    const QDateTime issued(demo.today.addDays(-30), QTime(10, 50));
    // 20,000 of 60,000 is paid at once, which leaves 40,000. The number comes from the store, so
    // it follows the invoices already written.
    put(demo.service, ws, invoices.name,
        { { QStringLiteral("id"), invoice },
          { QStringLiteral("number"), demo.service.rows().nextNumber(ws, invoices) },
          { QStringLiteral("patient_id"), patientId },
          { QStringLiteral("visit_id"), chargedVisit },
          { QStringLiteral("subtotal"), 60000 },
          { QStringLiteral("discount"), 0 },
          { QStringLiteral("total"), 60000 },
          { QStringLiteral("paid"), 20000 },
          { QStringLiteral("method"), QStringLiteral("cash") },
          { QStringLiteral("currency"), currency },
          { QStringLiteral("user_id"), demo.home.reception.id },
          { QStringLiteral("issued_at"), utcText(issued) } });
    // The single line equals the subtotal: 1 × 60,000. It is stored under the invoice's id, right
    // after the invoice itself.
    demo.service.rows().replaceChildren(
        ws, invoices, invoice,
        { QJsonObject { { QStringLiteral("id"), rowId() },
                        { QStringLiteral("service_id"), demo.serviceIds.value(2) },
                        { QStringLiteral("name"), QStringLiteral("تنظيف أسنان") },
                        { QStringLiteral("qty"), 1 },
                        { QStringLiteral("price"), 60000 },
                        { QStringLiteral("total"), 60000 } } });
    // Later payments are rows of their own and do not touch the invoice's paid field. Together
    // they are 25,000, which brings the 40,000 left on this invoice down to 15,000.
    const struct
    {
        int daysAgo;
        int amount;
        const char *method;
    } payments[] = { { 20, 15000, "cash" }, { 9, 10000, "sham_cash" } };
    for (const auto &item : payments)
        put(demo.service, ws, QStringLiteral("cl_payments"),
            { { QStringLiteral("id"), rowId() },
              { QStringLiteral("patient_id"), patientId },
              { QStringLiteral("amount"), item.amount },
              { QStringLiteral("method"), QString::fromUtf8(item.method) },
              { QStringLiteral("currency"), currency },
              { QStringLiteral("paid_on"), demo.today.addDays(-item.daysAgo).toString(Qt::ISODate) },
              { QStringLiteral("user_id"), demo.home.reception.id } });
    // Has to follow the payments, or they would be missing from the stored balance.
    demo.service.rows().recomputeBalance(ws, patientId, currency);

    // Upcoming appointments.
    for (const int days : { 3, 17 }) {
        // A local time; 20 × 60 seconds later gives an end at 11:50.
        const QDateTime starts(demo.today.addDays(days), QTime(11, 30));
        put(demo.service, ws, QStringLiteral("cl_appointments"),
            { { QStringLiteral("id"), rowId() },
              { QStringLiteral("patient_id"), patientId },
              { QStringLiteral("service_id"), demo.serviceIds.value(1) },
              { QStringLiteral("starts_at"), utcText(starts) },
              { QStringLiteral("ends_at"), utcText(starts.addSecs(20 * 60)) },
              { QStringLiteral("status"), QStringLiteral("booked") },
              { QStringLiteral("source"), QStringLiteral("phone") },
              { QStringLiteral("user_id"), demo.home.reception.id } });
    }

    // Attachments whose files the service holds, as if another computer had added them.
    const struct
    {
        const char *title;
        const char *extension;
        const char *mime;
        int daysAgo;
        // Held by value, so the array owns the content until the loop is done, and the stored size
        // is taken from these same bytes.
        QByteArray bytes;
    } files[] = {
        { "صورة بانورامية", "png", "image/png", 30, demoPicture() },
        { "تحليل دم شامل", "pdf", "application/pdf", 12, demoDocument() },
    };
    for (const auto &item : files) {
        // One id does three jobs: the row's key, the file name in the path and the key under which
        // the bytes are stored. They must stay the same, or the row would no longer lead to its
        // file.
        const QString id = rowId();
        const QString extension = QString::fromLatin1(item.extension);
        const QString mime = QString::fromLatin1(item.mime);
        // The kind follows from the MIME type: "image/png" gives "image", "application/pdf" gives
        // "document". For workspace 7 the path would read "clinic/7/desktop/", then the id and
        // ".png" or ".pdf".
        put(demo.service, ws, QStringLiteral("cl_attachments"),
            { { QStringLiteral("id"), id },
              { QStringLiteral("patient_id"), patientId },
              { QStringLiteral("title"), QString::fromUtf8(item.title) },
              { QStringLiteral("kind"),
                mime.startsWith(QStringLiteral("image/")) ? QStringLiteral("image")
                                                          : QStringLiteral("document") },
              { QStringLiteral("path"),
                QStringLiteral("clinic/") + QString::number(ws) + QStringLiteral("/desktop/") + id
                    + QLatin1Char('.') + extension },
              { QStringLiteral("mime"), mime },
              { QStringLiteral("size"), item.bytes.size() },
              { QStringLiteral("user_id"), doctorId },
              { QStringLiteral("created_at"),
                utcText(QDateTime(demo.today.addDays(-item.daysAgo), QTime(11, 0))) } });
        demo.service.rows().putFile(ws, id, item.bytes);
    }
}

// Works in two passes: the first finds the latest start for each patient, the second writes it to
// the patient's row. Visits added after this call are not counted, so it has to run once the other
// areas are finished.
void DemoSeed::lastVisits(const DemoClinic &demo)
{
    // As finishing a visit does on the desktop: the latest start among the patient's finished
    // visits (an open visit counts once it is finished).
    const qint64 ws = demo.workspaceId;
    RowStore &rows = demo.service.rows();
    // A patient not yet in the map reads as an empty text, which sorts before any time, so the
    // first finished visit is taken. Of the three visits seeded above, the one of 30 days ago
    // beats the one of 95, and the open one of two days ago is ignored.
    QHash<QString, QString> latest;
    // Asks for the changes from 0 up to the current sequence number, which covers all visits so
    // far; the last argument is a row limit far above the demo's size.
    const QList<SequencedRow> visits
        = rows.changedRows(ws, QStringLiteral("cl_visits"), 0, rows.currentSeq(ws), 1000000);
    for (const SequencedRow &visit : visits) {
        const QJsonObject &row = visit.row;
        // A row that was never deleted may lack the field or hold null, and both count as present.
        const QJsonValue deleted = row.value(QStringLiteral("deleted_at"));
        if ((!deleted.isUndefined() && !deleted.isNull())
            || row.value(QStringLiteral("status")).toString() != QLatin1String("done"))
            continue;
        const QString patientId = row.value(QStringLiteral("patient_id")).toString();
        const QString started = row.value(QStringLiteral("started_at")).toString();
        // The stored times are UTC texts of one form, so they compare as texts.
        if (started > latest.value(patientId))
            latest.insert(patientId, started);
    }
    const ServiceTable patients = *ServiceTables::find(QStringLiteral("cl_patients"));
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) {
        // A visit may name a patient whose row is not found; it is skipped, so no incomplete
        // patient row is created.
        std::optional<QJsonObject> patient = rows.get(ws, patients.name, it.key());
        if (!patient)
            continue;
        patient->insert(QStringLiteral("last_visit_at"), it.value());
        patient->remove(QStringLiteral("updated_at"));
        ServiceSeed::put(demo.service, ws, patients.name, *patient);
    }
}
