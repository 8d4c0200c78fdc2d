/*
 * Reads one patient's file from the local store into typed records and words those records for
 * display. load walks each query with a cursor, reading columns by position, then merges the
 * sorted invoices and payments into one account list, newest first. FileDates turns UTC texts into
 * local dates and remembers the stretch of time in which the last offset holds, so one instance
 * should serve a whole list. The remaining functions take a record or a patient row and return the
 * text, flag or amount to show.
 */
#include "patient_file_data.h"

#include "clinic/repo.h"
#include "clock.h"
#include "isolate.h"
#include "local_db.h"
#include "money.h"
#include "session.h"
#include "time_text.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

namespace {

// Only the columns the file shows, in the order they are read; the account's two lists come
// sorted by their keys.
const QString visitsSql
    = QStringLiteral("SELECT id, status, diagnosis, complaint, started_at, vitals FROM cl_visits "
                     "WHERE patient_id = ? AND deleted_at IS NULL ORDER BY started_at DESC");
// load reads these columns by index, so their order has to match the fields of FileAppointment.
const QString upcomingSql = QStringLiteral(
    "SELECT id, starts_at, status FROM cl_appointments WHERE patient_id = ? AND starts_at >= ? "
    "AND status IN ('booked','arrived','in_room') ORDER BY starts_at");
// The order is by text, as in the merge in load, and a missing issued_at becomes an empty text,
// which sorts last.
const QString invoicesSql = QStringLiteral(
    "SELECT id, number, total AS amount, paid, issued_at, 'invoice' AS kind FROM cl_invoices "
    "WHERE patient_id = ? AND deleted_at IS NULL ORDER BY COALESCE(CAST(issued_at AS TEXT), '') DESC");
const QString paymentsSql = QStringLiteral(
    "SELECT id, amount, method, paid_on, 'payment' AS kind FROM cl_payments WHERE patient_id = ? "
    "ORDER BY COALESCE(CAST(paid_on AS TEXT), '') || ' 99' DESC");

QString text(const Row &row, const char *column)
{
    return s(row.value(QLatin1String(column)));
}

// "yyyy/MM/dd" of a date, without going through a format string.
QString slashedDate(const QDate &date)
{
    // An invalid date has the year 0 and so takes this way too, which gives an empty text.
    if (date.year() < 1000 || date.year() > 9999)
        return date.toString(QStringLiteral("yyyy/MM/dd"));
    return QString::asprintf("%04d/%02d/%02d", date.year(), date.month(), date.day());
}

// A payment's day: the first ten characters of paid_on as "yyyy-MM-dd", or an invalid date.
QDate paidOnDate(const QString &paidOn)
{
    const QStringView text = QStringView(paidOn).left(10);
    const auto digit = [&](int k) {
        return text.size() > k && text.at(k).unicode() >= u'0' && text.at(k).unicode() <= u'9';
    };
    // The length is tested first because the positions after it are read without a check of their
    // own.
    const bool plain = text.size() == 10 && text.at(4) == u'-' && text.at(7) == u'-' && digit(0) && digit(1)
        && digit(2) && digit(3) && digit(5) && digit(6) && digit(8) && digit(9);
    if (!plain) // anything unusual is read by the date parser itself
        return QDate::fromString(text.toString(), QStringLiteral("yyyy-MM-dd"));
    // Digits alone do not make a date: 2024-13-40 gets this far and comes out as an invalid QDate,
    // which load shows as a dash.
    return QDate(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
}

} // namespace

// Only a valid zone with transitions is worth remembering stretches for; otherwise of converts
// through the zone each time.
FileDates::FileDates(const QTimeZone &zone)
    : m_zone(zone)
    , m_spans(zone.isValid() && zone.hasTransitions())
{ }

// Lists sorted by time mostly stay within one stretch, so the zone's transitions are looked up
// only when a moment falls outside the last one. An unreadable text gives a dash and leaves the
// remembered stretch alone.
QString FileDates::of(const QString &utc)
{
    // As parseUtc reads it, converted with the zone's own rules rather than the C library's.
    const std::optional<QDateTime> moment = utcMoment(utc);
    if (!moment)
        return QStringLiteral("—");
    const QDateTime &parsed = *moment;
    if (!m_spans)
        return slashedDate(parsed.toTimeZone(m_zone).date());
    const qint64 ms = parsed.toMSecsSinceEpoch();
    // The stretch includes m_from and excludes m_to, because at the moment of a transition the new
    // offset already holds.
    if (ms < m_from || ms >= m_to) {
        // The stretch between the zone's transitions around this time, where its offset holds.
        m_offset = m_zone.offsetFromUtc(parsed);
        const QTimeZone::OffsetData before = m_zone.previousTransition(parsed);
        const QTimeZone::OffsetData after = m_zone.nextTransition(parsed);
        // With no earlier transition the stretch reaches back without limit, and with no later one
        // it runs on the same way.
        m_from
            = before.atUtc.isValid() ? before.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        // A transition at this very time starts the stretch here.
        if (before.atUtc.isValid() && before.offsetFromUtc != m_offset)
            m_from = ms;
        m_to = after.atUtc.isValid() ? after.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    }
    // Adding the offset and reading the sum as UTC gives the local calendar day: 2024-07-01 22:30
    // UTC with an offset of 10800 seconds becomes 01:30 of the next day, shown as 2024/07/02.
    return slashedDate(QDateTime::fromMSecsSinceEpoch(ms + qint64(m_offset) * 1000, Qt::UTC).date());
}

PatientFile PatientFile::load(Clinic &clinic, const QString &patientId)
{
    LocalDb &db = clinic.session().db();
    PatientFile file;
    // Stays empty when no row has the id; the lists below are queried all the same.
    file.patient = db.find(QStringLiteral("cl_patients"), patientId);
    // The indexes follow the select list of visitsSql and the field order of FileVisit; changing
    // one means changing the other two.
    db.each(visitsSql, { patientId }, [&](const DbCursor &row) {
        file.visits << FileVisit { row.text(0), row.text(1), row.text(2),
                                   row.text(3), row.text(4), row.text(5) };
    });
    db.each(upcomingSql, { patientId, dayRangeUtc(Clock::now()).first }, [&](const DbCursor &row) {
        file.upcoming << FileAppointment { row.text(0), row.text(1), row.text(2) };
    });

    // Shared by the invoices, whose descending order suits its remembered stretch.
    FileDates dates;
    QList<AccountItem> invoices;
    db.each(invoicesSql, { patientId }, [&](const DbCursor &row) {
        const QString issuedAt = row.text(4);
        invoices << AccountItem { .invoice = true,
                                  .id = row.text(0),
                                  .number = row.whole(1),
                                  .amount = row.number(2),
                                  .paid = row.number(3),
                                  .date = dates.of(issuedAt),
                                  .sort = issuedAt };
    });
    QList<AccountItem> payments;
    db.each(paymentsSql, { patientId }, [&](const DbCursor &row) {
        // A calendar date: its first ten characters, shown again with slashes.
        const QString paidOn = row.text(3);
        // Read without any zone conversion, since a calendar date moved by an offset could land on
        // the neighbouring day.
        const QDate day = paidOnDate(paidOn);
        payments << AccountItem { .id = row.text(0),
                                  .amount = row.number(1),
                                  .method = row.text(2),
                                  .date = day.isValid() ? slashedDate(day) : QStringLiteral("—"),
                                  .sort = paidOn + QStringLiteral(" 99") };
    });

    // Both lists come sorted, greatest key first: merge them. A payment's key is its local date
    // and " 99", so it sorts above every invoice issued on that date's text.
    QList<AccountItem> &account = file.account;
    account.reserve(invoices.size() + payments.size());
    qsizetype a = 0;
    qsizetype b = 0;
    // Example: invoice keys "2024-05-03 10:00" and "2024-05-01 09:00" with the payment key
    // "2024-05-02 99" come out as invoice, payment, invoice.
    while (a < invoices.size() || b < payments.size()) {
        // With the payments used up, the loop condition guarantees an invoice is left. Equal keys
        // put the invoice first.
        const bool invoiceFirst
            = b >= payments.size() || (a < invoices.size() && !(payments.at(b).sort > invoices.at(a).sort));
        // Only the index of the chosen list advances. The items are moved out, so neither list can
        // be read for its contents afterwards.
        account << std::move(invoiceFirst ? invoices[a++] : payments[b++]);
    }
    // SQL orders texts by their bytes; should two keys compare otherwise here, sort again.
    const auto later = [](const AccountItem &x, const AccountItem &y) { return x.sort > y.sort; };
    if (!std::is_sorted(account.cbegin(), account.cend(), later))
        std::stable_sort(account.begin(), account.end(), later);
    return file;
}

// Any role but owner or manager returns early with no part shown, whatever modules the clinic has.
FileSections PatientFile::sections(Clinic &clinic, const Row &patient)
{
    FileSections shown;
    const QString role = clinic.session().userRole();
    shown.doctor = role == QStringLiteral("owner") || role == QStringLiteral("manager");
    if (!shown.doctor)
        return shown;
    shown.dental = clinic.has(QStringLiteral("dental"));
    // Tests for a small m at the start, so an empty or unknown gender still shows the part.
    shown.pregnancy = clinic.has(QStringLiteral("pregnancy")) && !text(patient, "gender").startsWith(u'm');
    // Without a readable birth date the age counts as 99.
    shown.vaccines = clinic.has(QStringLiteral("vaccines"))
        && Clinic::age(patient.value(QStringLiteral("birth_date"))).value_or(99) < 13;
    return shown;
}

// Looks at the first letter only. Anything else gives an empty text, which subtitle leaves out.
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
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

// A positive balance is the patient's debt and sets the owes flag. A credit is negated first, so
// it shows without a minus sign.
BalanceTile PatientFile::balance(const Row &patient)
{
    const double balance = n(patient.value(QStringLiteral("balance")));
    if (balance > 0)
        return { QStringLiteral("عليه"), Money::fmt(balance), true };
    if (balance < 0)
        return { QStringLiteral("الحساب"), QStringLiteral("له ") + isolate(Money::fmt(-balance)), false };
    return { QStringLiteral("الحساب"), QStringLiteral("مسدد"), false };
}

// The diagnosis wins over the complaint; a visit with neither gets a general word, so a title is
// never empty.
QString PatientFile::visitTitle(const FileVisit &visit)
{
    if (!visit.diagnosis.isEmpty())
        return visit.diagnosis;
    if (!visit.complaint.isEmpty())
        return visit.complaint;
    return QStringLiteral("زيارة");
}

QString PatientFile::localDate(const QVariant &utc, const QTimeZone &zone)
{
    const std::optional<QDateTime> moment = parseUtc(utc, zone);
    if (!moment)
        return QStringLiteral("—");
    return moment->toString(QStringLiteral("yyyy/MM/dd"));
}

// Takes the converter by reference because of updates its remembered stretch; a caller with many
// visits passes the same one along.
QString PatientFile::visitSubtitle(const FileVisit &visit, FileDates &dates)
{
    QStringList parts { isolate(dates.of(visit.startedAt)), Clinic::vitalsLine(visit.vitals) };
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

// Any status other than exactly "open" counts as closed.
bool PatientFile::isOpen(const FileVisit &visit)
{
    return visit.status == QStringLiteral("open");
}

QString PatientFile::appointmentTime(const FileAppointment &appointment)
{
    return dateFmt(parseUtc(appointment.startsAt), true);
}

QString PatientFile::statusLabel(const QVariant &status)
{
    static const QHash<QString, QString> labels {
        { QStringLiteral("booked"), QStringLiteral("محجوز") },
        { QStringLiteral("arrived"), QStringLiteral("في الانتظار") },
        { QStringLiteral("in_room"), QStringLiteral("عند الطبيب") },
        { QStringLiteral("done"), QStringLiteral("انتهى") },
        { QStringLiteral("no_show"), QStringLiteral("لم يحضر") },
        { QStringLiteral("cancelled"), QStringLiteral("ملغى") },
    };
    // An unknown status gives an empty text.
    return labels.value(s(status));
}

QString PatientFile::accountTitle(Clinic &clinic, const AccountItem &item)
{
    if (item.invoice)
        return QStringLiteral("فاتورة رقم ") + isolate(QString::number(item.number));
    return QStringLiteral("دفعة ") + clinic.methodLabel(item.method);
}

double PatientFile::unpaid(const AccountItem &item)
{
    if (!item.invoice)
        return 0;
    const double left = item.amount - item.paid;
    // Remainders up to 0.001 count as paid, as differences of doubles can leave a tiny rest: 50
    // less 49.9995 gives 0, and 50 less 20 gives 30. Overpayment gives 0 too.
    return left > 0.001 ? left : 0;
}
