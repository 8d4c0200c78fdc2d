// Billing the treatment plan from its panel, as a doctor would, over the real store: what is paid
// now, the payment methods, invoiced work and the strip that shows the bill.
#include "dental_plan_fixture.h"

namespace {

// An empty field means paid in full (3000 for the crown), while a typed zero means nothing paid
// and the whole sum owed. Arabic digits are read as numbers, so "١٠٠٠" pays 1000.
TEST_F(DentalPlanTest, BillingWithPaidNowEmptyOrZero)
{
    const struct
    {
        const char *typed;
        double paid;
    } cases[] = { { "", 3000 }, { "0", 0 }, { "١٠٠٠", 1000 } };
    // One crown serves all rounds, because deleting the invoice at the end of a round makes it
    // billable again.
    add({ 16 }, QStringLiteral("crown"), QStringLiteral("done"), 3000);
    showPlan(QStringLiteral("v1"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        auto *paid = plan->findChild<QLineEdit *>(QStringLiteral("paidNow"));
        ASSERT_TRUE(paid);
        EXPECT_EQ(paid->placeholderText(), QStringLiteral("المدفوع الآن"));
        EXPECT_EQ(paid->width(), 140);
        paid->setFocus();
        typeInto(paid, QString::fromUtf8(c.typed));
        // Counted before each press, so the check holds whatever invoices are in the store
        // already.
        const double before = count(QStringLiteral("cl_invoices"));
        // Pressed twice on purpose: the check that follows allows exactly one new invoice.
        doublePress(button(QStringLiteral("فوترة المنجز")));
        ASSERT_EQ(count(QStringLiteral("cl_invoices")), before + 1);
        // The highest number is the invoice just issued.
        const Row invoice = *db().one(QStringLiteral("SELECT * FROM cl_invoices ORDER BY number DESC"));
        EXPECT_DOUBLE_EQ(n(invoice.value(QStringLiteral("paid"))), c.paid);
        // The visit handed to showPlan must reach the invoice.
        EXPECT_EQ(s(invoice.value(QStringLiteral("visit_id"))), QStringLiteral("v1"));
        EXPECT_EQ(s(invoice.value(QStringLiteral("method"))), QStringLiteral("cash"));
        EXPECT_EQ(toastText(), QStringLiteral("صدرت الفاتورة، والباقي دين على المريض إن وُجد."));
        EXPECT_FALSE(toastIsError());
        // The field is emptied after a successful bill, so the amount cannot slip into the next
        // one. A refused bill keeps it, as the next test shows.
        EXPECT_EQ(paid->text(), QString());
        EXPECT_FALSE(button(QStringLiteral("فوترة المنجز"))) << "nothing left to bill";
        // The next round: the invoice is deleted here, which frees the crown again.
        db().remove(QStringLiteral("cl_invoices"), s(invoice.value(QStringLiteral("id"))));
        // Lets the panel reload after the deletion; without it the button would not be back for
        // the next round.
        settle();
        ASSERT_TRUE(button(QStringLiteral("فوترة المنجز")));
    }
}

// Covers how the methods are labelled with and without names from the account, and a bill that is
// refused because the work was invoiced elsewhere.
TEST_F(DentalPlanTest, PaymentMethodsAndARefusedBill)
{
    add({ 16 }, QStringLiteral("crown"), QStringLiteral("done"), 3000);
    showPlan();
    auto *methods = plan->findChild<QComboBox *>(QStringLiteral("payMethod"));
    ASSERT_TRUE(methods);
    QStringList labels;
    for (int k = 0; k < methods->count(); ++k)
        labels << methods->itemText(k);
    // Without a name from the account, "transfer" is shown by its bare key.
    EXPECT_EQ(labels,
              (QStringList { QStringLiteral("نقداً"), QStringLiteral("بطاقة"), QStringLiteral("transfer") }));
    methods->setCurrentIndex(2);
    // Another computer billed the crown meanwhile: the press tells why nothing is billed, and
    // the typed amount stays.
    auto *paid = plan->findChild<QLineEdit *>(QStringLiteral("paidNow"));
    QTest::keyClicks(paid, QStringLiteral("500"));
    // Written underneath the panel, so that it has not reloaded when the press lands.
    db().exec(QStringLiteral("UPDATE cl_dental_items SET invoice_id = 'elsewhere' WHERE patient_id = ?"),
              { pid });
    // A single press sent straight to the button, while the panel still shows the crown as
    // unbilled. The refusal must therefore come from the store and not from what the panel holds.
    QTest::mouseClick(button(QStringLiteral("فوترة المنجز")), Qt::LeftButton);
    EXPECT_EQ(toastText(), QStringLiteral("لا أعمال منجزة غير مفوترة."));
    EXPECT_TRUE(toastIsError());
    EXPECT_EQ(paid->text(), QStringLiteral("500"));
    settle();

    // With the account's own names, "transfer" is labelled and billed under its key.
    desk->account.insert(QStringLiteral("payment_methods"),
                         QVariantMap { { QStringLiteral("cash"), QStringLiteral("كاش") },
                                       { QStringLiteral("transfer"), QStringLiteral("حوالة") } });
    // A new patient is needed, because the first one's crown now counts as invoiced.
    const QString other = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("باسل") } });
    // The fixture's add works on pid, so it has to be switched before the veneer is added.
    pid = other;
    add({ 11 }, QStringLiteral("veneer"), QStringLiteral("done"), 800);
    showPlan();
    // Looked up again, since showPlan sets up a new panel and the old pointer belongs to the
    // previous one.
    methods = plan->findChild<QComboBox *>(QStringLiteral("payMethod"));
    EXPECT_EQ(methods->itemText(0), QStringLiteral("كاش"));
    // The account names two methods, yet transfer stays at index 2: the names replace labels and
    // do not shorten the list.
    EXPECT_EQ(methods->itemText(2), QStringLiteral("حوالة"));
    methods->setCurrentIndex(2);
    press(button(QStringLiteral("فوترة المنجز")));
    // The invoice must store the key and not the label, so renaming a method later does not affect
    // old bills.
    EXPECT_EQ(s(db().one(QStringLiteral("SELECT method FROM cl_invoices WHERE patient_id = ?"), { other })
                    ->value(QStringLiteral("method"))),
              QStringLiteral("transfer"));
}

