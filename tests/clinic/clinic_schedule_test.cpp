// Appointments: booking, the day's board, arrival and queue numbers, walk-ins, moves, and a
// day on which the clocks change.
#include "clinic/day_query.h"
#include "clinic_fixture.h"

#include <algorithm>

namespace {

using ClinicScheduleTest = ClinicTest;

// Gives whole minutes, dropping left-over seconds: 08:00:00 to 08:15:00 is 900 seconds, so 15. The
// result is negative when the second time is earlier. Both texts must be valid times, because the
// parsed values are used directly.
qint64 minutesBetween(const QString &from, const QString &to)
{
    return parseUtc(from)->secsTo(*parseUtc(to)) / 60;
}

// The service's own length comes first, then the workspace's slot, then 15 minutes. A service
// length of 0 counts as none, so 0 with a slot of 30 gives 30, while a length of 3 is raised to 5.
TEST_F(ClinicScheduleTest, BookTakesTheLengthFromTheServiceOrTheSlot)
{
    const struct
    {
        // Without a value the booking has no service at all; 0 is a service that exists but sets
        // no length.
        std::optional<int> serviceMinutes;
        QVariant slot;
        qint64 minutes;
    } cases[] = {
        { std::nullopt, QVariant(), 15 }, { 0, QVariant(), 15 },    { 3, QVariant(), 5 },
        { 40, QVariant(), 40 },           { std::nullopt, 20, 20 }, { 0, 30, 30 },
    };
    const QString p = patient(QStringLiteral("سامي"));
    for (const auto &c : cases) {
        // Here -1 stands for a booking without a service, to tell it from a service of 0 minutes
        // in a failure message.
        SCOPED_TRACE(c.serviceMinutes.value_or(-1));
        // Replaces the whole settings map in each round, so the slot of an earlier case cannot
        // leak into the next. An invalid value stands for a workspace without a slot setting.
        desk->workspace.insert(QStringLiteral("settings"),
                               QVariantMap { { QStringLiteral("slot_minutes"), c.slot } });
        // Stays empty when the case has no service, and the last check of the round then expects
        // the stored service to read as empty too.
        QString service;
        if (c.serviceMinutes) {
            service = db().insert(QStringLiteral("cl_services"),
                                  { { QStringLiteral("name"), QStringLiteral("كشف") },
                                    { QStringLiteral("minutes"), *c.serviceMinutes } });
        }
        const QString id
            = clinic->book(p, local(QStringLiteral("2025-06-03 10:00")), QStringLiteral("ملاحظة"), service);
        const Row appt = row(QStringLiteral("cl_appointments"), id);
        // Times are stored in UTC: 10:00 in Berlin's summer time, two hours ahead, is 08:00.
        EXPECT_EQ(s(appt.value(QStringLiteral("starts_at"))), QStringLiteral("2025-06-03 08:00:00"));
        EXPECT_EQ(minutesBetween(s(appt.value(QStringLiteral("starts_at"))),
                                 s(appt.value(QStringLiteral("ends_at")))),
                  c.minutes);
        EXPECT_EQ(s(appt.value(QStringLiteral("service_id"))), service);
    }
}

// Only the user and the notes differ between the two bookings, so the test shows which columns are
// filled from the session and which from the arguments.
TEST_F(ClinicScheduleTest, BookWritesABookedPhoneAppointment)
{
    const QString p = patient(QStringLiteral("سامي"));
    const QString withNotes
        = clinic->book(p, local(QStringLiteral("2025-06-03 10:00")), QStringLiteral("أول مرة"));
    // Signs the user out between the two bookings. The first has to be made before this line, as
    // its row must carry the user's id.
    signIn(std::nullopt);
    const QString anonymous = clinic->book(p, local(QStringLiteral("2025-06-03 11:00")));

    const Row first = row(QStringLiteral("cl_appointments"), withNotes);
    EXPECT_EQ(s(first.value(QStringLiteral("status"))), QStringLiteral("booked"));
    EXPECT_EQ(s(first.value(QStringLiteral("source"))), QStringLiteral("phone"));
    EXPECT_EQ(s(first.value(QStringLiteral("notes"))), QStringLiteral("أول مرة"));
    EXPECT_EQ(s(first.value(QStringLiteral("user_id"))), QStringLiteral("doc"));
    EXPECT_TRUE(first.value(QStringLiteral("doctor_id")).isNull());
    // Booking gives no queue number; the patient gets one on arrival.
    EXPECT_TRUE(first.value(QStringLiteral("queue_no")).isNull());

    const Row second = row(QStringLiteral("cl_appointments"), anonymous);
    EXPECT_TRUE(second.value(QStringLiteral("user_id")).isNull());
    // Notes that were not given are stored as null, not as an empty text.
    EXPECT_TRUE(second.value(QStringLiteral("notes")).isNull());
}

// The board goes by status first: with the doctor, waiting, booked, done, absent, cancelled, then
// any status it does not know. Waiting patients follow their queue numbers and booked ones their
// start.
TEST_F(ClinicScheduleTest, DaySortsTheBoard)
{
    const QString service
        = db().insert(QStringLiteral("cl_services"), { { QStringLiteral("name"), QStringLiteral("تنظيف") } });
    struct Entry
    {
        QString name;
        QString at;
        QString status;
        // 0 stands for no number and is stored as null.
        int queue;
    };
    // The times work against the wanted order, so sorting by time alone would fail: arrived-2
    // starts at 11:00 but comes before arrived-10 at 08:00, which also shows that numbers are not
    // compared as text. The entries at 00:00 and 23:59 sit on the edges of the day: midnight
    // belongs to the day it begins, so tomorrow's 00:00 is out.
    const Entry entries[] = {
        { QStringLiteral("booked-9"), QStringLiteral("2025-06-02 09:00"), QStringLiteral("booked"), 0 },
        { QStringLiteral("booked-830"), QStringLiteral("2025-06-02 08:30"), QStringLiteral("booked"), 0 },
        { QStringLiteral("arrived-10"), QStringLiteral("2025-06-02 08:00"), QStringLiteral("arrived"), 10 },
        { QStringLiteral("arrived-2"), QStringLiteral("2025-06-02 11:00"), QStringLiteral("arrived"), 2 },
        { QStringLiteral("in-room"), QStringLiteral("2025-06-02 12:00"), QStringLiteral("in_room"), 1 },
        { QStringLiteral("done"), QStringLiteral("2025-06-02 07:00"), QStringLiteral("done"), 0 },
        { QStringLiteral("no-show"), QStringLiteral("2025-06-02 07:30"), QStringLiteral("no_show"), 0 },
        { QStringLiteral("cancelled"), QStringLiteral("2025-06-02 00:00"), QStringLiteral("cancelled"), 0 },
        { QStringLiteral("unknown"), QStringLiteral("2025-06-02 23:59"), QStringLiteral("online_pending"),
          0 },
        { QStringLiteral("tomorrow"), QStringLiteral("2025-06-03 00:00"), QStringLiteral("booked"), 0 },
        { QStringLiteral("yesterday"), QStringLiteral("2025-06-01 23:59"), QStringLiteral("booked"), 0 },
    };
    QHash<QString, QString> ids;
    for (const Entry &e : entries) {
        const QString p = patient(e.name, QStringLiteral("0900"));
        // Only one entry gets a service, so the rows can be checked both with and without a
        // service name.
        ids[e.name] = clinic->book(p, local(e.at), std::nullopt,
                                   e.name == QLatin1String("booked-9") ? service : QString());
        // Status and number are written directly, because going through arrival would hand out
        // numbers of its own and the test needs 10, 2 and 1.
        db().update(QStringLiteral("cl_appointments"), ids[e.name],
                    { { QStringLiteral("status"), e.status },
                      { QStringLiteral("queue_no"), e.queue > 0 ? QVariant(e.queue) : QVariant() } });
    }
    // An appointment whose patient row is missing is not listed.
    db().insert(QStringLiteral("cl_appointments"),
                { { QStringLiteral("patient_id"), QStringLiteral("ghost") },
                  { QStringLiteral("starts_at"), QStringLiteral("2025-06-02 08:00:00") },
                  { QStringLiteral("status"), QStringLiteral("booked") } });
    // An open visit for the patient with the doctor; its id has to come back with that
    // appointment's row.
    const QString visit = db().insert(QStringLiteral("cl_visits"),
                                      { { QStringLiteral("appointment_id"), ids[QStringLiteral("in-room")] },
                                        { QStringLiteral("status"), QStringLiteral("open") } });
    db().insert(QStringLiteral("cl_visits"),
                { { QStringLiteral("appointment_id"), ids[QStringLiteral("done")] },
                  { QStringLiteral("deleted_at"), QStringLiteral("2025-06-02 06:00:00") } });

    // The time of day does not matter: 17:45 still gives the whole day, from its first entry at
    // 00:00 to the last at 23:59.
    const DayRows rows = clinic->day(local(QStringLiteral("2025-06-02 17:45")));
    QStringList order;
    for (const DayRow &r : rows)
        order << r.patient;
    EXPECT_EQ(
        order,
        (QStringList { QStringLiteral("in-room"), QStringLiteral("arrived-2"), QStringLiteral("arrived-10"),
                       QStringLiteral("booked-830"), QStringLiteral("booked-9"), QStringLiteral("done"),
                       QStringLiteral("no-show"), QStringLiteral("cancelled"), QStringLiteral("unknown") }));
    // Eleven entries less yesterday's and tomorrow's leave nine. The test stops here on another
    // count, since the checks below reach into the list by position.
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(rows[0].visitId, visit);
    EXPECT_TRUE(rows[5].visitId.isEmpty()); // its only visit is deleted
    EXPECT_EQ(rows[4].service, QStringLiteral("تنظيف"));
    // Row 3 is the 08:30 booking, made without a service; the missing service must not drop the
    // appointment from the board.
    EXPECT_TRUE(rows[3].service.isEmpty());
    EXPECT_EQ(rows[4].phone, QStringLiteral("0900"));
    EXPECT_EQ(rows[4].balance, 0);
    EXPECT_GT(rows[4].fileNo, 0);
    EXPECT_EQ(rows[4].id, ids[QStringLiteral("booked-9")]);
}

// Appointments of one status at one start are in the order SQL gives their ids, also where
// ids share their first characters, are shorter than another or hold characters the UTF-16
// order puts elsewhere; read whole or sorted again after a change.
TEST_F(ClinicScheduleTest, EqualStartsFollowTheirIds)
{
    const QString p = patient(QStringLiteral("سارة"), QStringLiteral("0900"));
    const QStringList ids
        = { QStringLiteral("b"),           QStringLiteral("abcd2"),      QStringLiteral("abcd10"),
            QStringLiteral("abc"),         QStringLiteral("abcd\u00E9"), QStringLiteral("x\uE000"),
            QStringLiteral("x\U0001F600"), QStringLiteral("A"),          QStringLiteral("abcd") };
    // One start and one status for all rows leave the id as the only thing that can decide the
    // order.
    const QString at = utcText(local(QStringLiteral("2025-06-02 09:00")));
    for (const QString &id : ids)
        db().insert(QStringLiteral("cl_appointments"),
                    { { QStringLiteral("id"), id },
                      { QStringLiteral("patient_id"), p },
                      { QStringLiteral("starts_at"), at },
                      { QStringLiteral("status"), QStringLiteral("booked") } });
    QStringList expected = ids;
    // Comparing the UTF-8 bytes gives the order SQL uses for text. Comparing the strings
    // themselves would go by UTF-16 units.
    std::sort(expected.begin(), expected.end(),
              [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });

    DayRows rows = clinic->day(local(QStringLiteral("2025-06-02 12:00")));
    QStringList order;
    for (const DayRow &r : rows)
        order << r.id;
    EXPECT_EQ(order, expected);

    // Reversed first, so the sort has to move the rows; on rows already in order a sort that did
    // nothing would pass.
    std::reverse(rows.begin(), rows.end());
    DayQuery::sort(rows, {});
    order.clear();
    for (const DayRow &r : rows)
        order << r.id;
    EXPECT_EQ(order, expected);
}

// Guards the speed of the visit lookup, not its result: without the index, each lookup could mean
// reading through the visits table.
TEST_F(ClinicScheduleTest, TheBoardFindsVisitsByIndex)
{
    // SQLite only describes here how it would run the query, so no visits are needed and the bound
    // value can be anything.
    const Rows plan
        = db().q(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM cl_visits v WHERE v.appointment_id = ? "
                                "AND v.deleted_at IS NULL LIMIT 1"),
                 { QStringLiteral("x") });
    QStringList details;
    for (const Row &step : plan)
        details << s(step.value(QStringLiteral("detail")));
    // The name is matched in part, up to the appointment column, so columns added at the end of
    // the index do not break the test. Renaming the index does.
    EXPECT_TRUE(details.join(u' ').contains(QStringLiteral("ix_cl_visits__appointment_id_")))
        << details.join(u' ').toStdString();
}

