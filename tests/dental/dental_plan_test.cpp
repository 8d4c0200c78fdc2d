// The treatment-plan panel offscreen, used as a doctor and a receptionist would, over the real
// store: its rows, prices and discount, accepting and closing the plan, and deleting work.
#include "dental_plan_fixture.h"

namespace {

// Both items carry a price, yet neither a finding nor work that was already in the mouth counts as
// treatment to plan, so the panel hides itself.
TEST_F(DentalPlanTest, FindingsAndExistingWorkShowNoPanel)
{
    add({ 16 }, QStringLiteral("caries"), QStringLiteral("planned"), 100);
    add({ 26 }, QStringLiteral("crown"), QStringLiteral("existing"), 900);
    showPlan();
    EXPECT_FALSE(plan->isVisible());
}

TEST_F(DentalPlanTest, FinishedWorkOutsideAnOpenPlanShowsTheStripAlone)
{
    // The crown is the plan's only item, so marking it done closes the plan. It is not billed yet,
    // which is what keeps the strip on screen.
    const QString crown = add({ 16 }, QStringLiteral("crown"), QStringLiteral("planned"), 3000);
    work->dentalDone(row(QStringLiteral("cl_dental_items"), crown));
    // Checked before the panel is built, because with a plan still open the rows and totals would
    // show and the checks below would test another state.
    ASSERT_FALSE(work->openPlan(pid));
    showPlan();
    ASSERT_TRUE(plan->isVisible());
    EXPECT_TRUE(shown<Text>().size() > 0);
    EXPECT_FALSE(button(QStringLiteral("طباعة عرض السعر")));
    EXPECT_FALSE(button(QStringLiteral("وافق المريض")));
    EXPECT_EQ(rowsShown(), 0);
    EXPECT_TRUE(shown<QWidget>(QStringLiteral("planTotals")).isEmpty());
    EXPECT_EQ(texts(QStringLiteral("unbilled")),
              QStringList { QStringLiteral("منجز غير مفوتر: \u20681\u2069 · \u20683,000 ل.س\u2069") });
    EXPECT_TRUE(button(QStringLiteral("فوترة المنجز")));
}

TEST_F(DentalPlanTest, RowsTotalsAndTheCappedDiscount)
{
    add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 100);
    add({ 26 }, QStringLiteral("crown"), QStringLiteral("planned"), 200);
    // 100 + 200 - 50 gives the 250 expected below.
    work->setDiscount(s(work->openPlan(pid)->value(QStringLiteral("id"))), 50);
    showPlan();
    ASSERT_EQ(rowsShown(), 2);
    EXPECT_EQ(texts(QStringLiteral("planTotal")),
              QStringList { QStringLiteral("الإجمالي: \u2068250 ل.س\u2069") });
    // This looks for Pill widgets, such as the accepted mark. The status pills of the rows are
    // drawn by the list as cells, so they are not found here and are checked through the model.
    EXPECT_TRUE(shown<Pill>().isEmpty()) << "not accepted";
    EXPECT_EQ(rowsWith(PlanPanel::StatusColumn, Cell::Kind::Pill), (QList<int> { 0, 1 }));
    EXPECT_EQ(cellAt(0, PlanPanel::StatusColumn).text, QStringLiteral("مخطط"));
    EXPECT_EQ(cellAt(0, PlanPanel::StatusColumn).color, QColor(0x1e, 0x54, 0xe6));

    // A discount above the sum leaves a total of 0, never below.
    auto *discount = plan->findChild<PriceCell *>(QStringLiteral("discountCell"));
    ASSERT_TRUE(discount);
    EXPECT_EQ(discount->text(), QStringLiteral("50"));
    discount->setFocus();
    // Selecting everything first makes the typed digits replace the 50 and not join it.
    discount->selectAll();
    typeInto(discount, QStringLiteral("٥٠٠"));
    QTest::keyClick(discount, Qt::Key_Return);
    settle();
    // The discount is stored as typed, 500 against a sum of 300. Only the total shown is held at
    // 0, so the stored discount is not cut down to the sum.
    EXPECT_DOUBLE_EQ(n(work->openPlan(pid)->value(QStringLiteral("discount"))), 500);
    EXPECT_EQ(texts(QStringLiteral("planTotal")),
              QStringList { QStringLiteral("الإجمالي: \u20680 ل.س\u2069") });

