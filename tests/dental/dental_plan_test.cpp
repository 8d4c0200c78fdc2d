// The treatment-plan panel offscreen, used as a doctor and a receptionist would, over the real
// store; the quote read back from the fake printer's PDF.
#include "clinic/screens/dental/dental_data.h"
#include "clinic/screens/dental/dental_plan.h"
#include "clinic_screen_fixture.h"
#include "isolate.h"
#include "keyed_list.h"
#include "pdf_reader.h"
#include "pill.h"
#include "screen_clicks.h"
#include "text.h"
#include "toast.h"

#include <algorithm>

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>

namespace {

// Types text one key press at a time, Arabic digits included (QTest::keyClicks takes Latin
// characters only).
void typeInto(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class DentalPlanTest : public ClinicScreenTest
{
protected:
    void SetUp() override
    {
        ClinicScreenTest::SetUp();
        work = std::make_unique<DentalWork>(*clinic);
        pid = clinic->savePatient({ { "name", QStringLiteral("سعاد حداد") }, { "phone", "0999" } });
    }

    void TearDown() override
    {
        work.reset();
        ClinicScreenTest::TearDown();
    }

    Rows items() const
    {
        return db().q(
            QStringLiteral("SELECT * FROM cl_dental_items WHERE patient_id = ? AND deleted_at IS NULL "
                           "ORDER BY created_at, rowid"),
            { pid });
    }

    // Stands in for the chart: builds the panel and hands it the patient's items and open plan
    // again after every change of the store, on the next turn of the event loop (as a chart
    // whose load waits does).
    PlanPanel *showPlan(const QString &visitId = {}, bool canEdit = true)
    {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        plan = new PlanPanel(*clinic, pid, items(), work->openPlan(pid), visitId, canEdit,
                             row(QStringLiteral("cl_patients"), pid), page);
        column->addWidget(plan);
        column->addStretch(1);
        QObject::connect(&db(), &LocalDb::changed, plan, [this] {
            QMetaObject::invokeMethod(
                plan,
                [this] {
                    ++reloads;
                    plan->setData(items(), work->openPlan(pid), row(QStringLiteral("cl_patients"), pid));
                },
                Qt::QueuedConnection);
        });
        open(page);
        return plan;
    }

    QString add(const QList<int> &teeth, const QString &code, const QString &status,
                std::optional<double> price)
    {
        work->addDental(pid, teeth, code, QStringLiteral("both"), price, status, {});
        return s(items().constLast().value("id"));
    }

    template<typename W> QList<W *> shown(const QString &name = {}) const
    {
        QList<W *> found;
        for (W *widget : plan->findChildren<W *>(name)) {
            if (widget->isVisibleTo(plan) && plan->isVisible())
                found << widget;
        }
        return found;
    }

    QStringList texts(const QString &name) const
    {
        QStringList found;
        for (Text *text : shown<Text>(name))
            found << text->text();
        return found;
    }

    QString toastText() const
    {
        ToastBar *bar = ToastBar::current(window.get());
        return bar ? bar->message() : QString();
    }

    bool toastIsError() const
    {
        ToastBar *bar = ToastBar::current(window.get());
        return bar && bar->isError();
    }

    void press(QAbstractButton *target)
    {
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::LeftButton);
        settle();
    }

    // A double click as the button receives it: press, release, double click, release, with no
    // turn of the event loop in between (so the panel has not reloaded yet).
    void doublePress(QAbstractButton *target)
    {
        ASSERT_TRUE(target);
        const QPointF at = QRectF(target->rect()).center();
        const QPointF global = target->mapToGlobal(at);
        for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                         QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease }) {
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        }
        settle();
    }

    // The plan's rows: the list, a cell as drawn, and the rows shown.
    KeyedList *list() const { return plan->rows(); }
    const Cell &cellAt(int row, int col) const { return list()->model()->row(row).cells.at(col); }
    int rowsShown() const { return plan->isVisible() && list()->isVisibleTo(plan) ? list()->rowCount() : 0; }
    // The rows whose cell in a shown column is of a kind.
    QList<int> rowsWith(int col, Cell::Kind kind) const
    {
        QList<int> found;
        if (list()->isColumnHidden(col))
            return found;
        for (int r = 0; r < rowsShown(); ++r) {
            if (cellAt(r, col).kind == kind)
                found << r;
        }
        return found;
    }
    QStringList priceTexts() const
    {
        QStringList found;
        for (int r : rowsWith(PlanPanel::PriceColumn, Cell::Kind::Text))
            found << cellAt(r, PlanPanel::PriceColumn).text;
        return found;
    }
    // Where a cell is, in the list's viewport and on the screen.
    QPoint spotOf(int row, int col) const { return list()->cellRect(row, col).center(); }
    QPoint screenSpot(int row, int col) const { return list()->viewport()->mapToGlobal(spotOf(row, col)); }
    void pressCell(int row, int col)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, spotOf(row, col));
        settle();
    }
    // A double click on a cell as the list receives it, with no turn of the event loop between.
    void doublePressCell(int row, int col)
    {
        const QPointF at = spotOf(row, col);
        const QPointF global = list()->viewport()->mapToGlobal(at);
        for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                         QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease }) {
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(list()->viewport(), &event);
        }
        settle();
    }
    // Clicks a row's price and gives its editor.
    PriceCell *openPrice(int row)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, spotOf(row, PlanPanel::PriceColumn));
        auto *editor = qobject_cast<PriceCell *>(list()->editor());
        return editor && editor->isVisible() ? editor : nullptr;
    }

    QString planStatus() const
    {
        const std::optional<Row> open = work->openPlan(pid);
        return open ? s(open->value("status")) : QString();
    }

    // The confirmation shown over the window, or null.
    QDialog *confirmation() const
    {
        auto *dialog = window->findChild<QDialog *>(QStringLiteral("confirmDialog"));
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

    std::unique_ptr<DentalWork> work;
    QString pid;
    PlanPanel *plan = nullptr;
    int reloads = 0;
};