// What the board, the list, the grid and the reminders show of each appointment comes with the
// day's rows: a few appointments of different statuses, patients and times, read back in the
// board's order with every field.
TEST_F(ClinicScheduleTest, DayRowsCarryWhatTheBoardShows)
{
    const QString cleaning
        = db().insert(QStringLiteral("cl_services"), { { QStringLiteral("name"), QStringLiteral("تنظيف") } });
    // Each case is used twice: to write the rows in the database and to build the row expected
    // back. Queue numbers, balances, services and notes vary, so that a swapped or dropped column
    // shows.
    const struct
    {
        const char16_t *name;
        const char *phone;
        const char *birth; // or empty
        double balance;
        const char *at; // local
        int minutes;
        const char *status;
        int queue; // 0: none
        bool service;
        const char *source;
        const char16_t *notes; // or empty
        bool visit;
    } cases[] = {
        { u"ليلى الحلبي", "0933111222", "1990-03-15", 2500, "2025-06-02 10:30", 20, "booked", 0, true,
          "phone", u"أول مرة", false },
        { u"سامي النجار", "", "", -300, "2025-06-02 09:15", 15, "arrived", 7, false, "walk_in", u"", false },
        { u"هدى الخطيب", "0944", "2001-12-31", 0, "2025-06-02 08:45", 30, "in_room", 3, true, "online", u"",
          true },
        { u"عمر الزين", "0955", "", 0, "2025-06-02 11:00", 15, "arrived", 2, false, "phone", u"", false },
        { u"ريم السيد", "0966", "1985-06-02", 120.5, "2025-06-02 07:30", 15, "done", 1, false, "phone",
          u"تأخرت", true },
    };
    // Kept in the order of the cases, not of the board; the list of positions further down joins
    // the two.
    QList<DayRow> expected;
    for (const auto &c : cases) {
        const QString name = QString::fromUtf16(c.name);
        const QString p = patient(name, QString::fromLatin1(c.phone));
        // Balance and birth date are set after the patient exists. An empty birth date is stored
        // as null and has to come back as an empty text.
        db().exec(QStringLiteral("UPDATE cl_patients SET balance = ?, birth_date = ? WHERE id = ?"),
                  { c.balance, *c.birth ? QVariant(QString::fromLatin1(c.birth)) : QVariant(), p });
        const QDateTime at = local(QString::fromLatin1(c.at));
        const QString notes = QString::fromUtf16(c.notes);
        // Inserted directly instead of booked, because the case picks its own end, source, status
        // and queue number.
        const QString id
            = db().insert(QStringLiteral("cl_appointments"),
                          { { QStringLiteral("patient_id"), p },
                            { QStringLiteral("service_id"), c.service ? QVariant(cleaning) : QVariant() },
                            { QStringLiteral("starts_at"), utcText(at) },
                            { QStringLiteral("ends_at"), utcText(at.addSecs(c.minutes * 60)) },
                            { QStringLiteral("status"), QString::fromLatin1(c.status) },
                            { QStringLiteral("queue_no"), c.queue ? QVariant(c.queue) : QVariant() },
                            { QStringLiteral("source"), QString::fromLatin1(c.source) },
                            { QStringLiteral("notes"), notes.isEmpty() ? QVariant() : QVariant(notes) } });
        DayRow row;
        row.id = id;
        row.patientId = p;
        row.startsAt = utcText(at);
        row.endsAt = utcText(at.addSecs(c.minutes * 60));
        row.status = QString::fromLatin1(c.status);
        row.queueNo = c.queue;
        row.source = QString::fromLatin1(c.source);
        row.notes = notes;
        row.patient = name;
        row.phone = QString::fromLatin1(c.phone);
        // The number is handed out when the patient is created, so the expected value can only be
        // read back from the table.
        row.fileNo = i(db().find(QStringLiteral("cl_patients"), p)->value(QStringLiteral("file_no")));
        row.balance = c.balance;
        row.birthDate = QString::fromLatin1(c.birth);
        row.service = c.service ? QStringLiteral("تنظيف") : QString();
        // Without a visit the expected id stays empty, so a row that picked up another
        // appointment's visit would fail.
        if (c.visit)
            row.visitId = db().insert(QStringLiteral("cl_visits"),
                                      { { QStringLiteral("patient_id"), p },
                                        { QStringLiteral("appointment_id"), id },
                                        { QStringLiteral("status"), QStringLiteral("open") } });
        expected.append(row);
    }

    const DayRows rows = clinic->day(local(QStringLiteral("2025-06-02 20:00")));
    // With the doctor, then the waiting room by number, then booked, then done.
    const QList<int> order = { 2, 3, 1, 0, 4 };
    // Stops on a wrong count, because the loop reads the rows by position.
    ASSERT_EQ(rows.size(), order.size());
    for (qsizetype k = 0; k < order.size(); ++k) {
        SCOPED_TRACE(k);
        const DayRow &want = expected.at(order.at(k));
        const DayRow &got = rows.at(k);
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.patientId, want.patientId);
        EXPECT_EQ(got.startsAt, want.startsAt);
        EXPECT_EQ(got.endsAt, want.endsAt);
        EXPECT_EQ(got.status, want.status);
        EXPECT_EQ(got.queueNo, want.queueNo);
        EXPECT_EQ(got.source, want.source);
        EXPECT_EQ(got.notes, want.notes);
        EXPECT_EQ(got.patient, want.patient);
        EXPECT_EQ(got.phone, want.phone);
        EXPECT_EQ(got.fileNo, want.fileNo);
        // The equality above would also hold if both numbers were 0, so this asks for a real one.
        EXPECT_GT(got.fileNo, 0);
        EXPECT_DOUBLE_EQ(got.balance, want.balance);
        EXPECT_EQ(got.birthDate, want.birthDate);
        EXPECT_EQ(got.service, want.service);
        EXPECT_EQ(got.visitId, want.visitId);
        // The field checks above name the field that differs; this one also covers the row's own
        // comparison, which has to find two equal rows equal.
        EXPECT_TRUE(got == want);
    }
}