    // Marking the first done turns its pill green and drops its button; the rows stay in place
    // and only the first is redrawn.
    const QString firstKey = list()->model()->row(0).key;
    // Counts the rows covered by dataChanged: a signal from row 0 to row 0 adds 1, one from row 0
    // to row 1 adds 2. The counters are connected after the discount's reload has settled, so they
    // see only what the done button causes.
    int changedRows = 0;
    int reshaped = 0;
    QObject::connect(
        list()->model(), &QAbstractItemModel::dataChanged,
        [&](const QModelIndex &from, const QModelIndex &to) { changedRows += to.row() - from.row() + 1; });
    // A row inserted, removed or laid out anew counts as a reshape. A model that was rebuilt on
    // each reload would show up here even if its final contents were right.
    for (const auto signal : { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved })
        QObject::connect(list()->model(), signal, [&] { ++reshaped; });
    QObject::connect(list()->model(), &QAbstractItemModel::layoutChanged, [&] { ++reshaped; });
    ASSERT_EQ(rowsWith(PlanPanel::DoneColumn, Cell::Kind::Button), (QList<int> { 0, 1 }));
    // pressCell also settles, so the queued reload has reached the model before the checks that
    // follow.
    pressCell(0, PlanPanel::DoneColumn);
    EXPECT_EQ(list()->model()->row(0).key, firstKey);
    EXPECT_EQ(changedRows, 1);
    EXPECT_EQ(reshaped, 0);
    EXPECT_EQ(cellAt(0, PlanPanel::StatusColumn).text, QStringLiteral("منجز"));
    EXPECT_EQ(cellAt(0, PlanPanel::StatusColumn).color, QColor(0x0f, 0x7b, 0x6c));
    EXPECT_EQ(rowsWith(PlanPanel::DoneColumn, Cell::Kind::Button), QList<int> { 1 });
    // Both rows keep an icon in this column, but it acts by status: on done work it returns the
    // item to planned, on planned work it deletes. The tooltips tell the two apart.
    ASSERT_EQ(rowsWith(PlanPanel::UndoColumn, Cell::Kind::Icon), (QList<int> { 0, 1 }));
    EXPECT_EQ(list()->model()->index(0, PlanPanel::UndoColumn).data(Qt::ToolTipRole).toString(),
              QStringLiteral("إرجاع إلى المخطط"));
    EXPECT_EQ(list()->model()->index(1, PlanPanel::UndoColumn).data(Qt::ToolTipRole).toString(),
              QStringLiteral("حذف"));
}