TEST_F(DentalPlanTest, FindingsAndExistingWorkShowNoPanel)
{
    add({ 16 }, QStringLiteral("caries"), QStringLiteral("planned"), 100);
    add({ 26 }, QStringLiteral("crown"), QStringLiteral("existing"), 900);
    showPlan();
    EXPECT_FALSE(plan->isVisible());
}

TEST_F(DentalPlanTest, FinishedWorkOutsideAnOpenPlanShowsTheStripAlone)
{
    const QString crown = add({ 16 }, QStringLiteral("crown"), QStringLiteral("planned"), 3000);
    work->dentalDone(row(QStringLiteral("cl_dental_items"), crown));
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
    work->setDiscount(s(work->openPlan(pid)->value("id")), 50);
    showPlan();
    ASSERT_EQ(rowsShown(), 2);
    EXPECT_EQ(texts(QStringLiteral("planTotal")),
              QStringList { QStringLiteral("الإجمالي: \u2068250 ل.س\u2069") });
    EXPECT_TRUE(shown<Pill>().isEmpty()) << "not accepted";
    EXPECT_EQ(rowsWith(PlanPanel::StatusColumn, Cell::Kind::Pill), (QList<int> { 0, 1 }));
    EXPECT_EQ(cellAt(0, PlanPanel::StatusColumn).text, QStringLiteral("مخطط"));
    EXPECT_EQ(cellAt(0, PlanPanel::StatusColumn).color, QColor(0x1e, 0x54, 0xe6));

    // A discount above the sum leaves a total of 0, never below.
    auto *discount = plan->findChild<PriceCell *>(QStringLiteral("discountCell"));
    ASSERT_TRUE(discount);
    EXPECT_EQ(discount->text(), QStringLiteral("50"));
    discount->setFocus();
    discount->selectAll();
    typeInto(discount, QStringLiteral("٥٠٠"));
    QTest::keyClick(discount, Qt::Key_Return);
    settle();
    EXPECT_DOUBLE_EQ(n(work->openPlan(pid)->value("discount")), 500);
    EXPECT_EQ(texts(QStringLiteral("planTotal")),
              QStringList { QStringLiteral("الإجمالي: \u20680 ل.س\u2069") });

    // Marking the first done turns its pill green and drops its button; the rows stay in place
    // and only the first is redrawn.
    const QString firstKey = list()->model()->row(0).key;
    int changedRows = 0;
    int reshaped = 0;
    QObject::connect(
        list()->model(), &QAbstractItemModel::dataChanged,
        [&](const QModelIndex &from, const QModelIndex &to) { changedRows += to.row() - from.row() + 1; });
    for (const auto signal : { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved })
        QObject::connect(list()->model(), signal, [&] { ++reshaped; });
    QObject::connect(list()->model(), &QAbstractItemModel::layoutChanged, [&] { ++reshaped; });
    ASSERT_EQ(rowsWith(PlanPanel::DoneColumn, Cell::Kind::Button), (QList<int> { 0, 1 }));
    pressCell(0, PlanPanel::DoneColumn);
    EXPECT_EQ(list()->model()->row(0).key, firstKey);
    EXPECT_EQ(changedRows, 1);
    EXPECT_EQ(reshaped, 0);
    EXPECT_EQ(cellAt(0, PlanPanel::StatusColumn).text, QStringLiteral("منجز"));
    EXPECT_EQ(cellAt(0, PlanPanel::StatusColumn).color, QColor(0x0f, 0x7b, 0x6c));
    EXPECT_EQ(rowsWith(PlanPanel::DoneColumn, Cell::Kind::Button), QList<int> { 1 });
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
    ASSERT_EQ(list()->editor(), first);
    first->selectAll();
    QTest::keyClicks(first, QStringLiteral("-2000"));
    EXPECT_EQ(first->text(), QStringLiteral("2000"));
    QTest::keyClick(first, Qt::Key_Return);
    settle();
    EXPECT_DOUBLE_EQ(n(row(QStringLiteral("cl_dental_items"), filling).value("price")), 2000);
    EXPECT_EQ(texts(QStringLiteral("planTotal")),
              QStringList { QStringLiteral("الإجمالي: \u20682,000 ل.س\u2069") });
    EXPECT_EQ(cellAt(0, PlanPanel::PriceColumn).text, QStringLiteral("2000"));

    // Leaving without a change writes nothing; leaving with one writes it, and the cell clicked
    // keeps focus and text across the reload it causes.
    notices = 0;
    ASSERT_TRUE(openPrice(1));
    first = openPrice(0);
    ASSERT_TRUE(first);
    settle();
    EXPECT_EQ(notices, 0);
    QTest::keyClicks(first, QStringLiteral("5"));
    second = openPrice(1);
    ASSERT_TRUE(second);
    settle();
    EXPECT_EQ(notices, 1);
    EXPECT_DOUBLE_EQ(n(row(QStringLiteral("cl_dental_items"), filling).value("price")), 20005);
    EXPECT_EQ(cellAt(0, PlanPanel::PriceColumn).text, QStringLiteral("20005"));
    ASSERT_EQ(list()->editor(), second);
    EXPECT_TRUE(second->hasFocus());
    QTest::keyClicks(second, QStringLiteral("7"));
    db().touch(); // a pull meanwhile
    settle();
    ASSERT_EQ(list()->editor(), second);
    EXPECT_EQ(second->text(), QStringLiteral("7"));
    EXPECT_TRUE(second->hasFocus());

    // From the keyboard: Escape leaves the cell (which saves what was typed), the arrows reach
    // another price and Enter opens it.
    QTest::keyClick(second, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(list()->editor());
    EXPECT_TRUE(list()->hasFocus());
    EXPECT_DOUBLE_EQ(n(items().at(1).value("price")), 7);
    QTest::keyClick(list(), Qt::Key_Up);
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
    ScopedCurrency dollars(QStringLiteral("USD"));
    const QString filling = add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 12.5);
    showPlan();
    EXPECT_EQ(cellAt(0, PlanPanel::PriceColumn).text, QStringLiteral("12.50"));
    notices = 0;
    PriceCell *cell = openPrice(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(), QStringLiteral("12.50"));
    plan->findChild<PriceCell *>(QStringLiteral("discountCell"))->setFocus();
    settle();
    EXPECT_EQ(notices, 0);
    EXPECT_DOUBLE_EQ(n(row(QStringLiteral("cl_dental_items"), filling).value("price")), 12.5);
    EXPECT_EQ(PriceCell::textOf(100), QStringLiteral("100.00"));
}