// The day's appointments are read from one index that holds every column the query needs,
// so a large clinic's 500,000 appointments are never visited row by row.
TEST_F(ClinicScheduleTest, TheDayIsReadThroughACoveringIndex)
{
    // In Berlin's summer time this local day runs from 22:00 UTC on 1 June to 22:00 UTC on 2 June.
    // The two bounds are bound to the query in this order.
    const auto [from, to] = dayRangeUtc(local(QStringLiteral("2025-06-02 12:00")));
    // Takes the query from the class itself, so a change to it that loses the index is noticed
    // here.
    const Rows plan = db().q(QStringLiteral("EXPLAIN QUERY PLAN ") + Clinic::daySql(), { from, to });
    QStringList details;
    for (const Row &step : plan)
        details << s(step.value(QStringLiteral("detail")));
    const QString all = details.join(QStringLiteral(" | "));
    // SEARCH means that SQLite jumps to the range instead of scanning, and COVERING that it does
    // not go back to the table for columns. The match includes the query's alias for the table, so
    // renaming the alias or the index fails the test. A new column in the query has to be in the
    // index as well.
    EXPECT_TRUE(
        all.contains(QStringLiteral("SEARCH a USING COVERING INDEX ix_cl_appointments__starts_at__status_")))
        << all.toStdString();
    // The lookup of each appointment's visit must also be answered from its index alone.
    EXPECT_TRUE(all.contains(QStringLiteral("COVERING INDEX ix_cl_visits__appointment_id_")))
        << all.toStdString();
}