TEST_F(DentalPlanTest, ThePriceCellSavesOnEnterAndOnlyChangesOnLeaving)
{
    const QString filling = add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 1500);
    add({ 26 }, QStringLiteral("crown"), QStringLiteral("planned"), 0);
    showPlan();
    ASSERT_EQ(rowsWith(PlanPanel::PriceColumn, Cell::Kind::Edit), (QList<int> { 0, 1 }));
    EXPECT_EQ(cellAt(0, PlanPanel::PriceColumn).text, QStringLiteral("1500"));
    // A price of 0 is shown as an empty cell with "0" as its hint, both in the drawn cell and in
    // the opened editor.
    EXPECT_EQ(cellAt(1, PlanPanel::PriceColumn).text, QString());
    EXPECT_EQ(cellAt(1, PlanPanel::PriceColumn).tip, QStringLiteral("0"));
    PriceCell *second = openPrice(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text(), QString());
    EXPECT_EQ(second->placeholderText(), QStringLiteral("0"));

    // Enter saves, changed or not; the cell stays open.
    notices = 0;
    PriceCell *first = openPrice(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), QStringLiteral("1500"));
    EXPECT_TRUE(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Return);
    settle();
    EXPECT_EQ(notices, 1);
    // The same editor must survive the reload that its own save causes. The steps below go on
    // using this pointer, so a replaced editor would end the test here.
    ASSERT_EQ(list()->editor(), first);
    first->selectAll();
    // The minus sign is refused as it is typed and the digits go in, so a negative price cannot be
    // entered.
    QTest::keyClicks(first, QStringLiteral("-2000"));
    EXPECT_EQ(first->text(), QStringLiteral("2000"));
    QTest::keyClick(first, Qt::Key_Return);
    settle();
    EXPECT_DOUBLE_EQ(n(row(QStringLiteral("cl_dental_items"), filling).value(QStringLiteral("price"))), 2000);
    EXPECT_EQ(texts(QStringLiteral("planTotal")),
              QStringList { QStringLiteral("الإجمالي: \u20682,000 ل.س\u2069") });
    EXPECT_EQ(cellAt(0, PlanPanel::PriceColumn).text, QStringLiteral("2000"));

    // Leaving without a change writes nothing; leaving with one writes it, and the cell clicked
    // keeps focus and text across the reload it causes.
    notices = 0;
    ASSERT_TRUE(openPrice(1));
    // Opening row 0 is what leaves row 1's editor. openPrice does not settle, so the test does it
    // before counting notices.
    first = openPrice(0);
    ASSERT_TRUE(first);
    settle();
    EXPECT_EQ(notices, 0);
    // Nothing is selected this time, so the 5 is added at the end: "2000" becomes "20005".
    QTest::keyClicks(first, QStringLiteral("5"));
    // Leaving row 0 saves its price, and the reload from that save arrives when row 1's editor is
    // already open.
    second = openPrice(1);
    ASSERT_TRUE(second);
    settle();
    EXPECT_EQ(notices, 1);
    EXPECT_DOUBLE_EQ(n(row(QStringLiteral("cl_dental_items"), filling).value(QStringLiteral("price"))),
                     20005);
    EXPECT_EQ(cellAt(0, PlanPanel::PriceColumn).text, QStringLiteral("20005"));
    ASSERT_EQ(list()->editor(), second);
    EXPECT_TRUE(second->hasFocus());
    QTest::keyClicks(second, QStringLiteral("7"));
    // This announces a change of the store without altering a price. The typed 7 is not saved yet,
    // so a reload that refilled the editor from the store would lose it.
    db().touch(); // a pull meanwhile
    settle();
    ASSERT_EQ(list()->editor(), second);
    EXPECT_EQ(second->text(), QStringLiteral("7"));
    EXPECT_TRUE(second->hasFocus());

    // From the keyboard: Escape leaves the cell (which saves what was typed), the arrows reach
    // another price and Enter opens it.
    QTest::keyClick(second, Qt::Key_Escape);
    settle();
    // Escape closes the editor and gives focus back to the list, which the arrow keys need. It
    // does not discard the typed text.
    EXPECT_FALSE(list()->editor());
    EXPECT_TRUE(list()->hasFocus());
    EXPECT_DOUBLE_EQ(n(items().at(1).value(QStringLiteral("price"))), 7);
    QTest::keyClick(list(), Qt::Key_Up);
    // The list's current cell is still the price that was just left, so Up moves from row 1 to row
    // 0 in the same column.
    ASSERT_EQ(list()->currentIndex().row(), 0);
    ASSERT_EQ(list()->currentIndex().column(), int(PlanPanel::PriceColumn));
    QTest::keyClick(list(), Qt::Key_Return);
    auto *keyed = qobject_cast<PriceCell *>(list()->editor());
    ASSERT_TRUE(keyed);
    EXPECT_EQ(keyed->text(), QStringLiteral("20005"));
    EXPECT_TRUE(keyed->hasFocus());
}