TEST_F(DentalPlanTest, TheDoctorAcceptsThePlanOnce)
{
    add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 100);
    showPlan();
    EXPECT_TRUE(shown<Pill>(QStringLiteral("acceptedPill")).isEmpty());
    notices = 0;
    doublePress(button(QStringLiteral("وافق المريض")));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(planStatus(), QStringLiteral("accepted"));
    EXPECT_EQ(s(work->openPlan(pid)->value("accepted_at")), QStringLiteral("2025-06-02 07:00:00"));
    EXPECT_EQ(shown<Pill>(QStringLiteral("acceptedPill")).size(), 1);
    EXPECT_FALSE(button(QStringLiteral("وافق المريض")));
    EXPECT_TRUE(toastText().isEmpty());
}

TEST_F(DentalPlanTest, TheLastWorkDoneClosesThePlan)
{
    add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 100);
    add({ 26 }, QStringLiteral("sealant"), QStringLiteral("planned"), 0);
    showPlan(QStringLiteral("visit-9"));
    notices = 0;
    doublePressCell(0, PlanPanel::DoneColumn);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(rowsShown(), 2);
    EXPECT_TRUE(toastText().isEmpty());
    ASSERT_EQ(rowsWith(PlanPanel::DoneColumn, Cell::Kind::Button), QList<int> { 1 });
    pressCell(1, PlanPanel::DoneColumn);
    EXPECT_TRUE(planStatus().isEmpty());
    for (const Row &item : items()) {
        EXPECT_EQ(s(item.value("status")), QStringLiteral("done"));
        EXPECT_EQ(s(item.value("visit_id")), QStringLiteral("visit-9"));
    }
    // The plan is closed: only the unbilled filling is left, in the strip.
    EXPECT_TRUE(plan->isVisible());
    EXPECT_EQ(rowsShown(), 0);
    EXPECT_EQ(texts(QStringLiteral("unbilled")),
              QStringList { QStringLiteral("منجز غير مفوتر: \u20681\u2069 · \u2068100 ل.س\u2069") });
}

