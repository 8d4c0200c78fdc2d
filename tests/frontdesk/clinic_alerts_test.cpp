// The clinic's alerts on a real store with the fake notifier: who hears of what, once per key.
#include "alerts.h"
#include "clinic/clinic_alerts.h"
#include "clinic/screens/dental/dental_data.h"
#include "clinic/twice_billed.h"
#include "clinic_fixture.h"
#include "desk_test_access.h"
#include "fake_platform.h"
#include "wait_task.h"

namespace {

// Sets up a real clinic store whose notifications land in a fake, so that a test can change the
// data, call run() and compare the texts shown. Everything raised within one test stays known to
// the alerts, which is what lets the tests check that a second run is silent.
class ClinicAlertsTest : public ClinicTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it makes the clinic and desk the tests use. The fake
        // platform goes in before Alerts::init, so what the alerts show ends up in
        // fakes.notifications. Alerts::reset drops what an earlier test may have left behind.
        ClinicTest::SetUp();
        fakes = FakePlatform::install();
        Alerts::reset();
        Alerts::init(QStringLiteral("Clinic"));
    }
    void TearDown() override
    {
        // Takes things down in the opposite order: alerts, then the platform, then the store in
        // the base class.
        Alerts::reset();
        Platform::reset();
        ClinicTest::TearDown();
    }

    // Runs the alert source and answers what it showed this time, as "title | body".
    QStringList run()
    {
        // The fake's list keeps growing over the whole test. Remembering its size here lets run()
        // answer with just the entries added by this call, so a run that raises nothing gives an
        // empty list.
        const qsizetype before = fakes.notifications->shown.size();
        // The alert source is an asynchronous task. The list may be read only after it has
        // finished, or late notifications would be missed.
        waitTask(clinicAlerts(*desk));
        QStringList out;
        for (qsizetype k = before; k < fakes.notifications->shown.size(); ++k)
            out << fakes.notifications->shown.at(k).first + QStringLiteral(" | ")
                    + fakes.notifications->shown.at(k).second;
        return out;
    }

    // Books a new patient at the given local time, marks the arrival and gives the appointment's
    // id. Each call makes another patient, even for a name used before.
    QString arrivedAt(const QString &name, const QString &when)
    {
        const QString id = clinic->book(patient(name), local(when));
        clinic->arrive(id);
        return id;
    }

    // A finished visit of a new patient, finished now.
    QString finishedVisit(const QString &name)
    {
        // Gives the visit's id alone. A test that needs the patient reads patient_id back from the
        // visit's row.
        const QString visit = clinic->startVisit(patient(name));
        clinic->finishVisit(visit);
        return visit;
    }

    // Filled again in SetUp for each test. run() reads its notifications list.
    FakePlatform fakes;
};

