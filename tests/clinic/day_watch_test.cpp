// The day's rows of a view that follows the store: after every kind of write they equal a
// whole read of the day, and a write of a few rows reads only those again.
#include "clinic/day_watch.h"
#include "clinic_fixture.h"

#include <functional>

namespace {

// A day of six appointments, at 10:00 to 15:00 on 2 June, one for each of six patients. Those with
// an odd index have the cleaning service, so a change to the service touches some rows and not
// others.
class DayWatchTest : public ClinicTest
{
protected:
    void SetUp() override
    {
        // Runs first because it creates the store and the clinic that the inserts and bookings
        // below write to.
        ClinicTest::SetUp();
        cleaning = db().insert(
            QStringLiteral("cl_services"),
            { { QStringLiteral("name"), QStringLiteral("تنظيف") }, { QStringLiteral("minutes"), 20 } });
        for (int k = 0; k < 6; ++k) {
            patients << patient(QStringLiteral("مريض %1").arg(k), QStringLiteral("09%1").arg(k));
            appointments << clinic->book(patients.last(), local(QStringLiteral("2025-06-02 1%1:00").arg(k)),
                                         std::nullopt, k % 2 ? cleaning : QString());
        }
        // The later appointment arrives first, so the order of arrival differs from the order of
        // the booked times.
        clinic->arrive(appointments.at(4));
        clinic->arrive(appointments.at(1));
    }

    // What the watch answers for the day equals a whole read, row by row and in order.
    void expectSameAsWholeRead(DayWatch &watch, const QDateTime &at = {})
    {
        // Without a moment the day is 2 June, the day of the fixture's appointments and of its
        // clock.
        const QDateTime day = at.isValid() ? at : local(QStringLiteral("2025-06-02 12:00"));
        const DayRows got = watch.day(day);
        const DayRows want = clinic->day(day);
        // Fatal, since the loop indexes both lists by the same position. It leaves only this
        // helper; the calling test goes on.
        ASSERT_EQ(got.size(), want.size());
        for (qsizetype k = 0; k < want.size(); ++k) {
            SCOPED_TRACE(k);
            // Id and patient are compared on their own first, so that a failure tells a wrong row
            // or order apart from a difference in some other field.
            EXPECT_EQ(got.at(k).id, want.at(k).id);
            EXPECT_EQ(got.at(k).patient, want.at(k).patient);
            EXPECT_TRUE(got.at(k) == want.at(k));
        }
    }