// Numbers follow the order of arrival within the appointment's local day, one above the largest
// given so far. The booked time plays no part: the 11:00 patient comes first and gets 1, the 10:00
// patient gets 2.
TEST_F(ClinicScheduleTest, ArrivalGivesTheDaysQueueNumbers)
{
    const QString p = patient(QStringLiteral("سامي"));
    const QString first = clinic->book(p, local(QStringLiteral("2025-06-02 11:00")));
    const QString second = clinic->book(p, local(QStringLiteral("2025-06-02 10:00")));
    const QString cancelled = clinic->book(p, local(QStringLiteral("2025-06-02 12:00")));
    const QString late = clinic->book(p, local(QStringLiteral("2025-06-02 23:30")));
    // 00:15 on 3 June is 22:15 UTC on 2 June. Counting by the UTC date would put it in the same
    // queue as the others, so it has to get 1 as the first of its own local day.
    const QString tomorrow = clinic->book(p, local(QStringLiteral("2025-06-03 00:15")));
    const auto queue = [&](const QString &id) {
        return i(row(QStringLiteral("cl_appointments"), id).value(QStringLiteral("queue_no")));
    };

    notices = 0;
    clinic->arrive(first);
    EXPECT_EQ(queue(first), 1);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), first, QStringLiteral("status")),
              QStringLiteral("arrived"));
    // The fixture's clock stands at 09:00 local time, which is 07:00 UTC.
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), first, QStringLiteral("arrived_at")),
              QStringLiteral("2025-06-02 07:00:00"));

    clinic->setStatus(second, QStringLiteral("arrived")); // goes through arrive
    EXPECT_EQ(queue(second), 2);

    // A cancelled appointment's number still counts for the largest.
    db().update(
        QStringLiteral("cl_appointments"), cancelled,
        { { QStringLiteral("status"), QStringLiteral("cancelled") }, { QStringLiteral("queue_no"), 5 } });
    // The largest number of the day is the cancelled 5, so this one gets 6, although only two
    // patients arrived before it.
    clinic->arrive(late);
    EXPECT_EQ(queue(late), 6);
    clinic->arrive(tomorrow);
    EXPECT_EQ(queue(tomorrow), 1);

    // A patient marked absent after arriving keeps the number when coming back.
    clinic->setStatus(first, QStringLiteral("no_show"));
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), first, QStringLiteral("status")),
              QStringLiteral("no_show"));
    // The stored number is used again: a new one would be 7, after the 6 given above.
    clinic->arrive(first);
    EXPECT_EQ(queue(first), 1);
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), first, QStringLiteral("status")),
              QStringLiteral("arrived"));
}

