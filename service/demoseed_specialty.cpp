// The demo clinic's pregnancy and vaccination panels: a running pregnancy for a woman of the
// base patients, and a baby boy whose schedule has doses given, late, due soon and later.
#include "clinicservice.h"
#include "demoseed.h"
#include "rowstore.h"
#include "servicetables.h"

#include <QJsonObject>

namespace {

QString isoDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

void DemoSeed::specialty(const DemoClinic &demo)
{
    using ServiceSeed::put;
    using ServiceSeed::rowId;

    const qint64 ws = demo.workspaceId;
    const QDate today = demo.today;

    // The fourth base patient is in her 22nd week.
    if (demo.patientIds.size() > 3) {
        const QDate lmp = today.addDays(-150);
        put(demo.service, ws, QStringLiteral("cl_pregnancies"),
            { { QStringLiteral("id"), rowId() },
              { QStringLiteral("patient_id"), demo.patientIds.at(3) },
              { QStringLiteral("lmp"), isoDate(lmp) },
              { QStringLiteral("edd"), isoDate(lmp.addDays(280)) },
              { QStringLiteral("edd_by"), QStringLiteral("lmp") },
              { QStringLiteral("gravida"), 2 },
              { QStringLiteral("para"), 1 },
              { QStringLiteral("abortions"), 0 },
              { QStringLiteral("living"), 1 },
              { QStringLiteral("rh"), QStringLiteral("+") },
              { QStringLiteral("risks"), QStringLiteral("سكري حملي — قياس السكر كل أسبوعين") },
              { QStringLiteral("status"), QStringLiteral("active") } });
    }

    // A baby of four months and five days: the birth doses given, one of the 2-month doses
    // missed (late), the 4-month doses due these days, the rest later.
    const QDate born = today.addMonths(-4).addDays(-5);
    const QString baby = rowId();
    put(demo.service, ws, QStringLiteral("cl_patients"),
        { { QStringLiteral("id"), baby },
          { QStringLiteral("file_no"),
            demo.service.rows().nextNumber(ws, *ServiceTables::find(QStringLiteral("cl_patients"))) },
          { QStringLiteral("name"), QStringLiteral("يامن يوسف حمدان") },
          { QStringLiteral("phone"), QStringLiteral("0977555667") },
          { QStringLiteral("gender"), QStringLiteral("m") },
          { QStringLiteral("birth_date"), isoDate(born) },
          { QStringLiteral("balance"), 0 } });
    struct Dose
    {
        const char *code;
        int daysAfterBirth;
        const char *lot;
    };
    const Dose given[] = {
        { "bcg", 1, "BC-2291" },    { "hepb-1", 1, "HB-0457" }, { "opv-0", 1, "" },
        { "dtp-1", 62, "PV-1180" }, { "ipv-1", 62, "IP-3302" },
    };
    for (const Dose &dose : given) {
        put(demo.service, ws, QStringLiteral("cl_vaccinations"),
            { { QStringLiteral("id"), rowId() },
              { QStringLiteral("patient_id"), baby },
              { QStringLiteral("code"), QString::fromLatin1(dose.code) },
              { QStringLiteral("given_on"), isoDate(born.addDays(dose.daysAfterBirth)) },
              { QStringLiteral("lot"), QString::fromLatin1(dose.lot) },
              { QStringLiteral("user_id"), demo.home.doctor.id } });
    }
}
