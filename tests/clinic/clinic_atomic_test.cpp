// Every multi-row write of the clinic is one transaction: when a step fails, nothing of
// the write is left behind and the views are not notified.
#include "clinic_fixture.h"

namespace {

using ClinicAtomicTest = ClinicTest;

// Runs a table of service writes, each with a database trigger that aborts one of its steps, and
// checks that the store looks as it did before the write. The cases share one database and build
// on each other: the appointment and the visit made while preparing one case are used by later
// ones, and the counts include rows made earlier. They therefore have to stay in this order. The
// loop at the end prepares, installs the trigger, writes, removes the trigger and then checks.
TEST_F(ClinicAtomicTest, AFailingStepLeavesNothingBehind)
{
    const QString p = patient(QStringLiteral("سامي"));
    const InvoiceLine line { QString(), QStringLiteral("كشف"), 1, 1000 };
    const auto rx = [](const QString &name) {
        RxLine l;
        l.name = name;
        return l;
    };
    // A prescription that exists before the failing save, to see that its lines survive.
    const QString kept
        = db().insert(QStringLiteral("cl_visits"),
                      { { QStringLiteral("patient_id"), p },
                        { QStringLiteral("status"), QStringLiteral("done") },
                        { QStringLiteral("started_at"), QStringLiteral("2025-06-02 06:00:00") } });
    // Saved before any trigger exists. Its single line and its note are what the case about
    // replaced lines must find unchanged.
    clinic->prescribe(row(QStringLiteral("cl_visits"), kept), { rx(QStringLiteral("Panadol")) },
                      QStringLiteral("قبل"));

    // Declared outside the table and captured by reference, because these ids come into being
    // while the cases run.
    QString appt;
    QString openVisit;
    const struct
    {
        QString name;
        QString trigger; // makes one step of the write fail
        // Runs before the trigger is created, so its own writes go through even where they touch
        // the same table.
        std::function<void()> prepare;
        std::function<void()> write;
        std::function<void()> check;
    } cases[] = {
        { QStringLiteral("invoice without its lines"), QStringLiteral("BEFORE INSERT ON cl_invoice_lines"),
          [] {},
          [&] {
              // The trigger stops a line insert, so the invoice row belonging to it has to vanish
              // as well.
              clinic->charge(p, { line, line }, QStringLiteral("cash"), 0);
          },
          [&] {
              EXPECT_EQ(count(QStringLiteral("cl_invoices")), 0);
              EXPECT_EQ(count(QStringLiteral("cl_invoice_lines")), 0);
              EXPECT_DOUBLE_EQ(n(row(QStringLiteral("cl_patients"), p).value(QStringLiteral("balance"))), 0);
          } },
        { QStringLiteral("invoice without its balance"),
          QStringLiteral("BEFORE UPDATE OF balance ON cl_patients"), [] {},
          [&] { clinic->charge(p, { line }, QStringLiteral("cash"), 0); },
          [&] {
              // Here the step that fails is the patient's balance, and both the invoice and its
              // line must go with it.
              EXPECT_EQ(count(QStringLiteral("cl_invoices")), 0);
              EXPECT_EQ(count(QStringLiteral("cl_invoice_lines")), 0);
          } },
        { QStringLiteral("payment without its balance"),
          QStringLiteral("BEFORE UPDATE OF balance ON cl_patients"), [] {},
          [&] { clinic->payment(p, QStringLiteral("cash"), QString(), 500); },
          [&] { EXPECT_EQ(count(QStringLiteral("cl_payments")), 0); } },
        { QStringLiteral("visit without its appointment"), QStringLiteral("BEFORE UPDATE ON cl_invoices"),
          [&] {
              appt = clinic->book(p, local(QStringLiteral("2025-06-02 10:00")));
              clinic->arrive(appt);
              // Gives the appointment an invoice with no visit yet. Starting the visit has to link
              // that invoice, and this is the update the trigger stops.
              clinic->charge(p, { line }, QStringLiteral("cash"), std::nullopt, QString(), appt, 0);
          },
          [&] { clinic->startVisit(p, appt); },
          [&] {
              EXPECT_EQ(count(QStringLiteral("cl_visits")), 1); // only the finished one made above
              // The status set by arrive(): the move to "in_room" has been undone together with
              // the visit.
              EXPECT_EQ(text(QStringLiteral("cl_appointments"), appt, QStringLiteral("status")),
                        QStringLiteral("arrived"));
          } },
        { QStringLiteral("finished visit without its patient"),
          QStringLiteral("BEFORE UPDATE OF last_visit_at ON cl_patients"),
          [&] { openVisit = clinic->startVisit(p, appt); }, [&] { clinic->finishVisit(openVisit); },
          [&] {
              // The visit was started while preparing, with no trigger in place. What must be
              // undone is the finishing, so it is open again with no end time and its appointment
              // is still in the room.
              EXPECT_EQ(text(QStringLiteral("cl_visits"), openVisit, QStringLiteral("status")),
                        QStringLiteral("open"));
              EXPECT_TRUE(
                  row(QStringLiteral("cl_visits"), openVisit).value(QStringLiteral("finished_at")).isNull());
              EXPECT_EQ(text(QStringLiteral("cl_appointments"), appt, QStringLiteral("status")),
                        QStringLiteral("in_room"));
          } },
        { QStringLiteral("prescription without all its lines"),
          QStringLiteral("BEFORE INSERT ON cl_prescription_lines WHEN NEW.sort = 1"), [] {},
          [&] {
              // The trigger stops just the line whose sort is 1, so the write fails on one of two
              // lines and not on every insert.
              clinic->prescribe(row(QStringLiteral("cl_visits"), openVisit),
                                { rx(QStringLiteral("أ")), rx(QStringLiteral("ب")) }, {});
          },
          [&] { EXPECT_EQ(count(QStringLiteral("cl_prescriptions")), 1); } },
        { QStringLiteral("replaced lines of a prescription"),
          QStringLiteral("BEFORE INSERT ON cl_prescription_lines WHEN NEW.sort = 1"), [] {},
          [&] {
              // This visit already has a prescription, so saving replaces its lines. When a new
              // line fails, the removal of the old ones has to be undone too.
              clinic->prescribe(row(QStringLiteral("cl_visits"), kept),
                                { rx(QStringLiteral("أ")), rx(QStringLiteral("ب")) }, QStringLiteral("بعد"));
          },
          [&] {
              // Reads the whole table without a filter, so a line left over from the previous case
              // would show up as well.
              const Rows lines = db().q(QStringLiteral("SELECT name FROM cl_prescription_lines"));
              ASSERT_EQ(lines.size(), 1);
              EXPECT_EQ(s(lines[0].value(QStringLiteral("name"))), QStringLiteral("Panadol"));
              // The note is changed by the same write, so it must be back to its earlier text
              // along with the lines.
              EXPECT_EQ(s(db().one(QStringLiteral("SELECT notes FROM cl_prescriptions"))
                              ->value(QStringLiteral("notes"))),
                        QStringLiteral("قبل"));
          } },
        { QStringLiteral("patient without a file number"), QStringLiteral("BEFORE INSERT ON cl_patients"),
          [] {}, [&] { patient(QStringLiteral("ليلى")); },
          [&] { EXPECT_EQ(count(QStringLiteral("cl_patients")), 1); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        c.prepare();
        // One fixed trigger name serves all cases, which works because it is dropped again before
        // the next pass. ABORT makes the statement fail, and that reaches the caller as a DbError.
        db().exec(QStringLiteral("CREATE TRIGGER fail_step ") + c.trigger
                  + QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'step failed'); END"));
        // Reset after preparing, since those successful writes may have notified the views
        // already.
        notices = 0;
        EXPECT_THROW(c.write(), DbError);
        EXPECT_EQ(notices, 0);
        // A transaction left open would swallow the statements that follow, so the failed write
        // must have closed its own.
        EXPECT_FALSE(db().inTransaction());
        // Dropped before the checks and before the next case prepares, which may need the very
        // step this trigger blocks.
        db().exec(QStringLiteral("DROP TRIGGER fail_step"));
        c.check();
    }
}

} // namespace
