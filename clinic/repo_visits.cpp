// Visits and prescriptions: opening a visit from the queue, saving and finishing it, and the
// visit's prescription with its lines.
#include "clinic/repo.h"
#include "clock.h"
#include "desk.h"
#include "time_text.h"

namespace {

// The visit the doctor should see without creating one: the appointment's own visit, else
// the patient's visit opened today and not yet finished. Runs on the store or on a transaction.
template<typename Executor>
std::optional<QString> visitToShow(Executor &executor, const QString &patientId, const QString &apptId)
{
    // A visit already linked to the appointment wins whatever its status, so a finished visit is
    // shown again instead of a second one being opened for the same appointment. An empty `apptId`
    // goes straight to the search by patient.
    if (!apptId.isEmpty()) {
        const std::optional<Row> own = executor.one(
            QStringLiteral("SELECT id FROM cl_visits WHERE appointment_id = ? AND deleted_at IS NULL"),
            { apptId });
        if (own)
            return s(own->value(QStringLiteral("id")));
    }
    // The bound is the start of the local calendar day, not the last 24 hours. A visit left open
    // yesterday falls below it and does not stop a new one from being opened.
    const QString todayStart = dayRangeUtc(Clock::now().toLocalTime()).first;
    // The newest start comes first, which decides between several visits open today.
    const std::optional<Row> open
        = executor.one(QStringLiteral("SELECT id FROM cl_visits WHERE patient_id = ? AND status = 'open' "
                                      "AND started_at >= ? AND deleted_at IS NULL ORDER BY started_at DESC"),
                       { patientId, todayStart });
    if (open)
        return s(open->value(QStringLiteral("id")));
    return std::nullopt;
}

// True when the stored time text `candidate` lies after `current` (or current is unreadable).
bool isLater(const QVariant &candidate, const QVariant &current)
{
    // An unreadable candidate is not later than anything, so bad text cannot replace a stored
    // time.
    const std::optional<QDateTime> next = parseUtc(candidate);
    if (!next)
        return false;
    const std::optional<QDateTime> before = parseUtc(current);
    // A missing or unreadable current value loses to a readable candidate. Equal times are not
    // later, so they cause no write.
    return !before || *next > *before;
}

// Shared by the check before the transaction in `prescribe` and the one inside it, so both look
// for the same row. The order puts the lowest number first if a visit has several prescriptions.
const QString kPrescriptionSql
    = QStringLiteral("SELECT * FROM cl_prescriptions WHERE visit_id = ? ORDER BY number");

} // namespace

// Returns the id of the visit to work on and creates one if there is none to show. The first
// lookup runs on the store, so reopening an existing visit needs no transaction.
QString Clinic::startVisit(const QString &patientId, const QString &apptId)
{
    if (const std::optional<QString> shown = visitToShow(desk.db(), patientId, apptId))
        return *shown;

    // The check is repeated inside the transaction that creates the visit, so that two
    // quick clicks or a pull in between can never open two visits.
    return desk.db().tx([&](Tx &tx) -> QString {
        if (const std::optional<QString> shown = visitToShow(tx, patientId, apptId))
            return *shown;
        // One reading of the clock serves both the visit's start and a missing arrival time, so
        // the two are equal for a patient who was not marked as arrived.
        const QString now = nowUtc();
        // The visit starts without a doctor when someone other than a doctor opens it; `doctor_id`
        // is then null.
        const QString visitId
            = tx.insert(QStringLiteral("cl_visits"),
                        {
                            { QStringLiteral("patient_id"), patientId },
                            { QStringLiteral("appointment_id"), _orNull(apptId) },
                            { QStringLiteral("doctor_id"), desk.isDoctor() ? _userId() : QVariant() },
                            { QStringLiteral("status"), QStringLiteral("open") },
                            { QStringLiteral("started_at"), now },
                        });
        if (apptId.isEmpty())
            return visitId;

        // An arrival time that is already recorded is kept. If the patient arrived at 09:40 and
        // enters at 10:05, `arrived_at` stays 09:40; if it was blank, it becomes 10:05.
        const std::optional<Row> appt
            = tx.one(QStringLiteral("SELECT arrived_at FROM cl_appointments WHERE id = ?"), { apptId });
        const QString arrivedAt = appt ? s(appt->value(QStringLiteral("arrived_at"))) : QString();
        tx.update(QStringLiteral("cl_appointments"), apptId,
                  {
                      { QStringLiteral("status"), QStringLiteral("in_room") },
                      { QStringLiteral("arrived_at"), arrivedAt.isEmpty() ? now : arrivedAt },
                  });
        // Invoices made for the appointment before the visit existed are attached to it here. Null
        // and empty text both count as unattached, and an invoice that already names a visit is
        // left alone.
        const Rows invoices = tx.q(QStringLiteral("SELECT id FROM cl_invoices WHERE appointment_id = ? "
                                                  "AND (visit_id IS NULL OR visit_id = '')"),
                                   { apptId });
        for (const Row &invoice : invoices) {
            tx.update(QStringLiteral("cl_invoices"), s(invoice.value(QStringLiteral("id"))),
                      { { QStringLiteral("visit_id"), visitId } });
        }
        return visitId;
    });
}

