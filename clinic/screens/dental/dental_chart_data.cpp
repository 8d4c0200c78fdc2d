#include "dental_chart_data.h"

#include "clinic/repo.h"
#include "dental_data.h"
#include "desk.h"
#include "localdb.h"

namespace {

const QString dentalModeKey = QStringLiteral("dental_mode");

} // namespace

DentalChartData loadDentalChart(Clinic &clinic, const QString &patientId)
{
    DentalChartData data;
    data.items = clinic.desk.db().q(QStringLiteral("SELECT * FROM cl_dental_items WHERE patient_id = ? AND "
                                                   "deleted_at IS NULL ORDER BY created_at"),
                                    { patientId });
    data.plan = DentalWork(clinic).openPlan(patientId);
    return data;
}

std::optional<QString> storedDentalMode(Clinic &clinic)
{
    const std::optional<QVariantMap> stored = clinic.desk.db().getJson(dentalModeKey);
    if (!stored)
        return std::nullopt;
    return s(stored->value(QStringLiteral("mode")));
}

void storeDentalMode(Clinic &clinic, const QString &mode)
{
    clinic.desk.db().putJson(dentalModeKey, { { QStringLiteral("mode"), mode } });
}
