// The read-only invoice view.
#include "billing_dialog_fixture.h"
#include "clinic/screens/billing/invoice_view.h"
#include "dialogs.h"
#include "print.h"
#include "text.h"
#include "toast.h"

// Checks a read-only invoice dialog from the outside: an invoice is written through the clinic
// service, the view is opened by its id, and labels and rows are looked up by object name. The
// invoice, and in most tests its patient, must be stored before showInvoice runs, because the view
// is handed nothing but the id. The dialog appears with a delay the tests have to wait out, so
// they go through view() before reading it. Printing runs against a fake service whose job list
// and answer the last test inspects and changes.
class InvoiceViewTest : public BillingDialogTest
{
protected:
    // Leaves the exam's quantity at its default of 1, so the subtotal is 25,000 + 2 × 45,000 =
    // 115,000. The paid part is fixed at 50,000, and the two empty arguments mean no visit and no
    // appointment.
    QString invoice(const QString &patientId, double discount)
    {
        InvoiceLine exam;
        exam.name = QStringLiteral("كشف");
        exam.price = 25000;
        InvoiceLine filling;
        filling.name = QStringLiteral("حشوة");
        filling.qty = 2;
        filling.price = 45000;
        return clinic->charge(patientId, { exam, filling }, QStringLiteral("cash"), 50000.0, {}, {},
                              discount);
    }

    DeskDialog *view() const
    {
        // Searches again on every poll, since the dialog may not exist yet on the first one. After
        // two seconds without a visible dialog the result is null, so callers assert on it before
        // use.
        DeskDialog *found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                found = host->window()->findChild<DeskDialog *>(QStringLiteral("invoiceView"));
                return found && found->isVisible();
            },
            2000);
        return found && found->isVisible() ? found : nullptr;
    }

    static QString textOf(QWidget *dialog, const QString &name)
    {
        auto *text = dialog->findChild<Text *>(name);
        // A missing label gives a marker text instead of an empty string, so a test that expects
        // an empty name cannot pass because the label is absent.
        return text ? text->text() : QStringLiteral("<none>");
    }

    static QStringList texts(QWidget *row)
    {
        QStringList result;
        // A null row gives an empty list, so a row that was not found fails the comparison instead
        // of crashing the test.
        if (row) {
            for (Text *text : row->findChildren<Text *>())
                result << text->text();
        }
        return result;
    }
};

TEST_F(InvoiceViewTest, ShowsNumberTimeLinesAndFigures)
{
    const QString salma = patient(QStringLiteral("سلمى"));
    setNow(QStringLiteral("2025-06-02 10:45"));
    const QString id = invoice(salma, 5000);
    showInvoice(host, *clinic, id);
    DeskDialog *dialog = view();
    ASSERT_TRUE(dialog);
    // The number sits between Unicode isolate marks, which keep its direction apart from the
    // right-to-left text around it. They are part of the label, so the comparison has to include
    // them.
    EXPECT_EQ(textOf(dialog, QStringLiteral("invoiceTitle")), QStringLiteral("فاتورة رقم \u20681\u2069"));
    EXPECT_EQ(textOf(dialog, QStringLiteral("invoiceIssued")), QStringLiteral("2025/06/02  10:45"));
    EXPECT_EQ(textOf(dialog, QStringLiteral("invoicePatient")), QStringLiteral("سلمى"));
    QStringList all;
    for (Text *text : dialog->findChildren<Text *>())
        all << text->text();
    EXPECT_TRUE(all.contains(QStringLiteral("كشف × 1")));
    EXPECT_TRUE(all.contains(QStringLiteral("حشوة × 2")));
    // The filling's line total, 2 × 45,000, shows that the quantity is multiplied in.
    EXPECT_TRUE(all.contains(QStringLiteral("90,000 ل.س")));
    EXPECT_EQ(texts(dialog->findChild<QWidget *>(QStringLiteral("invoiceDiscount"))),
              (QStringList { QStringLiteral("حسم"), QStringLiteral("\u2212 \u20685,000 ل.س\u2069") }));
    // 115,000 less the discount of 5,000. The 50,000 paid is shown in its own row and does not
    // reduce this figure.
    EXPECT_EQ(texts(dialog->findChild<QWidget *>(QStringLiteral("invoiceTotal"))),
              (QStringList { QStringLiteral("الإجمالي"), QStringLiteral("110,000 ل.س") }));
    EXPECT_EQ(texts(dialog->findChild<QWidget *>(QStringLiteral("invoicePaid"))),
              (QStringList { QStringLiteral("المدفوع"), QStringLiteral("50,000 ل.س") }));
    // Closing may delete the dialog, which would leave the plain pointer dangling. The QPointer
    // turns null in that case, so both a deleted and a hidden dialog count as closed.
    const QPointer<DeskDialog> guard(dialog);
    click(QStringLiteral("إغلاق"));
    EXPECT_TRUE(!guard || !guard->isVisible());
}

