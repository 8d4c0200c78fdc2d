// Pictures of the cash day, the services page and the money dialogs on the demo clinic.
// With HALVORA_SCREENS set to a folder, they are saved there (scripts/screens).
#include "choice_chips.h"
#include "clinic/screens/billing/billing_screen.h"
#include "clinic/screens/billing/charge_dialog.h"
#include "clinic/screens/billing/charge_form.h"
#include "clinic/screens/billing/invoice_view.h"
#include "clinic/screens/billing/payment_dialog.h"
#include "clinic/screens/billing/services_screen.h"
#include "demo_clinic_fixture.h"
#include "field.h"
#include "form_dialog.h"
#include "live.h"
#include "page_stack.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

// Opens the billing pages and dialogs on the demo clinic, brings each into a state worth seeing
// and takes a named picture of it. Pages are reached through their navigation entry and dialogs
// through the functions that open them, then found again by object name. The checks only make sure
// that the wanted page or dialog is there before it is pictured. Each test closes its dialogs
// before going on, so that the next lookup meets the new one.
class BillingGallery : public DemoClinicTest
{
protected:
    // Opens a navigation entry and returns the page on top of its stack, or null if that page is
    // of another type. ASSERT macros need a void function, so this one only records the failure
    // and callers must assert the result before using it.
    template<typename T> T *shownPage(const QString &entry)
    {
        PageStack *stack = openEntry(entry);
        T *page = stack ? qobject_cast<T *>(stack->top()) : nullptr;
        EXPECT_TRUE(page) << entry.toStdString();
        if (page) {
            // The body has no content until its data is loaded, and a picture taken earlier would
            // miss it.
            EXPECT_TRUE(QTest::qWaitFor([page] { return page->body()->content() != nullptr; }, 5000));
        }
        return page;
    }
};

TEST_F(BillingGallery, CashDayAndInvoice)
{
    openDemo();
    auto *screen = shownPage<BillingScreen>(QStringLiteral("الصندوق والفواتير"));
    ASSERT_TRUE(screen);
    picture(QStringLiteral("billing-cash-day"));

    screen->previousDay();
    QCoreApplication::processEvents();
    picture(QStringLiteral("billing-cash-day-yesterday"));
    // Back to the first day, because the invoice opened next is taken from the day on screen.
    screen->nextDay();

    // Loads the day from the store rather than from the table, to get the id of an invoice that
    // the page is showing.
    const Rows invoices = CashDay::load(Clinic(*desk), screen->day()).invoices;
    ASSERT_FALSE(invoices.isEmpty());
    showInvoice(screen, Clinic(*desk), s(invoices.last().value(QStringLiteral("id"))));
    ASSERT_TRUE(shownDialog<QDialog>(QStringLiteral("invoiceView")));
    picture(QStringLiteral("billing-invoice-view"));
    closeDialogs();
}

TEST_F(BillingGallery, InvoiceAndPaymentDialogs)
{
    openDemo();
    auto *screen = shownPage<BillingScreen>(QStringLiteral("الصندوق والفواتير"));
    ASSERT_TRUE(screen);
    chargeDialog(screen, Clinic(*desk), patientNamed(QStringLiteral("فاطمة حسن الزين")));
    auto *dialog = shownDialog<FormDialog>(QStringLiteral("chargeDialog"));
    ASSERT_TRUE(dialog);
    ChargeForm *form = dialog->findChild<ChargeForm *>();
    // Chips are keyed by their position as text. The service at 3 is clicked twice to show how a
    // repeated choice looks.
    for (const char *key : { "0", "3", "3" })
        QTest::mouseClick(form->serviceChips()->chip(QString::fromLatin1(key)), Qt::LeftButton);
    // A line that isn't in the price list, entered by name and price and added with its own
    // button.
    form->freeName()->setText(QStringLiteral("تحليل سكر الدم"));
    form->freePrice()->setText(QStringLiteral("8000"));
    QTest::mouseClick(form->addButton(), Qt::LeftButton);
    QTest::keyClicks(form->discountField()->lineEdit(), QStringLiteral("5000"));
    QTest::keyClicks(form->paidField()->lineEdit(), QStringLiteral("150000"));
    QTest::mouseClick(form->methodChips()->chip(QStringLiteral("card")), Qt::LeftButton);
    QCoreApplication::processEvents();
    picture(QStringLiteral("billing-invoice-dialog"));
    closeDialogs();

    // Empty, refused for having no line, and with twelve lines (the body scrolls; the total,
    // the error and the buttons stay in view).
    chargeDialog(screen, Clinic(*desk), patientNamed(QStringLiteral("فاطمة حسن الزين")));
    dialog = shownDialog<FormDialog>(QStringLiteral("chargeDialog"));
    ASSERT_TRUE(dialog);
    // This is a new dialog, so the form pointer from the closed one must be replaced before use.
    form = dialog->findChild<ChargeForm *>();
    QCoreApplication::processEvents();
    picture(QStringLiteral("billing-invoice-empty"));
    // Saving without a line leaves the dialog open with its error, and the same dialog is then
    // filled below.
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    picture(QStringLiteral("billing-invoice-error"));
    const int services = int(form->serviceChips()->options().size());
    // Runs until the draft itself holds twelve lines. Each service chip is used once, then free
    // lines fill the rest: with 8 services, rounds 0 to 7 click chips and round 8 adds the free
    // line numbered 9.
    for (int line = 0; form->draft().lines().size() < 12; ++line) {
        if (line < services) {
            QTest::mouseClick(form->serviceChips()->chip(QString::number(line)), Qt::LeftButton);
        } else {
            form->freeName()->setText(QStringLiteral("سطر إضافي %1").arg(line + 1));
            form->freePrice()->setText(QStringLiteral("10000"));
            QTest::mouseClick(form->addButton(), Qt::LeftButton);
        }
        // Lets the form take in the new line before the next round looks up a chip or types again.
        QCoreApplication::processEvents();
    }
    picture(QStringLiteral("billing-invoice-12-lines"));
    closeDialogs();

    patientPayment(screen, Clinic(*desk), patientNamed(QStringLiteral("أحمد محمود العلي")));
    auto *payment = shownDialog<FormDialog>(QStringLiteral("paymentDialog"));
    ASSERT_TRUE(payment);
    payment->findChild<Field *>(QStringLiteral("note"))->setText(QStringLiteral("دفعة من الرصيد"));
    picture(QStringLiteral("billing-payment-dialog"));
    closeDialogs();
}

TEST_F(BillingGallery, Services)
{
    openDemo();
    auto *screen = shownPage<ServicesScreen>(QStringLiteral("الخدمات والأسعار"));
    ASSERT_TRUE(screen);
    picture(QStringLiteral("billing-services"));
    // The new-service dialog is pictured empty and closed without saving.
    QTest::mouseClick(screen->newButton(), Qt::LeftButton);
    ASSERT_TRUE(shownDialog<FormDialog>(QStringLiteral("serviceDialog")));
    picture(QStringLiteral("billing-service-dialog"));
    closeDialogs();
}
