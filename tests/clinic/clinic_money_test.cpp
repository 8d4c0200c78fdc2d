// Money: invoices with discount and payment, payments, and the stored patient balance.
#include "clinic_fixture.h"

#include <cmath>
#include <limits>

namespace {

using ClinicMoneyTest = ClinicTest;

// Exercises the clinic's money rules on a real store: how an invoice is rounded, capped and
// written, which figures are refused and with what message, and how invoices and payments together
// make up a patient's balance. Most tests walk a table of cases against one patient, so invoice
// numbers and balances carry over from case to case. Refusals are checked to leave no rows and
// send no notice, while a successful write sends a single one. The two constants feed the refusal
// tests with values that slip past a plain comparison with zero.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

InvoiceLine line(const QString &name, double qty, double price, const QString &service = {})
{
    // The struct takes the service first, while this helper takes it last so that it can be left
    // out; the order here must follow the struct.
    return InvoiceLine { service, name, qty, price };
}

TEST_F(ClinicMoneyTest, ChargeStoresTheAmounts)
{
    // The three columns of a stored line that the cases compare. The quantity is whole here
    // although a line is charged with a double.
    struct StoredLine
    {
        QString name;
        qint64 qty;
        double total;
    };
    const struct
    {
        QString name;
        // Decides the rounding: SYP amounts have no decimals and USD amounts have two.
        QString currency;
        // Lines whose name is blank are dropped, not refused, as long as another remains: 2 × 250
        // and 100 give 600, and the blank line of 5 × 999 adds nothing. Names are trimmed before
        // they are stored.
        QList<InvoiceLine> lines;
        // No value means paid in full, which differs from 0, meaning nothing was paid.
        std::optional<double> paid;
        double discount;
        // The sum of the line totals after rounding. In dollars 3 × 0.1 gives 0.30 and 1.005 gives
        // 1.01, together 1.31. The nearest double to 1.005 lies slightly below it, so rounding the
        // raw binary value would give 1.00 instead.
        double subtotal;
        // The discount as stored: rounded, and never above the subtotal. A request of 1500 on 1000
        // is cut to 1000, 0.6 pounds becomes 1, and 0.015 dollars becomes 0.02.
        double cut;
        // Subtotal less the stored discount, not the one asked for: 3 × 333.5 = 1000.5 is rounded
        // to 1001, and taking off 1 leaves 1000.
        double total;
        // The paid amount as stored, rounded and capped at the total: 5000 against a total of 1000
        // is kept as 1000, and 500.4 pounds as 500.
        double received;
        // Quantities are stored whole: 0 counts as 1, and 2.6 becomes 3, so the line costs 300 and
        // not 260.
        QList<StoredLine> stored;
    } cases[] = {
        { QStringLiteral("quantity 0 counts as 1"),
          QStringLiteral("SYP"),
          { line(QStringLiteral("كشف"), 0, 1000) },
          std::nullopt,
          0,
          1000,
          0,
          1000,
          1000,
          { { QStringLiteral("كشف"), 1, 1000 } } },
        { QStringLiteral("discount above the subtotal"),
          QStringLiteral("SYP"),
          { line(QStringLiteral("كشف"), 1, 1000) },
          std::nullopt,
          1500,
          1000,
          1000,
          0,
          0,
          { { QStringLiteral("كشف"), 1, 1000 } } },
        { QStringLiteral("several lines, part paid"),
          QStringLiteral("SYP"),
          { line(QStringLiteral("تنظيف"), 2, 250), line(QStringLiteral("  صورة  "), 1, 100),
            line(QStringLiteral("   "), 5, 999) },
          200,
          100,
          600,
          100,
          500,
          200,
          { { QStringLiteral("تنظيف"), 2, 500 }, { QStringLiteral("صورة"), 1, 100 } } },
        { QStringLiteral("paid above the total"),
          QStringLiteral("SYP"),
          { line(QStringLiteral("كشف"), 1, 1000) },
          5000,
          0,
          1000,
          0,
          1000,
          1000,
          { { QStringLiteral("كشف"), 1, 1000 } } },
        { QStringLiteral("nothing paid"),
          QStringLiteral("SYP"),
          { line(QStringLiteral("كشف"), 1, 1000) },
          0,
          0,
          1000,
          0,
          1000,
          0,
          { { QStringLiteral("كشف"), 1, 1000 } } },
        { QStringLiteral("whole quantities"),
          QStringLiteral("SYP"),
          { line(QStringLiteral("حقنة"), 2.6, 100) },
          std::nullopt,
          0,
          300,
          0,
          300,
          300,
          { { QStringLiteral("حقنة"), 3, 300 } } },
        { QStringLiteral("pounds have no fractions"),
          QStringLiteral("SYP"),
          { line(QStringLiteral("دواء"), 3, 333.5) },
          500.4,
          0.6,
          1001,
          1,
          1000,
          500,
          { { QStringLiteral("دواء"), 3, 1001 } } },
        { QStringLiteral("cents are decimal"),
          QStringLiteral("USD"),
          { line(QStringLiteral("a"), 3, 0.1), line(QStringLiteral("b"), 1, 1.005) },
          std::nullopt,
          0.015,
          1.31,
          0.02,
          1.29,
          1.29,
          { { QStringLiteral("a"), 3, 0.3 }, { QStringLiteral("b"), 1, 1.01 } } },
    };
    const QString p = patient(QStringLiteral("سامي"));
    // One open visit serves all cases, and each invoice is expected to carry its id.
    const QString visit = clinic->startVisit(p);
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The currency lives in the workspace settings and in a static of Money. Both are set so
        // that they agree during the charge.
        desk->workspace.insert(QStringLiteral("currency"), c.currency);
        Money::currency = c.currency;
        notices = 0;
        const QString id
            = clinic->charge(p, c.lines, QStringLiteral("card"), c.paid, visit, QString(), c.discount);
        // An invoice writes several rows, yet the views are told once.
        EXPECT_EQ(notices, 1);
        const Row invoice = row(QStringLiteral("cl_invoices"), id);
        // Numbers run on from 1 without a gap across the cases, whatever the currency.
        EXPECT_EQ(i(invoice.value(QStringLiteral("number"))), ++number);
        EXPECT_DOUBLE_EQ(n(invoice.value(QStringLiteral("subtotal"))), c.subtotal);
        EXPECT_DOUBLE_EQ(n(invoice.value(QStringLiteral("discount"))), c.cut);
        EXPECT_DOUBLE_EQ(n(invoice.value(QStringLiteral("total"))), c.total);
        EXPECT_DOUBLE_EQ(n(invoice.value(QStringLiteral("paid"))), c.received);
        EXPECT_EQ(s(invoice.value(QStringLiteral("method"))), QStringLiteral("card"));
        EXPECT_EQ(s(invoice.value(QStringLiteral("currency"))), c.currency);
        EXPECT_EQ(s(invoice.value(QStringLiteral("user_id"))), QStringLiteral("doc"));
        // No case moves the fixture's clock, so the issue time is the same for every invoice.
        EXPECT_EQ(s(invoice.value(QStringLiteral("issued_at"))), QStringLiteral("2025-06-02 07:00:00"));
        EXPECT_EQ(s(invoice.value(QStringLiteral("visit_id"))), visit);
        // Neither an appointment nor a note was given, and both are stored as null, not as empty
        // text.
        EXPECT_TRUE(invoice.value(QStringLiteral("appointment_id")).isNull());
        EXPECT_TRUE(invoice.value(QStringLiteral("notes")).isNull());

        // Sorted by rowid, that is by order of insertion, so the stored lines can be compared with
        // the expected ones by position.
        const Rows lines = db().q(
            QStringLiteral("SELECT * FROM cl_invoice_lines WHERE invoice_id = ? ORDER BY rowid"), { id });
        // Has to be an assertion that stops the test, because the loop below uses the same index
        // on both lists.
        ASSERT_EQ(lines.size(), c.stored.size());
        for (qsizetype k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(s(lines[k].value(QStringLiteral("name"))), c.stored[k].name);
            EXPECT_EQ(i(lines[k].value(QStringLiteral("qty"))), c.stored[k].qty);
            EXPECT_DOUBLE_EQ(n(lines[k].value(QStringLiteral("total"))), c.stored[k].total);
        }
    }
}

