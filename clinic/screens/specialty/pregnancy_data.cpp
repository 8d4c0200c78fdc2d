/*
 * Chooses, records, edits and ends a patient's pregnancies in the cl_pregnancies table. A typed
 * form goes through values first, which gives either a map of columns or a message for the user;
 * the map is then what save writes. Database access goes through the session's local store, and no
 * state is held between calls.
 */
#include "pregnancy_data.h"

#include "clinic/repo.h"
#include "digits.h"
#include "follow_up_dates_data.h"
#include "isolate.h"
#include "local_db.h"
#include "session.h"
#include "time_text.h"

namespace {

QString isoDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

qint64 count(const QString &typed)
{
    // Digits of other scripts are made Latin before the conversion to a number.
    return i(latinDigits(typed.trimmed()));
}

} // namespace

std::optional<Row> PregnancyWork::current(Clinic &clinic, const QString &patientId)
{
    // The CASE ranks active rows before all others and created_at decides only within a rank, so
    // an older active pregnancy wins over a newer ended one. Deleted rows do not take part.
    return clinic.session().db().one(
        QStringLiteral("SELECT * FROM cl_pregnancies WHERE patient_id = ? AND deleted_at IS NULL "
                       "ORDER BY CASE WHEN status = 'active' THEN 0 ELSE 1 END, created_at DESC LIMIT 1"),
        { patientId });
}

std::variant<QVariantMap, QString> PregnancyWork::values(const PregnancyInput &input)
{
    const std::optional<QDate> lmp = FollowUpDates::readTypedDate(input.lmp);
    std::optional<QDate> edd = FollowUpDates::readTypedDate(input.edd);
    // A date that was typed but cannot be read is refused rather than dropped.
    if (!input.lmp.trimmed().isEmpty() && !lmp)
        return QStringLiteral("اكتب تاريخ آخر دورة هكذا ") + isolate(QStringLiteral("2025-03-07")) + u'.';
    if (!input.edd.trimmed().isEmpty() && !edd)
        return QStringLiteral("اكتب موعد الولادة المتوقع هكذا ") + isolate(QStringLiteral("2025-03-07"))
            + u'.';
    if (!lmp && !edd)
        return QStringLiteral("اكتب تاريخ آخر دورة أو موعد الولادة المتوقع.");
    // The check above guarantees a last period here, so reading it is valid. A last period of
    // 2025-03-07 gives 2025-12-12.
    if (!edd)
        edd = FollowUpDates::dueDateFromLmp(*lmp);
    // A typed delivery date is kept even beside a last period and marks the row "manual"; "lmp" is
    // stored only when the date was computed above.
    const bool manual = !lmp || !input.edd.trimmed().isEmpty();
    // The last period is stored as NULL when it was not typed. The patient's id is not among these
    // columns; save adds it for a new row.
    return QVariantMap {
        { QStringLiteral("lmp"), lmp ? QVariant(isoDate(*lmp)) : QVariant() },
        { QStringLiteral("edd"), isoDate(*edd) },
        { QStringLiteral("edd_by"), manual ? QStringLiteral("manual") : QStringLiteral("lmp") },
        { QStringLiteral("gravida"), count(input.gravida) },
        { QStringLiteral("para"), count(input.para) },
        { QStringLiteral("abortions"), count(input.abortions) },
        { QStringLiteral("living"), count(input.living) },
        { QStringLiteral("rh"), input.rh.trimmed() },
        { QStringLiteral("risks"), input.risks.trimmed() },
        { QStringLiteral("status"), QStringLiteral("active") },
    };
}

QString PregnancyWork::save(Clinic &clinic, const QString &patientId, const QString &pregnancyId,
                            const QVariantMap &values)
{
    LocalDb &db = clinic.session().db();
    // An edit writes the given columns to the existing row and leaves patientId unused, so it does
    // not reassign the pregnancy to that patient.
    if (!pregnancyId.isEmpty()) {
        db.update(QStringLiteral("cl_pregnancies"), pregnancyId, values);
        return pregnancyId;
    }
    // The caller's map is read-only, so the patient's id is added to a copy.
    QVariantMap row = values;
    row.insert(QStringLiteral("patient_id"), patientId);
    return db.insert(QStringLiteral("cl_pregnancies"), row);
}

void PregnancyWork::end(Clinic &clinic, const QString &pregnancyId, const QString &outcome)
{
    // Only these three columns change and the row is not deleted, so current can still return it
    // when the patient has no active pregnancy.
    clinic.session().db().update(QStringLiteral("cl_pregnancies"), pregnancyId,
                                 { { QStringLiteral("status"), QStringLiteral("ended") },
                                   { QStringLiteral("ended_on"), today() },
                                   { QStringLiteral("outcome"), outcome.trimmed() } });
}
