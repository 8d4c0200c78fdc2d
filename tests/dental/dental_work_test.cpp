// Recording dental work, the treatment plan's life, taking work back and billing it, on the
// real store.
#include "clinic/screens/dental/dental_data.h"
#include "clinic/screens/report/report_data.h"
#include "clinic_fixture.h"

#include <gtest/gtest.h>

namespace {

// Drives DentalWork directly against a store and checks the rows it leaves behind. Items are
// recorded, finished, taken back and billed; along the way they open, join, close and reopen a
// treatment plan, and an invoice's id stamped on an item is what marks it as billed. Many tests
// zero the notices counter before a call and compare it after, so one operation must announce
// itself once and a refused one not at all. Triggers that abort a write halfway check that an
// operation is stored whole or not at all. The base fixture has to be set up first, since the work
// object is built on its clinic.
class DentalWorkTest : public ClinicTest
{
protected:
    void SetUp() override
    {
        ClinicTest::SetUp();
        work = std::make_unique<DentalWork>(*clinic);
    }

    // Reverse order of SetUp(): the work object refers to the clinic, so it goes before the base
    // fixture is taken down.
    void TearDown() override
    {
        work.reset();
        ClinicTest::TearDown();
    }

    // Adds a priced dental service whose code matches a procedure and returns its id. Passing 0 as
    // active gives a service that is switched off.
    QString service(const QString &code, double price, const QVariant &active = 1)
    {
        return db().insert(QStringLiteral("cl_services"),
                           { { QStringLiteral("name"), code },
                             { QStringLiteral("code"), code },
                             { QStringLiteral("kind"), QStringLiteral("dental") },
                             { QStringLiteral("price"), price },
                             { QStringLiteral("is_active"), active } });
    }

    // Includes deleted rows, in the order they were inserted.
    Rows items(const QString &patientId) const
    {
        return db().q(QStringLiteral("SELECT * FROM cl_dental_items WHERE patient_id = ? ORDER BY rowid"),
                      { patientId });
    }

    Row item(const QString &id) const { return row(QStringLiteral("cl_dental_items"), id); }

    // The only item of a patient that carries this code.
    Row itemOf(const QString &patientId, const QString &code) const
    {
        const Rows found = db().q(
            QStringLiteral(
                "SELECT * FROM cl_dental_items WHERE patient_id = ? AND code = ? AND deleted_at IS NULL"),
            { patientId, code });
        // A wrong count is recorded without stopping the test, and value(0) then gives an empty
        // Row instead of reading past the end.
        EXPECT_EQ(found.size(), 1) << code.toStdString();
        return found.value(0);
    }

    // Records work with no faces and no typed price.
    int add(const QString &patientId, const QList<int> &teeth, const QString &code, const QString &status,
            std::optional<double> price = {}, const QString &visitId = {})
    {
        // A missing price is not the same as 0: without one the service's price applies, while an
        // explicit 0 is stored as typed.
        return work->addDental(patientId, teeth, code, QStringLiteral("both"), price, status, {}, visitId);
    }

    Row invoice(const QString &id) const { return row(QStringLiteral("cl_invoices"), id); }
    double money(const Row &r, const char *column) const { return n(r.value(QString::fromLatin1(column))); }