    QString cleaning;
    // For the first six entries, position k in this list and in appointments belong together.
    // Cases may append further appointments behind them.
    QStringList patients;
    QStringList appointments;
};

// Each write shows as a whole read shows it, and is read alone (or, where a row is gone from a
// table, by a whole read).
TEST_F(DayWatchTest, EveryWriteShowsAsAWholeReadShowsIt)
{
    // The cases run in this order on one store and one watch, and some need an earlier one: the
    // payment settles the invoice before it, and the deleted visit is the one just started. Moving
    // a case can change what the later ones test.
    const struct
    {
        const char *what;
        std::function<void()> write;
        // Whether the watch is expected to read the whole day again after this write, rather than
        // only the rows concerned.
        bool whole;
    } cases[] = {
        { "a status flips", [this] { clinic->setStatus(appointments.at(0), QStringLiteral("no_show")); },
          false },
        { "a status flips by a raw statement",
          [this] {
              // Goes past both the clinic and the store's update call, so the watch has to notice
              // the change from the statement itself.
              db().exec(QStringLiteral("UPDATE cl_appointments SET status = 'cancelled' WHERE id = ?"),
                        { appointments.at(2) });
          },
          false },
        { "a patient arrives and takes a queue number", [this] { clinic->arrive(appointments.at(3)); },
          false },
        { "a new appointment today",
          [this] { appointments << clinic->book(patients.at(0), local(QStringLiteral("2025-06-02 08:15"))); },
          false },
        { "a walk-in with a new patient", [this] { clinic->walkIn(patient(QStringLiteral("زائر جديد"))); },
          false },
        { "an appointment moves to tomorrow",
          [this] { clinic->reschedule(appointments.at(5), local(QStringLiteral("2025-06-03 10:00")), 15); },
          false },
        { "an appointment moves in from yesterday",
          [this] {
              // Two writes before the next read: the row was never among those the watch held and
              // has to be added, not refreshed.
              const QString id = clinic->book(patients.at(2), local(QStringLiteral("2025-06-01 10:00")));
              db().update(
                  QStringLiteral("cl_appointments"), id,
                  { { QStringLiteral("starts_at"), utcText(local(QStringLiteral("2025-06-02 17:00"))) } });
          },
          false },
        { "an appointment written again whole, on another day",
          [this] {
              // Inserting under an id that exists replaces the appointment. It now starts on 4
              // June, so its row has to leave the day.
              db().insert(
                  QStringLiteral("cl_appointments"),
                  { { QStringLiteral("id"), appointments.at(3) },
                    { QStringLiteral("patient_id"), patients.at(3) },
                    { QStringLiteral("starts_at"), utcText(local(QStringLiteral("2025-06-04 10:00"))) },
                    { QStringLiteral("status"), QStringLiteral("booked") } });
          },
          false },
        { "a patient is renamed",
          [this] {
              clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("اسم جديد") } }, patients.at(1));
          },
          false },
        { "a patient row written again whole",
          [this] {
              db().insert(QStringLiteral("cl_patients"),
                          { { QStringLiteral("id"), patients.at(4) },
                            { QStringLiteral("name"), QStringLiteral("من المزامنة") },
                            { QStringLiteral("file_no"), 44 } });
          },
          false },
        { "an invoice leaves something owed",
          [this] {
              // One item at 5000 with 1000 paid leaves 4000 owed, exactly the amount the next case
              // pays.
              clinic->charge(patients.at(0), { InvoiceLine { {}, QStringLiteral("كشف"), 1, 5000 } },
                             QStringLiteral("cash"), 1000);
          },
          false },
        { "a payment settles it",
          [this] { clinic->payment(patients.at(0), QStringLiteral("cash"), {}, 4000); }, false },
        { "a visit starts", [this] { clinic->startVisit(patients.at(4), appointments.at(4)); }, false },
        { "the visit is deleted",
          [this] {
              // The visit is looked up by its appointment, because the case that started it did
              // not keep the id.
              db().remove(QStringLiteral("cl_visits"),
                          s(db().one(QStringLiteral("SELECT id FROM cl_visits WHERE appointment_id = ?"),
                                     { appointments.at(4) })
                                ->value(QStringLiteral("id"))));
          },
          false },
        { "a service is renamed",
          [this] {
              // By now only appointment 1 still has this service on 2 June, since 3 and 5 were
              // moved to other days. Its row must change although neither the appointment nor the
              // patient was written.
              db().update(QStringLiteral("cl_services"), cleaning,
                          { { QStringLiteral("name"), QStringLiteral("تبييض") } });
          },
          false },
        { "an appointment is removed",
          [this] { db().remove(QStringLiteral("cl_appointments"), appointments.at(0)); }, true },
        { "a patient row is deleted outright",
          [this] { db().exec(QStringLiteral("DELETE FROM cl_patients WHERE id = ?"), { patients.at(2) }); },
          true },
        { "rows came from another connection", [this] { db().writtenElsewhere(); }, true },
        { "a write on another day only",
          [this] { clinic->book(patients.at(3), local(QStringLiteral("2025-06-09 10:00"))); }, false },
    };
    // One watch for the whole table, so each read starts from the rows left by the one before, and
    // an error in updating them would carry on into later cases.
    DayWatch watch(*clinic);
    expectSameAsWholeRead(watch);
    // Nothing is held yet, so the first read has to be whole.
    EXPECT_TRUE(watch.lastWasWhole());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        expectSameAsWholeRead(watch);
        EXPECT_EQ(watch.lastWasWhole(), c.whole);
    }
    // Nothing written: nothing read.
    expectSameAsWholeRead(watch);
    // False covers a read of a few rows as well as no read, so this shows only that the day was
    // not read whole again.
    EXPECT_FALSE(watch.lastWasWhole());
}

// Another day, many writes at once, and a read inside an open transaction read the whole day.
TEST_F(DayWatchTest, OtherDaysManyWritesAndOpenTransactionsReadTheWholeDay)
{
    DayWatch watch(*clinic);
    expectSameAsWholeRead(watch);
    // The watch holds one day at a time: asking for 3 June gives up 2 June, and going back below
    // costs another whole read.
    expectSameAsWholeRead(watch, local(QStringLiteral("2025-06-03 12:00")));
    EXPECT_TRUE(watch.lastWasWhole());
    expectSameAsWholeRead(watch);
    EXPECT_TRUE(watch.lastWasWhole());

    // Many bookings written at once, on another day.
    db().tx([&](Tx &tx) {
        // None of these 250 rows falls on the watched day. The whole read expected below comes
        // from how many rows were written, not from what they change.
        for (int k = 0; k < 250; ++k)
            tx.insert(QStringLiteral("cl_appointments"),
                      { { QStringLiteral("patient_id"), patients.at(k % 6) },
                        { QStringLiteral("starts_at"), utcText(local(QStringLiteral("2025-06-05 10:00"))) },
                        { QStringLiteral("status"), QStringLiteral("booked") } });
    });
    expectSameAsWholeRead(watch);
    EXPECT_TRUE(watch.lastWasWhole());

    // A write that is rolled back after the view read it: the next read shows the row as stored.
    db().begin();
    db().update(QStringLiteral("cl_appointments"), appointments.at(0),
                { { QStringLiteral("status"), QStringLiteral("done") } });
    // Rows read here include a change that may still be undone, so they must not be taken as
    // current after the rollback.
    expectSameAsWholeRead(watch);
    EXPECT_TRUE(watch.lastWasWhole());
    db().rollback();
    expectSameAsWholeRead(watch);
    // Still the six of the fixture: the 250 bookings are on 5 June, and the rollback touched only
    // a status.
    EXPECT_EQ(watch.day(local(QStringLiteral("2025-06-02 12:00"))).size(), 6);
}

} // namespace
