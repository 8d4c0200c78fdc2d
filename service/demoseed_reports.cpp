/*
 * Sets the demo clinic's receipt note and gives the second demo patient two medical reports, a
 * sick leave and an attendance statement. Their dates are derived from the demo's own today, so
 * they stay recent relative to it.
 */
#include "accountstore.h"
#include "clinicservice.h"
#include "demoseed.h"

#include <QJsonObject>

void DemoSeed::reports(const DemoClinic &demo)
{
    AccountStore &accounts = demo.service.accounts();
    // The account is read, changed in one key and handed back whole, so its other fields go back
    // with it.
    QJsonObject account = accounts.account(demo.workspaceId);
    account.insert(QStringLiteral("receipt_note"), QStringLiteral("شكراً لثقتكم — عيادة الشفاء ترعاكم"));
    accounts.setAccount(demo.workspaceId, account);

    // The receipt note needs no patient, so it has already been stored when this returns early.
    if (demo.patientIds.size() < 2)
        return;
    // Two reports for the second patient: a sick leave last week and an attendance statement today.
    const QString patient = demo.patientIds.at(1);
    const QDate lastWeek = demo.today.addDays(-6);
    // With today on the 20th, the leave is issued on the 14th and its three rest days start that
    // same day. The report numbers 1 and 2 are fixed here, not drawn from a counter.
    ServiceSeed::put(demo.service, demo.workspaceId, QStringLiteral("cl_medical_reports"),
                     { { QStringLiteral("id"), ServiceSeed::rowId() },
                       { QStringLiteral("patient_id"), patient },
                       { QStringLiteral("number"), 1 },
                       { QStringLiteral("kind"), QStringLiteral("sick_leave") },
                       { QStringLiteral("issued_on"), lastWeek.toString(Qt::ISODate) },
                       { QStringLiteral("seen_on"), lastWeek.toString(Qt::ISODate) },
                       { QStringLiteral("rest_days"), 3 },
                       { QStringLiteral("rest_from"), lastWeek.toString(Qt::ISODate) },
                       { QStringLiteral("body"), QStringLiteral("التشخيص: التهاب لوزات حاد") } });
    ServiceSeed::put(demo.service, demo.workspaceId, QStringLiteral("cl_medical_reports"),
                     { { QStringLiteral("id"), ServiceSeed::rowId() },
                       { QStringLiteral("patient_id"), patient },
                       { QStringLiteral("number"), 2 },
                       { QStringLiteral("kind"), QStringLiteral("attendance") },
                       { QStringLiteral("issued_on"), demo.today.toString(Qt::ISODate) },
                       { QStringLiteral("seen_on"), demo.today.toString(Qt::ISODate) },
                       { QStringLiteral("from_time"), QStringLiteral("16:30") },
                       { QStringLiteral("to_time"), QStringLiteral("17:15") },
                       { QStringLiteral("addressed_to"), QStringLiteral("إدارة الجامعة") } });
}
