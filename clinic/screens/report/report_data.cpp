/*
 * Reads and writes the stored medical reports and drafts their text. reportableVisits() supplies
 * the visits to choose from, reportDraft() proposes a text for one of them, saveReport() stores
 * the finished values under a new number, and printable() fetches a saved report together with its
 * patient. All of it works on the desk's local database.
 */
#include "report_data.h"

#include "clinic/repo.h"
#include "clinic/screens/dental/dental_codes_data.h"
#include "clock.h"
#include "desk.h"
#include "local_db.h"
#include "report_words_data.h"

namespace {

// Keeps "not given" apart from an empty text: no value becomes a null QVariant.
QVariant orNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

// Builds up to three lines, for diagnosis, treatment and plan, and leaves out those without
// content. No visit, an empty id or an unknown one gives an empty text, and so does a visit with
// nothing recorded.
QString ReportWork::reportDraft(Clinic &clinic, const std::optional<QString> &visitId)
{
    if (!visitId || visitId->isEmpty())
        return {};
    LocalDb &db = clinic.desk.db();
    const std::optional<Row> visit
        = db.one(QStringLiteral("SELECT * FROM cl_visits WHERE id = ?"), { *visitId });
    if (!visit)
        return {};
    QStringList lines;
    const QString diagnosis = s(visit->value(QStringLiteral("diagnosis"))).trimmed();
    if (!diagnosis.isEmpty())
        lines << QStringLiteral("التشخيص: ") + diagnosis;
    // The treatments: the visit's dental work by title, else the names on its invoices.
    QStringList treatments;
    const Rows work
        = db.q(QStringLiteral("SELECT * FROM cl_dental_items WHERE visit_id = ? AND deleted_at IS NULL"),
               { *visitId });
    for (const Row &item : work) {
        const QString title = dentalTitle(item);
        // The same work on several teeth gives repeated titles; two items titled "Filling" are
        // named once.
        if (!treatments.contains(title))
            treatments << title;
    }
    // Invoice names are a substitute, read only if the dental work gave no treatment; otherwise
    // the same work could appear twice under different wording. Deleted invoices do not count.
    const Rows names = treatments.isEmpty()
        ? db.q(QStringLiteral("SELECT l.name FROM cl_invoice_lines l JOIN cl_invoices iv ON iv.id = "
                              "l.invoice_id WHERE iv.visit_id = ? AND iv.deleted_at IS NULL"),
               { *visitId })
        : Rows {};
    for (const Row &line : names) {
        const QString name = s(line.value(QStringLiteral("name"))).trimmed();
        if (!name.isEmpty() && !treatments.contains(name))
            treatments << name;
    }
    if (!treatments.isEmpty())
        lines << QStringLiteral("العلاج: ") + treatments.join(QStringLiteral("، "));
    const QString plan = s(visit->value(QStringLiteral("plan"))).trimmed();
    if (!plan.isEmpty())
        lines << QStringLiteral("توصيات واقتراحات: ") + plan;
    return lines.join(QLatin1Char('\n'));
}

QString ReportWork::saveReport(Clinic &clinic, const ReportValues &values)
{
    Desk &desk = clinic.desk;
    // The signed-in user is recorded as the doctor; with no user, or an empty id, the column stays
    // null.
    const QVariant doctor = desk.user ? desk.user->value(QStringLiteral("id")) : QVariant();
    const QString issuedOn = ReportWords::_ymd(Clock::now().toLocalTime().date());
    // Reading the highest number and inserting the row share one transaction, so another save on
    // this database cannot take the same number in between. The id of the new row is returned out
    // of it.
    return desk.db().tx([&](Tx &tx) {
        // An empty table gives 0 + 1 = 1. Rows marked as deleted are counted too: if number 7 is
        // the highest and is marked deleted, the next report still gets 8.
        const qint64 number
            = i(tx.scalar(QStringLiteral("SELECT COALESCE(MAX(number), 0) FROM cl_medical_reports"))) + 1;
        return tx.insert(
            QStringLiteral("cl_medical_reports"),
            { { QStringLiteral("patient_id"), values.patientId },
              { QStringLiteral("visit_id"), orNull(values.visitId) },
              { QStringLiteral("kind"), values.kind },
              { QStringLiteral("seen_on"), values.seenOn },
              { QStringLiteral("from_time"), orNull(values.fromTime) },
              { QStringLiteral("to_time"), orNull(values.toTime) },
              { QStringLiteral("rest_days"), values.restDays ? QVariant(*values.restDays) : QVariant() },
              { QStringLiteral("rest_from"), orNull(values.restFrom) },
              { QStringLiteral("addressed_to"), orNull(values.addressedTo) },
              { QStringLiteral("body"), orNull(values.body) },
              { QStringLiteral("number"), number },
              { QStringLiteral("issued_on"), issuedOn },
              { QStringLiteral("doctor_id"),
                doctor.isNull() || s(doctor).isEmpty() ? QVariant() : doctor } });
    });
}

// Newest first is relied on by newMedicalReport(), which takes the first row as the default visit.
// The list stops at 20 visits.
Rows ReportWork::reportableVisits(const Clinic &clinic, const QString &patientId)
{
    return clinic.desk.db().q(
        QStringLiteral(
            "SELECT id, started_at, diagnosis FROM cl_visits WHERE patient_id = ? AND deleted_at IS NULL "
            "ORDER BY started_at DESC LIMIT 20"),
        { patientId });
}

Rows ReportWork::reports(const Clinic &clinic, const QString &patientId)
{
    // The number settles the order of reports issued on the same day, the later one first.
    return clinic.desk.db().q(
        QStringLiteral("SELECT * FROM cl_medical_reports WHERE patient_id = ? AND deleted_at IS NULL "
                       "ORDER BY issued_on DESC, number DESC"),
        { patientId });
}

// Both rows are required, because the sentences on the paper are worded from the patient's data;
// if either is missing the result is empty.
std::optional<ReportWork::Printable> ReportWork::printable(const Clinic &clinic, const QString &reportId)
{
    std::optional<Row> report = clinic.desk.db().find(QStringLiteral("cl_medical_reports"), reportId);
    if (!report)
        return std::nullopt;
    std::optional<Row> patient = clinic.patient(s(report->value(QStringLiteral("patient_id"))));
    if (!patient)
        return std::nullopt;
    return Printable { std::move(*report), std::move(*patient) };
}