    std::unique_ptr<DentalWork> work;
};

// Each case gives what was asked for and the exact rows that must result. The code decides whether
// teeth, faces, jaw, price and plan are kept, so several cases ask for more than may be stored.
TEST_F(DentalWorkTest, AddDentalStoresWhatEachCodeAllows)
{
    const QString filling = service(QStringLiteral("filling"), 5000);
    const QString scaling = service(QStringLiteral("scaling"), 2000);
    service(QStringLiteral("crown"), 90000, 0); // switched off
    // Priced on purpose: a finding must ignore both this price and one typed by the user.
    const QString caries = service(QStringLiteral("caries"), 700); // a finding is never priced

    struct Expect
    {
        // 0 stands for work without a tooth, which covers the whole mouth or a jaw.
        int tooth;
        const char *surfaces; // nullptr: none
        const char *jaw; // nullptr: none
        const char *status;
        double price;
        // Id of the service the row must point to, or an empty string when no active service has
        // the code.
        QString service;
        // Whether the row must carry the id of the patient's open plan.
        bool plan;
        // Whether the visit passed to the call must be stored. The planned and existing rows below
        // drop it, though each case passes one.
        bool visit;
    };
    const struct
    {
        const char *name;
        QList<int> teeth;
        const char *code;
        const char *jaw;
        std::optional<double> price;
        const char *status;
        QMap<int, QString> faces;
        QList<Expect> rows;
    } cases[] = {
        { "general code without a tooth",
          {},
          "scaling",
          "both",
          {},
          "planned",
          {},
          { { 0, nullptr, nullptr, "planned", 2000, scaling, true, false } } },
        { "general code with teeth: one whole-mouth item",
          { 11, 21 },
          "xray",
          "both",
          {},
          "done",
          {},
          { { 0, nullptr, nullptr, "done", 0, {}, true, true } } },
        { "ortho on the upper jaw",
          {},
          "ortho",
          "upper",
          12000,
          "planned",
          {},
          { { 0, nullptr, "upper", "planned", 12000, {}, true, false } } },
        { "denture keeps no jaw",
          {},
          "denture",
          "upper",
          {},
          "planned",
          {},
          { { 0, nullptr, nullptr, "planned", 0, {}, true, false } } },
        { "ortho on both jaws is the whole mouth",
          {},
          "ortho",
          "both",
          {},
          "planned",
          {},
          { { 0, nullptr, nullptr, "planned", 0, {}, true, false } } },
        { "repeated and invalid teeth",
          { 11, 11, 0, -3, 21 },
          "filling",
          "both",
          {},
          "planned",
          {},
          { { 11, nullptr, nullptr, "planned", 5000, filling, true, false },
            { 21, nullptr, nullptr, "planned", 5000, filling, true, false } } },
        { "a finding asked done with a price",
          { 36 },
          "caries",
          "both",
          900,
          "done",
          { { 36, QStringLiteral("O") } },
          { { 36, "O", nullptr, "existing", 0, {}, false, false } } },
        { "a finding without faces drops them",
          { 36 },
          "fracture",
          "both",
          {},
          "planned",
          { { 36, QStringLiteral("MO") } },
          { { 36, nullptr, nullptr, "existing", 0, {}, false, false } } },
        { "a filling with and without faces",
          { 16, 26 },
          "filling",
          "both",
          {},
          "done",
          { { 16, QStringLiteral("MO") }, { 26, QStringLiteral("") } },
          { { 16, "MO", nullptr, "done", 5000, filling, true, true },
            { 26, nullptr, nullptr, "done", 5000, filling, true, true } } },
        { "existing work is unpriced and outside the plan",
          { 46 },
          "filling",
          "both",
          3000,
          "existing",
          {},
          { { 46, nullptr, nullptr, "existing", 0, filling, false, false } } },
        { "no service, no typed price",
          { 11 },
          "rct",
          "both",
          {},
          "planned",
          {},
          { { 11, nullptr, nullptr, "planned", 0, {}, true, false } } },
        { "a switched-off service",
          { 11 },
          "crown",
          "both",
          {},
          "planned",
          {},
          { { 11, nullptr, nullptr, "planned", 0, {}, true, false } } },
        { "a typed price overrides the service",
          { 14 },
          "filling",
          "both",
          6500,
          "planned",
          { { 14, QStringLiteral("D") } },
          { { 14, "D", nullptr, "planned", 6500, filling, true, false } } },
    };
    // The id is unused because no row may refer to this service.
    Q_UNUSED(caries);
    int k = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new patient for each case, so rows and plans of earlier cases cannot leak in.
        const QString p = patient(QStringLiteral("مريض %1").arg(++k));
        notices = 0;
        const int written
            = work->addDental(p, c.teeth, QString::fromLatin1(c.code), QString::fromLatin1(c.jaw), c.price,
                              QString::fromLatin1(c.status), c.faces, QStringLiteral("v1"));
        // One notice for the whole call, however many teeth were written.
        EXPECT_EQ(notices, 1);
        // The result counts the rows written, not the teeth asked for: { 11, 11, 0, -3, 21 } gives
        // 2, as the repeat and the two invalid numbers drop out.
        EXPECT_EQ(written, c.rows.size());
        const Rows stored = items(p);
        // Stops the test on a mismatch, because the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(stored.size(), c.rows.size());
        const std::optional<Row> plan = work->openPlan(p);
        for (qsizetype r = 0; r < stored.size(); ++r) {
            const Row &got = stored[r];
            const Expect &want = c.rows[r];
            EXPECT_EQ(i(got.value(QStringLiteral("tooth"))), want.tooth);
            // Compared as QVariant so that an absent value must be null. Tooth 26, recorded with
            // empty faces, must not store an empty string.
            EXPECT_EQ(got.value(QStringLiteral("surfaces")),
                      want.surfaces ? QVariant(QString::fromLatin1(want.surfaces)) : QVariant());
            EXPECT_EQ(got.value(QStringLiteral("jaw")),
                      want.jaw ? QVariant(QString::fromLatin1(want.jaw)) : QVariant());
            EXPECT_EQ(s(got.value(QStringLiteral("code"))), QString::fromLatin1(c.code));
            EXPECT_EQ(s(got.value(QStringLiteral("status"))), QString::fromLatin1(want.status));
            EXPECT_DOUBLE_EQ(n(got.value(QStringLiteral("price"))), want.price);
            EXPECT_EQ(s(got.value(QStringLiteral("service_id"))), want.service);
            EXPECT_EQ(s(got.value(QStringLiteral("doctor_id"))), QStringLiteral("doc"));
            // For a case without a plan, an empty Row stands in, so the lookup yields an empty id
            // instead of failing.
            EXPECT_EQ(s(got.value(QStringLiteral("plan_id"))),
                      want.plan ? s(plan.value_or(Row {}).value(QStringLiteral("id"))) : QString());
            EXPECT_EQ(s(got.value(QStringLiteral("visit_id"))),
                      want.visit ? QStringLiteral("v1") : QString());
            // The finishing time is stamped on done work alone; planned and existing rows must
            // have none.
            EXPECT_EQ(s(got.value(QStringLiteral("done_at"))),
                      s(got.value(QStringLiteral("status"))) == QLatin1String("done")
                          ? QStringLiteral("2025-06-02 07:00:00")
                          : QString());
        }
        // The first row speaks for its whole case, since no case mixes the two. Work recorded
        // straight as done also opens a plan, and that plan stays open.
        EXPECT_EQ(plan.has_value(), c.rows.first().plan);
    }

