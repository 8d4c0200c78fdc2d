// The read-only invoice view.
#include "billing_dialog_fixture.h"
#include "clinic/screens/billing/invoice_view.h"
#include "widgets/dialogs.h"
#include "widgets/text.h"

class InvoiceViewTest : public BillingDialogTest
{
protected:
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
        DeskDialog *found = nullptr;
        QTest::qWaitFor(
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
        return text ? text->text() : QStringLiteral("<none>");
    }

    static QStringList texts(QWidget *row)
    {
        QStringList result;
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
    EXPECT_EQ(textOf(dialog, QStringLiteral("invoiceTitle")), QStringLiteral("فاتورة رقم 1"));
    EXPECT_EQ(textOf(dialog, QStringLiteral("invoiceIssued")), QStringLiteral("2025/06/02  10:45"));
    EXPECT_EQ(textOf(dialog, QStringLiteral("invoicePatient")), QStringLiteral("سلمى"));
    QStringList all;
    for (Text *text : dialog->findChildren<Text *>())
        all << text->text();
    EXPECT_TRUE(all.contains(QStringLiteral("كشف × 1")));
    EXPECT_TRUE(all.contains(QStringLiteral("حشوة × 2")));
    EXPECT_TRUE(all.contains(QStringLiteral("90,000 ل.س")));
    EXPECT_EQ(texts(dialog->findChild<QWidget *>(QStringLiteral("invoiceDiscount"))),
              (QStringList { QStringLiteral("حسم"), QStringLiteral("\u2212 5,000 ل.س") }));
    EXPECT_EQ(texts(dialog->findChild<QWidget *>(QStringLiteral("invoiceTotal"))),
              (QStringList { QStringLiteral("الإجمالي"), QStringLiteral("110,000 ل.س") }));
    EXPECT_EQ(texts(dialog->findChild<QWidget *>(QStringLiteral("invoicePaid"))),
              (QStringList { QStringLiteral("المدفوع"), QStringLiteral("50,000 ل.س") }));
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
    EXPECT_FALSE(dialog->findChild<QWidget *>(QStringLiteral("invoiceDiscount")));
    EXPECT_EQ(textOf(dialog, QStringLiteral("invoicePatient")), QString());
    click(QStringLiteral("إغلاق"));
}

TEST_F(InvoiceViewTest, ADeletedPatientsNameStillShows)
{
    const QString omar = patient(QStringLiteral("عمر"));
    const QString id = invoice(omar, 0);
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
    settle();
    EXPECT_FALSE(host->window()->findChild<QDialog *>());
}