TEST_F(DentalPlanTest, AFractionalPriceInDollarsIsLeftAlone)
{
    // The currency is set before any price is formatted. Dollars show two decimals, so 12.5 reads
    // "12.50".
    ScopedCurrency dollars(QStringLiteral("USD"));
    const QString filling = add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 12.5);
    showPlan();
    EXPECT_EQ(cellAt(0, PlanPanel::PriceColumn).text, QStringLiteral("12.50"));
    notices = 0;
    PriceCell *cell = openPrice(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(), QStringLiteral("12.50"));
    // Moving focus to the discount is what leaves the price cell. The text was not changed, so
    // nothing is written, although "12.50" is not how the number 12.5 was given.
    plan->findChild<PriceCell *>(QStringLiteral("discountCell"))->setFocus();
    settle();
    EXPECT_EQ(notices, 0);
    EXPECT_DOUBLE_EQ(n(row(QStringLiteral("cl_dental_items"), filling).value(QStringLiteral("price"))), 12.5);
    EXPECT_EQ(PriceCell::textOf(100), QStringLiteral("100.00"));
}

TEST_F(DentalPlanTest, TheDoctorAcceptsThePlanOnce)
{
    add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 100);
    showPlan();
    EXPECT_TRUE(shown<Pill>(QStringLiteral("acceptedPill")).isEmpty());
    notices = 0;
    // Both presses arrive before the panel reloads, so the accept button is still there for the
    // second one. A single notice shows that the plan was written once.
    doublePress(button(QStringLiteral("وافق المريض")));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(planStatus(), QStringLiteral("accepted"));
    EXPECT_EQ(s(work->openPlan(pid)->value(QStringLiteral("accepted_at"))),
              QStringLiteral("2025-06-02 07:00:00"));
    EXPECT_EQ(shown<Pill>(QStringLiteral("acceptedPill")).size(), 1);
    EXPECT_FALSE(button(QStringLiteral("وافق المريض")));
    // The second press is dropped silently: the doctor sees no message about a plan that is
    // already accepted.
    EXPECT_TRUE(toastText().isEmpty());
}

TEST_F(DentalPlanTest, TheLastWorkDoneClosesThePlan)
{
    add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 100);
    // The sealant is free, which matters for the strip at the end of the test.
    add({ 26 }, QStringLiteral("sealant"), QStringLiteral("planned"), 0);
    showPlan(QStringLiteral("visit-9"));
    notices = 0;
    // The second press lands on the same row before the reload. It must neither write again nor
    // reach the sealant in the row below.
    doublePressCell(0, PlanPanel::DoneColumn);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(rowsShown(), 2);
    EXPECT_TRUE(toastText().isEmpty());
    ASSERT_EQ(rowsWith(PlanPanel::DoneColumn, Cell::Kind::Button), QList<int> { 1 });
    pressCell(1, PlanPanel::DoneColumn);
    // planStatus is empty when no plan is open, so this shows that the second item closed it.
    EXPECT_TRUE(planStatus().isEmpty());
    for (const Row &item : items()) {
        EXPECT_EQ(s(item.value(QStringLiteral("status"))), QStringLiteral("done"));
        // The visit given to showPlan is recorded on each item when it is marked done.
        EXPECT_EQ(s(item.value(QStringLiteral("visit_id"))), QStringLiteral("visit-9"));
    }
    // The plan is closed: only the unbilled filling is left, in the strip.
    EXPECT_TRUE(plan->isVisible());
    EXPECT_EQ(rowsShown(), 0);
    // Both items are done and unbilled, but the count is 1 and the sum 100: work priced at 0
    // leaves nothing to bill.
    EXPECT_EQ(texts(QStringLiteral("unbilled")),
              QStringList { QStringLiteral("منجز غير مفوتر: \u20681\u2069 · \u2068100 ل.س\u2069") });
}