// Arriving twice, or after the visit began, ended or was cancelled, must change nothing, so a
// repeated click cannot hand out another number.
TEST_F(ClinicScheduleTest, ArrivalIgnoresOtherStatusesAndMissingAppointments)
{
    const QString p = patient(QStringLiteral("سامي"));
    const QString statuses[] = { QStringLiteral("arrived"), QStringLiteral("in_room"), QStringLiteral("done"),
                                 QStringLiteral("cancelled"), QStringLiteral("online") };
    for (const QString &status : statuses) {
        SCOPED_TRACE(status.toStdString());
        const QString id = clinic->book(p, local(QStringLiteral("2025-06-02 11:00")));
        db().update(QStringLiteral("cl_appointments"), id, { { QStringLiteral("status"), status } });
        // The whole row is kept and compared, so a change to any column counts, the arrival time
        // included.
        const Row before = row(QStringLiteral("cl_appointments"), id);
        notices = 0;
        clinic->arrive(id);
        EXPECT_EQ(row(QStringLiteral("cl_appointments"), id), before);
        // No write means no notice either, so nothing is refreshed for an arrival that was
        // ignored.
        EXPECT_EQ(notices, 0);
    }
    notices = 0;
    // An unknown id and an empty one are passed over quietly, without a notice.
    clinic->arrive(QStringLiteral("missing"));
    clinic->arrive(QString());
    EXPECT_EQ(notices, 0);
}

