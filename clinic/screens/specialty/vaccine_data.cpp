/*
 * Reads a patient's recorded doses from cl_vaccinations and adds new ones, through the local
 * database of the clinic's session.
 */
#include "vaccine_data.h"

#include "clinic/repo.h"
#include "follow_up_dates_data.h"
#include "local_db.h"
#include "session.h"
#include "time_text.h"

QHash<QString, Row> VaccineWork::given(Clinic &clinic, const QString &patientId)
{
    const Rows rows = clinic.session().db().q(
        QStringLiteral("SELECT * FROM cl_vaccinations WHERE patient_id = ? AND deleted_at IS NULL "
                       "ORDER BY given_on, created_at"),
        { patientId });
    QHash<QString, Row> byCode;
    // A later insert replaces an earlier one under the same code, so the query's order decides: of
    // two rows given on 2025/01/02 and 2025/03/02, the March one stays.
    for (const Row &row : rows) {
        const QString code = s(row.value(QStringLiteral("code")));
        if (FollowUpDates::doseOf(code))
            byCode.insert(code, row);
    }
    return byCode;
}

QString VaccineWork::give(Clinic &clinic, const QString &patientId, const QString &code, const QString &lot)
{
    // Stays a null variant when the session has no member id, so that no empty string is passed as
    // the user.
    QVariant userId;
    if (const QString id = clinic.session().memberId(); !id.isEmpty())
        userId = id;
    return clinic.session().db().insert(QStringLiteral("cl_vaccinations"),
                                        { { QStringLiteral("patient_id"), patientId },
                                          { QStringLiteral("code"), code },
                                          { QStringLiteral("given_on"), today() },
                                          { QStringLiteral("lot"), lot.trimmed() },
                                          { QStringLiteral("user_id"), userId } });
}
