// The payment dialog: the prefilled amount, the refusal of an empty amount, and what it stores.
#include "billing_dialog_fixture.h"
#include "clinic/screens/billing/payment_dialog.h"

// Opens the payment form for a patient row and follows an amount from its prefilled text through
// refusal or saving to the stored payment and the patient's balance. The balance shown comes from
// the row handed in, so a test either sets it on that row or reads the row again after a charge.
class PaymentDialogTest : public BillingDialogTest
{
protected:
    FormDialog *openFor(const Row &patient)
    {
        patientPayment(host, *clinic, patient);
        return shown(QStringLiteral("paymentDialog"));
    }
};

TEST_F(PaymentDialogTest, TheAmountStartsAtTheOpenBalance)
{
    const struct
    {
        QVariant balance;
        QString prefill;
    } cases[] = {
        { 12500, QStringLiteral("12500") },
        { 1234567, QStringLiteral("1234567") },
        { 0, QString() },
        { -20, QString() },
        { QVariant(), QString() },
    };
    for (const auto &c : cases) {
        Row patient = patientRow(QStringLiteral("سلمى"));
        // Changes the row in memory and not the store, which lets a case use any balance, even a
        // null one. A large balance must appear as plain digits without separators or exponent;
        // zero, credit such as -20, and null leave the field empty.
        patient.insert(QStringLiteral("balance"), c.balance);
        FormDialog *dialog = openFor(patient);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("قبض دفعة من سلمى"));
        EXPECT_EQ(field(dialog, QStringLiteral("amount"))->text(), c.prefill)
            << c.balance.toString().toStdString();
        dialog->reject();
        // Lets the closing finish before the next pass looks for a dialog with the same object
        // name.
        settle();
    }
}

TEST_F(PaymentDialogTest, AnEmptyOrZeroAmountIsRefused)
{
    const Row patient = patientRow(QStringLiteral("سلمى"));
    FormDialog *dialog = openFor(patient);
    ASSERT_TRUE(dialog);
    // The refused dialog stays open, so the second amount is tried in the same one.
    for (const QString &amount : { QString(), QStringLiteral("0") }) {
        field(dialog, QStringLiteral("amount"))->setText(amount);
        save(dialog);
        EXPECT_EQ(error(dialog), QStringLiteral("اكتب المبلغ.")) << amount.toStdString();
        EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_EQ(count(QStringLiteral("cl_payments")), 0);
}

TEST_F(PaymentDialogTest, ASavedPaymentKeepsItsTrimmedNoteAndLowersTheBalance)
{
    const Row salma = patientRow(QStringLiteral("سلمى"));
    const QString id = s(salma.value(QStringLiteral("id")));
    InvoiceLine line;
    line.name = QStringLiteral("كشف");
    line.price = 1000;
    clinic->charge(id, { line }, QStringLiteral("cash"), 400.0);
    // Read afresh because salma was fetched before the charge and does not carry the 1000 - 400 =
    // 600 now owed.
    FormDialog *dialog = openFor(row(QStringLiteral("cl_patients"), id));
    ASSERT_TRUE(dialog);
    Field *amount = field(dialog, QStringLiteral("amount"));
    EXPECT_EQ(amount->text(), QStringLiteral("600"));
    EXPECT_TRUE(amount->lineEdit()->hasFocus());
    // Without clearing, the typed digits would join the prefilled 600 instead of replacing it.
    amount->lineEdit()->clear();
    // Arabic digits on purpose: they must be stored as the number 250.
    type(amount, QStringLiteral("٢٥٠"));
    type(field(dialog, QStringLiteral("note")), QStringLiteral("  دفعة أولى  "));
    save(dialog);
    EXPECT_FALSE(dialog->isVisible());
    const Rows payments = db().q(QStringLiteral("SELECT * FROM cl_payments"));
    ASSERT_EQ(payments.size(), 1);
    EXPECT_DOUBLE_EQ(n(payments.at(0).value(QStringLiteral("amount"))), 250);
    EXPECT_EQ(s(payments.at(0).value(QStringLiteral("note"))), QStringLiteral("دفعة أولى"));
    EXPECT_EQ(s(payments.at(0).value(QStringLiteral("method"))), QStringLiteral("cash"));
    // 600 owed less the 250 just paid.
    EXPECT_DOUBLE_EQ(n(row(QStringLiteral("cl_patients"), id).value(QStringLiteral("balance"))), 350);
}
