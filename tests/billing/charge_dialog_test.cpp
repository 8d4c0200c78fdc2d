// The invoice dialog: chips, free lines, discount and paid-now, methods, and what it stores.
#include "billing_dialog_fixture.h"
#include "chip_button.h"
#include "choice_chips.h"
#include "clinic/screens/billing/charge_dialog.h"
#include "clinic/screens/billing/charge_form.h"
#include "isolate.h"
#include "print.h"
#include "text.h"
#include "toast.h"
#include "warning_log.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

// Opens the invoice dialog over a host widget, works it with clicks and typed text, and then
// compares the form's draft, the shown texts and the stored rows. Services are inserted before the
// dialog opens, and their sort order decides the index by which a chip is tapped. Some tests click
// a widget directly, which is enough for checking figures; the layout tests click a point of the
// window instead, so a widget that moved, was clipped or was covered makes them fail. After most
// actions the events are left to settle before anything is read.
class ChargeDialogTest : public BillingDialogTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, since the services are inserted into its
        // database. Their sorts 1 and 2 make exam chip "0" and cleaning chip "1" unless a test
        // adds a service with a lower sort.
        BillingDialogTest::SetUp();
        exam = service(QStringLiteral("كشف"), 25000, 1);
        cleaning = service(QStringLiteral("تنظيف"), 60000, 2);
    }

    QString service(const QString &name, double price, int sort, const QVariant &active = 1)
    {
        return db().insert(QStringLiteral("cl_services"),
                           { { QStringLiteral("name"), name },
                             { QStringLiteral("price"), price },
                             { QStringLiteral("sort"), sort },
                             { QStringLiteral("is_active"), active } });
    }

    // The dialog is looked up by its object name after the call, because chargeDialog() is not
    // used for a return value here. Tests check the pointer before using it.
    FormDialog *openFor(const Row &patient, ChargeOptions options = {})
    {
        chargeDialog(host, *clinic, patient, options);
        return shown(QStringLiteral("chargeDialog"));
    }

    static ChargeForm *form(FormDialog *dialog) { return dialog->findChild<ChargeForm *>(); }

    static QStringList labels(ChoiceChips *chips)
    {
        QStringList texts;
        for (const ChipOption &option : chips->options())
            texts << option.label;
        return texts;
    }

    static void tapService(FormDialog *dialog, int index)
    {
        // Chips are keyed by their position in the list, not by the service's id, so the index
        // depends on the sort of the active services.
        QPushButton *chip = form(dialog)->serviceChips()->chip(QString::number(index));
        // A failed ASSERT leaves only this helper, not the test that called it; the caller goes on
        // without the tap and fails at its next check. It also requires the helper to return void.
        ASSERT_TRUE(chip);
        QTest::mouseClick(chip, Qt::LeftButton);
        settle();
    }

    // Ordered by invoice number, so with numbers that grow, last() is the newest invoice.
    Rows invoices() const { return db().q(QStringLiteral("SELECT * FROM cl_invoices ORDER BY number")); }

    // A clinic's usual list: enough chips for three rows in the dialog.
    void manyServices()
    {
        const QStringList names { QStringLiteral("مراجعة"),       QStringLiteral("حشوة تجميلية"),
                                  QStringLiteral("معالجة لبية"),  QStringLiteral("قلع بسيط"),
                                  QStringLiteral("قلع جراحي"),    QStringLiteral("تبييض"),
                                  QStringLiteral("تاج خزفي"),     QStringLiteral("صورة شعاعية"),
                                  QStringLiteral("تقويم — جلسة"), QStringLiteral("جسر ثلاثي") };
        // Sorts run from 3 to 12, after the two services of SetUp, so chips "0" and "1" keep their
        // meaning. Prices run from 215,000 to 260,000.
        int sort = 3;
        for (const QString &name : names) {
            service(name, 200000 + sort * 5000, sort);
            ++sort;
        }
    }

    // The window at the program's smallest size.
    void smallestWindow()
    {
        window->resize(1100, 680);
        settle();
    }

    // Clicks where the pointer is: whatever lies under that point of the window takes it.
    void clickAt(const QPoint &point)
    {
        // The click goes to the window and Qt finds the widget under the point. Given a widget,
        // QTest would deliver the click to it even if it had been scrolled away or covered.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, point);
        settle();
    }

    QPoint spotOf(const QWidget *widget) const
    {
        // The point is in the window's coordinates, as clickAt() needs. It holds only for the
        // layout at this moment, so take it again after a change unless the test is about things
        // staying in place.
        return widget->mapTo(window.get(), widget->rect().center());
    }

    // Whether the whole widget shows: not hidden, not clipped by a scrolling body, on the window.
    ::testing::AssertionResult wholeInView(const QWidget *widget) const
    {
        if (!widget || !widget->isVisible())
            return ::testing::AssertionFailure() << "not shown";
        // A scroll area clips its content to the viewport, so a partly scrolled-out widget has a
        // visible region smaller than its own rectangle.
        if (widget->visibleRegion().boundingRect() != widget->rect())
            return ::testing::AssertionFailure() << "clipped";
        // The widget's rectangle is in its own coordinates and must be moved into the window's
        // before the two can be compared.
        const QRect onWindow(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        if (!window->rect().contains(onWindow))
            return ::testing::AssertionFailure() << "off the window";
        return ::testing::AssertionSuccess();
    }

    QString exam;
    QString cleaning;
};

