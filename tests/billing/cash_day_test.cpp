// The cash day's loader: which invoices a day lists and the sums of its tiles.
#include "clinic/screens/billing/cash_day_data.h"
#include "clinic_fixture.h"
#include "scoped_globals.h"

#include <ctime>

// Builds a small clinic ledger by setting the clock and then charging or paying through the clinic
// object, loads a CashDay for a date and compares its list and sums with hand-computed figures.
// The clock is shared state: the helpers move it and leave it at the last time used, so each
// entry's time has to be set before the entry is written. Dates are given in local time, while
// invoices are stored in UTC, and the tests at day and month edges depend on that conversion.
class CashDayTest : public ClinicTest
{
protected:
    // An invoice written through the repository at a local time.
    QString invoiceAt(const QString &localTime, const QString &patientId, double price,
                      std::optional<double> paid = {}, const QString &method = QStringLiteral("cash"))
    {
        // charge() takes no time of its own, so the clock must be moved first for the invoice to
        // fall on the wanted day.
        setNow(localTime);
        InvoiceLine line;
        line.name = QStringLiteral("كشف");
        line.price = price;
        // An empty paid means paid in full: the 2500 invoice below adds 2500 to the paid sum,
        // while 400 given for the 1000 one adds only 400.
        return clinic->charge(patientId, { line }, method, paid);
    }

    void paymentOn(const QString &localTime, const QString &patientId, double amount)
    {
        setNow(localTime);
        clinic->payment(patientId, QStringLiteral("cash"), {}, amount);
    }

    static QStringList ids(const CashDay &day)
    {
        QStringList result;
        for (const Row &invoice : day.invoices)
            result << s(invoice.value(QStringLiteral("id")));
        return result;
    }
};

TEST_F(CashDayTest, ListsTheDaysInvoicesNewestFirstAndSumsThem)
{
    const QString salma = patient(QStringLiteral("سلمى"));
    const QString omar = patient(QStringLiteral("عمر"));
    const QString morning = invoiceAt(QStringLiteral("2025-06-02 09:10"), salma, 1000, 400);
    const QString noon = invoiceAt(QStringLiteral("2025-06-02 12:00"), omar, 2500);
    const QString deleted = invoiceAt(QStringLiteral("2025-06-02 13:00"), omar, 9000);
    // The row stays in the table with deleted_at set, so the loader itself has to leave its 9000
    // out.
    db().update(QStringLiteral("cl_invoices"), deleted, { { QStringLiteral("deleted_at"), nowUtc() } });
    invoiceAt(QStringLiteral("2025-06-01 18:00"), salma, 700);
    paymentOn(QStringLiteral("2025-06-02 15:00"), salma, 250);
    paymentOn(QStringLiteral("2025-06-01 15:00"), salma, 50);
    // An invoice whose patient row is not here is neither listed nor counted.
    invoiceAt(QStringLiteral("2025-06-02 16:00"), QStringLiteral("01MISSINGPATIENT0000000000"), 5000);

    const CashDay day = CashDay::load(*clinic, QDate(2025, 6, 2));
    EXPECT_EQ(ids(day), (QStringList { noon, morning }));
    EXPECT_EQ(s(day.invoices.at(0).value(QStringLiteral("patient"))), QStringLiteral("عمر"));
    EXPECT_DOUBLE_EQ(day.invoiced, 3500);
    // 400 paid of the morning's 1000, plus the whole 2500 of noon.
    EXPECT_DOUBLE_EQ(day.paid, 2900);
    EXPECT_DOUBLE_EQ(day.received, 3150); // with the payment without an invoice
    // This month so far: both days' paid amounts and payments (the deleted invoice was fully paid).
    EXPECT_DOUBLE_EQ(day.month, 2900 + 700 + 250 + 50 + 5000);

    // A deleted patient's invoices still count.
    db().update(QStringLiteral("cl_patients"), omar, { { QStringLiteral("deleted_at"), nowUtc() } });
    EXPECT_EQ(ids(CashDay::load(*clinic, QDate(2025, 6, 2))).size(), 2);
}

TEST_F(CashDayTest, TheMonthTileCountsTheShownDaysMonthOnly)
{
    const QString salma = patient(QStringLiteral("سلمى"));
    invoiceAt(QStringLiteral("2025-04-30 23:30"), salma, 100); // the month before
    invoiceAt(QStringLiteral("2025-05-01 00:10"), salma, 1000);
    paymentOn(QStringLiteral("2025-05-20 10:00"), salma, 30);
    invoiceAt(QStringLiteral("2025-05-31 23:50"), salma, 2000);
    invoiceAt(QStringLiteral("2025-06-01 00:05"), salma, 40000); // the month after
    paymentOn(QStringLiteral("2025-06-01 08:00"), salma, 500);

    const struct
    {
        QDate day;
        double month;
    } cases[] = {
        { QDate(2025, 5, 1), 3030 }, { QDate(2025, 5, 31), 3030 }, { QDate(2025, 6, 2), 40500 },
        { QDate(2025, 4, 30), 100 }, { QDate(2025, 3, 15), 0 },
    };
    // The whole month counts, including days after the shown one: May 1 already gives 1000 + 30 +
    // 2000 = 3030. The invoices minutes outside May go to April (100) and June (40000 + 500).
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(CashDay::load(*clinic, c.day).month, c.month) << c.day.toString().toStdString();
}

TEST_F(CashDayTest, AnEveningInvoiceInDamascusBelongsToTheNextLocalDay)
{
    const ScopedZone zone("Asia/Damascus");
    const QString salma = patient(QStringLiteral("سلمى"));
    // 21:30 UTC is 00:30 of the next day in Damascus (UTC+3).
    Clock::setNow([] { return QDateTime(QDate(2025, 6, 2), QTime(21, 30), Qt::UTC); });
    InvoiceLine line;
    line.name = QStringLiteral("كشف");
    line.price = 1000;
    const QString invoice = clinic->charge(salma, { line }, QStringLiteral("cash"));
    // Pins the stored text to UTC; otherwise the two day checks below could pass with a local time
    // in the column.
    EXPECT_EQ(text(QStringLiteral("cl_invoices"), invoice, QStringLiteral("issued_at")),
              QStringLiteral("2025-06-02 21:30:00"));
    // The local day of June 3 starts at 21:00 UTC on June 2, so this invoice is half an hour past
    // the end of June 2.
    EXPECT_TRUE(CashDay::load(*clinic, QDate(2025, 6, 2)).invoices.isEmpty());
    EXPECT_EQ(ids(CashDay::load(*clinic, QDate(2025, 6, 3))), QStringList { invoice });
}

TEST_F(CashDayTest, MissingOrUnreadableSumsCountZero)
{
    const QString salma = patient(QStringLiteral("سلمى"));
    const QString invoice = invoiceAt(QStringLiteral("2025-06-02 10:00"), salma, 1000);
    // Written by SQL because charge() would fill in real figures. The invoice must still be
    // listed, with each bad value adding 0.
    db().exec(QStringLiteral("UPDATE cl_invoices SET total = NULL, paid = 'x' WHERE id = ?"), { invoice });
    const CashDay day = CashDay::load(*clinic, QDate(2025, 6, 2));
    EXPECT_EQ(day.invoices.size(), 1);
    EXPECT_DOUBLE_EQ(day.invoiced, 0);
    EXPECT_DOUBLE_EQ(day.paid, 0);
}
