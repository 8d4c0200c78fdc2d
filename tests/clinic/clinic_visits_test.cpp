// Visits: opening one from the queue or the patient file, saving, finishing, and the
// visit's prescription.
#include "clinic_fixture.h"

namespace {

using ClinicVisitsTest = ClinicTest;

// Runs startVisit without an appointment under five sign-ins. An owner and a manager are written
// into doctor_id; a receptionist, an id that is not among the desk's members and nobody signed in
// leave it null. The visit is opened in each case, so the role decides only whose name it carries.
TEST_F(ClinicVisitsTest, StartVisitRecordsTheDoctorOnlyForDoctors)
{
    const struct
    {
        // Nullopt signs nobody in, a different case from "stranger", which is signed in but
        // matches no member.
        std::optional<QString> member;
        QVariant doctor;
    } cases[] = {
        { QStringLiteral("doc"), QStringLiteral("doc") },
        { QStringLiteral("mgr"), QStringLiteral("mgr") },
        { QStringLiteral("rec"), QVariant() },
        { QStringLiteral("stranger"), QVariant() },
        { std::nullopt, QVariant() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.member.value_or(QStringLiteral("-")).toStdString());
        signIn(c.member);
        // A new patient for each case: the visits stay open, and startVisit would otherwise hand
        // back the one from the case before, with that case's doctor on it.
        const QString p = patient(QStringLiteral("سامي"));
        const QString visit = clinic->startVisit(p);
        const Row v = row(QStringLiteral("cl_visits"), visit);
        EXPECT_EQ(v.value(QStringLiteral("doctor_id")), c.doctor);
        EXPECT_EQ(s(v.value(QStringLiteral("status"))), QStringLiteral("open"));
        // The store keeps UTC. The fixture's clock stands at 09:00 in Berlin, two hours ahead in
        // June, so 07:00 is written.
        EXPECT_EQ(s(v.value(QStringLiteral("started_at"))), QStringLiteral("2025-06-02 07:00:00"));
        EXPECT_EQ(s(v.value(QStringLiteral("patient_id"))), p);
        EXPECT_TRUE(v.value(QStringLiteral("appointment_id")).isNull());
    }
}

// Given an appointment, startVisit links the visit to it, moves it to in_room, fills in a missing
// arrival time and attaches the appointment's invoices that have no visit yet. The test checks
// these effects, then repeats the call to show that it changes nothing the second time.
TEST_F(ClinicVisitsTest, StartVisitFromTheQueueTakesThePatientIn)
{
    // Both cases use this patient, so the visit of the first has to be finished before the second
    // begins.
    const QString p = patient(QStringLiteral("سامي"));
    const QString other = patient(QStringLiteral("ليلى"));
    const struct
    {
        // An arrival time already stored is kept (06:40 stays 06:40). A null one becomes the
        // moment the visit starts, 07:00 UTC.
        QVariant arrivedAt;
        QString kept;
    } cases[] = {
        { QStringLiteral("2025-06-02 06:40:00"), QStringLiteral("2025-06-02 06:40:00") },
        { QVariant(), QStringLiteral("2025-06-02 07:00:00") },
    };
    for (const auto &c : cases) {
        const QString appt = clinic->book(p, local(QStringLiteral("2025-06-02 08:30")));
        // Written straight to the table instead of through arrive(), so that the arrival time can
        // differ from the clock or be missing while the status is already arrived.
        db().update(QStringLiteral("cl_appointments"), appt,
                    { { QStringLiteral("status"), QStringLiteral("arrived") },
                      { QStringLiteral("arrived_at"), c.arrivedAt } });
        const QString otherAppt = clinic->book(other, local(QStringLiteral("2025-06-02 08:30")));
        // The invoices differ only in appointment, visit and deletion mark. The patient is p even
        // for the other patient's appointment, so the appointment id alone can keep that invoice
        // out.
        const auto invoice = [&](const QString &apptId, const QVariant &visitId, bool deleted) {
            return db().insert(
                QStringLiteral("cl_invoices"),
                { { QStringLiteral("patient_id"), p },
                  { QStringLiteral("appointment_id"), apptId },
                  { QStringLiteral("visit_id"), visitId },
                  { QStringLiteral("deleted_at"),
                    deleted ? QVariant(QStringLiteral("2025-06-02 06:00:00")) : QVariant() } });
        };
        // Four invoices, two outcomes: open and deleted have no visit and receive the new one, the
        // deletion mark making no difference; linked keeps its older visit, and foreign stays
        // without any.
        const QString open = invoice(appt, QVariant(), false);
        const QString deleted = invoice(appt, QVariant(), true);
        const QString linked = invoice(appt, QStringLiteral("older-visit"), false);
        const QString foreign = invoice(otherAppt, QVariant(), false);

        // Reset after the setup writes, so that only what startVisit itself announces is counted.
        notices = 0;
        const QString visit = clinic->startVisit(p, appt);
        EXPECT_EQ(notices, 1); // one transaction, one notification
        EXPECT_EQ(text(QStringLiteral("cl_visits"), visit, QStringLiteral("appointment_id")), appt);
        EXPECT_EQ(text(QStringLiteral("cl_appointments"), appt, QStringLiteral("status")),
                  QStringLiteral("in_room"));
        EXPECT_EQ(text(QStringLiteral("cl_appointments"), appt, QStringLiteral("arrived_at")), c.kept);
        EXPECT_EQ(text(QStringLiteral("cl_invoices"), open, QStringLiteral("visit_id")), visit);
        EXPECT_EQ(text(QStringLiteral("cl_invoices"), deleted, QStringLiteral("visit_id")), visit);
        EXPECT_EQ(text(QStringLiteral("cl_invoices"), linked, QStringLiteral("visit_id")),
                  QStringLiteral("older-visit"));
        EXPECT_TRUE(row(QStringLiteral("cl_invoices"), foreign).value(QStringLiteral("visit_id")).isNull());

        // The second click returns the same visit and writes nothing.
        notices = 0;
        // Counted before the second call, because the table also holds the visits of earlier cases
        // and a fixed number would not fit both passes.
        const double visits = count(QStringLiteral("cl_visits"));
        EXPECT_EQ(clinic->startVisit(p, appt), visit);
        EXPECT_EQ(count(QStringLiteral("cl_visits")), visits);
        EXPECT_EQ(notices, 0);
        // Without this the visit would still be open today, and the next pass would get it back
        // instead of a new one, leaving its appointment out of the room.
        clinic->finishVisit(visit);
    }
}

// An existing visit is reused only when it is open, not deleted and started on the current local
// day. Each case but the first breaks one of these conditions and must get a new visit.
TEST_F(ClinicVisitsTest, StartVisitReusesTodaysOpenVisit)
{
    const struct
    {
        QString name;
        QString status;
        // UTC, on both sides of the local midnight: 2 June begins in Berlin at 22:00:00 UTC on 1
        // June, so that second counts as today and 21:59:59 still belongs to yesterday.
        QString startedAt;
        bool deleted;
        bool reused;
    } cases[] = {
        { QStringLiteral("open today"), QStringLiteral("open"), QStringLiteral("2025-06-01 22:00:00"), false,
          true },
        { QStringLiteral("open yesterday"), QStringLiteral("open"), QStringLiteral("2025-06-01 21:59:59"),
          false, false },
        { QStringLiteral("done today"), QStringLiteral("done"), QStringLiteral("2025-06-02 06:00:00"), false,
          false },
        { QStringLiteral("deleted"), QStringLiteral("open"), QStringLiteral("2025-06-02 06:00:00"), true,
          false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString p = patient(c.name);
        // Inserted directly, because startVisit could not produce a visit that began yesterday, is
        // already done or is deleted.
        const QString existing
            = db().insert(QStringLiteral("cl_visits"),
                          { { QStringLiteral("patient_id"), p },
                            { QStringLiteral("status"), c.status },
                            { QStringLiteral("started_at"), c.startedAt },
                            { QStringLiteral("deleted_at"),
                              c.deleted ? QVariant(QStringLiteral("2025-06-02 06:30:00")) : QVariant() } });
        const QString appt = clinic->book(p, local(QStringLiteral("2025-06-02 10:00")));
        clinic->arrive(appt);

        const QString visit = clinic->startVisit(p, appt);
        // Compares the outcome with the expectation in both directions: the ids must match when
        // the visit is reused and must differ when it is not.
        EXPECT_EQ(visit == existing, c.reused);
        // Reusing the open visit leaves the new appointment where it was.
        EXPECT_EQ(text(QStringLiteral("cl_appointments"), appt, QStringLiteral("status")),
                  c.reused ? QStringLiteral("arrived") : QStringLiteral("in_room"));
        // Asked again without an appointment, the call finds the visit that is open now: the
        // existing one in the first case, the one just created in the others.
        EXPECT_EQ(clinic->startVisit(p), visit);
    }
}

// saveVisit writes the whole set of values, not only those that were filled in: a text left
// untouched is stored as empty, and a follow-up date that was cleared becomes null.
TEST_F(ClinicVisitsTest, SaveVisitWritesTheValues)
{
    const QString p = patient(QStringLiteral("سامي"));
    const QString visit = clinic->startVisit(p);
    VisitValues values;
    values.complaint = QStringLiteral("صداع");
    values.diagnosis = QStringLiteral("شقيقة");
    // Vitals are stored as JSON text made by vitalsJson and read back below through vitalsLine, so
    // the pair of functions is checked together with the column.
    values.vitals = Clinic::vitalsJson({ { QStringLiteral("pulse"), QStringLiteral("80") } });
    values.followUpOn = QStringLiteral("2025-06-09");
    clinic->saveVisit(visit, values);
    Row v = row(QStringLiteral("cl_visits"), visit);
    EXPECT_EQ(s(v.value(QStringLiteral("complaint"))), QStringLiteral("صداع"));
    EXPECT_EQ(s(v.value(QStringLiteral("diagnosis"))), QStringLiteral("شقيقة"));
    EXPECT_EQ(s(v.value(QStringLiteral("illness"))), QString());
    EXPECT_FALSE(v.value(QStringLiteral("illness")).isNull()); // an empty text, not none
    EXPECT_EQ(Clinic::vitalsLine(v.value(QStringLiteral("vitals"))), QStringLiteral("النبض 80"));
    EXPECT_EQ(s(v.value(QStringLiteral("follow_up_on"))), QStringLiteral("2025-06-09"));

    // The other values stay as they were, so this second save differs from the first only in the
    // missing date.
    values.followUpOn.reset();
    clinic->saveVisit(visit, values);
    EXPECT_TRUE(row(QStringLiteral("cl_visits"), visit).value(QStringLiteral("follow_up_on")).isNull());
}

// Finishing sets the status to done, stamps finished_at unless it already holds a time, and moves
// the patient's last_visit_at forward to the start of the visit, never back. An appointment tied
// to the visit becomes done as well.
TEST_F(ClinicVisitsTest, FinishVisit)
{
    const struct
    {
        QString name;
        QVariant finishedAt;
        // Compared with the visit's start, 07:00 UTC, not with its end: 1 May is older and gives
        // way to 07:00, while 07:20 is later and stays although the visit finishes at 07:30.
        QVariant lastVisitAt;
        bool withAppointment;
        QString finishedAfter;
        QString lastVisitAfter;
    } cases[] = {
        { QStringLiteral("first visit"), QVariant(), QVariant(), true, QStringLiteral("2025-06-02 07:30:00"),
          QStringLiteral("2025-06-02 07:00:00") },
        { QStringLiteral("finished before"), QStringLiteral("2025-06-02 07:10:00"),
          QStringLiteral("2025-05-01 10:00:00"), false, QStringLiteral("2025-06-02 07:10:00"),
          QStringLiteral("2025-06-02 07:00:00") },
        // A newer visit of the patient was already recorded: finishing this one keeps it.
        { QStringLiteral("older visit"), QVariant(), QStringLiteral("2025-06-02 07:20:00"), false,
          QStringLiteral("2025-06-02 07:30:00"), QStringLiteral("2025-06-02 07:20:00") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The case before left the clock at 09:30, so it is put back; otherwise this visit would
        // start at 07:30 UTC and the expected last visit would be wrong.
        setNow(QStringLiteral("2025-06-02 09:00"));
        const QString p = patient(c.name);
        db().update(QStringLiteral("cl_patients"), p, { { QStringLiteral("last_visit_at"), c.lastVisitAt } });
        // Stays empty when the case has no appointment, and startVisit then opens a visit that is
        // not tied to one.
        QString appt;
        if (c.withAppointment) {
            appt = clinic->book(p, local(QStringLiteral("2025-06-02 09:00")));
            clinic->arrive(appt);
        }
        const QString visit = clinic->startVisit(p, appt);
        // Sets the finishing time while the visit is still open, the state in which finishVisit
        // has to choose between the stored time and the clock.
        db().update(QStringLiteral("cl_visits"), visit, { { QStringLiteral("finished_at"), c.finishedAt } });
        setNow(QStringLiteral("2025-06-02 09:30"));

        notices = 0;
        clinic->finishVisit(visit);
        // The visit, the patient and, where there is one, the appointment change under a single
        // notification.
        EXPECT_EQ(notices, 1);
        EXPECT_EQ(text(QStringLiteral("cl_visits"), visit, QStringLiteral("status")), QStringLiteral("done"));
        EXPECT_EQ(text(QStringLiteral("cl_visits"), visit, QStringLiteral("finished_at")), c.finishedAfter);
        EXPECT_EQ(text(QStringLiteral("cl_patients"), p, QStringLiteral("last_visit_at")), c.lastVisitAfter);
        if (c.withAppointment) {
            EXPECT_EQ(text(QStringLiteral("cl_appointments"), appt, QStringLiteral("status")),
                      QStringLiteral("done"));
        }
    }
    notices = 0;
    // An unknown id is passed over quietly: no exception and no notification.
    clinic->finishVisit(QStringLiteral("missing"));
    EXPECT_EQ(notices, 0);
}

// Turns each line into "name#sort", such as "Panadol#0", so that one list comparison checks names,
// order and stored positions together.
QStringList lineNames(const Rows &lines)
{
    QStringList names;
    for (const Row &line : lines)
        names << s(line.value(QStringLiteral("name"))) + QLatin1Char('#')
                + s(line.value(QStringLiteral("sort")));
    return names;
}

// Follows prescribe through one store: the first prescription, a second visit's number, replacing
// lines, removing them, and calls that must write nothing. The steps build on one another, since
// numbers and row counts carry over from earlier ones.
TEST_F(ClinicVisitsTest, PrescriptionsAndTheirLines)
{
    const QString p = patient(QStringLiteral("سامي"));
    // Inserts the visit directly to choose its start freely, even as unreadable text, and returns
    // the whole row because prescribe takes the row, not the id.
    const auto visitRow = [&](const QString &startedAt) {
        const QString id = db().insert(QStringLiteral("cl_visits"),
                                       { { QStringLiteral("patient_id"), p },
                                         { QStringLiteral("doctor_id"), QStringLiteral("doc") },
                                         { QStringLiteral("status"), QStringLiteral("open") },
                                         { QStringLiteral("started_at"), startedAt } });
        return row(QStringLiteral("cl_visits"), id);
    };
    // Empty when the visit has no prescription. Steps that dereference the result directly rely on
    // prescribe having made one.
    const auto prescription = [&](const Row &visit) {
        return db().one(QStringLiteral("SELECT * FROM cl_prescriptions WHERE visit_id = ?"),
                        { visit.value(QStringLiteral("id")) });
    };
    const auto lines = [&](const Row &visit) {
        return lineNames(
            db().q(QStringLiteral("SELECT l.* FROM cl_prescription_lines l JOIN cl_prescriptions r "
                                  "ON r.id = l.prescription_id WHERE r.visit_id = ? ORDER BY l.sort"),
                   { visit.value(QStringLiteral("id")) }));
    };
    // Names no drug, so the stored line is expected to have a null drug_id and to live by its text
    // alone.
    const auto rx = [](const QString &name) {
        RxLine line;
        line.name = name;
        line.dose = QStringLiteral("1");
        line.frequency = QStringLiteral("3 مرات يومياً");
        return line;
    };

    // Started 00:30 local on 2 June (22:30 UTC the day before): the local date is printed.
    const Row first = visitRow(QStringLiteral("2025-06-01 22:30:00"));
    notices = 0;
    clinic->prescribe(
        first, { rx(QStringLiteral("Panadol")), rx(QStringLiteral("  ")), rx(QStringLiteral("أموكسيل")) },
        QStringLiteral("بعد الطعام"));
    EXPECT_EQ(notices, 1);
    std::optional<Row> made = prescription(first);
    // Fatal on purpose, because the next lines dereference the result.
    ASSERT_TRUE(made);
    EXPECT_EQ(i(made->value(QStringLiteral("number"))), 1);
    EXPECT_EQ(s(made->value(QStringLiteral("issued_on"))), QStringLiteral("2025-06-02"));
    EXPECT_EQ(s(made->value(QStringLiteral("doctor_id"))), QStringLiteral("doc"));
    EXPECT_EQ(s(made->value(QStringLiteral("patient_id"))), p);
    EXPECT_EQ(s(made->value(QStringLiteral("notes"))), QStringLiteral("بعد الطعام"));
    // The blank name in the middle is dropped before positions are given out, so the third line
    // passed in gets position 1, not 2.
    EXPECT_EQ(lines(first), (QStringList { QStringLiteral("Panadol#0"), QStringLiteral("أموكسيل#1") }));
    const Rows stored = db().q(QStringLiteral("SELECT * FROM cl_prescription_lines WHERE name = 'Panadol'"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(s(stored[0].value(QStringLiteral("frequency"))), QStringLiteral("3 مرات يومياً"));
    EXPECT_TRUE(stored[0].value(QStringLiteral("drug_id")).isNull());

    // A second visit gets the next number; an unreadable start dates it today.
    const Row second = visitRow(QStringLiteral("garbage"));
    clinic->prescribe(second, { rx(QStringLiteral("Brufen")) }, QString());
    EXPECT_EQ(i(prescription(second)->value(QStringLiteral("number"))), 2);
    EXPECT_EQ(s(prescription(second)->value(QStringLiteral("issued_on"))), QStringLiteral("2025-06-02"));

    // Saving again replaces the lines and keeps the number.
    clinic->prescribe(first, { rx(QStringLiteral("Zyrtec")) }, QStringLiteral("مساءً"));
    // The same row id as before shows that the prescription was updated in place, not deleted and
    // made anew.
    EXPECT_EQ(s(prescription(first)->value(QStringLiteral("id"))), s(made->value(QStringLiteral("id"))));
    EXPECT_EQ(i(prescription(first)->value(QStringLiteral("number"))), 1);
    EXPECT_EQ(s(prescription(first)->value(QStringLiteral("notes"))), QStringLiteral("مساءً"));
    EXPECT_EQ(lines(first), QStringList { QStringLiteral("Zyrtec#0") });

    // Only nameless lines: the lines go, the prescription and its number stay.
    clinic->prescribe(first, { rx(QString()), rx(QStringLiteral(" ")) }, QString());
    EXPECT_TRUE(lines(first).isEmpty());
    EXPECT_EQ(i(prescription(first)->value(QStringLiteral("number"))), 1);
    EXPECT_EQ(count(QStringLiteral("cl_prescriptions")), 2);

    // Nothing to prescribe and no prescription: nothing written, nothing notified.
    const Row third = visitRow(QStringLiteral("2025-06-02 07:00:00"));
    notices = 0;
    // A note alone is not enough to create a prescription; it takes at least one line with a name.
    clinic->prescribe(third, { rx(QString()) }, QStringLiteral("ملاحظة"));
    clinic->prescribe(third, {}, QString());
    EXPECT_FALSE(prescription(third));
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(count(QStringLiteral("cl_prescriptions")), 2);
}

} // namespace