TEST_F(ClinicScheduleTest, WalkInArrivesAtOnce)
{
    const QString p = patient(QStringLiteral("سامي"));
    const QString booked = clinic->book(p, local(QStringLiteral("2025-06-02 08:00")));
    // Takes number 1 of the day, so the walk-in below has to continue with 2 in the same queue.
    clinic->arrive(booked);

    // One call does both booking and arrival; the test never calls arrive for this appointment.
    const QString id = clinic->walkIn(p);
    const Row appt = row(QStringLiteral("cl_appointments"), id);
    EXPECT_EQ(s(appt.value(QStringLiteral("source"))), QStringLiteral("walk_in"));
    EXPECT_EQ(s(appt.value(QStringLiteral("status"))), QStringLiteral("arrived"));
    EXPECT_EQ(i(appt.value(QStringLiteral("queue_no"))), 2);
    EXPECT_EQ(s(appt.value(QStringLiteral("starts_at"))), QStringLiteral("2025-06-02 07:00:00"));
    // It starts at the current time and lasts the default 15 minutes, as no service or slot is
    // set.
    EXPECT_EQ(s(appt.value(QStringLiteral("ends_at"))), QStringLiteral("2025-06-02 07:15:00"));
    EXPECT_TRUE(appt.value(QStringLiteral("service_id")).isNull());
    EXPECT_TRUE(appt.value(QStringLiteral("notes")).isNull());
}

// A visit that has begun or ended cannot be moved, and only a patient who has already arrived may
// be given a past time. A start 30 seconds ago is still taken while one two minutes ago is
// refused. Moving a cancelled or missed appointment to a later time books it again.
TEST_F(ClinicScheduleTest, RescheduleRefusesAndRoundsTheLength)
{
    const QString gone = QStringLiteral("هذه الزيارة بدأت أو انتهت، لا يمكن نقلها.");
    const QString past = QStringLiteral("هذا الوقت مضى. اختر وقتاً قادماً.");
    // The same time as the fixture's clock, so the offsets below are real past and future times
    // for the check inside reschedule.
    const QDateTime now = local(QStringLiteral("2025-06-02 09:00"));
    const struct
    {
        QString status;
        QDateTime start;
        // Rounded to the nearest 5 and kept between 5 and 480: 7 gives 5, 8 gives 10, 12 gives 10,
        // 600 gives 480, and 0 or -20 gives 5.
        int minutes;
        // Empty when the move has to succeed.
        QString error;
        QString statusAfter;
        // After a refusal this is still the 15 minutes of the booking, which shows that nothing
        // was written.
        qint64 storedMinutes;
    } cases[] = {
        { QStringLiteral("done"), now.addSecs(3600), 30, gone, QStringLiteral("done"), 15 },
        { QStringLiteral("in_room"), now.addSecs(3600), 30, gone, QStringLiteral("in_room"), 15 },
        { QStringLiteral("booked"), now.addSecs(-120), 30, past, QStringLiteral("booked"), 15 },
        { QStringLiteral("no_show"), now.addSecs(-3600), 30, past, QStringLiteral("no_show"), 15 },
        { QStringLiteral("cancelled"), now.addSecs(-3600), 30, past, QStringLiteral("cancelled"), 15 },
        { QStringLiteral("booked"), now.addSecs(-30), 30, {}, QStringLiteral("booked"), 30 },
        { QStringLiteral("arrived"), now.addSecs(-3600), 30, {}, QStringLiteral("arrived"), 30 },
        { QStringLiteral("cancelled"), now.addSecs(3600), 30, {}, QStringLiteral("booked"), 30 },
        { QStringLiteral("no_show"), now.addSecs(3600), 45, {}, QStringLiteral("booked"), 45 },
        { QStringLiteral("booked"), now.addSecs(3600), 7, {}, QStringLiteral("booked"), 5 },
        { QStringLiteral("booked"), now.addSecs(3600), 8, {}, QStringLiteral("booked"), 10 },
        { QStringLiteral("booked"), now.addSecs(3600), 12, {}, QStringLiteral("booked"), 10 },
        { QStringLiteral("booked"), now.addSecs(3600), 600, {}, QStringLiteral("booked"), 480 },
        { QStringLiteral("booked"), now.addSecs(3600), 0, {}, QStringLiteral("booked"), 5 },
        { QStringLiteral("booked"), now.addSecs(3600), -20, {}, QStringLiteral("booked"), 5 },
    };
    const QString p = patient(QStringLiteral("سامي"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status.toStdString() + " " + c.start.toString().toStdString() + " "
                     + std::to_string(c.minutes));
        const QString id = clinic->book(p, local(QStringLiteral("2025-06-05 10:00")));
        // A queue number and an arrival time are put on every appointment, so the checks below can
        // show that neither a move nor a refusal touches them.
        db().update(QStringLiteral("cl_appointments"), id,
                    { { QStringLiteral("status"), c.status },
                      { QStringLiteral("queue_no"), 3 },
                      { QStringLiteral("arrived_at"), QStringLiteral("2025-06-02 06:00:00") } });
        const RescheduleResult result = clinic->reschedule(id, c.start, c.minutes);
        EXPECT_EQ(result.error.value_or(QString()), c.error);
        EXPECT_FALSE(result.clash);
        const Row appt = row(QStringLiteral("cl_appointments"), id);
        EXPECT_EQ(s(appt.value(QStringLiteral("status"))), c.statusAfter);
        // A refused move leaves the original start, 10:00 local on 5 June, which is 08:00 UTC.
        EXPECT_EQ(s(appt.value(QStringLiteral("starts_at"))),
                  c.error.isEmpty() ? utcText(c.start) : QStringLiteral("2025-06-05 08:00:00"));
        EXPECT_EQ(minutesBetween(s(appt.value(QStringLiteral("starts_at"))),
                                 s(appt.value(QStringLiteral("ends_at")))),
                  c.storedMinutes);
        EXPECT_EQ(i(appt.value(QStringLiteral("queue_no"))), 3);
        EXPECT_EQ(s(appt.value(QStringLiteral("arrived_at"))), QStringLiteral("2025-06-02 06:00:00"));
        // Takes this appointment out of the way: many cases move to the same hour, and a cancelled
        // one does not count as a clash for the next.
        db().update(QStringLiteral("cl_appointments"), id,
                    { { QStringLiteral("status"), QStringLiteral("cancelled") } });
    }
    const RescheduleResult missing = clinic->reschedule(QStringLiteral("missing"), now.addSecs(3600), 15);
    EXPECT_EQ(missing.error.value_or(QString()), QStringLiteral("الموعد غير موجود."));
}