TEST_F(DentalPlanTest, BillingWithPaidNowEmptyOrZero)
{
    const struct
    {
        const char *typed;
        double paid;
    } cases[] = { { "", 3000 }, { "0", 0 }, { "١٠٠٠", 1000 } };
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
        const double before = count(QStringLiteral("cl_invoices"));
        doublePress(button(QStringLiteral("فوترة المنجز")));
        ASSERT_EQ(count(QStringLiteral("cl_invoices")), before + 1);
        const Row invoice = *db().one(QStringLiteral("SELECT * FROM cl_invoices ORDER BY number DESC"));
        EXPECT_DOUBLE_EQ(n(invoice.value("paid")), c.paid);
        EXPECT_EQ(s(invoice.value("visit_id")), QStringLiteral("v1"));
        EXPECT_EQ(s(invoice.value("method")), QStringLiteral("cash"));
        EXPECT_EQ(toastText(), QStringLiteral("صدرت الفاتورة، والباقي دين على المريض إن وُجد."));
        EXPECT_FALSE(toastIsError());
        EXPECT_EQ(paid->text(), QString());
        EXPECT_FALSE(button(QStringLiteral("فوترة المنجز"))) << "nothing left to bill";
        // The next round: the invoice is deleted here, which frees the crown again.
        db().remove(QStringLiteral("cl_invoices"), s(invoice.value("id")));
        settle();
        ASSERT_TRUE(button(QStringLiteral("فوترة المنجز")));
    }
}

