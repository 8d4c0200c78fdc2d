/*
 * Reads one patient's file from the local store as plain rows and words those rows for display.
 * load runs its queries in turn and puts invoices and payments into one account list, adding a
 * date and a sort column to its rows. The other functions work from the row or value handed to
 * them and read columns by name, so the aliases in the SQL texts, such as amount and kind, are
 * part of what they rely on.
 */
#include "patient_file.h"

#include "clinic/repo.h"
#include "clock.h"
#include "desk.h"
#include "isolate.h"
#include "money.h"
#include "timetext.h"

#include <algorithm>

namespace {

const QString visitsSql = QStringLiteral(
    "SELECT * FROM cl_visits WHERE patient_id = ? AND deleted_at IS NULL ORDER BY started_at DESC");
const QString upcomingSql
    = QStringLiteral("SELECT * FROM cl_appointments WHERE patient_id = ? AND starts_at >= ? AND status IN "
                     "('booked','arrived','in_room') ORDER BY starts_at");
// total is renamed to amount and a kind is added, so invoices and payments can stand in one list
// and still be told apart by isInvoice.
const QString invoicesSql = QStringLiteral(
    "SELECT id, number, total AS amount, paid, issued_at, 'invoice' AS kind FROM cl_invoices "
    "WHERE patient_id = ? AND deleted_at IS NULL");
const QString paymentsSql = QStringLiteral(
    "SELECT id, amount, method, paid_on, 'payment' AS kind FROM cl_payments WHERE patient_id = ?");

QString text(const Row &row, const char *column)
{
    return s(row.value(QLatin1String(column)));
}

} // namespace

PatientFile PatientFile::load(Clinic &clinic, const QString &patientId)
{
    LocalDb &db = clinic.desk.db();
    PatientFile file;
    file.patient = db.find(QStringLiteral("cl_patients"), patientId);
    file.visits = db.q(visitsSql, { patientId });
    file.upcoming = db.q(upcomingSql, { patientId, dayRangeUtc(Clock::now()).first });

    const QTimeZone zone = QTimeZone::systemTimeZone();
    Rows account;
    for (Row item : db.q(invoicesSql, { patientId })) {
        // The shown date is local while the sort key keeps the stored text: an invoice of
        // 2024-03-05 22:30 UTC reads 2024/03/06 in a zone three hours ahead.
        item.insert(QStringLiteral("date"), localDate(item.value(QStringLiteral("issued_at")), zone));
        item.insert(QStringLiteral("sort"), text(item, "issued_at"));
        account << item;
    }
    for (Row item : db.q(paymentsSql, { patientId })) {
        // A calendar date: its first ten characters, shown again with slashes.
        const QDate paidOn = QDate::fromString(text(item, "paid_on").left(10), QStringLiteral("yyyy-MM-dd"));
        // Text that is no such date shows a dash, yet the row stays in the account and sorts by
        // its raw paid_on.
        item.insert(QStringLiteral("date"),
                    paidOn.isValid() ? paidOn.toString(QStringLiteral("yyyy/MM/dd")) : QStringLiteral("—"));
        item.insert(QStringLiteral("sort"), text(item, "paid_on") + QStringLiteral(" 99"));
        account << item;
    }
    // A payment's key is its local date and " 99", so it sorts above every invoice issued on
    // that date's text.
    std::stable_sort(account.begin(), account.end(),
                     [](const Row &a, const Row &b) { return text(a, "sort") > text(b, "sort"); });
    file.account = std::move(account);
    return file;
}

// The role is settled before the modules: for other roles the flags keep their false defaults. The
// vaccines part ends at the thirteenth birthday, so an age of 12 shows it and 13 does not.
FileSections PatientFile::sections(Clinic &clinic, const Row &patient)
{
    FileSections shown;
    const QString role = clinic.desk.userRole();
    shown.doctor = role == QStringLiteral("owner") || role == QStringLiteral("manager");
    if (!shown.doctor)
        return shown;
    shown.dental = clinic.has(QStringLiteral("dental"));
    // Only a gender starting with a small m rules this part out; a patient with no recorded gender
    // keeps it.
    shown.pregnancy = clinic.has(QStringLiteral("pregnancy")) && !text(patient, "gender").startsWith(u'm');
    // Without a readable birth date the age counts as 99.
    shown.vaccines = clinic.has(QStringLiteral("vaccines"))
        && Clinic::age(patient.value(QStringLiteral("birth_date"))).value_or(99) < 13;
    return shown;
}