// A clash is only a warning: the move is saved, and the result names the other patient. Two
// appointments clash when their times overlap and the other one is booked, waiting or with the
// doctor, unless both have a doctor and the doctors differ.
TEST_F(ClinicScheduleTest, RescheduleReportsAClashButKeepsTheMove)
{
    const struct
    {
        QString otherStatus;
        // An appointment without a doctor could fall to anyone, so it clashes with d1 as well as
        // d2. Only d1 against d2 passes.
        QVariant otherDoctor;
        QVariant movedDoctor;
        QString start;
        int minutes;
        QString clash;
    } cases[] = {
        { QStringLiteral("booked"), {}, {}, QStringLiteral("2025-06-02 10:00"), 15, {} }, // back to back
                                                                                          // after
        { QStringLiteral("booked"), {}, {}, QStringLiteral("2025-06-02 09:00"), 30, {} }, // back to back
                                                                                          // before
        { QStringLiteral("booked"),
          {},
          {},
          QStringLiteral("2025-06-02 09:45"),
          30,
          QStringLiteral("سامر (\u206809:30\u2069)") },
        { QStringLiteral("arrived"),
          {},
          {},
          QStringLiteral("2025-06-02 09:15"),
          20,
          QStringLiteral("سامر (\u206809:30\u2069)") },
        { QStringLiteral("in_room"),
          {},
          {},
          QStringLiteral("2025-06-02 09:35"),
          5,
          QStringLiteral("سامر (\u206809:30\u2069)") },
        { QStringLiteral("cancelled"), {}, {}, QStringLiteral("2025-06-02 09:45"), 30, {} },
        { QStringLiteral("done"), {}, {}, QStringLiteral("2025-06-02 09:45"), 30, {} },
        { QStringLiteral("booked"),
          QStringLiteral("d1"),
          QStringLiteral("d2"),
          QStringLiteral("2025-06-02 09:45"),
          30,
          {} },
        { QStringLiteral("booked"), QStringLiteral("d1"), QStringLiteral("d1"),
          QStringLiteral("2025-06-02 09:45"), 30, QStringLiteral("سامر (\u206809:30\u2069)") },
        { QStringLiteral("booked"),
          QStringLiteral("d1"),
          {},
          QStringLiteral("2025-06-02 09:45"),
          30,
          QStringLiteral("سامر (\u206809:30\u2069)") },
        { QStringLiteral("booked"),
          {},
          QStringLiteral("d2"),
          QStringLiteral("2025-06-02 09:45"),
          30,
          QStringLiteral("سامر (\u206809:30\u2069)") },
    };
    const QString other = patient(QStringLiteral("سامر"));
    const QString moved = patient(QStringLiteral("ليلى"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.otherStatus.toStdString() + " " + c.start.toStdString());
        const QString otherId = clinic->book(other, local(QStringLiteral("2025-06-02 09:30")));
        // The end is moved to 10:00, since a default booking would stop at 09:45 and the cases at
        // 09:45 would only touch it. Now 09:45 with 30 minutes overlaps by a quarter of an hour,
        // while 09:00 with 30 minutes ends just as this one begins.
        db().update(QStringLiteral("cl_appointments"), otherId,
                    { { QStringLiteral("status"), c.otherStatus },
                      { QStringLiteral("doctor_id"), c.otherDoctor },
                      { QStringLiteral("ends_at"),
                        utcText(local(QStringLiteral("2025-06-02 10:00"))) } }); // 09:30-10:00
        // Booked well away in the afternoon, so only the move can bring the two together.
        const QString id = clinic->book(moved, local(QStringLiteral("2025-06-02 15:00")));
        db().update(QStringLiteral("cl_appointments"), id,
                    { { QStringLiteral("doctor_id"), c.movedDoctor } });

        const RescheduleResult result = clinic->reschedule(id, local(c.start), c.minutes);
        EXPECT_FALSE(result.error);
        EXPECT_EQ(result.clash.value_or(QString()), c.clash);
        // Checked in every case, so a clash that undid or blocked the move would fail here.
        EXPECT_EQ(text(QStringLiteral("cl_appointments"), id, QStringLiteral("starts_at")),
                  utcText(local(c.start)));
        // Both are removed after each round; left in place, they would overlap the appointments of
        // the next case.
        db().remove(QStringLiteral("cl_appointments"), otherId);
        db().remove(QStringLiteral("cl_appointments"), id);
    }
}