TEST_F(InvoiceViewTest, NoDiscountNoRowAndAMissingPatientAnEmptyName)
{
    const QString id = invoice(QStringLiteral("01MISSINGPATIENT0000000000"), 0);
    showInvoice(host, *clinic, id);
    DeskDialog *dialog = view();
    ASSERT_TRUE(dialog);
    // A discount of 0 must leave the row out altogether, not show it with a zero.
    EXPECT_FALSE(dialog->findChild<QWidget *>(QStringLiteral("invoiceDiscount")));
    EXPECT_EQ(textOf(dialog, QStringLiteral("invoicePatient")), QString());
    click(QStringLiteral("إغلاق"));
}

TEST_F(InvoiceViewTest, ADeletedPatientsNameStillShows)
{
    const QString omar = patient(QStringLiteral("عمر"));
    const QString id = invoice(omar, 0);
    // Deletion here is a date set on the row, which itself stays in the table. The name can
    // therefore still be found, provided the lookup does not skip deleted patients.
    db().update(QStringLiteral("cl_patients"), omar, { { QStringLiteral("deleted_at"), nowUtc() } });
    showInvoice(host, *clinic, id);
    DeskDialog *dialog = view();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(textOf(dialog, QStringLiteral("invoicePatient")), QStringLiteral("عمر"));
    click(QStringLiteral("إغلاق"));
}

TEST_F(InvoiceViewTest, AMissingInvoiceOpensNothing)
{
    showInvoice(host, *clinic, QStringLiteral("01NOSUCHINVOICE00000000000"));
    // Gives a dialog that would open with a delay the chance to do so; checking at once could pass
    // too early.
    settle();
    EXPECT_FALSE(host->window()->findChild<QDialog *>());
}

TEST_F(InvoiceViewTest, PrintPrintsAndStaysOpenAFailureIsToldInAToast)
{
    const QString id = invoice(patient(QStringLiteral("سلمى")), 0);
    showInvoice(host, *clinic, id);
    DeskDialog *dialog = view();
    ASSERT_TRUE(dialog);
    click(QStringLiteral("طباعة"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return fakes.printing->jobs.size() == 1; }, 5000));
    // The job name joins the invoice number, the patient and the date. The number is 1 because
    // this is the first invoice in the store.
    EXPECT_EQ(fakes.printing->jobs.at(0).name, QStringLiteral("فاتورة 1 - سلمى - 2025-06-02"));
    EXPECT_FALSE(fakes.printing->jobs.at(0).pdf.isEmpty());
    EXPECT_TRUE(dialog->isVisible());

    // From here the fake refuses, so the same dialog is taken through a success and then a
    // failure.
    fakes.printing->dialogAnswer = FakePrintService::DialogAnswer::fail;
    fakes.printing->dialogFailure = QStringLiteral("الطابعة غير متصلة.");
    click(QStringLiteral("طباعة"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return ToastBar::current(window.get()) != nullptr; }, 5000));
    EXPECT_TRUE(ToastBar::current(window.get())->isError());
    EXPECT_TRUE(ToastBar::current(window.get())->message().contains(QStringLiteral("الطابعة غير متصلة.")));
    // Still the one job from the first print: the failed attempt must not add another.
    EXPECT_EQ(fakes.printing->jobs.size(), 1);
    EXPECT_TRUE(dialog->isVisible());
    click(QStringLiteral("إغلاق"));
}
