/*
 * Raises alerts in one pass: the double-billing notices first, whatever the role, then the results
 * of one query chosen by who is at the desk. The doctor's branch returns early, so the
 * finished-visit query runs only for everyone else. Both queries use the same UTC bounds of the
 * local day, and their alert keys end in the row's id, so a later run builds the same key for the
 * same row.
 */
#include "clinic_alerts.h"

#include "clock.h"
#include "desk.h"
#include "time_text.h"
#include "twice_billed.h"

QCoro::Task<void> clinicAlerts(Desk &desk)
{
    // Work billed twice concerns whoever is at this computer, doctor or reception.
    for (const TwiceBilled::Notice &notice : TwiceBilled::notices(desk.db()))
        desk.alert(notice.key, notice.title, notice.body);

    const auto [from, to] = dayRangeUtc(Clock::now().toLocalTime());
    if (desk.isDoctor()) {
        const Rows arrived
            = desk.db().q(QStringLiteral("SELECT a.id, a.queue_no, p.name FROM cl_appointments a "
                                         "JOIN cl_patients p ON p.id = a.patient_id "
                                         "WHERE a.status = 'arrived' AND a.starts_at BETWEEN ? AND ?"),
                          { from, to });
        for (const Row &row : arrived) {
            // A number below 1 is left out of the body: 0 gives only the waiting-list text, while
            // 7 is written into it.
            const qint64 number = i(row.value(QStringLiteral("queue_no")));
            const QString body = number < 1 ? QStringLiteral("في قائمة الانتظار.")
                                            : QStringLiteral("رقم الدور %1 — في قائمة الانتظار.").arg(number);
            desk.alert(QStringLiteral("arrived:") + s(row.value(QStringLiteral("id"))),
                       QStringLiteral("وصل ") + s(row.value(QStringLiteral("name"))), body);
        }
        co_return;
    }
    // A soft-deleted visit was never finished as far as the clinic is concerned.
    const Rows finished = desk.db().q(
        QStringLiteral("SELECT v.id, p.name FROM cl_visits v JOIN cl_patients p ON p.id = v.patient_id "
                       "WHERE v.status = 'done' AND v.deleted_at IS NULL AND v.finished_at BETWEEN ? AND ? "
                       "AND NOT EXISTS (SELECT 1 FROM cl_invoices iv WHERE iv.visit_id = v.id "
                       "AND iv.deleted_at IS NULL)"),
        { from, to });
    // A visit whose only invoice is soft-deleted still comes through here as not yet billed.
    for (const Row &row : finished) {
        desk.alert(QStringLiteral("done:") + s(row.value(QStringLiteral("id"))),
                   QStringLiteral("انتهت معاينة ") + s(row.value(QStringLiteral("name"))),
                   QStringLiteral("جاهز للفاتورة في «الصندوق والفواتير»."));
    }
}