TEST_F(DentalPlanTest, InvoicedWorkShowsItsPriceAndRefusesUndo)
{
    add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 1500);
    add({ 26 }, QStringLiteral("crown"), QStringLiteral("done"), 3000);
    // Bills the crown and leaves the planned filling alone, which gives one open row and one
    // invoiced row.
    work->dentalBill(pid, QStringLiteral("cash"));
    showPlan();
    // The price can be edited in row 0, the planned filling, while the invoiced crown shows its
    // price as plain text.
    EXPECT_EQ(rowsWith(PlanPanel::PriceColumn, Cell::Kind::Edit), QList<int> { 0 });
    EXPECT_EQ(priceTexts(), QStringList { QStringLiteral("3,000 ل.س") });
    pressCell(1, PlanPanel::UndoColumn);
    EXPECT_EQ(toastText(), QStringLiteral("صدرت به فاتورة: ألغِ الفاتورة أولاً."));
    EXPECT_TRUE(toastIsError());
    EXPECT_EQ(items().size(), 2);

    // A double press on taking back done work returns it to the plan, and deletes nothing.
    add({ 36 }, QStringLiteral("rct"), QStringLiteral("done"), 700);
    // The panel has to reload before the new row 2 can be pressed.
    settle();
    // The invoiced row keeps its undo icon as well; the refusal comes on the press, with a reason,
    // and not by hiding the icon.
    ASSERT_EQ(rowsWith(PlanPanel::UndoColumn, Cell::Kind::Icon), (QList<int> { 0, 1, 2 }));
    doublePressCell(2, PlanPanel::UndoColumn);
    // Must hold before the third item is read below, and shows that the second press did not
    // remove the work it had just returned to the plan.
    ASSERT_EQ(items().size(), 3);
    EXPECT_EQ(s(items().at(2).value(QStringLiteral("status"))), QStringLiteral("planned"));
}