TEST_F(DentalPlanTest, PaymentMethodsAndARefusedBill)
{
    add({ 16 }, QStringLiteral("crown"), QStringLiteral("done"), 3000);
    showPlan();
    auto *methods = plan->findChild<QComboBox *>(QStringLiteral("payMethod"));
    ASSERT_TRUE(methods);
    QStringList labels;
    for (int k = 0; k < methods->count(); ++k)
        labels << methods->itemText(k);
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
    QTest::mouseClick(button(QStringLiteral("فوترة المنجز")), Qt::LeftButton);
    EXPECT_EQ(toastText(), QStringLiteral("لا أعمال منجزة غير مفوترة."));
    EXPECT_TRUE(toastIsError());
    EXPECT_EQ(paid->text(), QStringLiteral("500"));
    settle();

    // With the account's own names, "transfer" is labelled and billed under its key.
    desk->account.insert(
        QStringLiteral("payment_methods"),
        QVariantMap { { "cash", QStringLiteral("كاش") }, { "transfer", QStringLiteral("حوالة") } });
    const QString other = clinic->savePatient({ { "name", QStringLiteral("باسل") } });
    pid = other;
    add({ 11 }, QStringLiteral("veneer"), QStringLiteral("done"), 800);
    showPlan();
    methods = plan->findChild<QComboBox *>(QStringLiteral("payMethod"));
    EXPECT_EQ(methods->itemText(0), QStringLiteral("كاش"));
    EXPECT_EQ(methods->itemText(2), QStringLiteral("حوالة"));
    methods->setCurrentIndex(2);
    press(button(QStringLiteral("فوترة المنجز")));
    EXPECT_EQ(s(db().one(QStringLiteral("SELECT method FROM cl_invoices WHERE patient_id = ?"), { other })
                    ->value("method")),
              QStringLiteral("transfer"));
}

TEST_F(DentalPlanTest, ReceptionSeesTheWorkReadOnly)
{
    add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 1500);
    add({ 26 }, QStringLiteral("crown"), QStringLiteral("done"), 3000);
    work->setDiscount(s(work->openPlan(pid)->value("id")), 500);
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
        QVariantMap reception { { "id", "rec" }, { "role", "reception" } };
        if (c.permissions.isValid())
            reception.insert(QStringLiteral("permissions"), c.permissions);
        desk->members[2] = reception;
        signIn(QStringLiteral("rec"));
        showPlan({}, false);
        EXPECT_TRUE(shown<PriceCell>().isEmpty());
        EXPECT_TRUE(rowsWith(PlanPanel::PriceColumn, Cell::Kind::Edit).isEmpty());
        EXPECT_EQ(priceTexts(), (QStringList { QStringLiteral("1,500 ل.س"), QStringLiteral("3,000 ل.س") }));
        EXPECT_EQ(texts(QStringLiteral("discountText")), QStringList { QStringLiteral("500 ل.س") });
        EXPECT_TRUE(rowsWith(PlanPanel::DoneColumn, Cell::Kind::Button).isEmpty());
        EXPECT_TRUE(rowsWith(PlanPanel::UndoColumn, Cell::Kind::Icon).isEmpty());
        // A click on a price opens nothing.
        pressCell(0, PlanPanel::PriceColumn);
        EXPECT_FALSE(list()->editor());
        EXPECT_FALSE(button(QStringLiteral("وافق المريض")));
        EXPECT_TRUE(button(QStringLiteral("طباعة عرض السعر")));
        EXPECT_EQ(button(QStringLiteral("فوترة المنجز")) != nullptr, c.strip);
        stack->pop();
        settle();
    }
}

TEST_F(DentalPlanTest, InvoicedWorkShowsItsPriceAndRefusesUndo)
{
    add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 1500);
    add({ 26 }, QStringLiteral("crown"), QStringLiteral("done"), 3000);
    work->dentalBill(pid, QStringLiteral("cash"));
    showPlan();
    EXPECT_EQ(rowsWith(PlanPanel::PriceColumn, Cell::Kind::Edit), QList<int> { 0 });
    EXPECT_EQ(priceTexts(), QStringList { QStringLiteral("3,000 ل.س") });
    pressCell(1, PlanPanel::UndoColumn);
    EXPECT_EQ(toastText(), QStringLiteral("صدرت به فاتورة: ألغِ الفاتورة أولاً."));
    EXPECT_TRUE(toastIsError());
    EXPECT_EQ(items().size(), 2);

    // A double press on taking back done work returns it to the plan, and deletes nothing.
    add({ 36 }, QStringLiteral("rct"), QStringLiteral("done"), 700);
    settle();
    ASSERT_EQ(rowsWith(PlanPanel::UndoColumn, Cell::Kind::Icon), (QList<int> { 0, 1, 2 }));
    doublePressCell(2, PlanPanel::UndoColumn);
    ASSERT_EQ(items().size(), 3);
    EXPECT_EQ(s(items().at(2).value("status")), QStringLiteral("planned"));
}

