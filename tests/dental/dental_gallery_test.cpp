// Pictures of the treatment plan: the panel of an adult's accepted plan with a discount,
// finished work waiting for its bill, and the A4 quote.
#include "card.h"
#include "clinic/screens/dental/dental_data.h"
#include "clinic/screens/dental/dental_plan.h"
#include "clinic_screen_fixture.h"
#include "screen_clicks.h"

#include <QDir>
#include <QFile>
#include <QScrollArea>

// Gives each test a patient with an accepted, discounted plan, one billed work and one finished
// work still to bill. The work is entered under a clock set by hand, so the dates in the pictures
// do not move with the day of the run.
class DentalPlanGallery : public ClinicScreenTest
{
protected:
    // The base class has to run first, because the clinic it prepares is used on the next line.
    void SetUp() override
    {
        ClinicScreenTest::SetUp();
        DentalWork work(*clinic);
        patientId = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("أحمد محمود العلي") },
                                          { QStringLiteral("gender"), QStringLiteral("m") },
                                          { QStringLiteral("birth_date"), QStringLiteral("1985-04-12") } });
        // Captures by reference, which is fine since it is called only inside SetUp. The faces are
        // keyed by tooth number and default to none, for work on a whole tooth or the whole mouth.
        const auto add = [&](const QList<int> &teeth, const char *code, const char *status, double price,
                             const QMap<int, QString> &faces = {}) {
            work.addDental(patientId, teeth, QString::fromLatin1(code), QStringLiteral("both"), price,
                           QString::fromLatin1(status), faces);
        };
        add({ 16 }, "caries", "existing", 0, { { 16, QStringLiteral("O") } });
        add({ 46 }, "missing", "existing", 0);
        setNow(QStringLiteral("2025-05-12 10:00"));
        add({ 46 }, "implant", "done", 500000);
        // Billing has to come before the scaling is added. The implant is the only done work at
        // this point, so it alone goes on the invoice and the scaling later remains unbilled.
        work.dentalBill(patientId, QStringLiteral("card"));
        setNow(QStringLiteral("2025-05-31 11:00"));
        // No tooth is given, because scaling is general work for the whole mouth.
        add({}, "scaling", "done", 60000);
        add({ 16 }, "filling", "planned", 90000, { { 16, QStringLiteral("O") } });
        add({ 37 }, "rct", "planned", 200000);
        add({ 37 }, "crown", "planned", 150000);
        // The plan is dereferenced without a check, so the work added above must have left one
        // open. The discount is set before the plan is accepted.
        const QString planId = s(work.openPlan(patientId)->value(QStringLiteral("id")));
        work.setDiscount(planId, 50000);
        work.acceptPlan(planId);
        // Moves the clock past the last entry, so the panel is drawn on a later day than the work
        // it lists.
        setNow(QStringLiteral("2025-06-02 09:00"));
    }

    QString patientId;
};