QString PatientFile::genderLabel(const QVariant &gender)
{
    const QString value = s(gender);
    if (value.startsWith(u'm'))
        return QStringLiteral("ذكر");
    if (value.startsWith(u'f'))
        return QStringLiteral("أنثى");
    return {};
}

QString PatientFile::subtitle(const Row &patient)
{
    QStringList parts { QStringLiteral("ملف ")
                        + isolate(QString::number(i(patient.value(QStringLiteral("file_no"))))) };
    if (const std::optional<int> age = Clinic::age(patient.value(QStringLiteral("birth_date"))))
        parts << isolate(QString::number(*age)) + QStringLiteral(" سنة");
    parts << genderLabel(patient.value(QStringLiteral("gender"))) << isolate(text(patient, "phone"));
    // A null QString equals an empty one, so a gender without a label is taken out here instead of
    // leaving two separators side by side.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

// The sign carries the meaning: above zero the patient owes, below zero the clinic does. A balance
// of -500 is formatted as 500 behind a word, and zero gives the settled text.
BalanceTile PatientFile::balance(const Row &patient)
{
    const double balance = n(patient.value(QStringLiteral("balance")));
    if (balance > 0)
        return { QStringLiteral("عليه"), Money::fmt(balance), true };
    if (balance < 0)
        return { QStringLiteral("الحساب"), QStringLiteral("له ") + isolate(Money::fmt(-balance)), false };
    return { QStringLiteral("الحساب"), QStringLiteral("مسدد"), false };
}

QString PatientFile::visitTitle(const Row &visit)
{
    for (const char *column : { "diagnosis", "complaint" }) {
        const QString value = text(visit, column);
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("زيارة");
}

QString PatientFile::localDate(const QVariant &utc, const QTimeZone &zone)
{
    const std::optional<QDateTime> moment = parseUtc(utc, zone);
    if (!moment)
        return QStringLiteral("—");
    return moment->toString(QStringLiteral("yyyy/MM/dd"));
}

QString PatientFile::visitSubtitle(const Row &visit, const QTimeZone &zone)
{
    QStringList parts { isolate(localDate(visit.value(QStringLiteral("started_at")), zone)),
                        Clinic::vitalsLine(visit.value(QStringLiteral("vitals"))) };
    // Only the vitals can drop out: localDate returns a dash for an unreadable time, so the date
    // part is not empty.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

bool PatientFile::isOpen(const Row &visit)
{
    return text(visit, "status") == QStringLiteral("open");
}

QString PatientFile::appointmentTime(const Row &appointment)
{
    return dateFmt(parseUtc(appointment.value(QStringLiteral("starts_at"))), true);
}

QString PatientFile::statusLabel(const QVariant &status)
{
    // Built once, on the first call. A status outside this table gives an empty text.
    static const QHash<QString, QString> labels {
        { QStringLiteral("booked"), QStringLiteral("محجوز") },
        { QStringLiteral("arrived"), QStringLiteral("في الانتظار") },
        { QStringLiteral("in_room"), QStringLiteral("عند الطبيب") },
        { QStringLiteral("done"), QStringLiteral("انتهى") },
        { QStringLiteral("no_show"), QStringLiteral("لم يحضر") },
        { QStringLiteral("cancelled"), QStringLiteral("ملغى") },
    };
    return labels.value(s(status));
}

bool PatientFile::isInvoice(const Row &item)
{
    return text(item, "kind") == QStringLiteral("invoice");
}

QString PatientFile::accountTitle(Clinic &clinic, const Row &item)
{
    if (isInvoice(item))
        return QStringLiteral("فاتورة رقم ")
            + isolate(QString::number(i(item.value(QStringLiteral("number")))));
    return QStringLiteral("دفعة ") + clinic.methodLabel(item.value(QStringLiteral("method")));
}

double PatientFile::unpaid(const Row &item)
{
    if (!isInvoice(item))
        return 0;
    const double left = n(item.value(QStringLiteral("amount"))) - n(item.value(QStringLiteral("paid")));
    // The tolerance swallows rounding remainders of the doubles: 100 less 99.9995 leaves 0.0005
    // and counts as paid, while 100 less 60 gives 40. An overpaid invoice gives 0 as well.
    return left > 0.001 ? left : 0;
}
