#include "accountstore.h"
#include "clinicservice.h"
#include "rowstore.h"
#include "service_client.h"
#include "test_service.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

TEST(ServiceDemo, DemoClinicHasSomethingToShowAndSeedsOnce)
{
    TestService service;
    const QStringList accounts = ServiceSeed::demo(service.service());
    EXPECT_EQ(ServiceSeed::demo(service.service()), accounts); // a second start keeps the data
    ASSERT_EQ(accounts.size(), 4);
    EXPECT_TRUE(accounts.at(1).contains(QStringLiteral("salma@demo.clinic / salma-2025")));

    ServiceClient client(service.url());
    const auto choose = client.post(QStringLiteral("pair"),
                                    { { QStringLiteral("email"), QStringLiteral("karim@demo.clinic") },
                                      { QStringLiteral("password"), QStringLiteral("karim-2025") } });
    EXPECT_EQ(choose.status, 409);
    EXPECT_EQ(choose.json.value(QStringLiteral("pharmacies")).toArray().size(), 2);

    const auto paired = client.post(QStringLiteral("pair"),
                                    { { QStringLiteral("email"), QStringLiteral("rana@demo.clinic") },
                                      { QStringLiteral("password"), QStringLiteral("rana-2025") } });
    ASSERT_EQ(paired.status, 200);
    client.setToken(paired.json.value(QStringLiteral("token")).toString());
    const auto page = client.get(QStringLiteral("changes"));
    const QJsonObject rows = page.json.value(QStringLiteral("rows")).toObject();
    // The base twelve, the dental chart's four-year-old and the baby of the vaccination card.
    EXPECT_EQ(rows.value(QStringLiteral("cl_patients")).toArray().size(), 12 + 1 + 1);
    // The demo's pregnancy and the baby's doses are medical rows: reception does not receive them.
    EXPECT_TRUE(rows.value(QStringLiteral("cl_pregnancies")).toArray().isEmpty());
    EXPECT_TRUE(rows.value(QStringLiteral("cl_vaccinations")).toArray().isEmpty());
    EXPECT_EQ(rows.value(QStringLiteral("cl_services")).toArray().size(), 9); // one of them inactive
    // Today's eight of the base book, the front desk's eleven (today, tomorrow, yesterday) and
    // the patient file's two upcoming ones.
    EXPECT_EQ(rows.value(QStringLiteral("cl_appointments")).toArray().size(), 8 + 11 + 2);
    EXPECT_EQ(page.json.value(QStringLiteral("members")).toArray().size(), 3);
    // The first patient's teeth: findings, work present before, the plan's work and an
    // appliance (12 items), and six items each on a child's primary and mixed teeth; five of
    // the services are dental work with their code.
    const qint64 demoWorkspace
        = service.service().accounts().workspaceBySlug(ServiceSeed::demoSpec().slug).value_or(0);
    EXPECT_EQ(service.service().rows().count(demoWorkspace, QStringLiteral("cl_dental_items")), 12 + 12);
    EXPECT_EQ(service.service().rows().count(demoWorkspace, QStringLiteral("cl_treatment_plans")), 1);
    int coded = 0;
    for (const QJsonValue &row : rows.value(QStringLiteral("cl_services")).toArray())
        coded += row.toObject().value(QStringLiteral("code")).toString().isEmpty() ? 0 : 1;
    EXPECT_EQ(coded, 5);
    // The dental patient's first gum exam and its re-evaluation, on a later page.
    int perioCharts = rows.value(QStringLiteral("cl_perio_charts")).toArray().size();
    for (QJsonValue next = page.json.value(QStringLiteral("next")); next.isObject();) {
        const auto more = client.get(
            QStringLiteral("changes"),
            { { "resume", QJsonDocument(next.toObject()).toJson(QJsonDocument::Compact).toStdString() } });
        ASSERT_EQ(more.status, 200);
        perioCharts += more.json.value(QStringLiteral("rows"))
                           .toObject()
                           .value(QStringLiteral("cl_perio_charts"))
                           .toArray()
                           .size();
        next = more.json.value(QStringLiteral("next"));
    }
    EXPECT_EQ(perioCharts, 2);
    double owed = 0;
    for (const QJsonValue &patient : rows.value(QStringLiteral("cl_patients")).toArray())
        owed += patient.toObject().value(QStringLiteral("balance")).toDouble();
    // The charged visit partly paid (65,000) less a payment towards it (30,000), and the cash
    // desk's open invoices: 23,000, 5,000 and 150,000; the patient file's second invoice
    // (40,000 left) less its two later payments (25,000). The implant's invoice is paid.
    EXPECT_EQ(owed, 213000 + 15000);
    EXPECT_EQ(client.get(QStringLiteral("notices")).json.value(QStringLiteral("unread")).toInt(), 2);
}

