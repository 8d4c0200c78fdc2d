// Money: invoices with their lines, payments, and the stored patient balance that follows
// from them.
#include "clinic/repo.h"
#include "desk.h"
#include "money.h"
#include "time_text.h"

#include <cmath>

namespace {

const QString kNoLine = QStringLiteral("أضف خدمة واحدة على الأقل.");
const QString kBadQty = QStringLiteral("اكتب كمية صحيحة لا تقل عن الصفر.");
const QString kBadPrice = QStringLiteral("اكتب سعراً صحيحاً لا يقل عن الصفر.");
const QString kBadDiscount = QStringLiteral("اكتب خصماً صحيحاً لا يقل عن الصفر.");
const QString kBadPaid = QStringLiteral("اكتب المبلغ المدفوع رقماً صحيحاً لا يقل عن الصفر.");
const QString kNoAmount = QStringLiteral("اكتب المبلغ.");
const QString kBadAmount = QStringLiteral("اكتب مبلغاً صحيحاً.");

bool isAmount(double value)
{
    // The finite test is needed because infinity would pass the comparison; zero is allowed.
    return std::isfinite(value) && value >= 0;
}

// One line of an invoice as it is stored: its name, a quantity of at least 1 and its rounded total.
struct PricedLine
{
    // Points into the caller's list, which must outlive this struct; charge() reads the service id
    // and the price through it.
    const InvoiceLine *line;
    QString name;
    qint64 qty;
    double total;
};

// The lines that count (those with a name), priced; refuses a bad quantity or price.
QList<PricedLine> priceLines(const QList<InvoiceLine> &lines, double *sum)
{
    QList<PricedLine> priced;
    *sum = 0;
    for (const InvoiceLine &line : lines) {
        const QString name = line.name.trimmed();
        // Skipped before the checks, so a blank row in the dialog cannot cause a refusal, whatever
        // its quantity or price.
        if (name.isEmpty())
            continue;
        if (!isAmount(line.qty))
            throw ClinicError(kBadQty);
        if (!isAmount(line.price))
            throw ClinicError(kBadPrice);
        const qint64 given = i(line.qty);
        // A quantity of 0 passes the check above but is billed as 1.
        const qint64 qty = given > 0 ? given : 1;
        const double product = double(qty) * line.price;
        // Two finite numbers can still overflow when multiplied or added, so the product and the
        // running sum are tested before either is used.
        if (!std::isfinite(product) || !std::isfinite(*sum + product))
            throw ClinicError(kBadPrice);
        // Each line is rounded before it is added, so the subtotal follows from the line totals as
        // they are stored and not from hidden fractions.
        const double total = Money::round(product);
        *sum += total;
        priced.append({ &line, name, qty, total });
    }
    return priced;
}

Clinic::InvoiceTotals totalsOf(double sum, double discount)
{
    Clinic::InvoiceTotals totals;
    totals.subtotal = Money::round(sum);
    // The subtotal is never negative, because negative quantities and prices were refused, so the
    // bounds are in order. A discount of 150 on a subtotal of 100 becomes 100 and leaves a total
    // of 0.
    totals.discount = qBound(0.0, Money::round(discount), totals.subtotal);
    // Rounded once more because subtracting two rounded doubles can leave a tiny binary remainder.
    totals.total = Money::round(totals.subtotal - totals.discount);
    return totals;
}

} // namespace

Clinic::InvoiceTotals Clinic::invoiceTotals(const QList<InvoiceLine> &lines, double discount)
{
    double sum = 0;
    // Shares priceLines() and totalsOf() with charge(), so a total shown beforehand matches the
    // stored one. Unlike charge(), it accepts a list without any named line and gives zeros for
    // it.
    priceLines(lines, &sum);
    if (!isAmount(discount))
        throw ClinicError(kBadDiscount);
    return totalsOf(sum, discount);
}