TEST_F(DentalPlanTest, ReceptionSeesTheWorkReadOnly)
{
    add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 1500);
    add({ 26 }, QStringLiteral("crown"), QStringLiteral("done"), 3000);
    work->setDiscount(s(work->openPlan(pid)->value(QStringLiteral("id"))), 500);
    const struct
    {
        const char *name;
        QVariant permissions;
        bool strip;
    } cases[] = {
        { "without invoices", QVariant(), false },
        { "with invoices", QStringList { QStringLiteral("invoices") }, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap reception { { QStringLiteral("id"), QStringLiteral("rec") },
                                { QStringLiteral("role"), QStringLiteral("reception") } };
        // An invalid QVariant leaves the permissions key out altogether, which is a different case
        // from a member with an empty list.
        if (c.permissions.isValid())
            reception.insert(QStringLiteral("permissions"), c.permissions);
        // Each round overwrites the same member, so the second sign-in works with the new
        // permissions.
        desk->members[2] = reception;
        signIn(QStringLiteral("rec"));
        showPlan({}, false);
        EXPECT_TRUE(shown<PriceCell>().isEmpty());
        EXPECT_TRUE(rowsWith(PlanPanel::PriceColumn, Cell::Kind::Edit).isEmpty());
        // Read-only prices are written with separators and the currency, "1,500 ل.س", where an
        // editable cell shows the bare "1500".
        EXPECT_EQ(priceTexts(), (QStringList { QStringLiteral("1,500 ل.س"), QStringLiteral("3,000 ل.س") }));
        EXPECT_EQ(texts(QStringLiteral("discountText")), QStringList { QStringLiteral("500 ل.س") });
        EXPECT_TRUE(rowsWith(PlanPanel::DoneColumn, Cell::Kind::Button).isEmpty());
        EXPECT_TRUE(rowsWith(PlanPanel::UndoColumn, Cell::Kind::Icon).isEmpty());
        // A click on a price opens nothing.
        pressCell(0, PlanPanel::PriceColumn);
        EXPECT_FALSE(list()->editor());
        EXPECT_FALSE(button(QStringLiteral("وافق المريض")));
        EXPECT_TRUE(button(QStringLiteral("طباعة عرض السعر")));
        // The quote can be printed in both cases, but the billing button depends on the invoices
        // permission.
        EXPECT_EQ(button(QStringLiteral("فوترة المنجز")) != nullptr, c.strip);
        stack->pop();
        settle();
    }
}

TEST_F(DentalPlanTest, AQuickSecondClickAfterDoneTouchesNoOtherWork)
{
    // An older open plan (written on another computer) holds a planned crown; the newer plan,
    // the one shown, holds only the filling.
    setNow(QStringLiteral("2025-06-01 09:00"));
    const QString crown = add({ 26 }, QStringLiteral("crown"), QStringLiteral("planned"), 900);
    setNow(QStringLiteral("2025-06-02 09:00"));
    // The plan is inserted straight into the store, because adding work while a plan is open puts
    // it in that plan and would not start a second one.
    const QString newer = db().insert(QStringLiteral("cl_treatment_plans"),
                                      { { QStringLiteral("patient_id"), pid },
                                        { QStringLiteral("title"), QStringLiteral("خطة العلاج") },
                                        { QStringLiteral("status"), QStringLiteral("proposed") },
                                        { QStringLiteral("discount"), 0 } });
    const QString filling = add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 100);
    // New work must have gone to the newer plan. If the filling had joined the crown's plan,
    // marking it done would close nothing and the rest would prove little.
    ASSERT_EQ(s(row(QStringLiteral("cl_dental_items"), filling).value(QStringLiteral("plan_id"))), newer);
    showPlan();
    ASSERT_EQ(rowsWith(PlanPanel::DoneColumn, Cell::Kind::Button), QList<int> { 0 });

    // Done closes the newer plan; the older one's crown, with a done button of its own, comes
    // under the pointer.
    ScreenClicks clicks(window.get());
    // The spot is taken before the click and in screen coordinates, because the row it belongs to
    // is about to give its place to another one.
    const QPoint spot = screenSpot(0, PlanPanel::DoneColumn);
    // The callback runs between the two clicks. Settling there lets the plan close and the list
    // reload, so the second click really meets the crown's button.
    clicks.doubleClick(spot, [&] {
        settle();
        ASSERT_EQ(rowsShown(), 1);
        // Cells are drawn by the list and are not widgets, so the widget under the pointer is the
        // viewport. indexAt then tells which row is there.
        EXPECT_EQ(clicks.under(spot), list()->viewport());
        EXPECT_EQ(list()->indexAt(list()->viewport()->mapFromGlobal(spot)).row(), 0);
        EXPECT_EQ(list()->model()->row(0).key, crown) << "the crown's row is under the pointer now";
        EXPECT_EQ(rowsWith(PlanPanel::DoneColumn, Cell::Kind::Button), QList<int> { 0 });
    });
    settle();
    EXPECT_EQ(s(row(QStringLiteral("cl_dental_items"), filling).value(QStringLiteral("status"))),
              QStringLiteral("done"));
    EXPECT_EQ(s(row(QStringLiteral("cl_dental_items"), crown).value(QStringLiteral("status"))),
              QStringLiteral("planned"));
    EXPECT_EQ(items().size(), 2);
    EXPECT_FALSE(confirmation());

    // Deleting the crown asks; a double click on the trash leaves the question open.
    clicks.later();
    ASSERT_EQ(rowsWith(PlanPanel::UndoColumn, Cell::Kind::Icon), QList<int> { 0 });
    // Settling between the clicks lets the question open first, so the second click comes while it
    // is already on screen and must not dismiss it.
    clicks.doubleClick(screenSpot(0, PlanPanel::UndoColumn), [] { settle(); });
    settle();
    EXPECT_TRUE(confirmation());
    EXPECT_EQ(items().size(), 2);
}