namespace {

// Every stored row of a table of the workspace, as the service keeps it.
QList<QJsonObject> rowsOf(TestService &service, qint64 workspaceId, const QString &table)
{
    RowStore &rows = service.service().rows();
    QList<QJsonObject> out;
    for (const SequencedRow &row :
         rows.changedRows(workspaceId, table, 0, rows.currentSeq(workspaceId), 100000))
        out << row.row;
    return out;
}

} // namespace

TEST(ServiceDemo, DemoRecordsHangTogether)
{
    TestService service;
    ServiceSeed::demo(service.service());
    const qint64 ws = service.service().accounts().workspaceBySlug(ServiceSeed::demoSpec().slug).value_or(0);
    ASSERT_GT(ws, 0);
    const QList<QJsonObject> patients = rowsOf(service, ws, QStringLiteral("cl_patients"));
    const QList<QJsonObject> visits = rowsOf(service, ws, QStringLiteral("cl_visits"));
    const QList<QJsonObject> appointments = rowsOf(service, ws, QStringLiteral("cl_appointments"));

    // One file number per patient.
    QHash<qint64, QString> files;
    for (const QJsonObject &patient : patients) {
        const qint64 fileNo = patient.value(QStringLiteral("file_no")).toInteger();
        EXPECT_GE(fileNo, 1);
        EXPECT_FALSE(files.contains(fileNo))
            << fileNo << ": " << files.value(fileNo).toStdString() << " and "
            << patient.value(QStringLiteral("name")).toString().toStdString();
        files.insert(fileNo, patient.value(QStringLiteral("name")).toString());
    }
    EXPECT_EQ(files.size(), patients.size());

    // The patient with the doctor now: her open visit is her appointment's visit.
    QStringList inRoom;
    for (const QJsonObject &appointment : appointments) {
        if (appointment.value(QStringLiteral("status")).toString() == QLatin1String("in_room"))
            inRoom << appointment.value(QStringLiteral("id")).toString();
    }
    ASSERT_EQ(inRoom.size(), 1);
    int linked = 0;
    for (const QJsonObject &visit : visits) {
        if (visit.value(QStringLiteral("appointment_id")).toString() == inRoom.first()) {
            ++linked;
            EXPECT_EQ(visit.value(QStringLiteral("status")).toString(), QStringLiteral("open"));
        }
    }
    EXPECT_EQ(linked, 1);
    // Every appointment a visit names is one of the clinic's.
    for (const QJsonObject &visit : visits) {
        const QString appointment = visit.value(QStringLiteral("appointment_id")).toString();
        if (!appointment.isEmpty()) {
            EXPECT_TRUE(std::any_of(appointments.cbegin(), appointments.cend(), [&](const QJsonObject &a) {
                return a.value(QStringLiteral("id")).toString() == appointment;
            }));
        }
    }

    // The last visit of each patient is the latest start of the patient's finished visits.
    QHash<QString, QString> latest;
    for (const QJsonObject &visit : visits) {
        if (visit.value(QStringLiteral("status")).toString() != QLatin1String("done"))
            continue;
        const QString patient = visit.value(QStringLiteral("patient_id")).toString();
        const QString started = visit.value(QStringLiteral("started_at")).toString();
        if (started > latest.value(patient))
            latest.insert(patient, started);
    }
    EXPECT_GE(latest.size(), 7); // today's, yesterday's, last week's and the files' patients
    for (const QJsonObject &patient : patients) {
        SCOPED_TRACE(patient.value(QStringLiteral("name")).toString().toStdString());
        EXPECT_EQ(patient.value(QStringLiteral("last_visit_at")).toString(),
                  latest.value(patient.value(QStringLiteral("id")).toString()));
    }
}