// Overwrites the whole set of clinical fields at once, so the caller must pass the unchanged ones
// too. An absent `followUpOn` is written as null and clears an earlier date. Status and times are
// left to `startVisit` and `finishVisit`.
void Clinic::saveVisit(const QString &visitId, const VisitValues &values)
{
    desk.db().update(
        QStringLiteral("cl_visits"), visitId,
        {
            { QStringLiteral("complaint"), values.complaint },
            { QStringLiteral("illness"), values.illness },
            { QStringLiteral("examination"), values.examination },
            { QStringLiteral("diagnosis"), values.diagnosis },
            { QStringLiteral("plan"), values.plan },
            { QStringLiteral("private_notes"), values.privateNotes },
            { QStringLiteral("vitals"), values.vitals },
            { QStringLiteral("follow_up_on"), values.followUpOn ? QVariant(*values.followUpOn) : QVariant() },
        });
}

void Clinic::finishVisit(const QString &visitId)
{
    // An unknown visit ends here, before a transaction is begun. The row is read again inside,
    // where the values used below belong to the same transaction as the writes.
    if (!desk.db().find(QStringLiteral("cl_visits"), visitId))
        return;
    desk.db().tx([&](Tx &tx) {
        const std::optional<Row> visit
            = tx.one(QStringLiteral("SELECT * FROM cl_visits WHERE id = ?"), { visitId });
        if (!visit)
            return;
        // Finishing a visit a second time keeps the first finish time.
        const QString finishedAt = s(visit->value(QStringLiteral("finished_at")));
        tx.update(QStringLiteral("cl_visits"), visitId,
                  {
                      { QStringLiteral("status"), QStringLiteral("done") },
                      { QStringLiteral("finished_at"), finishedAt.isEmpty() ? nowUtc() : finishedAt },
                  });
        // The linked appointment is closed in the same transaction, so visit and appointment
        // change to done together.
        const QString apptId = s(visit->value(QStringLiteral("appointment_id")));
        if (!apptId.isEmpty())
            tx.update(QStringLiteral("cl_appointments"), apptId,
                      { { QStringLiteral("status"), QStringLiteral("done") } });

        // The patient's last visit is the latest start: finishing an older visit late must not
        // move it back.
        const QString patientId = s(visit->value(QStringLiteral("patient_id")));
        const QVariant startedAt = visit->value(QStringLiteral("started_at"));
        const std::optional<Row> patient
            = tx.one(QStringLiteral("SELECT last_visit_at FROM cl_patients WHERE id = ?"), { patientId });
        // With a stored last visit of 12 May, finishing a visit begun on 10 May changes nothing,
        // while one begun on 14 May moves it forward. The start time is compared, not the time of
        // finishing.
        if (patient && isLater(startedAt, patient->value(QStringLiteral("last_visit_at"))))
            tx.update(QStringLiteral("cl_patients"), patientId,
                      { { QStringLiteral("last_visit_at"), s(startedAt) } });
    });
}

