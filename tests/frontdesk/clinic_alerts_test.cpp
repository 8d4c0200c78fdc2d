// The clinic's alerts on a real store with the fake notifier: who hears of what, once per key.
#include "alerts.h"
#include "clinic/clinic_alerts.h"
#include "clinic_fixture.h"
#include "fake_platform.h"
#include "wait_task.h"

namespace {

class ClinicAlertsTest : public ClinicTest
{
protected:
    void SetUp() override
    {
        ClinicTest::SetUp();
        fakes = FakePlatform::install();
        Alerts::reset();
        Alerts::init(QStringLiteral("Clinic"));
    }
    void TearDown() override
    {
        Alerts::reset();
        Platform::reset();
        ClinicTest::TearDown();
    }

    // Runs the alert source and answers what it showed this time, as "title | body".
    QStringList run()
    {
        const qsizetype before = fakes.notifications->shown.size();
        waitTask(clinicAlerts(*desk));
        QStringList out;
        for (qsizetype k = before; k < fakes.notifications->shown.size(); ++k)
            out << fakes.notifications->shown.at(k).first + QStringLiteral(" | ")
                    + fakes.notifications->shown.at(k).second;
        return out;
    }

    QString arrivedAt(const QString &name, const QString &when)
    {
        const QString id = clinic->book(patient(name), local(when));
        clinic->arrive(id);
        return id;
    }

    // A finished visit of a new patient, finished now.
    QString finishedVisit(const QString &name)
    {
        const QString visit = clinic->startVisit(patient(name));
        clinic->finishVisit(visit);
        return visit;
    }

    FakePlatform fakes;
};

TEST_F(ClinicAlertsTest, DoctorsHearOfArrivalsOncePerAppointment)
{
    const struct
    {
        const char *name;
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
              const QString id = arrivedAt(QStringLiteral("رنا"), QStringLiteral("2025-06-02 09:30"));
              db().exec(QStringLiteral("UPDATE cl_appointments SET queue_no = NULL WHERE id = ?"), { id });
          },
          { QStringLiteral("وصل رنا | في قائمة الانتظار.") } },
        { "yesterday's arrivals and finished visits are not for a doctor",
          [this] {
              arrivedAt(QStringLiteral("أمس"), QStringLiteral("2025-06-01 10:00"));
              finishedVisit(QStringLiteral("خالد"));
          },
          {} },
        { "a manager is a doctor too",
          [this] {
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
              const QString visit = finishedVisit(QStringLiteral("رنا"));
              const QString p = text(QStringLiteral("cl_visits"), visit, QStringLiteral("patient_id"));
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
              db().remove(QStringLiteral("cl_invoices"), invoice);
          },
          { QStringLiteral("انتهت معاينة خالد | جاهز للفاتورة في «الصندوق والفواتير».") } },
        { "a soft-deleted visit raises nothing",
          [this] {
              const QString visit = finishedVisit(QStringLiteral("هدى"));
              db().remove(QStringLiteral("cl_visits"), visit);
          },
          {} },
        { "nobody signed in (a locked screen) takes the reception side",
          [this] {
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

} // namespace