TEST_F(ClinicScheduleTest, DaysOnWhichTheClocksChange)
{
    // Berlin: 30 March 2025 has 23 hours, 26 October 2025 has 25.
    setNow(QStringLiteral("2025-03-30 08:00"));
    const QString p = patient(QStringLiteral("سامي"));
    // These four lie around the short day, which runs from 23:00 UTC on 29 March to 22:00 UTC on
    // 30 March. The last one, at 22:30 UTC, would fall into that day if it were taken as 24 hours
    // from its start.
    const QString before = clinic->book(p, local(QStringLiteral("2025-03-29 23:30")));
    const QString early = clinic->book(p, local(QStringLiteral("2025-03-30 00:30")));
    const QString late = clinic->book(p, local(QStringLiteral("2025-03-30 23:30")));
    const QString next = clinic->book(p, local(QStringLiteral("2025-03-31 00:30")));
    // The long day ends at 23:00 UTC on 26 October. This one is at 22:30 UTC and would be lost if
    // the day were cut after 24 hours.
    const QString autumnLate = clinic->book(p, local(QStringLiteral("2025-10-26 23:30")));
    const QString autumnNext = clinic->book(p, local(QStringLiteral("2025-10-27 00:10")));

    // Sorted by id, because these checks ask which appointments belong to the day and not how the
    // board orders them.
    const auto ids = [](const DayRows &rows) {
        QStringList list;
        for (const DayRow &r : rows)
            list << r.id;
        std::sort(list.begin(), list.end());
        return list;
    };
    QStringList spring = { early, late };
    std::sort(spring.begin(), spring.end());
    EXPECT_EQ(ids(clinic->day(local(QStringLiteral("2025-03-30 12:00")))), spring);
    EXPECT_EQ(ids(clinic->day(local(QStringLiteral("2025-10-26 12:00")))), QStringList { autumnLate });

    // All arrive while the clock stands on 30 March, so the numbers below depend on each
    // appointment's own day, not on the current one. The order of the list matters: early arrives
    // before late and so gets the lower number.
    for (const QString &id : { before, early, late, next, autumnLate, autumnNext })
        clinic->arrive(id);
    const auto queue = [&](const QString &id) {
        return i(row(QStringLiteral("cl_appointments"), id).value(QStringLiteral("queue_no")));
    };
    EXPECT_EQ(queue(before), 1);
    EXPECT_EQ(queue(early), 1);
    EXPECT_EQ(queue(late), 2);
    // Starts at 1 again: with a day of 24 hours it could have followed late and got 3.
    EXPECT_EQ(queue(next), 1);
    EXPECT_EQ(queue(autumnLate), 1);
    EXPECT_EQ(queue(autumnNext), 1);

    // A 60-minute booking across the change lasts 60 real minutes.
    desk->workspace.insert(QStringLiteral("settings"),
                           QVariantMap { { QStringLiteral("slot_minutes"), 60 } });
    // 01:30 is half an hour before the clocks jump from 02:00 to 03:00. The end, 01:30 UTC,
    // therefore shows as 03:30 on the wall; adding an hour to the local time would give 02:30,
    // which does not exist on that day.
    const QString across = clinic->book(p, local(QStringLiteral("2025-03-30 01:30")));
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), across, QStringLiteral("starts_at")),
              QStringLiteral("2025-03-30 00:30:00"));
    EXPECT_EQ(text(QStringLiteral("cl_appointments"), across, QStringLiteral("ends_at")),
              QStringLiteral("2025-03-30 01:30:00"));
}

} // namespace