TEST_F(ChargeDialogTest, AServiceChipTappedThreeTimesIsOneLineOfThree)
{
    // Active is 0 here, so this third service must be absent from the chips although it is in the
    // table.
    service(QStringLiteral("موقوفة"), 1000, 3, 0);
    const Row salma = patientRow(QStringLiteral("سلمى"));
    FormDialog *dialog = openFor(salma);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("فاتورة — سلمى"));
    // Inactive services offer no chip.
    EXPECT_EQ(labels(form(dialog)->serviceChips()),
              (QStringList { QStringLiteral("كشف · \u206825,000 ل.س\u2069"),
                             QStringLiteral("تنظيف · \u206860,000 ل.س\u2069") }));
    EXPECT_FALSE(form(dialog)->linesBox()->isVisible());
    // Taps on the same service raise the quantity of its line: 3 × 25,000 = 75,000 in one line,
    // not three lines of 25,000.
    for (int tap = 0; tap < 3; ++tap)
        tapService(dialog, 0);
    ASSERT_EQ(form(dialog)->draft().lines().size(), 1);
    EXPECT_TRUE(form(dialog)->linesBox()->isVisible());
    const auto amounts = form(dialog)->linesBox()->findChildren<Text *>(QStringLiteral("lineAmount"));
    ASSERT_EQ(amounts.size(), 1);
    EXPECT_EQ(amounts.at(0)->text(), QStringLiteral("75,000 ل.س"));
    EXPECT_EQ(form(dialog)->totalText()->text(), QStringLiteral("75,000 ل.س"));
    // Saving may delete the dialog or only hide it. The guard turns null on deletion, so the check
    // covers both without touching a dead pointer.
    const QPointer<FormDialog> guard(dialog);
    save(dialog);
    EXPECT_TRUE(!guard || !guard->isVisible());

    const Rows stored = invoices();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_DOUBLE_EQ(n(stored.at(0).value(QStringLiteral("total"))), 75000);
    EXPECT_DOUBLE_EQ(n(stored.at(0).value(QStringLiteral("paid"))), 75000);
    EXPECT_EQ(s(stored.at(0).value(QStringLiteral("method"))), QStringLiteral("cash"));
    // The stored line keeps the link to the service and the quantity, so its total is the product
    // and not the unit price.
    const Rows lines = db().q(QStringLiteral("SELECT * FROM cl_invoice_lines"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(s(lines.at(0).value(QStringLiteral("service_id"))), exam);
    EXPECT_EQ(i(lines.at(0).value(QStringLiteral("qty"))), 3);
    EXPECT_DOUBLE_EQ(n(lines.at(0).value(QStringLiteral("total"))), 75000);
    // The patient is read again because salma was fetched before the charge. Nothing was typed as
    // paid, so the invoice counts as fully paid and the balance stays 0.
    EXPECT_DOUBLE_EQ(n(row(QStringLiteral("cl_patients"), s(salma.value(QStringLiteral("id"))))
                           .value(QStringLiteral("balance"))),
                     0);
}

TEST_F(ChargeDialogTest, PaidNowAndDiscountDecideTotalPlaceholderAndStoredFigures)
{
    // Both services make a subtotal of 85,000. An empty paid field means all of it, while a typed
    // 0 means nothing was paid and leaves a balance of 85,000. With 5,000 off and 30,000 paid, the
    // total is 80,000 and the balance 50,000. A discount of 100,000 is stored as 85,000 with a
    // total of 0, while the placeholder shows the plain difference, -15,000.
    const struct
    {
        QString discount;
        QString paid;
        QString shownTotal;
        QString placeholder;
        double total;
        double storedDiscount;
        double storedPaid;
    } cases[] = {
        { {}, {}, QStringLiteral("85,000 ل.س"), QStringLiteral("85,000"), 85000, 0, 85000 },
        { {}, QStringLiteral("0"), QStringLiteral("85,000 ل.س"), QStringLiteral("85,000"), 85000, 0, 0 },
        { QStringLiteral("5000"), QStringLiteral("30000"), QStringLiteral("80,000 ل.س"),
          QStringLiteral("80,000"), 80000, 5000, 30000 },
        { QStringLiteral("100000"), {}, QStringLiteral("0 ل.س"), QStringLiteral("-15,000"), 0, 85000, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.discount.toStdString() + " / " + c.paid.toStdString());
        // Each case gets its own patient, so the balance starts afresh and the invoice can be
        // found by patient while those of earlier cases remain in the table.
        const Row patient = patientRow(QStringLiteral("مريض ") + c.discount + c.paid);
        FormDialog *dialog = openFor(patient);
        ASSERT_TRUE(dialog);
        tapService(dialog, 0);
        tapService(dialog, 1);
        // An empty case value leaves the field untouched instead of typing an empty text into it.
        if (!c.discount.isEmpty())
            type(field(dialog, QStringLiteral("discount")), c.discount);
        if (!c.paid.isEmpty())
            type(field(dialog, QStringLiteral("paidNow")), c.paid);
        EXPECT_EQ(form(dialog)->totalText()->text(), c.shownTotal);
        EXPECT_EQ(field(dialog, QStringLiteral("paidNow"))->lineEdit()->placeholderText(), c.placeholder);
        save(dialog);
        const std::optional<Row> stored
            = db().one(QStringLiteral("SELECT * FROM cl_invoices WHERE patient_id = ?"),
                       { patient.value(QStringLiteral("id")) });
        ASSERT_TRUE(stored);
        EXPECT_DOUBLE_EQ(n(stored->value(QStringLiteral("subtotal"))), 85000);
        EXPECT_DOUBLE_EQ(n(stored->value(QStringLiteral("discount"))), c.storedDiscount);
        EXPECT_DOUBLE_EQ(n(stored->value(QStringLiteral("total"))), c.total);
        EXPECT_DOUBLE_EQ(n(stored->value(QStringLiteral("paid"))), c.storedPaid);
        EXPECT_DOUBLE_EQ(n(row(QStringLiteral("cl_patients"), s(patient.value(QStringLiteral("id"))))
                               .value(QStringLiteral("balance"))),
                         c.total - c.storedPaid);
    }
}

TEST_F(ChargeDialogTest, NoLineIsRefusedAndStoresNothing)
{
    FormDialog *dialog = openFor(patientRow(QStringLiteral("سلمى")));
    ASSERT_TRUE(dialog);
    // Something is typed first so that the refusal can be seen to keep the user's input.
    type(field(dialog, QStringLiteral("paidNow")), QStringLiteral("100"));
    save(dialog);
    EXPECT_EQ(error(dialog), QStringLiteral("أضف خدمة واحدة على الأقل."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(field(dialog, QStringLiteral("paidNow"))->text(), QStringLiteral("100"));
    EXPECT_EQ(count(QStringLiteral("cl_invoices")), 0);
}

TEST_F(ChargeDialogTest, TheFreeLine)
{
    FormDialog *dialog = openFor(patientRow(QStringLiteral("سلمى")));
    ASSERT_TRUE(dialog);
    // A blank name adds nothing and keeps the typed price.
    type(field(dialog, QStringLiteral("freeName")), QStringLiteral("   "));
    // Arabic-Indic digits are typed; the field gives back the same number in Western digits, 350.
    type(field(dialog, QStringLiteral("freePrice")), QStringLiteral("٣٥٠"));
    click(QStringLiteral("إضافة"));
    EXPECT_TRUE(form(dialog)->draft().isEmpty());
    EXPECT_EQ(field(dialog, QStringLiteral("freePrice"))->text(), QStringLiteral("350"));
    // Only the name is typed this time: the price is still 350 from the refused attempt. The
    // spaces around the name must be gone in the stored line.
    type(field(dialog, QStringLiteral("freeName")), QStringLiteral(" تحليل "));
    click(QStringLiteral("إضافة"));
    // An empty price is 0; Enter in the name adds the line too.
    type(field(dialog, QStringLiteral("freeName")), QStringLiteral("ضماد"));
    QTest::keyClick(field(dialog, QStringLiteral("freeName"))->lineEdit(), Qt::Key_Return);
    settle();
    ASSERT_EQ(form(dialog)->draft().lines().size(), 2);
    // Both fields are emptied after a line is added. Were the price kept, the second line would
    // have taken the first one's 350 instead of 0.
    EXPECT_EQ(field(dialog, QStringLiteral("freeName"))->text(), QString());
    EXPECT_EQ(field(dialog, QStringLiteral("freePrice"))->text(), QString());
    // A line goes with its cross.
    tapService(dialog, 0);
    auto removes = form(dialog)->linesBox()->findChildren<QToolButton *>(QStringLiteral("removeLine"));
    ASSERT_EQ(removes.size(), 3);
    // The third cross belongs to the exam, which was added last. Removing another line would leave
    // its 25,000 at the top of the price-ordered query below.
    QTest::mouseClick(removes.at(2), Qt::LeftButton);
    settle();
    save(dialog);
    const Rows lines = db().q(QStringLiteral("SELECT * FROM cl_invoice_lines ORDER BY price DESC"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(s(lines.at(0).value(QStringLiteral("name"))), QStringLiteral("تحليل"));
    EXPECT_DOUBLE_EQ(n(lines.at(0).value(QStringLiteral("price"))), 350);
    // A line typed by hand has no service behind it, so the column is null.
    EXPECT_TRUE(lines.at(0).value(QStringLiteral("service_id")).isNull());
    EXPECT_EQ(s(lines.at(1).value(QStringLiteral("name"))), QStringLiteral("ضماد"));
    EXPECT_DOUBLE_EQ(n(lines.at(1).value(QStringLiteral("price"))), 0);
}

TEST_F(ChargeDialogTest, ControlEnterTwiceStoresOneInvoiceWithItsAppointmentAndVisit)
{
    const Row salma = patientRow(QStringLiteral("سلمى"));
    // The appointment comes first because the visit is started from its id; both ids are then
    // handed to the dialog to be stored with the invoice.
    const QString appt
        = clinic->book(s(salma.value(QStringLiteral("id"))), local(QStringLiteral("2025-06-02 10:00")));
    const QString visit = clinic->startVisit(s(salma.value(QStringLiteral("id"))), appt);
    FormDialog *dialog = openFor(salma, { .apptId = appt, .visitId = visit });
    ASSERT_TRUE(dialog);
    tapService(dialog, 1);
    Field *paid = field(dialog, QStringLiteral("paidNow"));
    // The dialog is made active and the field given focus before the keys are sent, so they arrive
    // as they would from someone typing there.
    QApplication::setActiveWindow(dialog);
    paid->lineEdit()->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(paid->lineEdit(), Qt::Key_Return, Qt::ControlModifier);
    // The second press follows with no settling in between, like a key hit twice in haste. It must
    // not store a second invoice.
    QTest::keyClick(paid->lineEdit(), Qt::Key_Return, Qt::ControlModifier);
    settle();
    const Rows stored = invoices();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(s(stored.at(0).value(QStringLiteral("appointment_id"))), appt);
    EXPECT_EQ(s(stored.at(0).value(QStringLiteral("visit_id"))), visit);
}

TEST_F(ChargeDialogTest, MethodChipsFollowTheAccountsOrderAndTheChosenKeyIsStored)
{
    // A QVariantMap sorts by key, giving card, cash, wallet, so the wanted order has to come from
    // the separate list. The account is set before the dialog opens and its chips are read.
    desk->account
        = { { QStringLiteral("payment_methods"),
              QVariantMap { { QStringLiteral("cash"), QStringLiteral("نقداً") },
                            { QStringLiteral("wallet"), QStringLiteral("محفظة") },
                            { QStringLiteral("card"), QStringLiteral("بطاقة") } } },
            { QStringLiteral("payment_methods_order"),
              QVariantList { QStringLiteral("wallet"), QStringLiteral("card"), QStringLiteral("cash") } } };
    FormDialog *dialog = openFor(patientRow(QStringLiteral("سلمى")));
    ASSERT_TRUE(dialog);
    ChoiceChips *chips = form(dialog)->methodChips();
    EXPECT_EQ(labels(chips),
              (QStringList { QStringLiteral("محفظة"), QStringLiteral("بطاقة"), QStringLiteral("نقداً") }));
    // Cash is chosen at the start although it stands last in this order; the selection doesn't
    // follow the first chip.
    EXPECT_EQ(chips->value(), QStringLiteral("cash"));
    tapService(dialog, 0);
    QTest::mouseClick(chips->chip(QStringLiteral("wallet")), Qt::LeftButton);
    settle();
    save(dialog);
    // The key goes into the row, not the Arabic label shown on the chip.
    EXPECT_EQ(s(invoices().value(0).value(QStringLiteral("method"))), QStringLiteral("wallet"));
}

TEST_F(ChargeDialogTest, DollarsShowTwoPlacesAndNoServicesShowTheHint)
{
    // SetUp has already added two services, and the hint needs an empty list.
    db().exec(QStringLiteral("DELETE FROM cl_services"));
    desk->workspace.insert(QStringLiteral("currency"), QStringLiteral("USD"));
    // The currency is set both in the workspace data and in Money, before the dialog opens and
    // writes its amounts.
    Money::currency = QStringLiteral("USD");
    FormDialog *dialog = openFor(patientRow(QStringLiteral("سلمى")));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->findChild<Text *>(QStringLiteral("noServices")));
    type(field(dialog, QStringLiteral("freeName")), QStringLiteral("Consultation"));
    type(field(dialog, QStringLiteral("freePrice")), QStringLiteral("12.5"));
    click(QStringLiteral("إضافة"));
    // The price was typed as 12.5, so the second decimal place comes from the formatting.
    EXPECT_EQ(field(dialog, QStringLiteral("paidNow"))->lineEdit()->placeholderText(),
              QStringLiteral("12.50"));
    EXPECT_EQ(form(dialog)->totalText()->text(), QStringLiteral("12.50 $"));
}

TEST_F(ChargeDialogTest, NothingOpensWhenTheCallerIsGone)
{
    host->hide();
    chargeDialog(host, *clinic, patientRow(QStringLiteral("سلمى")));
    // Lets an opening that was put off run before the search, so that the absence of a dialog
    // means something.
    settle();
    EXPECT_FALSE(host->window()->findChild<FormDialog *>());
}

TEST_F(ChargeDialogTest, AutomaticPrintingPrintsTheSavedInvoiceAndAFailureShowsNothing)
{
    DeskPrint(*desk).save(
        { { QStringLiteral("paper"), QStringLiteral("roll80") }, { QStringLiteral("auto"), true } });
    // The same save is run with a printer that works and one that fails. Both must store the
    // invoice and show no toast; only the failure is written to the warnings.
    const struct
    {
        FakePrintService::DialogAnswer answer;
        int jobs;
        bool noted; // the failure goes to the warnings
    } cases[] = { { FakePrintService::DialogAnswer::print, 1, false },
                  { FakePrintService::DialogAnswer::fail, 1, true } };
    int invoicesBefore = 0;
    for (const auto &c : cases) {
        fakes.printing->dialogAnswer = c.answer;
        // Made anew for each case and before the dialog opens, so it holds the warnings of this
        // save from its start.
        const WarningLog warnings;
        FormDialog *dialog = openFor(patientRow(QStringLiteral("سلمى")));
        ASSERT_TRUE(dialog);
        tapService(dialog, 0);
        const QPointer<FormDialog> guard(dialog);
        save(dialog);
        // The dialog closes at once; the invoice is stored whatever the printer does.
        EXPECT_TRUE(!guard || !guard->isVisible());
        // The count grows by one per case, to 1 and then 2, including the case where printing
        // fails.
        EXPECT_EQ(count(QStringLiteral("cl_invoices")), ++invoicesBefore);
        settle();
        EXPECT_FALSE(ToastBar::current(window.get()));
        const QString invoiceId = s(invoices().last().value(QStringLiteral("id")));
        // The warning has to carry the invoice's id and the printer's own message, so that a
        // failed print can be traced to its invoice.
        const QStringList failure { QStringLiteral("not printed"), invoiceId, fakes.printing->dialogFailure };
        if (c.noted) {
            // Printing may end after the dialog has closed, so the warning is waited for, up to
            // five seconds.
            EXPECT_TRUE(QTest::qWaitFor([&] { return warnings.has(failure); }, 5000))
                << warnings.lines().join(u'\n').toStdString();
        } else {
            EXPECT_FALSE(warnings.has({ QStringLiteral("not printed") }));
        }
    }
    // One job after both saves: the failed answer leaves none. Its name is made of the invoice
    // number, the patient and the date.
    ASSERT_TRUE(QTest::qWaitFor([this] { return fakes.printing->jobs.size() == 1; }, 5000));
    EXPECT_EQ(fakes.printing->jobs.at(0).name, QStringLiteral("فاتورة 1 - سلمى - 2025-06-02"));
    EXPECT_FALSE(fakes.printing->jobs.at(0).pdf.isEmpty());
}

TEST_F(ChargeDialogTest, WithoutAutomaticPrintingNothingPrints)
{
    // Only a real boolean true turns automatic printing on. The text "true" and the number 1 count
    // as off, just like false.
    const struct
    {
        QVariant automatic;
    } cases[] = { { false }, { QStringLiteral("true") }, { 1 } };
    for (const auto &c : cases) {
        DeskPrint(*desk).save({ { QStringLiteral("auto"), c.automatic } });
        FormDialog *dialog = openFor(patientRow(QStringLiteral("سلمى")));
        ASSERT_TRUE(dialog);
        tapService(dialog, 0);
        save(dialog);
        settle();
    }
    // All three invoices must be there, otherwise an empty job list could simply mean that nothing
    // was saved.
    EXPECT_EQ(count(QStringLiteral("cl_invoices")), 3);
    EXPECT_TRUE(fakes.printing->jobs.isEmpty());
}

TEST_F(ChargeDialogTest, TwoClicksAtTheSameSpotAddTheSameServiceTwiceAndTheDialogKeepsItsTop)
{
    manyServices();
    for (const QSize size : { QSize(1100, 680), QSize(1360, 860) }) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        settle();
        FormDialog *dialog = openFor(patientRow(QStringLiteral("سلمى")));
        ASSERT_TRUE(dialog);
        settle();
        const int top = dialog->geometry().top();
        // Taken once, before the first click. The first line makes the lines box appear, and the
        // later clicks hit the same chip only if nothing above it moves.
        const QPoint spot = spotOf(form(dialog)->serviceChips()->chip(QStringLiteral("0")));
        for (int click = 1; click <= 3; ++click) {
            clickAt(spot);
            EXPECT_EQ(dialog->geometry().top(), top) << click;
            const QList<InvoiceLine> lines = form(dialog)->draft().lines();
            // If another chip slid under the pointer, the click would add a second line; a steady
            // layout gives one line whose quantity equals the number of clicks.
            ASSERT_EQ(lines.size(), 1) << click;
            EXPECT_EQ(lines.at(0).serviceId, exam);
            EXPECT_EQ(i(lines.at(0).qty), click);
        }
        // Closed before the next size is tried, so that the next round opens and measures a new
        // dialog.
        dialog->reject();
        settle();
    }
}

TEST_F(ChargeDialogTest, TheNoLinesErrorShowsWithTheTotalAndGoesWhenALineIsAdded)
{
    manyServices();
    smallestWindow();
    FormDialog *dialog = openFor(patientRow(QStringLiteral("سلمى")));
    ASSERT_TRUE(dialog);
    settle();
    // Measured before the error appears, since showing or hiding the error box changes the
    // content's height and must not move the dialog's top edge.
    const int top = dialog->geometry().top();
    clickAt(spotOf(dialog->saveButton()));
    EXPECT_EQ(error(dialog), QStringLiteral("أضف خدمة واحدة على الأقل."));
    EXPECT_TRUE(wholeInView(dialog->errorBox()));
    EXPECT_TRUE(wholeInView(form(dialog)->totalText()));
    EXPECT_EQ(dialog->geometry().top(), top);

    // Adding a line clears the error by itself, without another press of save.
    clickAt(spotOf(form(dialog)->serviceChips()->chip(QStringLiteral("1"))));
    ASSERT_EQ(form(dialog)->draft().lines().size(), 1);
    EXPECT_EQ(error(dialog), QString());
    EXPECT_FALSE(dialog->errorBox()->isVisible());
    EXPECT_EQ(dialog->geometry().top(), top);
}

TEST_F(ChargeDialogTest, TotalAndButtonsStayInViewAsLinesAreAdded)
{
    manyServices();
    smallestWindow();
    FormDialog *dialog = openFor(patientRow(QStringLiteral("سلمى")));
    ASSERT_TRUE(dialog);
    settle();
    const int top = dialog->geometry().top();
    // Twelve lines: ten services, then two typed by hand.
    for (int index = 0; index < 10; ++index)
        clickAt(spotOf(form(dialog)->serviceChips()->chip(QString::number(index))));
    // No price is typed for these two, so they are lines of 0. They use the window click too,
    // which fails if the add button has been pushed out of reach.
    for (const QString &name : { QStringLiteral("تحليل سكر الدم"), QStringLiteral("ضماد") }) {
        type(field(dialog, QStringLiteral("freeName")), name);
        clickAt(spotOf(form(dialog)->addButton()));
    }
    ASSERT_EQ(form(dialog)->draft().lines().size(), 12);
    EXPECT_EQ(dialog->geometry().top(), top);
    // Grown down to the window's edge; the lines scroll in the dialog's body.
    EXPECT_EQ(dialog->geometry().bottom(), window->height() - 16 - 1);
    auto *body = dialog->findChild<QScrollArea *>();
    ASSERT_TRUE(body);
    // A maximum above 0 means the content is taller than the viewport, so the body really scrolls
    // and the check of the fixed parts is not passed by a short list.
    EXPECT_GT(body->verticalScrollBar()->maximum(), 0);
    // The casts give the braced list a single element type, which the loop needs to deduce it from
    // three different widget classes.
    for (const QWidget *part :
         { static_cast<QWidget *>(form(dialog)->totalText()), static_cast<QWidget *>(dialog->saveButton()),
           static_cast<QWidget *>(dialog->cancelButton()) })
        EXPECT_TRUE(wholeInView(part)) << part->objectName().toStdString();
}

TEST_F(ChargeDialogTest, AnInvoiceOfFiveLinesShowsItsTotalAndButtonsAtTheSmallestWindow)
{
    manyServices();
    smallestWindow();
    FormDialog *dialog = openFor(patientRow(QStringLiteral("سلمى")));
    ASSERT_TRUE(dialog);
    settle();
    // Exam, cleaning and the first three of the longer list; each chip's spot is taken afresh
    // before its click.
    for (int index = 0; index < 5; ++index)
        clickAt(spotOf(form(dialog)->serviceChips()->chip(QString::number(index))));
    ASSERT_EQ(form(dialog)->draft().lines().size(), 5);
    for (const QWidget *part :
         { static_cast<QWidget *>(form(dialog)->totalText()), static_cast<QWidget *>(dialog->saveButton()) })
        EXPECT_TRUE(wholeInView(part)) << part->objectName().toStdString();
}

TEST_F(ChargeDialogTest, ALongServiceNameIsCutInsideItsChip)
{
    const QString longName = QStringLiteral("زراعة سن مع ترميم العظم وتطعيم اللثة وتاج خزفي مؤقت ومتابعة "
                                            "شهرية لمدة سنة كاملة مع الصور الشعاعية اللازمة");
    // Sort 0 puts this service ahead of those from SetUp, so it is chip "0" and the exam moves to
    // "1".
    service(longName, 1500000, 0);
    FormDialog *dialog = openFor(patientRow(QStringLiteral("سلمى")));
    ASSERT_TRUE(dialog);
    settle();
    ChoiceChips *chips = form(dialog)->serviceChips();
    auto *chip = qobject_cast<ChipButton *>(chips->chip(QStringLiteral("0")));
    ASSERT_TRUE(chip);
    const QString label = longName + QStringLiteral(" · ") + isolate(Money::fmt(1500000));
    // text() stays the full label; only shownText() is cut to the width. The tooltip then gives
    // the full label back to the reader.
    EXPECT_EQ(chip->text(), label);
    EXPECT_LE(chip->width(), chips->width());
    // The cut keeps the amount's invisible isolate marks after the ellipsis; what shows ends with it.
    EXPECT_TRUE(withoutIsolates(chip->shownText()).endsWith(QStringLiteral("…")))
        << chip->shownText().toStdString();
    EXPECT_EQ(chip->toolTip(), label);
    // The short name next to it is whole, with no tooltip of its own.
    auto *exam = qobject_cast<ChipButton *>(chips->chip(QStringLiteral("1")));
    ASSERT_TRUE(exam);
    EXPECT_EQ(exam->shownText(), exam->text());
    EXPECT_TRUE(exam->toolTip().isEmpty());
    // Clicking the cut chip adds the whole name.
    clickAt(spotOf(chip));
    ASSERT_EQ(form(dialog)->draft().lines().size(), 1);
    // The draft takes the name from the service and not from the shortened text on the chip.
    EXPECT_EQ(form(dialog)->draft().lines().at(0).name, longName);
}