TEST_F(ClinicMoneyTest, ChargeRefusesBadFigures)
{
    const QString noLine = QStringLiteral("أضف خدمة واحدة على الأقل.");
    const QString badQty = QStringLiteral("اكتب كمية صحيحة لا تقل عن الصفر.");
    const QString badPrice = QStringLiteral("اكتب سعراً صحيحاً لا يقل عن الصفر.");
    const QString badDiscount = QStringLiteral("اكتب خصماً صحيحاً لا يقل عن الصفر.");
    const QString badPaid = QStringLiteral("اكتب المبلغ المدفوع رقماً صحيحاً لا يقل عن الصفر.");
    // A valid line, used where the discount or the paid amount should be the sole reason for
    // refusal, and once beside a bad line to show that one bad line refuses the whole invoice.
    const InvoiceLine good = line(QStringLiteral("كشف"), 1, 1000);
    const struct
    {
        // A list with nothing but blank names counts as empty. A quantity of -2 is refused
        // although 0 is accepted as 1. For 10 × 1e308 both factors are finite, but the product is
        // beyond the range of a double, and the refusal names the price.
        QList<InvoiceLine> lines;
        // Absent in the cases about lines and discount, so no paid amount can be the cause there.
        std::optional<double> paid;
        double discount;
        QString message;
    } cases[] = {
        { {}, std::nullopt, 0, noLine },
        { { line(QStringLiteral("  "), 1, 100) }, std::nullopt, 0, noLine },
        { { good, line(QStringLiteral("ضماد"), 1, -1) }, std::nullopt, 0, badPrice },
        { { line(QStringLiteral("ضماد"), 1, kNaN) }, std::nullopt, 0, badPrice },
        { { line(QStringLiteral("ضماد"), 1, kInf) }, std::nullopt, 0, badPrice },
        { { line(QStringLiteral("ضماد"), 10, 1e308) }, std::nullopt, 0, badPrice },
        { { line(QStringLiteral("ضماد"), -2, 100) }, std::nullopt, 0, badQty },
        { { line(QStringLiteral("ضماد"), kNaN, 100) }, std::nullopt, 0, badQty },
        { { line(QStringLiteral("ضماد"), kInf, 100) }, std::nullopt, 0, badQty },
        { { good }, std::nullopt, -5, badDiscount },
        { { good }, std::nullopt, kNaN, badDiscount },
        { { good }, std::nullopt, kInf, badDiscount },
        { { good }, -1, 0, badPaid },
        { { good }, kNaN, 0, badPaid },
        { { good }, kInf, 0, badPaid },
    };
    const QString p = patient(QStringLiteral("سامي"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        notices = 0;
        // The message is compared in full, so a figure refused for the wrong reason fails the
        // case.
        EXPECT_EQ(refusal([&] {
                      clinic->charge(p, c.lines, QStringLiteral("cash"), c.paid, QString(), QString(),
                                     c.discount);
                  }),
                  c.message);
        EXPECT_EQ(notices, 0);
        // No case may store anything, so the count stays at zero through the whole loop and needs
        // no reset.
        EXPECT_EQ(count(QStringLiteral("cl_invoices")), 0);
        EXPECT_EQ(count(QStringLiteral("cl_invoice_lines")), 0);
    }
}

TEST_F(ClinicMoneyTest, PaymentRefusesEmptyAmounts)
{
    const struct
    {
        // The amount is rounded to the currency before it is judged: 0.4 pounds becomes 0 and is
        // refused like an empty field. NaN gets that same message, while infinity gets one of its
        // own.
        double amount;
        QString message;
    } cases[] = {
        { 0, QStringLiteral("اكتب المبلغ.") },
        { -250, QStringLiteral("اكتب المبلغ.") },
        { kNaN, QStringLiteral("اكتب المبلغ.") },
        { 0.4, QStringLiteral("اكتب المبلغ.") }, // below one pound
        { kInf, QStringLiteral("اكتب مبلغاً صحيحاً.") },
    };
    const QString p = patient(QStringLiteral("سامي"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.amount);
        notices = 0;
        EXPECT_EQ(refusal([&] { clinic->payment(p, QStringLiteral("cash"), QString(), c.amount); }),
                  c.message);
        EXPECT_EQ(notices, 0);
        EXPECT_EQ(count(QStringLiteral("cl_payments")), 0);
    }
}

TEST_F(ClinicMoneyTest, PaymentIsWrittenWithTheLocalDate)
{
    setNow(QStringLiteral("2025-06-02 00:30")); // still 1 June in UTC
    const QString p = patient(QStringLiteral("سامي"));
    notices = 0;
    clinic->payment(p, QStringLiteral("sham_cash"), QStringLiteral("دفعة على الحساب"), 250.4);
    EXPECT_EQ(notices, 1);
    const Rows payments = db().q(QStringLiteral("SELECT * FROM cl_payments"));
    ASSERT_EQ(payments.size(), 1);
    const Row &pay = payments.first();
    EXPECT_EQ(s(pay.value(QStringLiteral("patient_id"))), p);
    // 250.4 is rounded to whole pounds before it is stored.
    EXPECT_DOUBLE_EQ(n(pay.value(QStringLiteral("amount"))), 250);
    EXPECT_EQ(s(pay.value(QStringLiteral("method"))), QStringLiteral("sham_cash"));
    EXPECT_EQ(s(pay.value(QStringLiteral("currency"))), QStringLiteral("SYP"));
    // The payment's day is the local one: at half past midnight the UTC date would still put it on
    // the day before.
    EXPECT_EQ(s(pay.value(QStringLiteral("paid_on"))), QStringLiteral("2025-06-02"));
    EXPECT_EQ(s(pay.value(QStringLiteral("note"))), QStringLiteral("دفعة على الحساب"));
    EXPECT_EQ(s(pay.value(QStringLiteral("user_id"))), QStringLiteral("doc"));
    // With no invoice to set it against, the payment becomes credit, which is a negative balance.
    EXPECT_DOUBLE_EQ(n(row(QStringLiteral("cl_patients"), p).value(QStringLiteral("balance"))), -250);
}

TEST_F(ClinicMoneyTest, BalanceAfterEachStep)
{
    const QString p = patient(QStringLiteral("سامي"));
    const QString other = patient(QStringLiteral("ليلى"));
    // Taken before any money moves, to compare the edit stamps at the end.
    const Row untouched = row(QStringLiteral("cl_patients"), p);
    // Reads the column with its own query. The result is used without a check, so the id must
    // belong to an existing patient.
    const auto dirtyOf = [&](const QString &id) {
        return db()
            .one(QStringLiteral("SELECT _dirty FROM cl_patients WHERE id = ?"), { id })
            ->value(QStringLiteral("_dirty"));
    };
    const QVariant untouchedDirty = dirtyOf(p);
    setNow(QStringLiteral("2025-06-02 09:05")); // a stamped write would show a new updated_at
    // Kept outside the table because the first step creates the invoice and the last one deletes
    // it.
    QString firstInvoice;
    // Each balance is the running result of all steps so far, so the steps cannot be reordered or
    // run alone. 1000 with 400 paid leaves 600, a payment of 250 leaves 350, the invoice paid in
    // full adds nothing, and 500 more gives -150.
    const struct
    {
        QString step;
        std::function<void()> action;
        double balance;
    } steps[] = {
        { QStringLiteral("invoice 1000, 400 paid"),
          [&] {
              firstInvoice
                  = clinic->charge(p, { line(QStringLiteral("كشف"), 1, 1000) }, QStringLiteral("cash"), 400);
          },
          600 },
        { QStringLiteral("payment 250"), [&] { clinic->payment(p, QStringLiteral("cash"), QString(), 250); },
          350 },
        { QStringLiteral("invoice paid in full"),
          [&] { clinic->charge(p, { line(QStringLiteral("صورة"), 1, 500) }, QStringLiteral("cash")); }, 350 },
        { QStringLiteral("another patient's invoice"),
          [&] { clinic->charge(other, { line(QStringLiteral("كشف"), 1, 9000) }, QStringLiteral("cash"), 0); },
          350 },
        { QStringLiteral("payment 500 leaves credit"),
          [&] { clinic->payment(p, QStringLiteral("cash"), QString(), 500); }, -150 },
        { QStringLiteral("deleted invoice no longer owed"),
          [&] {
              // With this invoice gone its open 600 no longer counts. What remains is an invoice
              // paid in full and payments of 250 + 500 + 50, hence -800. Taking just the new 50
              // off the old balance would give -200, so the figure must be worked out again from
              // the rows.
              db().remove(QStringLiteral("cl_invoices"), firstInvoice);
              clinic->payment(p, QStringLiteral("cash"), QString(), 50);
          },
          -800 },
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step.toStdString());
        step.action();
        EXPECT_DOUBLE_EQ(n(row(QStringLiteral("cl_patients"), p).value(QStringLiteral("balance"))),
                         step.balance);
    }
    // The other patient owes the full 9000 and is untouched by the first patient's steps.
    EXPECT_DOUBLE_EQ(n(row(QStringLiteral("cl_patients"), other).value(QStringLiteral("balance"))), 9000);

    // The balance is the service's column: writing it leaves the row's edit stamps alone.
    const Row after = row(QStringLiteral("cl_patients"), p);
    // The clock was moved on before the steps, so an equal time here means that none of the
    // balance writes stamped the row.
    EXPECT_EQ(after.value(QStringLiteral("updated_at")), untouched.value(QStringLiteral("updated_at")));
    EXPECT_EQ(dirtyOf(p), untouchedDirty);
}

TEST_F(ClinicMoneyTest, ChargeFromTheQueueKeepsTheAppointment)
{
    const QString p = patient(QStringLiteral("سامي"));
    const QString appt = clinic->book(p, local(QStringLiteral("2025-06-02 10:00")));
    // Charged before any visit exists, so the visit argument is empty and the appointment is the
    // invoice's one link to the queue.
    const QString invoice = clinic->charge(p, { line(QStringLiteral("كشف"), 1, 1000) },
                                           QStringLiteral("cash"), std::nullopt, QString(), appt, 0);
    const Row stored = row(QStringLiteral("cl_invoices"), invoice);
    EXPECT_EQ(s(stored.value(QStringLiteral("appointment_id"))), appt);
    EXPECT_TRUE(stored.value(QStringLiteral("visit_id")).isNull());
    // The visit started later for that appointment takes the invoice.
    clinic->arrive(appt);
    // Starting the visit with the appointment's id is what lets the service find the earlier
    // invoice and write the visit into it.
    const QString visit = clinic->startVisit(p, appt);
    EXPECT_EQ(text(QStringLiteral("cl_invoices"), invoice, QStringLiteral("visit_id")), visit);
}

} // namespace