TEST_F(DentalPlanGallery, PlanPanelAndQuote)
{
    DentalWork work(*clinic);
    // Items saved under the same fixed time share created_at; rowid then keeps them in the order
    // they were added.
    const Rows items = db().q(QStringLiteral("SELECT * FROM cl_dental_items WHERE patient_id = ? AND "
                                             "deleted_at IS NULL ORDER BY created_at, rowid"),
                              { patientId });
    const Row patient = row(QStringLiteral("cl_patients"), patientId);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("galleryPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 24, 32, 24);
    auto *card = new Card(page);
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(20, 12, 20, 18);
    // The sixth argument is true for this panel and false for the receptionist's one below; both
    // get the same items and the same plan.
    auto *plan = new PlanPanel(*clinic, patientId, items, work.openPlan(patientId), {}, true, patient, card);
    inside->addWidget(plan);
    column->addWidget(card);
    // The stretch takes up the spare height, so the card keeps its natural size at the top of the
    // picture.
    column->addStretch(1);
    open(page);
    ASSERT_TRUE(plan->isVisible());
    // Seven items were saved, but the existing caries and missing tooth are findings and not part
    // of the plan. That leaves implant, scaling, filling, rct and crown.
    EXPECT_EQ(plan->planItems().size(), 5);
    // The scaling; the implant is done too but already has its invoice.
    EXPECT_EQ(plan->unbilled().size(), 1);
    picture(QStringLiteral("dental-plan"));

    // The receptionist's read-only view of the same plan.
    signIn(QStringLiteral("rec"));
    auto *reception = new QWidget;
    auto *receptionColumn = new QVBoxLayout(reception);
    receptionColumn->setContentsMargins(32, 24, 32, 24);
    auto *receptionCard = new Card(reception);
    auto *receptionInside = new QVBoxLayout(receptionCard);
    receptionInside->setContentsMargins(20, 12, 20, 18);
    receptionInside->addWidget(new PlanPanel(*clinic, patientId, items, work.openPlan(patientId), {}, false,
                                             patient, receptionCard));
    receptionColumn->addWidget(receptionCard);
    receptionColumn->addStretch(1);
    open(reception);
    picture(QStringLiteral("dental-plan-reception"));

    // Waits until the printing coroutine has finished, so the job can be read right after. The
    // items come from the first panel, which must still exist although another page has been
    // opened since; 50000 repeats the discount set in SetUp.
    QCoro::waitFor(printPlan(*clinic, patient, plan->planItems(), 50000, page));
    ASSERT_EQ(fakes.printing->jobs.size(), 1);
    const QString folder = qEnvironmentVariable("HALVORA_SCREENS");
    // The PDF is written to disk only when the variable names a folder; a plain test run stops at
    // counting the job.
    if (!folder.isEmpty()) {
        QFile file(QDir(folder).filePath(QStringLiteral("dental-quote.pdf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(fakes.printing->jobs.first().pdf);
    }
}

TEST_F(DentalPlanGallery, PlanAfterThePatientAccepts)
{
    // A proposed plan with a discount and finished work waiting for its bill; the doctor
    // double-clicks "وافق المريض".
    DentalWork work(*clinic);
    // A separate patient, since the plan of the fixture's own one is already accepted.
    const QString other
        = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("سعاد حداد") },
                                { QStringLiteral("gender"), QStringLiteral("f") },
                                { QStringLiteral("birth_date"), QStringLiteral("1979-09-03") } });
    const auto add = [&](const QList<int> &teeth, const char *code, const char *status, double price) {
        work.addDental(other, teeth, QString::fromLatin1(code), QStringLiteral("both"), price,
                       QString::fromLatin1(status), {});
    };
    // Five finished works of 620,000 in all and one planned crown of 275,000 share the discount of
    // 20,000, the same figures as in the billing test of the strip.
    add({ 11 }, "filling", "done", 100000);
    add({ 12 }, "filling", "done", 120000);
    add({ 13 }, "rct", "done", 150000);
    add({ 14 }, "crown", "done", 200000);
    add({ 15 }, "sealant", "done", 50000);
    add({ 24 }, "crown", "planned", 275000);
    work.setDiscount(s(work.openPlan(other)->value(QStringLiteral("id"))), 20000);
    // Reads the store again on each call, so a reload after a change shows the new rows and not
    // those of the first query.
    const auto itemsOf = [&] {
        return db().q(QStringLiteral("SELECT * FROM cl_dental_items WHERE patient_id = ? AND deleted_at IS "
                                     "NULL ORDER BY created_at, rowid"),
                      { other });
    };
    const Row patient = row(QStringLiteral("cl_patients"), other);

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 24, 32, 24);
    auto *card = new Card(page);
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(20, 12, 20, 18);
    auto *plan = new PlanPanel(*clinic, other, itemsOf(), work.openPlan(other), {}, true, patient, card);
    inside->addWidget(plan);
    column->addWidget(card);
    column->addStretch(1);
    // The chart's reload after each change of the store.
    QObject::connect(&db(), &LocalDb::changed, plan, [&, plan] {
        // Queued, so the panel is rebuilt from the event loop and not in the middle of the press
        // that changed the store. Passing plan as the context drops a waiting reload if the panel
        // is destroyed first. The locals captured by reference live until the end of the test.
        QMetaObject::invokeMethod(
            plan, [&, plan] { plan->setData(itemsOf(), work.openPlan(other), patient); },
            Qt::QueuedConnection);
    });
    open(page);

    ScreenClicks clicks(window.get());
    QAbstractButton *accept = button(QStringLiteral("وافق المريض"));
    ASSERT_TRUE(accept);
    // The click point is worked out once, before the first press. If the panel is rebuilt in the
    // meantime, the second press can land on whatever has moved to that spot.
    clicks.doubleClick(ScreenClicks::centreOf(accept), [] { settle(); });
    settle();
    // openPlan still returns the plan after it was accepted; acceptance does not close it.
    EXPECT_EQ(s(work.openPlan(other)->value(QStringLiteral("status"))), QStringLiteral("accepted"));
    // The double-click must do no more than accept the plan; a print dialog here would mean that a
    // press reached another button.
    EXPECT_TRUE(fakes.printing->dialogJobs.isEmpty());
    picture(QStringLiteral("dental-plan-accepted"));
}