TEST_F(DentalPlanTest, TheQuoteOnA4)
{
    add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 100);
    add({ 26 }, QStringLiteral("crown"), QStringLiteral("done"), 200);
    const QString planId = s(work->openPlan(pid)->value("id"));
    const struct
    {
        double discount;
        bool discountRow;
        const char *total;
    } cases[] = { { 50, true, "250" }, { 0, false, "300" }, { 900, true, "0" } };
    showPlan();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.discount);
        work->setDiscount(planId, c.discount);
        settle();
        const qsizetype before = fakes.printing->jobs.size();
        click(QStringLiteral("طباعة عرض السعر"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return fakes.printing->jobs.size() == before + 1; }, 10000));
        const FakePrintJob &job = fakes.printing->jobs.constLast();
        EXPECT_EQ(job.name, QStringLiteral("خطة العلاج - سعاد حداد - 2025-06-02"));
        const PdfReader pdf(job.pdf);
        EXPECT_EQ(pdf.pages(), 1);
        EXPECT_NEAR(pdf.pageSize().width(), 595, 2);
        EXPECT_NEAR(pdf.pageSize().height(), 842, 2);
        EXPECT_TRUE(pdf.has(QStringLiteral("سعاد حداد")));
        EXPECT_TRUE(pdf.has(QStringLiteral("حشوة")));
        EXPECT_TRUE(pdf.has(QStringLiteral("تاج")));
        EXPECT_TRUE(pdf.has(QStringLiteral("مخطط")));
        EXPECT_TRUE(pdf.has(QStringLiteral("منجز")));
        EXPECT_TRUE(pdf.has(QStringLiteral("المجموع")));
        EXPECT_EQ(pdf.has(QStringLiteral("الخصم")), c.discountRow);
        const std::optional<PdfRow> total = pdf.row(QStringLiteral("الإجمالي"));
        ASSERT_TRUE(total);
        EXPECT_TRUE(total->token(QString::fromLatin1(c.total))) << total->compact().toStdString();
        EXPECT_TRUE(pdf.has(QStringLiteral("الأسعار تقديرية")));
    }
    const PrintDoc doc = planQuoteDoc(row(QStringLiteral("cl_patients"), pid), items(), 50);
    EXPECT_EQ(doc.party.value_or(QString()), QStringLiteral("المريض: سعاد حداد — ملف 1"));
    ASSERT_EQ(doc.lines.size(), 2);
    EXPECT_EQ(doc.lines[1].name, QStringLiteral("تاج · 26"));
    EXPECT_EQ(doc.lines[1].detail, QStringLiteral("منجز"));
    EXPECT_EQ(doc.lines[1].amount, QStringLiteral("200"));
}