// Makes the visit's prescription match the given lines and notes, creating it on the first save
// and replacing its lines on later ones. A visit row without an id is ignored.
void Clinic::prescribe(const Row &visit, const QList<RxLine> &lines, const QString &notes)
{
    const QString visitId = s(visit.value(QStringLiteral("id")));
    if (visitId.isEmpty())
        return;
    // Lines whose name is blank are dropped before anything is decided, so a form holding just
    // blank rows counts as empty.
    QList<RxLine> kept;
    for (const RxLine &line : lines) {
        if (!line.name.trimmed().isEmpty())
            kept << line;
    }
    // An empty list still goes on when a prescription exists: its lines are then removed and its
    // notes updated, but the prescription row stays.
    if (kept.isEmpty() && !desk.db().one(kPrescriptionSql, { visitId }))
        return; // nothing to write, and no transaction to notify about

    desk.db().tx([&](Tx &tx) {
        // Read on the transaction, so that two saves can never give the visit two prescriptions.
        const std::optional<Row> existing = tx.one(kPrescriptionSql, { visitId });
        QString prescriptionId;
        // A later save keeps the prescription's number, issue date and doctor; of the row itself,
        // the notes change.
        if (existing) {
            prescriptionId = s(existing->value(QStringLiteral("id")));
            tx.update(QStringLiteral("cl_prescriptions"), prescriptionId,
                      { { QStringLiteral("notes"), notes } });
            // The old lines are deleted and written afresh below instead of being matched one by
            // one, so nothing should rely on a line keeping its id between saves.
            tx.exec(QStringLiteral("DELETE FROM cl_prescription_lines WHERE prescription_id = ?"),
                    { prescriptionId });
        } else {
            // Reached when the prescription seen by the first check has gone by now. No empty one
            // is created in its place.
            if (kept.isEmpty())
                return;
            // Numbers run across the whole table, not per patient: if the highest is 41, this one
            // gets 42. Reading the maximum inside the inserting transaction keeps two saves from
            // taking the same number.
            const qint64 number
                = i(tx.scalar(QStringLiteral("SELECT MAX(number) m FROM cl_prescriptions"))) + 1;
            // The issue date follows the visit's start, so a prescription written up days later
            // still carries the visit's date. Today is used when the start cannot be read.
            const std::optional<QDateTime> started = parseUtc(visit.value(QStringLiteral("started_at")));
            prescriptionId = tx.insert(
                QStringLiteral("cl_prescriptions"),
                {
                    { QStringLiteral("patient_id"), _orNull(s(visit.value(QStringLiteral("patient_id")))) },
                    { QStringLiteral("visit_id"), visitId },
                    { QStringLiteral("doctor_id"), _orNull(s(visit.value(QStringLiteral("doctor_id")))) },
                    { QStringLiteral("number"), number },
                    { QStringLiteral("issued_on"),
                      started ? started->date().toString(Qt::ISODate) : today() },
                    { QStringLiteral("notes"), notes },
                });
        }
        // `sort` is the position among the kept lines, so dropped blanks leave no gap: a drug, a
        // blank and another drug are stored as 0 and 1.
        for (qsizetype k = 0; k < kept.size(); ++k) {
            const RxLine &line = kept.at(k);
            tx.insert(QStringLiteral("cl_prescription_lines"),
                      {
                          { QStringLiteral("prescription_id"), prescriptionId },
                          { QStringLiteral("drug_id"), _orNull(line.drugId) },
                          { QStringLiteral("name"), line.name },
                          // A drug without a strength or form, or a typed name, has none.
                          { QStringLiteral("strength"), _orNull(line.strength) },
                          { QStringLiteral("form"), _orNull(line.form) },
                          { QStringLiteral("dose"), line.dose },
                          { QStringLiteral("frequency"), line.frequency },
                          { QStringLiteral("duration"), line.duration },
                          { QStringLiteral("instructions"), line.instructions },
                          { QStringLiteral("sort"), qint64(k) },
                      });
        }
    });
}