TEST_F(DentalPlanTest, DeletingPlannedWorkAsksFirst)
{
    const struct
    {
        QList<int> teeth;
        const char *code;
        const char *question;
    } cases[] = {
        { { 16 }, "filling", "حذف «حشوة» على السن 16؟" },
        { {}, "scaling", "حذف «تنظيف وتلميع» من كامل الفم؟" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // A new patient for each case leaves one item in the list, so row 0 is the work just
        // added. The second case has no teeth, which makes the question speak of the whole mouth.
        pid = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("باسل") } });
        const QString item = add(c.teeth, QString::fromLatin1(c.code), QStringLiteral("planned"), 100);
        showPlan();
        ScreenClicks clicks(window.get());
        ASSERT_EQ(rowsWith(PlanPanel::UndoColumn, Cell::Kind::Icon), QList<int> { 0 });
        EXPECT_EQ(list()->model()->index(0, PlanPanel::UndoColumn).data(Qt::ToolTipRole).toString(),
                  QStringLiteral("حذف"));
        // Cancelling leaves the row where it is, so the same spot serves for both clicks.
        const QPoint spot = screenSpot(0, PlanPanel::UndoColumn);

        // "إلغاء" keeps the work.
        clicks.click(spot);
        settle();
        QDialog *asked = confirmation();
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->windowTitle(), QString::fromUtf8(c.question));
        auto *sure = asked->findChild<QPushButton *>(QStringLiteral("confirm"));
        ASSERT_TRUE(sure);
        EXPECT_EQ(sure->text(), QStringLiteral("حذف"));
        EXPECT_EQ(sure->property("kind").toString(), QStringLiteral("danger"));
        QTest::mouseClick(asked->findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
        settle();
        EXPECT_FALSE(confirmation());
        EXPECT_EQ(s(row(QStringLiteral("cl_dental_items"), item).value(QStringLiteral("id"))), item);
        EXPECT_EQ(rowsShown(), 1);

        // Confirming deletes it.
        clicks.later();
        clicks.click(spot);
        settle();
        asked = confirmation();
        ASSERT_TRUE(asked);
        QTest::mouseClick(asked->findChild<QPushButton *>(QStringLiteral("confirm")), Qt::LeftButton);
        settle();
        EXPECT_FALSE(confirmation());
        // items() leaves out rows that have deleted_at set, so this holds once the item is marked
        // as deleted, even if its row stays in the table.
        EXPECT_TRUE(items().isEmpty());
        stack->pop();
        settle();
    }

    // Taking done work back to the plan stays one click.
    pid = clinic->savePatient({ { QStringLiteral("name"), QStringLiteral("رنا") } });
    // Work added as done still appears as a row of the panel, so its undo icon is there to press.
    const QString crown = add({ 26 }, QStringLiteral("crown"), QStringLiteral("done"), 900);
    showPlan();
    pressCell(0, PlanPanel::UndoColumn);
    EXPECT_FALSE(confirmation());
    EXPECT_EQ(s(row(QStringLiteral("cl_dental_items"), crown).value(QStringLiteral("status"))),
              QStringLiteral("planned"));
}

} // namespace