TEST_F(DentalPlanTest, TheSecondClickAfterAcceptingPrintsNothing)
{
    // Accepting hides its button and the quote's button takes its place under the pointer.
    const struct
    {
        const char *name;
        bool redrawnBetween;
    } ways[] = { { "the panel redraws between the clicks", true },
                 { "both clicks come before the panel redraws", false } };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        pid = clinic->savePatient({ { "name", QStringLiteral("سعاد حداد") } });
        add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 100);
        showPlan();
        ScreenClicks clicks(window.get());
        QAbstractButton *accept = button(QStringLiteral("وافق المريض"));
        ASSERT_TRUE(accept);
        const QPoint spot = ScreenClicks::centreOf(accept);
        const qsizetype printedBefore = fakes.printing->dialogJobs.size();
        if (way.redrawnBetween) {
            clicks.doubleClick(spot, [&] {
                settle();
                EXPECT_EQ(clicks.under(spot), button(QStringLiteral("طباعة عرض السعر")))
                    << "the quote's button is under the pointer now";
            });
        } else {
            QWindow *handle = window->windowHandle();
            QTest::mouseDClick(handle, Qt::LeftButton, {}, handle->mapFromGlobal(spot));
        }
        settle();
        EXPECT_EQ(planStatus(), QStringLiteral("accepted"));
        EXPECT_EQ(fakes.printing->dialogJobs.size(), printedBefore);
        EXPECT_EQ(shown<Pill>(QStringLiteral("acceptedPill")).size(), 1);

        // A click there a moment later prints the quote.
        clicks.later();
        clicks.click(spot);
        settle();
        EXPECT_EQ(fakes.printing->dialogJobs.size(), printedBefore + 1);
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
    const QString newer = db().insert(QStringLiteral("cl_treatment_plans"),
                                      { { "patient_id", pid },
                                        { "title", QStringLiteral("خطة العلاج") },
                                        { "status", "proposed" },
                                        { "discount", 0 } });
    const QString filling = add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 100);
    ASSERT_EQ(s(row(QStringLiteral("cl_dental_items"), filling).value("plan_id")), newer);
    showPlan();
    ASSERT_EQ(rowsWith(PlanPanel::DoneColumn, Cell::Kind::Button), QList<int> { 0 });

    // Done closes the newer plan; the older one's crown, with a done button of its own, comes
    // under the pointer.
    ScreenClicks clicks(window.get());
    const QPoint spot = screenSpot(0, PlanPanel::DoneColumn);
    clicks.doubleClick(spot, [&] {
        settle();
        ASSERT_EQ(rowsShown(), 1);
        EXPECT_EQ(clicks.under(spot), list()->viewport());
        EXPECT_EQ(list()->indexAt(list()->viewport()->mapFromGlobal(spot)).row(), 0);
        EXPECT_EQ(list()->model()->row(0).key, crown) << "the crown's row is under the pointer now";
        EXPECT_EQ(rowsWith(PlanPanel::DoneColumn, Cell::Kind::Button), QList<int> { 0 });
    });
    settle();
    EXPECT_EQ(s(row(QStringLiteral("cl_dental_items"), filling).value("status")), QStringLiteral("done"));
    EXPECT_EQ(s(row(QStringLiteral("cl_dental_items"), crown).value("status")), QStringLiteral("planned"));
    EXPECT_EQ(items().size(), 2);
    EXPECT_FALSE(confirmation());

    // Deleting the crown asks; a double click on the trash leaves the question open.
    clicks.later();
    ASSERT_EQ(rowsWith(PlanPanel::UndoColumn, Cell::Kind::Icon), QList<int> { 0 });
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
        pid = clinic->savePatient({ { "name", QStringLiteral("باسل") } });
        const QString item = add(c.teeth, QString::fromLatin1(c.code), QStringLiteral("planned"), 100);
        showPlan();
        ScreenClicks clicks(window.get());
        ASSERT_EQ(rowsWith(PlanPanel::UndoColumn, Cell::Kind::Icon), QList<int> { 0 });
        EXPECT_EQ(list()->model()->index(0, PlanPanel::UndoColumn).data(Qt::ToolTipRole).toString(),
                  QStringLiteral("حذف"));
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
        EXPECT_EQ(s(row(QStringLiteral("cl_dental_items"), item).value("id")), item);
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
        EXPECT_TRUE(items().isEmpty());
        stack->pop();
        settle();
    }

    // Taking done work back to the plan stays one click.
    pid = clinic->savePatient({ { "name", QStringLiteral("رنا") } });
    const QString crown = add({ 26 }, QStringLiteral("crown"), QStringLiteral("done"), 900);
    showPlan();
    pressCell(0, PlanPanel::UndoColumn);
    EXPECT_FALSE(confirmation());
    EXPECT_EQ(s(row(QStringLiteral("cl_dental_items"), crown).value("status")), QStringLiteral("planned"));
}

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
        double discount;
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
        pid = clinic->savePatient({ { "name", QStringLiteral("سعاد حداد") } });
        QStringList ids;
        for (const Work &w : c.work) {
            // The earlier bill covers the first done work only: the rest is still planned then.
            const bool later = c.billFirstDone && !ids.isEmpty();
            ids << add({ w.tooth }, QString::fromLatin1(w.code),
                       later ? QStringLiteral("planned") : QString::fromLatin1(w.status), w.price);
        }
        work->setDiscount(s(work->openPlan(pid)->value("id")), c.discount);
        if (c.billFirstDone) {
            work->dentalBill(pid, QStringLiteral("cash"));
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
        EXPECT_DOUBLE_EQ(n(invoice.value("total")), c.total);
        EXPECT_TRUE(QString::fromUtf8(c.strip).contains(QStringLiteral(" · ")
                                                        + Money::fmt(n(invoice.value("total")))));
        stack->pop();
        settle();
    }
}

