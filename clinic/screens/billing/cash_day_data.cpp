/*
 * Computes the cash day's figures from the local database in one pass: the day's invoices first,
 * sums over those rows next, then separate queries for payments and the month. Invoice times are
 * compared as UTC text, payment dates as local date text, so each day or month bound is made in
 * the form its column needs.
 */
#include "cash_day_data.h"

#include "clinic/repo.h"
#include "local_db.h"
#include "session.h"
#include "time_text.h"

#include <QDateTime>

namespace {

// The UTC text of the first instant of a local calendar day.
QString startUtc(const QDate &date)
{
    return dayRangeUtc(QDateTime(date, QTime(0, 0))).first;
}

QString dateText(const QDate &date)
{
    // Year first with zero padding, so comparing these texts also compares the dates.
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

CashDay CashDay::load(const Clinic &clinic, const QDate &day)
{
    LocalDb &db = clinic.session().db();
    CashDay result;

    const auto [start, end] = dayRangeUtc(QDateTime(day, QTime(0, 0)));
    result.invoices = db.q(QStringLiteral("SELECT iv.*, p.name AS patient FROM cl_invoices iv "
                                          "JOIN cl_patients p ON p.id = iv.patient_id "
                                          "WHERE iv.deleted_at IS NULL AND iv.issued_at BETWEEN ? AND ? "
                                          "ORDER BY iv.issued_at DESC"),
                           { start, end });
    for (const Row &invoice : std::as_const(result.invoices)) {
        result.invoiced += n(invoice.value(QStringLiteral("total")));
        result.paid += n(invoice.value(QStringLiteral("paid")));
    }
    // Two invoices paid 100 and 50, plus a payment of 30 dated that day, give 180.
    result.received = result.paid
        + db.scalar(QStringLiteral("SELECT COALESCE(SUM(amount),0) FROM cl_payments WHERE paid_on = ?"),
                    { dateText(day) });

    // The month of the shown day only: from its first day up to the next month's first day.
    const QDate first(day.year(), day.month(), 1);
    // The upper bound is exclusive, so month length does not matter: 15 December 2024 gives 1
    // December up to, but not including, 1 January 2025.
    const QDate next = first.addMonths(1);
    result.month = db.scalar(QStringLiteral("SELECT COALESCE(SUM(paid),0) FROM cl_invoices "
                                            "WHERE deleted_at IS NULL AND issued_at >= ? AND issued_at < ?"),
                             { startUtc(first), startUtc(next) })
        + db.scalar(QStringLiteral("SELECT COALESCE(SUM(amount),0) FROM cl_payments "
                                   "WHERE paid_on >= ? AND paid_on < ?"),
                    { dateText(first), dateText(next) });
    return result;
}