QString Clinic::charge(const QString &patientId, const QList<InvoiceLine> &lines, const QString &method,
                       std::optional<double> paid, const QString &visitId, const QString &apptId,
                       double discount)
{
    double sum = 0;
    // Every refusal comes before the transaction opens, so a refused invoice writes nothing and
    // uses up no number.
    const QList<PricedLine> priced = priceLines(lines, &sum);
    if (priced.isEmpty())
        throw ClinicError(kNoLine);
    if (!isAmount(discount))
        throw ClinicError(kBadDiscount);
    if (paid && !isAmount(*paid))
        throw ClinicError(kBadPaid);
    // The rows are prepared without their invoice id, which is known only after the invoice itself
    // is inserted.
    Rows kept;
    for (const PricedLine &line : priced) {
        kept << Row {
            { QStringLiteral("service_id"), _orNull(line.line->serviceId) },
            { QStringLiteral("name"), line.name },
            { QStringLiteral("qty"), line.qty },
            { QStringLiteral("price"), line.line->price },
            { QStringLiteral("total"), line.total },
        };
    }

    const InvoiceTotals totals = totalsOf(sum, discount);
    const double subtotal = totals.subtotal;
    const double cut = totals.discount;
    const double total = totals.total;
    // No amount given means paid in full, while 0 means that all of it is owed. Anything above the
    // total is cut: 100 handed over for a total of 80 is stored as 80, so the surplus does not
    // become credit.
    const double received = qBound(0.0, Money::round(paid.value_or(total)), total);

    return desk.db().tx([&](Tx &tx) {
        // Read in the same transaction as the insert, so two invoices cannot take the same number.
        // Rows marked as deleted count too, so their numbers are not given out again.
        const qint64 number = i(tx.scalar(QStringLiteral("SELECT MAX(number) m FROM cl_invoices"))) + 1;
        const QString invoiceId = tx.insert(QStringLiteral("cl_invoices"),
                                            {
                                                { QStringLiteral("number"), number },
                                                { QStringLiteral("patient_id"), patientId },
                                                { QStringLiteral("visit_id"), _orNull(visitId) },
                                                { QStringLiteral("appointment_id"), _orNull(apptId) },
                                                { QStringLiteral("subtotal"), subtotal },
                                                { QStringLiteral("discount"), cut },
                                                { QStringLiteral("total"), total },
                                                { QStringLiteral("paid"), received },
                                                { QStringLiteral("method"), method },
                                                { QStringLiteral("currency"), desk.currency() },
                                                { QStringLiteral("notes"), QVariant() },
                                                { QStringLiteral("user_id"), _userId() },
                                                { QStringLiteral("issued_at"), nowUtc() },
                                            });
        // Each row is copied, so adding the invoice id leaves the prepared list as it was.
        for (Row line : kept) {
            line.insert(QStringLiteral("invoice_id"), invoiceId);
            tx.insert(QStringLiteral("cl_invoice_lines"), line);
        }
        // Has to follow the inserts, since it sums the stored rows, and sits inside the
        // transaction so that the invoice and the new balance are saved together.
        _balance(tx, patientId);
        return invoiceId;
    });
}

void Clinic::payment(const QString &patientId, const QString &method, const QString &note, double amount)
{
    // Infinity is caught here for its own message, before the rounding; NaN goes on to the check
    // below.
    if (std::isinf(amount))
        throw ClinicError(kBadAmount);
    // Rounded before the test, so an amount too small for the currency counts as no amount and is
    // refused.
    const double rounded = Money::round(amount);
    if (!(rounded > 0)) // also refuses NaN
        throw ClinicError(kNoAmount);

    desk.db().tx([&](Tx &tx) {
        // A payment belongs to the patient and not to an invoice: no invoice's paid amount
        // changes, and only the balance shows it.
        tx.insert(QStringLiteral("cl_payments"),
                  {
                      { QStringLiteral("patient_id"), patientId },
                      { QStringLiteral("amount"), rounded },
                      { QStringLiteral("method"), method },
                      { QStringLiteral("currency"), desk.currency() },
                      { QStringLiteral("paid_on"), today() },
                      { QStringLiteral("note"), note },
                      { QStringLiteral("user_id"), _userId() },
                  });
        // Runs after the insert so that the sum includes this payment.
        _balance(tx, patientId);
    });
}

void Clinic::_balance(const Tx &tx, const QString &patientId) const
{
    // The balance is worked out afresh from all the patient's rows, so calling this again gives
    // the same result. MAX with two arguments works per invoice, so one paid beyond its total
    // cannot lower the debt of another. COALESCE covers a patient without invoices, for whom SUM
    // gives NULL.
    const double owed
        = tx.scalar(QStringLiteral("SELECT COALESCE(SUM(MAX(0, total - paid)),0) v FROM cl_invoices "
                                   "WHERE patient_id = ? AND deleted_at IS NULL"),
                    { patientId });
    // For example, invoices of 100 with 40 paid and 50 with 50 paid leave 60 owed; payments of 25
    // bring the balance to 35. Payments above the debt make it negative: 80 against 60 gives -20.
    const double received
        = tx.scalar(QStringLiteral("SELECT COALESCE(SUM(amount),0) v FROM cl_payments WHERE patient_id = ?"),
                    { patientId });
    // A raw statement on purpose: the balance is the service's column and must not mark the
    // patient row as changed.
    tx.exec(QStringLiteral("UPDATE cl_patients SET balance = ? WHERE id = ?"),
            { Money::round(owed - received), patientId });
}
