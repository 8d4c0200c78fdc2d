#include "dental_chart_data.h"

#include "clinic/repo.h"
#include "dental_work.h"
#include "desk.h"
#include "localdb.h"

DentalChartData loadDentalChart(Clinic &clinic, const QString &patientId)
{
    DentalChartData data;
    data.items = clinic.desk.db().q(QStringLiteral("SELECT * FROM cl_dental_items WHERE patient_id = ? AND "
                                                   "deleted_at IS NULL ORDER BY created_at"),
                                    { patientId });
    data.plan = DentalWork(clinic).openPlan(patientId);
    return data;
}