    const QString p = patient(QStringLiteral("رفض"));
    notices = 0;
    // The code is checked even when a tooth is given, and a list with nothing but invalid numbers
    // counts as no tooth at all.
    const struct
    {
        QList<int> teeth;
        const char *code;
        const char *message;
    } refused[] = {
        { { 11 }, "laser", "إجراء غير معروف" },
        { {}, "filling", "اختر سناً أولاً." },
        { { 0, -1 }, "caries", "اختر سناً أولاً." },
    };
    for (const auto &r : refused) {
        EXPECT_EQ(refusal([&] { add(p, r.teeth, QString::fromLatin1(r.code), QStringLiteral("planned")); }),
                  QString::fromUtf8(r.message))
            << r.code;
    }
    // The same patient served the three refusals, so one check at the end covers them: no item, no
    // notice and no plan.
    EXPECT_EQ(items(p).size(), 0);
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(work->openPlan(p));
}

TEST_F(DentalWorkTest, ThePlanIsMadeOnceThenJoined)
{
    const QString p = patient(QStringLiteral("سلمى"));
    add(p, { 11 }, QStringLiteral("caries"), QStringLiteral("planned"));
    EXPECT_FALSE(work->openPlan(p)) << "a finding opens no plan";
    add(p, { 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 100);
    const std::optional<Row> plan = work->openPlan(p);
    ASSERT_TRUE(plan);
    EXPECT_EQ(s(plan->value(QStringLiteral("title"))), QStringLiteral("خطة العلاج"));
    EXPECT_EQ(s(plan->value(QStringLiteral("status"))), QStringLiteral("proposed"));
    EXPECT_DOUBLE_EQ(n(plan->value(QStringLiteral("discount"))), 0);
    EXPECT_EQ(s(plan->value(QStringLiteral("doctor_id"))), QStringLiteral("doc"));
    // Done work joins the open plan as planned work does, instead of starting one of its own.
    add(p, { 26 }, QStringLiteral("crown"), QStringLiteral("done"), 200);
    // Asking for a plan while one is open returns its id and adds no row, which the count of 1
    // below confirms.
    EXPECT_EQ(work->_plan(p), s(plan->value(QStringLiteral("id"))));
    EXPECT_EQ(count(QStringLiteral("cl_treatment_plans")), 1);
    EXPECT_EQ(s(itemOf(p, QStringLiteral("crown")).value(QStringLiteral("plan_id"))),
              s(plan->value(QStringLiteral("id"))));
}

TEST_F(DentalWorkTest, ARefusedToothLeavesNothing)
{
    const QString p = patient(QStringLiteral("سامي"));
    // Lets tooth 11 in and aborts on tooth 21, so the failure comes after part of the work has
    // been written. The cast makes the comparison numeric whichever way the tooth is stored.
    db().exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON cl_dental_items WHEN CAST(NEW.tooth AS INTEGER) = 21 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    notices = 0;
    EXPECT_THROW(add(p, { 11, 21 }, QStringLiteral("filling"), QStringLiteral("planned"), 100), DbError);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(items(p).size(), 0);
    // The plan was to be made for this work, so it must be rolled back along with the items.
    EXPECT_EQ(count(QStringLiteral("cl_treatment_plans")), 0);
    // A transaction left open would swallow the writes that follow, so the failure has to close
    // it.
    EXPECT_FALSE(db().inTransaction());
}

TEST_F(DentalWorkTest, ThePlanLivesUntilItsLastWorkIsDone)
{
    const QString p = patient(QStringLiteral("ريم"));
    add(p, { 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 100);
    add(p, { 26 }, QStringLiteral("crown"), QStringLiteral("planned"), 200);
    // Kept because openPlan() stops returning this plan once it is done.
    const QString planId = s(work->openPlan(p)->value(QStringLiteral("id")));

    setNow(QStringLiteral("2025-06-03 10:00"));
    notices = 0;
    work->dentalDone(itemOf(p, QStringLiteral("filling")), QStringLiteral("v2"));
    EXPECT_EQ(notices, 1);
    const Row done = itemOf(p, QStringLiteral("filling"));
    EXPECT_EQ(s(done.value(QStringLiteral("status"))), QStringLiteral("done"));
    // Stored times are two hours behind the clock set above: 10:00 becomes 08:00.
    EXPECT_EQ(s(done.value(QStringLiteral("done_at"))), QStringLiteral("2025-06-03 08:00:00"));
    EXPECT_EQ(s(done.value(QStringLiteral("visit_id"))), QStringLiteral("v2"));
    // The crown is still planned, so finishing the filling must not close the plan.
    EXPECT_EQ(text(QStringLiteral("cl_treatment_plans"), planId, QStringLiteral("status")),
              QStringLiteral("proposed"));

    // A second press on the same (stale) row changes nothing.
    notices = 0;
    work->dentalDone(itemOf(p, QStringLiteral("crown")));
    // Read again after the first call, so the second call is handed an item that is already done.
    const Row crown = itemOf(p, QStringLiteral("crown"));
    work->dentalDone(crown);
    // Two calls but one notice: the second finds nothing to do and stays silent.
    EXPECT_EQ(notices, 1);
    // No visit was given, so none is stored.
    EXPECT_EQ(s(crown.value(QStringLiteral("visit_id"))), QString());
    EXPECT_EQ(text(QStringLiteral("cl_treatment_plans"), planId, QStringLiteral("status")),
              QStringLiteral("done"));
    // A closed plan no longer counts as open, so new work has to start another one.
    EXPECT_FALSE(work->openPlan(p));

    add(p, { 36 }, QStringLiteral("rct"), QStringLiteral("planned"));
    EXPECT_NE(s(work->openPlan(p)->value(QStringLiteral("id"))), planId);

    // Work outside any plan touches no plan.
    const QString loose = db().insert(QStringLiteral("cl_dental_items"),
                                      { { QStringLiteral("patient_id"), p },
                                        { QStringLiteral("tooth"), 44 },
                                        { QStringLiteral("code"), QStringLiteral("post") },
                                        { QStringLiteral("status"), QStringLiteral("planned") },
                                        { QStringLiteral("price"), 50 },
                                        { QStringLiteral("doctor_id"), QStringLiteral("mgr") } });
    // Someone else signs in, to show below that finishing the work does not change its doctor.
    signIn(QStringLiteral("rec"));
    // The plan count before the call, since this patient already has two plans.
    const double plans = count(QStringLiteral("cl_treatment_plans"));
    work->dentalDone(item(loose));
    EXPECT_EQ(text(QStringLiteral("cl_dental_items"), loose, QStringLiteral("status")),
              QStringLiteral("done"));
    EXPECT_EQ(text(QStringLiteral("cl_dental_items"), loose, QStringLiteral("doctor_id")),
              QStringLiteral("mgr"));
    EXPECT_EQ(count(QStringLiteral("cl_treatment_plans")), plans);
}

TEST_F(DentalWorkTest, EveryWayOfTakingWorkBack)
{
    // Deleting sets deleted_at and keeps the row, so the item can still be read by its id.
    const auto deleted
        = [this](const QString &id) { return !item(id).value(QStringLiteral("deleted_at")).isNull(); };
    const auto planStatus = [this](const QString &id) {
        return text(QStringLiteral("cl_treatment_plans"), id, QStringLiteral("status"));
    };

    // Planned work, and done work outside a plan, are deleted.
    const QString p = patient(QStringLiteral("هدى"));
    add(p, { 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 100);
    const QString planned = s(itemOf(p, QStringLiteral("filling")).value(QStringLiteral("id")));
    const QString loose
        = db().insert(QStringLiteral("cl_dental_items"),
                      { { QStringLiteral("patient_id"), p },
                        { QStringLiteral("tooth"), 11 },
                        { QStringLiteral("code"), QStringLiteral("veneer") },
                        { QStringLiteral("status"), QStringLiteral("done") },
                        { QStringLiteral("price"), 70 },
                        { QStringLiteral("done_at"), QStringLiteral("2025-06-01 08:00:00") } });
    // The two rows take different routes to the same end: one is planned in a plan, the other done
    // but in no plan that it could return to.
    for (const QString &id : { planned, loose }) {
        notices = 0;
        work->dentalUndo(item(id));
        EXPECT_TRUE(deleted(id));
        EXPECT_EQ(notices, 1);
    }

    // Done work of a plan goes back to planned, keeping price, plan and doctor.
    add(p, { 26 }, QStringLiteral("crown"), QStringLiteral("planned"), 200);
    // Recorded as done within a visit, so taking it back has both a finishing time and a visit to
    // clear.
    add(p, { 36 }, QStringLiteral("rct"), QStringLiteral("done"), 300, QStringLiteral("v1"));
    const Row rct = itemOf(p, QStringLiteral("rct"));
    const QString planId = s(rct.value(QStringLiteral("plan_id")));
    work->dentalUndo(rct);
    const Row back = item(s(rct.value(QStringLiteral("id"))));
    EXPECT_EQ(s(back.value(QStringLiteral("status"))), QStringLiteral("planned"));
    EXPECT_TRUE(back.value(QStringLiteral("done_at")).isNull());
    EXPECT_TRUE(back.value(QStringLiteral("visit_id")).isNull());
    EXPECT_DOUBLE_EQ(n(back.value(QStringLiteral("price"))), 300);
    EXPECT_EQ(s(back.value(QStringLiteral("plan_id"))), planId);
    EXPECT_EQ(s(back.value(QStringLiteral("doctor_id"))), QStringLiteral("doc"));
    // The plan had not been closed, so taking the work back leaves its status as it was.
    EXPECT_EQ(planStatus(planId), QStringLiteral("proposed"));

    // Taken back into a closed plan: the plan opens again, accepted when it had been.
    const struct
    {
        const char *name;
        bool accepted;
        const char *reopened;
    } reopen[] = { { "never accepted", false, "proposed" }, { "accepted before", true, "accepted" } };
    for (const auto &c : reopen) {
        SCOPED_TRACE(c.name);
        const QString q = patient(QString::fromLatin1(c.name));
        add(q, { 11 }, QStringLiteral("crown"), QStringLiteral("planned"), 500);
        const QString closing = s(work->openPlan(q)->value(QStringLiteral("id")));
        // While closed, both plans read "done"; whether this call ran before is the one thing that
        // tells the two cases apart.
        if (c.accepted)
            work->acceptPlan(closing);
        // The crown is the plan's single item, so finishing it closes the plan.
        work->dentalDone(itemOf(q, QStringLiteral("crown")));
        ASSERT_EQ(planStatus(closing), QStringLiteral("done"));
        notices = 0;
        work->dentalUndo(itemOf(q, QStringLiteral("crown")));
        EXPECT_EQ(notices, 1);
        EXPECT_EQ(planStatus(closing), QString::fromLatin1(c.reopened));
        // The same plan must come back; a new one would strand the work's plan_id on a closed
        // plan.
        EXPECT_EQ(s(work->openPlan(q)->value(QStringLiteral("id"))), closing);
        EXPECT_EQ(s(itemOf(q, QStringLiteral("crown")).value(QStringLiteral("status"))),
                  QStringLiteral("planned"));
    }

    // ... or, when another plan is open by then, the work moves into that one.
    const QString q = patient(QStringLiteral("نقل"));
    add(q, { 11 }, QStringLiteral("crown"), QStringLiteral("planned"), 500);
    const QString closed = s(work->openPlan(q)->value(QStringLiteral("id")));
    // Closes the first plan, so the veneer below has to open a second one.
    work->dentalDone(itemOf(q, QStringLiteral("crown")));
    add(q, { 21 }, QStringLiteral("veneer"), QStringLiteral("planned"), 400);
    const QString open = s(work->openPlan(q)->value(QStringLiteral("id")));
    work->dentalUndo(itemOf(q, QStringLiteral("crown")));
    // The old plan stays done: reopening it would leave the patient with two open plans.
    EXPECT_EQ(planStatus(closed), QStringLiteral("done"));
    EXPECT_EQ(s(itemOf(q, QStringLiteral("crown")).value(QStringLiteral("plan_id"))), open);

    // Billed work is refused and left as it was; a stale row without the invoice too.
    const QString r = patient(QStringLiteral("فاتورة"));
    add(r, { 46 }, QStringLiteral("filling"), QStringLiteral("done"), 800);
    // A copy taken before billing, so it shows no invoice although the stored row will have one.
    const Row unbilledRow = itemOf(r, QStringLiteral("filling"));
    work->dentalBill(r, QStringLiteral("cash"));
    // The refusal must rest on the stored row and not on the row handed in, or the older copy
    // would slip through and billed work would be undone.
    for (const Row &stale : { itemOf(r, QStringLiteral("filling")), unbilledRow }) {
        notices = 0;
        EXPECT_EQ(refusal([&] { work->dentalUndo(stale); }),
                  QStringLiteral("صدرت به فاتورة: ألغِ الفاتورة أولاً."));
        EXPECT_EQ(notices, 0);
        EXPECT_EQ(s(itemOf(r, QStringLiteral("filling")).value(QStringLiteral("status"))),
                  QStringLiteral("done"));
    }

    // An item already deleted is left alone.
    notices = 0;
    // This item was deleted at the start of the test. Undoing it again is neither an error nor a
    // change, so no notice is due.
    work->dentalUndo(item(planned));
    EXPECT_EQ(notices, 0);
}

TEST_F(DentalWorkTest, BillsFinishedPricedWorkOnce)
{
    const QString filling = service(QStringLiteral("filling"), 3000);
    const QString p = patient(QStringLiteral("وائل"));
    // The two items are finished five minutes apart, and the unbilled list and the invoice lines
    // are expected in that order.
    setNow(QStringLiteral("2025-06-02 09:00"));
    add(p, { 16 }, QStringLiteral("filling"), QStringLiteral("done"));
    setNow(QStringLiteral("2025-06-02 09:05"));
    work->addDental(p, { 26 }, QStringLiteral("crown"), QStringLiteral("both"), 2000, QStringLiteral("done"),
                    {}, {});
    // Done but free, so there is nothing to bill.
    add(p, { 11 }, QStringLiteral("xray"), QStringLiteral("done"), 0);
    // Priced but only planned. It shares its code with the finished filling, which shows that
    // status matters and not the code.
    add(p, { 36 }, QStringLiteral("filling"), QStringLiteral("planned"), 500);
    add(p, { 46 }, QStringLiteral("caries"), QStringLiteral("existing"));
    // A second patient's finished work must stay out of the first one's bill.
    const QString q = patient(QStringLiteral("غيره"));
    add(q, { 16 }, QStringLiteral("crown"), QStringLiteral("done"), 9999);

    const Rows unbilled = work->dentalUnbilled(p);
    ASSERT_EQ(unbilled.size(), 2);
    EXPECT_EQ(s(unbilled[0].value(QStringLiteral("code"))), QStringLiteral("filling"));
    EXPECT_EQ(s(unbilled[1].value(QStringLiteral("code"))), QStringLiteral("crown"));

    notices = 0;
    const QString id = work->dentalBill(p, QStringLiteral("card"), 1000, QStringLiteral("v7"));
    EXPECT_EQ(notices, 1);
    const Row bill = invoice(id);
    // 3000 from the service plus 2000 typed. The free, planned and existing items add nothing.
    EXPECT_DOUBLE_EQ(money(bill, "subtotal"), 5000);
    EXPECT_DOUBLE_EQ(money(bill, "discount"), 0);
    EXPECT_DOUBLE_EQ(money(bill, "total"), 5000);
    EXPECT_DOUBLE_EQ(money(bill, "paid"), 1000);
    EXPECT_EQ(s(bill.value(QStringLiteral("method"))), QStringLiteral("card"));
    EXPECT_EQ(s(bill.value(QStringLiteral("visit_id"))), QStringLiteral("v7"));
    EXPECT_TRUE(bill.value(QStringLiteral("appointment_id")).isNull());
    const Rows lines = db().q(
        QStringLiteral("SELECT * FROM cl_invoice_lines WHERE invoice_id = ? ORDER BY rowid"), { id });
    ASSERT_EQ(lines.size(), 2);
    // A line is named by the procedure's label followed by its tooth.
    EXPECT_EQ(s(lines[0].value(QStringLiteral("name"))), QStringLiteral("حشوة · 16"));
    EXPECT_EQ(s(lines[0].value(QStringLiteral("service_id"))), filling);
    EXPECT_DOUBLE_EQ(n(lines[0].value(QStringLiteral("price"))), 3000);
    EXPECT_EQ(s(lines[1].value(QStringLiteral("name"))), QStringLiteral("تاج · 26"));
    // No service has the crown's code, so its line stands on the typed price alone.
    EXPECT_TRUE(lines[1].value(QStringLiteral("service_id")).isNull());
    EXPECT_DOUBLE_EQ(n(lines[1].value(QStringLiteral("qty"))), 1);
    // The balance grows by what was not paid: 5000 less 1000.
    EXPECT_DOUBLE_EQ(n(row(QStringLiteral("cl_patients"), p).value(QStringLiteral("balance"))), 4000);

    for (const Row &stored : items(p)) {
        // Filling appears twice for this patient, done on 16 and planned on 36, so the code alone
        // cannot tell which one was billed.
        const bool billed = s(stored.value(QStringLiteral("code"))) == QLatin1String("crown")
            || (s(stored.value(QStringLiteral("code"))) == QLatin1String("filling")
                && s(stored.value(QStringLiteral("status"))) == QLatin1String("done"));
        EXPECT_EQ(s(stored.value(QStringLiteral("invoice_id"))), billed ? id : QString())
            << s(stored.value(QStringLiteral("code"))).toStdString();
    }
    EXPECT_EQ(s(itemOf(q, QStringLiteral("crown")).value(QStringLiteral("invoice_id"))), QString());

    notices = 0;
    // With the stamps in place nothing is left to bill, and the call refuses instead of making an
    // empty invoice.
    EXPECT_EQ(refusal([&] { work->dentalBill(p, QStringLiteral("cash")); }),
              QStringLiteral("لا أعمال منجزة غير مفوترة."));
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(count(QStringLiteral("cl_invoices")), 1);

    // Nothing typed as paid means the whole invoice is paid.
    const QString full = work->dentalBill(q, QStringLiteral("cash"));
    // Leaving the amount out differs from passing 0, which would leave the whole sum as debt.
    EXPECT_DOUBLE_EQ(money(invoice(full), "paid"), 9999);
}

// A plan's discount is shared among its invoices in proportion to the work on each. Whatever the
// rounding, the shares must add up to the discount, and no invoice may go below zero.
TEST_F(DentalWorkTest, ThePlanDiscountFollowsTheBilledWork)
{
    const struct
    {
        const char *name;
        double first, second; // the plan's two prices
        // May exceed the sum of the prices, as one case does; what is billed must then stop at
        // zero.
        double discount;
        bool together; // one bill, or one bill per item
        QList<double> discounts; // of the invoices, in order
    } cases[] = {
        { "one bill", 1000, 3000, 400, true, { 400 } },
        { "two partial bills", 1000, 3000, 400, false, { 100, 300 } },
        { "thirds round to meet the quote", 1000, 2000, 1000, false, { 333, 667 } },
        { "above the sum", 1000, 3000, 9000, false, { 1000, 3000 } },
        { "no discount", 1000, 3000, 0, true, { 0 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = patient(QString::fromLatin1(c.name));
        add(p, { 16 }, QStringLiteral("filling"), QStringLiteral("planned"), c.first);
        add(p, { 26 }, QStringLiteral("crown"), QStringLiteral("planned"), c.second);
        // Existing work outside the plan is neither billed nor discounted.
        add(p, { 11 }, QStringLiteral("veneer"), QStringLiteral("existing"), 100);
        const QString planId = s(work->openPlan(p)->value(QStringLiteral("id")));
        // Set on the plan before anything is billed, so each bill has to work out its own share.
        work->setDiscount(planId, c.discount);
        QList<double> got;
        double total = 0;
        // Finishing the items in this fixed order decides which share comes first in the list.
        for (const QString &code : { QStringLiteral("filling"), QStringLiteral("crown") }) {
            work->dentalDone(itemOf(p, code));
            // For a single bill, the first pass only finishes the filling; the second pass then
            // bills both.
            if (c.together && code == QLatin1String("filling"))
                continue;
            const Row bill = invoice(work->dentalBill(p, QStringLiteral("cash")));
            got << money(bill, "discount");
            total += money(bill, "total");
        }
        // 400 on 1000 and 3000 gives 1000/4000 of it, 100, and then 300. For 1000 on 1000 and 2000
        // the first share is 333.33, rounded to 333, and the last bill takes the remaining 667. A
        // discount of 9000 is held to the prices, 1000 and 3000.
        EXPECT_EQ(got, c.discounts);
        // What the patient is charged over all the bills must equal the quoted sum less the
        // discount, and is zero when the discount is larger.
        EXPECT_DOUBLE_EQ(total, qMax(0.0, c.first + c.second - c.discount));
    }
}

TEST_F(DentalWorkTest, ARefusedStampLeavesNoInvoice)
{
    const QString p = patient(QStringLiteral("منى"));
    add(p, { 16 }, QStringLiteral("filling"), QStringLiteral("done"), 100);
    add(p, { 26 }, QStringLiteral("filling"), QStringLiteral("done"), 200);
    // Fires when tooth 26 is stamped with an invoice and leaves tooth 16 alone, so the failure
    // comes late in the billing.
    db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF invoice_id ON cl_dental_items WHEN "
                             "CAST(NEW.tooth AS INTEGER) = 26 "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    notices = 0;
    // Nothing is paid, so an invoice that survived the failure would leave 300 on the balance
    // checked below.
    EXPECT_THROW(work->dentalBill(p, QStringLiteral("cash"), 0), DbError);
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(count(QStringLiteral("cl_invoices")), 0);
    EXPECT_EQ(count(QStringLiteral("cl_invoice_lines")), 0);
    EXPECT_DOUBLE_EQ(n(row(QStringLiteral("cl_patients"), p).value(QStringLiteral("balance"))), 0);
    // The stamp on tooth 16 must be rolled back too, or that work would point to an invoice that
    // does not exist.
    EXPECT_EQ(work->dentalUnbilled(p).size(), 2);
}

TEST_F(DentalWorkTest, ADeletedInvoiceFreesItsWork)
{
    const QString p = patient(QStringLiteral("نور"));
    add(p, { 16 }, QStringLiteral("filling"), QStringLiteral("done"), 100);
    const QString first = work->dentalBill(p, QStringLiteral("cash"));
    EXPECT_TRUE(work->dentalUnbilled(p).isEmpty());
    // Work under a standing invoice is not freed; the set fills once that invoice is deleted.
    EXPECT_TRUE(work->freedItems(p).isEmpty());

    db().remove(QStringLiteral("cl_invoices"), first);
    // The item still carries the deleted invoice's id, so being unbilled depends on the invoice's
    // state and not on an empty stamp.
    const Rows freed = work->dentalUnbilled(p);
    ASSERT_EQ(freed.size(), 1);
    // Tells work that was billed before from work that has not been billed yet, which
    // dentalUnbilled() alone does not.
    EXPECT_EQ(work->freedItems(p), QSet<QString> { s(freed[0].value(QStringLiteral("id"))) });
    const QString second = work->dentalBill(p, QStringLiteral("cash"));
    EXPECT_NE(second, first);
    // The new invoice's id replaces the stale one, so the item points to the bill that stands.
    EXPECT_EQ(s(itemOf(p, QStringLiteral("filling")).value(QStringLiteral("invoice_id"))), second);

    // Freed work may be taken back; it leaves the deleted invoice behind.
    db().remove(QStringLiteral("cl_invoices"), second);
    work->dentalUndo(itemOf(p, QStringLiteral("filling")));
    const Row back = itemOf(p, QStringLiteral("filling"));
    EXPECT_EQ(s(back.value(QStringLiteral("status"))), QStringLiteral("planned"));
    // The stamp is cleared, so the planned work no longer refers to the deleted invoice.
    EXPECT_TRUE(back.value(QStringLiteral("invoice_id")).isNull());

    // An invoice that has not reached this computer yet still covers its work.
    const QString pulled
        = db().insert(QStringLiteral("cl_dental_items"),
                      { { QStringLiteral("patient_id"), p },
                        { QStringLiteral("tooth"), 21 },
                        { QStringLiteral("code"), QStringLiteral("crown") },
                        { QStringLiteral("status"), QStringLiteral("done") },
                        { QStringLiteral("price"), 900 },
                        { QStringLiteral("invoice_id"), QStringLiteral("elsewhere") },
                        { QStringLiteral("done_at"), QStringLiteral("2025-06-01 08:00:00") } });
    // No invoice with this id is in the store. An unknown invoice counts as standing and a deleted
    // one does not; mixing the two up would bill the work twice.
    EXPECT_TRUE(work->dentalUnbilled(p).isEmpty());
    EXPECT_EQ(refusal([&] { work->dentalUndo(item(pulled)); }),
              QStringLiteral("صدرت به فاتورة: ألغِ الفاتورة أولاً."));
}

TEST_F(DentalWorkTest, PlanEditsStoreNoNegativeNumbers)
{
    const QString p = patient(QStringLiteral("عمر"));
    add(p, { 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 100);
    const QString planId = s(work->openPlan(p)->value(QStringLiteral("id")));
    const QString itemId = s(itemOf(p, QStringLiteral("filling")).value(QStringLiteral("id")));
    // NaN is listed because it compares false with everything, so a plain "below zero" test would
    // let it through.
    const struct
    {
        double typed;
        double stored;
    } cases[] = { { 250.5, 250.5 }, { -40, 0 }, { 0, 0 }, { qQNaN(), 0 } };
    for (const auto &c : cases) {
        // The price and the discount follow the same rule, so one table serves both: -40 is stored
        // as 0, and 250.5 keeps its fraction.
        work->setPrice(itemId, c.typed);
        work->setDiscount(planId, c.typed);
        EXPECT_DOUBLE_EQ(n(item(itemId).value(QStringLiteral("price"))), c.stored) << c.typed;
        EXPECT_DOUBLE_EQ(
            n(row(QStringLiteral("cl_treatment_plans"), planId).value(QStringLiteral("discount"))), c.stored);
    }
    notices = 0;
    work->acceptPlan(planId);
    EXPECT_EQ(notices, 1);
    const Row plan = row(QStringLiteral("cl_treatment_plans"), planId);
    EXPECT_EQ(s(plan.value(QStringLiteral("status"))), QStringLiteral("accepted"));
    // Accepting records the time as well as the status.
    EXPECT_EQ(s(plan.value(QStringLiteral("accepted_at"))), QStringLiteral("2025-06-02 07:00:00"));
}

} // namespace

namespace {

// The draft text is built from what was done in the visit. Dental work takes the place of the
// invoice's lines once there is some.
TEST_F(DentalWorkTest, AReportNamesTheVisitsDentalWork)
{
    const QString p = patient(QStringLiteral("جود"));
    const QString visit = clinic->startVisit(p);
    clinic->charge(p, { { QString(), QStringLiteral("كشف"), 1, 1000 } }, QStringLiteral("cash"), {}, visit);
    // Without dental work the draft falls back on what the visit was charged for.
    EXPECT_EQ(ReportWork::reportDraft(*clinic, visit), QStringLiteral("العلاج: كشف"));
    // Faces are given for tooth 16 alone, so 16 is followed by (MO) in the text and 26 stands
    // bare.
    work->addDental(p, { 16, 26 }, QStringLiteral("filling"), QStringLiteral("both"), 100,
                    QStringLiteral("done"), { { 16, QStringLiteral("MO") } }, visit);
    add(p, {}, QStringLiteral("scaling"), QStringLiteral("done"), 50, visit);
    // The same whole-mouth work a second time, which the text must name once.
    add(p, {}, QStringLiteral("scaling"), QStringLiteral("done"), 50, visit);
    add(p, { 36 }, QStringLiteral("crown"), QStringLiteral("planned"), 50, visit); // not done in the visit
    // The examination named earlier is gone, the teeth are listed one by one, and work without a
    // tooth is described as whole mouth.
    EXPECT_EQ(ReportWork::reportDraft(*clinic, visit),
              QStringLiteral("العلاج: حشوة · 16 (MO)، حشوة · 26، تنظيف وتلميع · كامل الفم"));
}

} // namespace