// Where the text in a band of the panel ends on its left: the end side of a right-to-left page.
int inkEndsAt(const QImage &image, const QRect &band)
{
    for (int x = std::max(0, band.left()); x <= std::min(image.width() - 1, band.right()); ++x) {
        for (int y = std::max(0, band.top()); y <= std::min(image.height() - 1, band.bottom()); ++y) {
            // Dark and without colour: text, not a border or a focus ring.
            const QColor pixel = image.pixelColor(x, y);
            const int high = std::max({ pixel.red(), pixel.green(), pixel.blue() });
            const int low = std::min({ pixel.red(), pixel.green(), pixel.blue() });
            if (high < 120 && high - low < 24)
                return x;
        }
    }
    return -1;
}

TEST_F(DentalPlanTest, PricesAndTheDiscountEndAtOneEdge)
{
    add({ 16 }, QStringLiteral("filling"), QStringLiteral("planned"), 1500);
    add({ 26 }, QStringLiteral("crown"), QStringLiteral("done"), 3000);
    work->dentalBill(pid, QStringLiteral("cash"));
    work->setDiscount(s(work->openPlan(pid)->value("id")), 500);
    const struct
    {
        const char *name;
        bool canEdit;
    } members[] = { { "a doctor", true }, { "reception", false } };
    for (const auto &member : members) {
        SCOPED_TRACE(member.name);
        showPlan({}, member.canEdit);
        ASSERT_TRUE(plan->isRightToLeft());
        ASSERT_EQ(rowsShown(), 2);
        // The first price can be edited by a doctor; the second is billed, so it reads only.
        EXPECT_EQ(cellAt(0, PlanPanel::PriceColumn).kind,
                  member.canEdit ? Cell::Kind::Edit : Cell::Kind::Text);
        EXPECT_EQ(cellAt(1, PlanPanel::PriceColumn).kind, Cell::Kind::Text);
        QWidget *discount = member.canEdit
            ? static_cast<QWidget *>(plan->findChild<PriceCell *>(QStringLiteral("discountCell")))
            : plan->findChild<Text *>(QStringLiteral("discountText"));
        ASSERT_TRUE(discount && discount->isVisibleTo(plan));

        // Each price's band: its column across its row.
        const auto band = [&](int row) {
            const QRect cell = list()->cellRect(row, PlanPanel::PriceColumn);
            return QRect(list()->viewport()->mapTo(plan, cell.topLeft()), cell.size()).adjusted(0, 4, 0, -4);
        };
        const QRect column = band(0);
        const QRect discountBand(column.left(), discount->mapTo(plan, QPoint()).y() + 2, column.width(),
                                 discount->height() - 4);
        const QImage image = plan->grab().toImage();
        const int editable = inkEndsAt(image, band(0));
        const int readOnly = inkEndsAt(image, band(1));
        const int cut = inkEndsAt(image, discountBand);
        ASSERT_GE(editable, 0);
        ASSERT_GE(readOnly, 0);
        ASSERT_GE(cut, 0);
        EXPECT_NEAR(editable, readOnly, 2);
        EXPECT_NEAR(cut, readOnly, 2);
        // At the column's end side: its left half.
        EXPECT_LT(readOnly, column.center().x());

        if (member.canEdit) {
            // The opened editor shows its text where the cell showed it.
            ASSERT_TRUE(openPrice(0));
            settle();
            EXPECT_NEAR(inkEndsAt(plan->grab().toImage(), band(0)), editable, 2);
        }
        stack->pop();
        settle();
    }
}

} // namespace