// The figures in the strip must be those of the invoice that the button then issues, with the
// plan's discount shared out by price.
TEST_F(DentalPlanTest, TheStripShowsWhatTheBillCarries)
{
    struct Work
    {
        int tooth;
        const char *code;
        const char *status;
        double price;
    };
    const struct
    {
        const char *name;
        QList<Work> work;
        // The unbilled work takes its part of the discount by price: 620,000 of 895,000 with
        // 20,000 off gives 13,855 rounded, leaving 606,145. The part never exceeds the work
        // itself, so a discount of 900 takes 100 off a filling of 100 and leaves 0.
        double discount;
        // With 30 off a plan of 300, the filling of 100 takes 10 on the first bill. The crown of
        // 200 then carries the remaining 20 and comes to 180, so the share is not given twice.
        bool billFirstDone; // the first done work was billed before, with its share
        const char *strip;
        double total;
    } cases[] = {
        { "no discount", { { 16, "crown", "done", 3000 } }, 0, false, "منجز غير مفوتر: 1 · 3,000 ل.س", 3000 },
        { "the plan's share",
          { { 11, "filling", "done", 100000 },
            { 12, "filling", "done", 120000 },
            { 13, "rct", "done", 150000 },
            { 14, "crown", "done", 200000 },
            { 15, "sealant", "done", 50000 },
            { 16, "crown", "planned", 275000 } },
          20000,
          false,
          "منجز غير مفوتر: 5 · 606,145 ل.س (بعد خصم الخطة 13,855 ل.س)",
          606145 },
        { "a discount above the sum",
          { { 16, "filling", "done", 100 }, { 26, "crown", "planned", 200 } },
          900,
          false,
          "منجز غير مفوتر: 1 · 0 ل.س (بعد خصم الخطة 100 ل.س)",
          0 },
        { "after an earlier bill",
          { { 16, "filling", "done", 100 }, { 26, "crown", "done", 200 } },
          30,
          true,
          "منجز غير مفوتر: 1 · 180 ل.س (بعد خصم الخطة 20 ل.س)",
          180 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own patient, so work, discounts and invoices from earlier rounds do
        // not count in.
        pid = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("سعاد حداد") } });
        QStringList ids;
        for (const Work &w : c.work) {
            // The earlier bill covers the first done work only: the rest is still planned then.
            const bool later = c.billFirstDone && !ids.isEmpty();
            ids << add({ w.tooth }, QString::fromLatin1(w.code),
                       later ? QStringLiteral("planned") : QString::fromLatin1(w.status), w.price);
        }
        // Set once all the work is in, and before the earlier bill, which has to carry its share
        // of the discount.
        work->setDiscount(s(work->openPlan(pid)->value(QStringLiteral("id"))), c.discount);
        if (c.billFirstDone) {
            work->dentalBill(pid, QStringLiteral("cash"));
            // Starts at 1 because the first work is already billed; the others are finished only
            // now, so they missed that bill. Each row is read afresh from the store.
            for (qsizetype k = 1; k < ids.size(); ++k)
                work->dentalDone(row(QStringLiteral("cl_dental_items"), ids.at(k)));
        }
        showPlan();
        QStringList strip = texts(QStringLiteral("unbilled"));
        for (QString &line : strip)
            line = withoutIsolates(line); // the figures are isolated so they read as written
        EXPECT_EQ(strip, QStringList { QString::fromUtf8(c.strip) });

        const double before = count(QStringLiteral("cl_invoices"));
        click(QStringLiteral("فوترة المنجز"));
        ASSERT_EQ(count(QStringLiteral("cl_invoices")), before + 1);
        const Row invoice = *db().one(
            QStringLiteral("SELECT * FROM cl_invoices WHERE patient_id = ? ORDER BY number DESC"), { pid });
        EXPECT_DOUBLE_EQ(n(invoice.value(QStringLiteral("total"))), c.total);
        // Formats the invoice total the way money is shown and looks for it in the expected strip,
        // which ties the displayed sum to the billed one.
        EXPECT_TRUE(QString::fromUtf8(c.strip).contains(
            QStringLiteral(" · ") + Money::fmt(n(invoice.value(QStringLiteral("total"))))));
        // Takes the page off the stack before the next round puts up its own.
        stack->pop();
        settle();
    }
}

} // namespace