// The cases share one store and run in order, so each builds on the ones before: the second case
// has an empty step and expects silence because the first already raised that arrival. Moving or
// removing a case changes the queue numbers and the outcome of later ones. The store's today is 2
// June 2025.
TEST_F(ClinicAlertsTest, DoctorsHearOfArrivalsOncePerAppointment)
{
    const struct
    {
        const char *name;
        // Runs right before the alerts do, and changes the store or the signed-in user for this
        // case and those after it.
        std::function<void()> before;
        QStringList shown;
    } cases[] = {
        { "an arrival with its queue number",
          [this] { arrivedAt(QStringLiteral("سامي"), QStringLiteral("2025-06-02 08:30")); },
          { QStringLiteral("وصل سامي | رقم الدور 1 — في قائمة الانتظار.") } },
        { "the same arrival again raises nothing", [] {}, {} },
        { "a later arrival raises its own",
          [this] { arrivedAt(QStringLiteral("ليلى"), QStringLiteral("2025-06-02 09:00")); },
          { QStringLiteral("وصل ليلى | رقم الدور 2 — في قائمة الانتظار.") } },
        { "without a queue number the body has no number",
          [this] {
              // Arriving gives a queue number, so the row is updated directly to clear it before
              // the alerts run. The body then starts with the waiting list text alone.
              const QString id = arrivedAt(QStringLiteral("رنا"), QStringLiteral("2025-06-02 09:30"));
              db().exec(QStringLiteral("UPDATE cl_appointments SET queue_no = NULL WHERE id = ?"), { id });
          },
          { QStringLiteral("وصل رنا | في قائمة الانتظار.") } },
        { "yesterday's arrivals and finished visits are not for a doctor",
          [this] {
              // Two things a doctor is not told: an arrival dated the day before, and a finished
              // visit, which is reception's concern.
              arrivedAt(QStringLiteral("أمس"), QStringLiteral("2025-06-01 10:00"));
              finishedVisit(QStringLiteral("خالد"));
          },
          {} },
        { "a manager is a doctor too",
          [this] {
              // The manager stays signed in as the finished visit of the previous case is still
              // without an invoice, yet only the new arrival is told. Its queue number is 3: the
              // earlier third arrival had its number cleared, and yesterday's arrival does not
              // count towards today.
              signIn(QStringLiteral("mgr"));
              arrivedAt(QStringLiteral("هدى"), QStringLiteral("2025-06-02 10:00"));
          },
          { QStringLiteral("وصل هدى | رقم الدور 3 — في قائمة الانتظار.") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        EXPECT_EQ(run(), c.shown);
    }
}

// These cases also share one store and run in order. Reception is told of a finished visit that
// has no live invoice, once per visit, and the arrival booked in the first case stays untold
// throughout.
TEST_F(ClinicAlertsTest, ReceptionHearsOfFinishedVisitsWithoutALiveInvoice)
{
    signIn(QStringLiteral("rec"));
    const struct
    {
        const char *name;
        std::function<void()> before;
        QStringList shown;
    } cases[] = {
        { "a finished visit without an invoice",
          [this] {
              finishedVisit(QStringLiteral("سامي"));
              arrivedAt(QStringLiteral("ليلى"), QStringLiteral("2025-06-02 08:30")); // not for reception
          },
          { QStringLiteral("انتهت معاينة سامي | جاهز للفاتورة في «الصندوق والفواتير».") } },
        { "once per visit", [] {}, {} },
        { "a visit invoiced before the sync raises nothing",
          [this] {
              // The invoice is made before the alerts run, so by then the visit is no longer
              // waiting for one.
              const QString visit = finishedVisit(QStringLiteral("رنا"));
              const QString p = text(QStringLiteral("cl_visits"), visit, QStringLiteral("patient_id"));
              // The last argument ties the invoice to the visit. That link is what marks the visit
              // as billed, not merely an invoice for the same patient.
              clinic->charge(p, { InvoiceLine { {}, QStringLiteral("كشف"), 1, 1000 } },
                             QStringLiteral("cash"), std::nullopt, visit);
          },
          {} },
        { "a soft-deleted invoice is no invoice",
          [this] {
              const QString visit = finishedVisit(QStringLiteral("خالد"));
              const QString p = text(QStringLiteral("cl_visits"), visit, QStringLiteral("patient_id"));
              const QString invoice
                  = clinic->charge(p, { InvoiceLine { {}, QStringLiteral("كشف"), 1, 1000 } },
                                   QStringLiteral("cash"), std::nullopt, visit);
              // The row stays in the table with its link to the visit, so the alert must look at
              // deletion and not just at whether an invoice row exists.
              db().remove(QStringLiteral("cl_invoices"), invoice);
          },
          { QStringLiteral("انتهت معاينة خالد | جاهز للفاتورة في «الصندوق والفواتير».") } },
        { "a soft-deleted visit raises nothing",
          [this] {
              // This visit has no invoice and would be told if it were not deleted before the run.
              const QString visit = finishedVisit(QStringLiteral("هدى"));
              db().remove(QStringLiteral("cl_visits"), visit);
          },
          {} },
        { "nobody signed in (a locked screen) takes the reception side",
          [this] {
              // With no user the finished visit is told, while the arrival still pending from the
              // first case is not. That shows the reception side is used and not the doctors'
              // side.
              signIn(std::nullopt);
              finishedVisit(QStringLiteral("عمر"));
          },
          { QStringLiteral("انتهت معاينة عمر | جاهز للفاتورة في «الصندوق والفواتير».") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        EXPECT_EQ(run(), c.shown);
    }
}

// Dental work billed here and on another computer: what a pull brings into this store (through
// the sync engine's apply, with the watch the program installs), and what the alerts then tell.
class TwiceBilledAlertsTest : public ClinicAlertsTest
{
protected:
    void SetUp() override
    {
        ClinicAlertsTest::SetUp();
        // The watch must be in place before a test applies pulled rows, since it is during a pull
        // that a second invoice for the same work comes to light. It needs the desk, so the base
        // SetUp runs first.
        TwiceBilled::watch(*desk);
    }

    // Finished work of 500 on one tooth of a new patient; gives the item's id.
    QString work(const QString &patientId)
    {
        // The item is added as done, which makes it ready to bill. The id is then looked up by
        // patient, so this is meant for one call per patient: a second item would make the query
        // ambiguous.
        DentalWork(*clinic).addDental(patientId, { 16 }, QStringLiteral("crown"), QStringLiteral("both"), 500,
                                      QStringLiteral("done"), {});
        return s(
            db().one(QStringLiteral("SELECT id FROM cl_dental_items WHERE patient_id = ?"), { patientId })
                ->value(QStringLiteral("id")));
    }

    // Bills the patient's finished dental work on this computer and gives the new invoice's id.
    // The item's invoice_id then holds that id.
    QString billHere(const QString &patientId)
    {
        return DentalWork(*clinic).dentalBill(patientId, QStringLiteral("cash"), 0.0);
    }

    // As the push leaves it: everything here is on the service.
    void sent() { db().exec(QStringLiteral("UPDATE cl_dental_items SET _dirty = 0")); }

    // Another computer's invoice of the patient, as a pull brings it.
    QString pulledInvoice(const QString &patientId, int number)
    {
        // The id follows from the number, so invoice 40 is "inv-40". Use a different number for
        // each pulled invoice in a test, or the second would land on the first one's row.
        const QString id = QStringLiteral("inv-%1").arg(number);
        DeskTestAccess::apply(*desk, *Schema::table(QStringLiteral("cl_invoices")),
                              { QVariantMap { { QStringLiteral("id"), id },
                                              { QStringLiteral("number"), number },
                                              { QStringLiteral("patient_id"), patientId },
                                              { QStringLiteral("subtotal"), 500 },
                                              { QStringLiteral("total"), 500 },
                                              { QStringLiteral("paid"), 0 },
                                              { QStringLiteral("method"), QStringLiteral("cash") } } },
                              {});
        return id;
    }

    // The item as a pull brings it, stamped with that invoice.
    void pulledStamp(const QString &itemId, const QString &invoiceId)
    {
        // Starts from the row as it stands here and changes invoice_id alone, so the stamp is the
        // one difference the pull brings.
        QVariantMap item = row(QStringLiteral("cl_dental_items"), itemId);
        item.insert(QStringLiteral("invoice_id"), invoiceId);
        DeskTestAccess::apply(*desk, *Schema::table(QStringLiteral("cl_dental_items")), { item }, {});
    }

    // Reads the number the store gave an invoice, so that the expected texts need not assume how
    // local numbers run on.
    qint64 number(const QString &invoiceId) const
    {
        return i(row(QStringLiteral("cl_invoices"), invoiceId).value(QStringLiteral("number")));
    }

    // Builds the expected alert in run()'s "title | body" form. The two numbers are named in
    // rising order, then the one holding the work and the one to cancel. For kept 50 and voided 2
    // it names 2 and 50, says the work is on 50 and asks to cancel 2.
    static QString told(const QString &name, qint64 kept, qint64 voided)
    {
        return QStringLiteral("فوترة مكررة — %1 | فُوترت أعمال الأسنان نفسها مرتين: الفاتورتان رقم %2 و%3. "
                              "الأعمال مسجّلة على الفاتورة رقم %4، فألغِ الفاتورة رقم %5.")
            .arg(name)
            .arg(std::min(kept, voided))
            .arg(std::max(kept, voided))
            .arg(kept)
            .arg(voided);
    }
};

// Which invoice is to be cancelled depends on whether the local stamp had been sent when the other
// one arrived. Unsent, the local stamp holds and the pulled invoice is the one to cancel; sent,
// the pulled stamp replaces it and the local invoice is.
TEST_F(TwiceBilledAlertsTest, WorkBilledHereAndElsewhereIsToldWhileBothInvoicesStand)
{
    // Unsent here, the work keeps this computer's stamp, which the push then gives the service.
    const QString sami = patient(QStringLiteral("سامي"));
    const QString samiWork = work(sami);
    const QString samiMine = billHere(sami);
    // The inner call runs first, so the other invoice is already stored when the stamp naming it
    // is applied. sent() is left out on purpose, which keeps the item unsent.
    pulledStamp(samiWork, pulledInvoice(sami, 40));
    EXPECT_EQ(text(QStringLiteral("cl_dental_items"), samiWork, QStringLiteral("invoice_id")), samiMine);
    EXPECT_EQ(run(),
              QStringList { QStringLiteral("فوترة مكررة — سامي | فُوترت أعمال الأسنان نفسها مرتين: الفاتورتان "
                                           "رقم 1 و40. الأعمال مسجّلة على الفاتورة رقم 1، فألغِ الفاتورة "
                                           "رقم 40.") });
    // Both invoices still stand, so the silence comes from the alert having been told already, not
    // from the matter being settled.
    EXPECT_TRUE(run().isEmpty()) << "once per computer";

    const struct
    {
        const char *name;
        // Does the setup as well as giving the expected texts, since these need the invoice number
        // that the setup creates.
        std::function<QStringList()> before; // gives what the alerts should tell
    } cases[] = {
        { "sent here, the service's stamp replaces this computer's",
          [this] {
              const QString p = patient(QStringLiteral("ليلى"));
              const QString item = work(p);
              const QString mine = billHere(p);
              // Clears the unsent mark left by billing. Without it the pulled stamp would be
              // refused, as in the first part of the test.
              sent();
              const QString theirs = pulledInvoice(p, 50);
              pulledStamp(item, theirs);
              return QStringList { told(QStringLiteral("ليلى"), 50, number(mine)) };
          } },
        { "reception hears of it too, and a locked screen",
          [this] {
              // The billing is done as reception, and the user is then signed out, so the alerts
              // run with nobody signed in.
              signIn(QStringLiteral("rec"));
              const QString p = patient(QStringLiteral("رنا"));
              const QString item = work(p);
              const QString mine = billHere(p);
              sent();
              pulledStamp(item, pulledInvoice(p, 60));
              signIn(std::nullopt);
              return QStringList { told(QStringLiteral("رنا"), 60, number(mine)) };
          } },
        { "work this computer did not bill: another computer's invoices are theirs to tell",
          [this] {
              // The item is stamped by invoice 70 and then by 71, so it was billed twice, but
              // neither invoice was made here. No alert is raised on this computer.
              const QString p = patient(QStringLiteral("خالد"));
              const QString item = work(p);
              sent();
              pulledStamp(item, pulledInvoice(p, 70));
              pulledStamp(item, pulledInvoice(p, 71));
              return QStringList {};
          } },
        { "a voided invoice settles it before it is told",
          [this] {
              const QString p = patient(QStringLiteral("هدى"));
              const QString item = work(p);
              const QString mine = billHere(p);
              sent();
              pulledStamp(item, pulledInvoice(p, 80));
              // Deleting the local invoice before the run leaves one live invoice for the work, so
              // there is nothing left to cancel.
              db().remove(QStringLiteral("cl_invoices"), mine);
              return QStringList {};
          } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the doctor again, because a case may end with nobody signed in.
        signIn(QStringLiteral("doc"));
        // The setup must finish before the alerts run. Calling it inside EXPECT_EQ would not
        // ensure this, as C++ does not fix the order in which arguments are evaluated.
        const QStringList expected = c.before();
        EXPECT_EQ(run(), expected);
    }
}

// The alert has to name both invoice numbers, so it waits until the other invoice is stored. The
// silent first run must not use up the once-only telling, or the second run would stay silent too.
TEST_F(TwiceBilledAlertsTest, TheOtherInvoiceIsWaitedForAndNothingIsVoided)
{
    const QString p = patient(QStringLiteral("عمر"));
    const QString item = work(p);
    const QString mine = billHere(p);
    sent();
    // The stamp came before its invoice (another pull brings that): nothing to name yet.
    pulledStamp(item, QStringLiteral("inv-90"));
    EXPECT_TRUE(run().isEmpty());
    pulledInvoice(p, 90);
    EXPECT_EQ(run(), QStringList { told(QStringLiteral("عمر"), 90, number(mine)) });

    // The alert only asks for a cancellation. Both the local invoice and number 90 must still be
    // live afterwards.
    EXPECT_EQ(int(db().scalar(QStringLiteral("SELECT COUNT(*) FROM cl_invoices WHERE patient_id = ? AND "
                                             "deleted_at IS NULL"),
                              { p })),
              2);
}

} // namespace
