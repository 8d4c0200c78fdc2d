/*
 * Checks how clinic rows travel between computers and the service: "push" sends rows, children and
 * deletions, and "changes" hands them out page by page. The tests build messages with pushOf, read
 * the answer's lists of renumbered rows and problems, and then look at the stored rows directly or
 * fetch them with pullAll. Two clients, for the doctor and for reception, work on the same
 * workspace from devices of their own. The cursor of one pull is what the next pull starts from.
 */
#include "service_client.h"
#include "test_service.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSet>

namespace {

// Builds a push for a single table. Children and deletions are sent even when empty, so the
// message has the same shape each time; a push that only deletes passes an empty list of rows.
QJsonObject pushOf(const QString &table, const QJsonArray &rows, const QJsonObject &children = {},
                   const QJsonArray &deletions = {})
{
    return { { QStringLiteral("tables"), QJsonObject { { table, rows } } },
             { QStringLiteral("children"), children },
             { QStringLiteral("deletions"), deletions } };
}

// What the patient owes on it is total less paid: 10000 with 2500 paid leaves 7500. The fixed
// updated_at makes an invoice built twice from the same values the same row, which the balance
// test uses to send one again.
QJsonObject invoice(const QString &id, int number, const QString &patient, double total, double paid)
{
    return { { QStringLiteral("id"), id },
             { QStringLiteral("number"), number },
             { QStringLiteral("patient_id"), patient },
             { QStringLiteral("total"), total },
             { QStringLiteral("paid"), paid },
             { QStringLiteral("updated_at"), QStringLiteral("2025-03-14 10:00:00") } };
}

struct Linked
{
    SeededClinic clinic;
    ServiceClient doctor;
    ServiceClient reception;
};

// Every changed row of a whole pull, following "next" from page to page.
QList<QJsonObject> pullAll(ServiceClient &client, const QString &since, QString *cursor, int *pages)
{
    QList<QJsonObject> rows;
    QString resume;
    *pages = 0;
    // The first request carries no resume, so a pull with nothing to fetch still counts one page.
    // The limit of 100 ends the loop if the service keeps on sending a "next".
    do {
        httplib::Params query;
        // An empty since leaves the parameter out, which asks for everything from the beginning.
        if (!since.isEmpty())
            query.emplace("since", since.toStdString());
        if (!resume.isEmpty())
            query.emplace("resume", resume.toStdString());
        const auto page = client.get(QStringLiteral("changes"), query);
        EXPECT_EQ(page.status, 200);
        // A failed page is not counted and ends the pull with the rows gathered so far. If it was
        // the first, the caller's cursor keeps its old value. ASSERT cannot be used here, as the
        // function returns a list.
        if (page.status != 200)
            break;
        // The cursor is taken from the first page alone. A row changed while later pages are being
        // read then lies after it and comes with the next pull.
        if (++*pages == 1)
            *cursor = page.json.value(QStringLiteral("cursor")).toString();
        const QJsonObject tables = page.json.value(QStringLiteral("rows")).toObject();
        for (auto it = tables.begin(); it != tables.end(); ++it) {
            for (const QJsonValue &row : it.value().toArray()) {
                QJsonObject copy = row.toObject();
                // The rows of all tables end in one flat list, so each one takes along the name of
                // its table.
                copy.insert(QStringLiteral("_table"), it.key());
                rows.append(copy);
            }
        }
        const QJsonValue next = page.json.value(QStringLiteral("next"));
        // "next" is sent back just as it came, as compact JSON, without the client reading a
        // meaning into it. When it is missing or null, resume becomes empty and the loop ends.
        resume = next.isObject()
            ? QString::fromUtf8(QJsonDocument(next.toObject()).toJson(QJsonDocument::Compact))
            : QString();
        if (next.isObject()) {
            EXPECT_FALSE(next.toObject().value(QStringLiteral("table")).toString().isEmpty());
        }
    } while (!resume.isEmpty() && *pages < 100);
    return rows;
}

} // namespace

class ServiceSync : public ::testing::Test
{
protected:
    ServiceSync()
        : clinic(service.seedClinic())
        , doctor(service.url(), service.linkDevice(clinic.workspaceId, clinic.doctor.id).token)
        , reception(service.url(), service.linkDevice(clinic.workspaceId, clinic.reception.id).token)
    { }

    // Comes first because the members below are initialised from it in order: the clinic is
    // seeded, then each client links a device with the clinic's ids.
    TestService service;
    SeededClinic clinic;
    ServiceClient doctor;
    ServiceClient reception;
};

TEST_F(ServiceSync, ClashingNumbersAreRenumbered)
{
    // A table with the column that holds its running number, as patients count in "file_no" and
    // the other two in "number".
    struct Case
    {
        const char *table;
        const char *column;
    };
    const Case cases[]
        = { { "cl_patients", "file_no" }, { "cl_invoices", "number" }, { "cl_prescriptions", "number" } };
    for (const Case &item : cases) {
        const QString table = QString::fromLatin1(item.table);
        const QString column = QString::fromLatin1(item.column);
        SCOPED_TRACE(item.table);
        const QString first = ServiceSeed::rowId();
        const QString second = ServiceSeed::rowId();
        // The number 1 is still free in this table, so the row keeps it and nothing is reported.
        const auto one
            = doctor.post(QStringLiteral("push"),
                          pushOf(table, { QJsonObject { { QStringLiteral("id"), first }, { column, 1 } } }));
        ASSERT_EQ(one.status, 200);
        EXPECT_TRUE(one.json.value(QStringLiteral("renumbered")).toArray().isEmpty());

        // Another computer used the same number meanwhile.
        const QJsonObject clash
            = pushOf(table, { QJsonObject { { QStringLiteral("id"), second }, { column, 1 } } });
        // A different id with the same number 1 is a clash. The row that came later gives way and
        // gets 2, the next number after the one in use.
        const auto two = doctor.post(QStringLiteral("push"), clash);
        const QJsonArray renumbered = two.json.value(QStringLiteral("renumbered")).toArray();
        ASSERT_EQ(renumbered.size(), 1);
        EXPECT_EQ(renumbered.at(0).toObject().value(QStringLiteral("table")).toString(), table);
        EXPECT_EQ(renumbered.at(0).toObject().value(QStringLiteral("id")).toString(), second);
        // The answer gives the new number under "number" for every table, also for patients, whose
        // column is "file_no".
        EXPECT_EQ(renumbered.at(0).toObject().value(QStringLiteral("number")).toInt(), 2);
        // The stored row must carry the new number too, here under the table's own column.
        EXPECT_EQ(service.row(clinic.workspaceId, table, second)->value(column).toInt(), 2);

        // The same push again (its answer was lost) keeps the number it was given.
        const auto again = doctor.post(QStringLiteral("push"), clash);
        // The message still says 1 while the stored row has 2. The answer must name 2 again, not
        // hand out 3, so that a computer which missed the first answer ends up with the same
        // number.
        EXPECT_EQ(again.json.value(QStringLiteral("renumbered"))
                      .toArray()
                      .at(0)
                      .toObject()
                      .value(QStringLiteral("number"))
                      .toInt(),
                  2);
        // An update of the first row with its own number is no clash.
        EXPECT_TRUE(
            doctor
                .post(QStringLiteral("push"),
                      pushOf(table, { QJsonObject { { QStringLiteral("id"), first }, { column, 1 } } }))
                .json.value(QStringLiteral("renumbered"))
                .toArray()
                .isEmpty());
    }
}

TEST_F(ServiceSync, ReceptionMayNotWriteClinicalTables)
{
    const QString visit = ServiceSeed::rowId();
    const QString patient = ServiceSeed::rowId();
    // One message with a row that reception may write, one that it may not and a change of the
    // clinic's profile. This shows that a refusal strikes single parts and leaves the rest of the
    // push standing.
    QJsonObject message {
        { QStringLiteral("tables"),
          QJsonObject { { QStringLiteral("cl_patients"),
                          QJsonArray { QJsonObject { { QStringLiteral("id"), patient },
                                                     { QStringLiteral("file_no"), 1 } } } },
                        { QStringLiteral("cl_visits"),
                          QJsonArray { QJsonObject { { QStringLiteral("id"), visit },
                                                     { QStringLiteral("patient_id"), patient } } } } } },
        { QStringLiteral("children"), QJsonObject() },
        { QStringLiteral("deletions"), QJsonArray() },
        { QStringLiteral("workspace"), QJsonObject { { QStringLiteral("phone"), QStringLiteral("0999") } } },
    };
    const auto answer = reception.post(QStringLiteral("push"), message);
    // A refused row does not make the request fail: the status stays 200 and the refusal is listed
    // in "problems".
    ASSERT_EQ(answer.status, 200);
    const QJsonArray problems = answer.json.value(QStringLiteral("problems")).toArray();
    // The list may hold more than the visit, as the profile change is not carried out either, but
    // the visit has to come first.
    ASSERT_GE(problems.size(), 1);
    const QJsonObject refused = problems.at(0).toObject();
    EXPECT_EQ(refused.value(QStringLiteral("table")).toString(), QStringLiteral("cl_visits"));
    EXPECT_EQ(refused.value(QStringLiteral("id")).toString(), visit);
    EXPECT_EQ(refused.value(QStringLiteral("reason")).toString(), QStringLiteral("not_allowed"));
    // The result of row() tests false when the row is not stored, so these two lines tell the
    // refused visit from the accepted patient.
    EXPECT_FALSE(service.row(clinic.workspaceId, QStringLiteral("cl_visits"), visit));
    EXPECT_TRUE(service.row(clinic.workspaceId, QStringLiteral("cl_patients"), patient));
    // Compared with NE because the seeded phone is of no interest here, only that the pushed one
    // was not taken over.
    EXPECT_NE(service.accounts().workspace(clinic.workspaceId).value(QStringLiteral("phone")).toString(),
              QStringLiteral("0999"));

    // The doctor may, and edits the profile.
    const auto accepted = doctor.post(QStringLiteral("push"), message);
    EXPECT_TRUE(accepted.json.value(QStringLiteral("problems")).toArray().isEmpty());
    EXPECT_TRUE(service.row(clinic.workspaceId, QStringLiteral("cl_visits"), visit));
    EXPECT_EQ(service.accounts().workspace(clinic.workspaceId).value(QStringLiteral("phone")).toString(),
              QStringLiteral("0999"));
}

TEST_F(ServiceSync, BalanceChildrenAndDeletionsFollowPushes)
{
    const QString patient = ServiceSeed::rowId();
    // The service works the balance out by itself and ignores what a computer sends: 999 is
    // pushed, yet 0 is stored, as the patient has no invoices.
    doctor.post(QStringLiteral("push"),
                pushOf(QStringLiteral("cl_patients"),
                       { QJsonObject { { QStringLiteral("id"), patient },
                                       { QStringLiteral("file_no"), 1 },
                                       { QStringLiteral("balance"), 999 } } }));
    EXPECT_EQ(service.row(clinic.workspaceId, QStringLiteral("cl_patients"), patient)
                  ->value(QStringLiteral("balance"))
                  .toDouble(),
              0);

    const QString bill = ServiceSeed::rowId();
    // Each call makes a new id, so the lines "a", "b" and "c" are separate rows that share only
    // the invoice.
    const auto line = [&](const QString &name) {
        return QJsonObject { { QStringLiteral("id"), ServiceSeed::rowId() },
                             { QStringLiteral("invoice_id"), bill },
                             { QStringLiteral("name"), name } };
    };
    // Lines travel as children beside their invoice, tied to it by invoice_id. The patient now
    // owes 10000 - 2500 = 7500.
    doctor.post(QStringLiteral("push"),
                pushOf(QStringLiteral("cl_invoices"), { invoice(bill, 1, patient, 10000, 2500) },
                       { { QStringLiteral("cl_invoice_lines"),
                           QJsonArray { line(QStringLiteral("a")), line(QStringLiteral("b")) } } }));
    EXPECT_EQ(service.children(clinic.workspaceId, QStringLiteral("cl_invoice_lines"), bill).size(), 2);
    EXPECT_EQ(service.row(clinic.workspaceId, QStringLiteral("cl_patients"), patient)
                  ->value(QStringLiteral("balance"))
                  .toDouble(),
              7500);

    // A payment lowers it; sending the invoice again replaces its lines.
    const QString payment = ServiceSeed::rowId();
    // The invoice is sent unchanged under its old id, so it must not count twice. The payment
    // leaves 7500 - 2000.4 = 5499.6, and the 5500 expected below shows that the balance is rounded
    // to whole units.
    doctor.post(QStringLiteral("push"),
                { { QStringLiteral("tables"),
                    QJsonObject { { QStringLiteral("cl_invoices"),
                                    QJsonArray { invoice(bill, 1, patient, 10000, 2500) } },
                                  { QStringLiteral("cl_payments"),
                                    QJsonArray { QJsonObject { { QStringLiteral("id"), payment },
                                                               { QStringLiteral("patient_id"), patient },
                                                               { QStringLiteral("amount"), 2000.4 } } } } } },
                  { QStringLiteral("children"),
                    QJsonObject {
                        { QStringLiteral("cl_invoice_lines"), QJsonArray { line(QStringLiteral("c")) } } } },
                  { QStringLiteral("deletions"), QJsonArray() } });
    // Only "c" was sent the second time, so "a" and "b" must be gone: a pushed invoice brings its
    // complete set of lines.
    const QJsonArray lines = service.children(clinic.workspaceId, QStringLiteral("cl_invoice_lines"), bill);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("c"));
    EXPECT_EQ(service.row(clinic.workspaceId, QStringLiteral("cl_patients"), patient)
                  ->value(QStringLiteral("balance"))
                  .toDouble(),
              5500);

    // Deleting the payment brings the balance back and is pulled as a deletion.
    int pages = 0;
    QString cursor;
    // Pulled just for its cursor; the rows are not used. Asking from this cursor later leaves out
    // everything that happened before the deletion.
    pullAll(doctor, {}, &cursor, &pages);
    // A deletion names its table and row. The list of rows for the table stays empty.
    doctor.post(QStringLiteral("push"),
                pushOf(QStringLiteral("cl_payments"), {}, {},
                       { QJsonObject { { QStringLiteral("table_name"), QStringLiteral("cl_payments") },
                                       { QStringLiteral("row_id"), payment } } }));
    EXPECT_FALSE(service.row(clinic.workspaceId, QStringLiteral("cl_payments"), payment));
    // The payment no longer counts, so the balance goes from 5500 back to 7500.
    EXPECT_EQ(service.row(clinic.workspaceId, QStringLiteral("cl_patients"), patient)
                  ->value(QStringLiteral("balance"))
                  .toDouble(),
              7500);
    const auto page = doctor.get(QStringLiteral("changes"), { { "since", cursor.toStdString() } });
    // Other computers learn of the deletion from this list, since a deleted row can no longer come
    // among the changed ones.
    const QJsonArray deletions = page.json.value(QStringLiteral("deletions")).toArray();
    ASSERT_EQ(deletions.size(), 1);
    EXPECT_EQ(deletions.at(0).toObject().value(QStringLiteral("row_id")).toString(), payment);
    EXPECT_EQ(deletions.at(0).toObject().value(QStringLiteral("table_name")).toString(),
              QStringLiteral("cl_payments"));
}

TEST_F(ServiceSync, ChangesArePagedAndResumeFromTheCursor)
{
    // Seven rows at three to a page make pages of 3, 3 and 1, the three pages expected below.
    service.setPageSize(3);
    QSet<QString> expected;
    // Tables with one, two and three rows make the pages end both within a table and between
    // tables.
    const char *tables[] = { "cl_services",     "cl_patients",     "cl_patients",   "cl_appointments",
                             "cl_appointments", "cl_appointments", "cl_pregnancies" };
    int fileNo = 0;
    for (const char *table : tables) {
        const QString id = ServiceSeed::rowId();
        QJsonObject row { { QStringLiteral("id"), id } };
        // Patients get the file numbers 1 and 2, so that the two rows do not share one.
        if (QLatin1String(table) == QLatin1String("cl_patients"))
            row.insert(QStringLiteral("file_no"), ++fileNo);
        service.putRow(clinic.workspaceId, QString::fromLatin1(table), row);
        expected.insert(id);
    }

    const auto first = doctor.get(QStringLiteral("changes"));
    // The first page carries more than rows: the cursor and the data about the clinic as a whole
    // must be there as well.
    for (const char *key : { "cursor", "workspace", "account", "members", "rates", "drugs", "deletions" })
        EXPECT_TRUE(first.json.contains(QLatin1String(key))) << key;
    EXPECT_EQ(first.json.value(QStringLiteral("members")).toArray().size(), 2);
    // This count and the one of modules below follow the data the service is seeded with, and
    // change along with it.
    EXPECT_EQ(first.json.value(QStringLiteral("drugs")).toArray().size(), 200);
    EXPECT_EQ(first.json.value(QStringLiteral("account"))
                  .toObject()
                  .value(QStringLiteral("modules"))
                  .toArray()
                  .size(),
              3);
    // With three of the seven rows sent, "next" names the table in which the second page goes on.
    EXPECT_EQ(first.json.value(QStringLiteral("next")).toObject().value(QStringLiteral("table")).toString(),
              QStringLiteral("cl_appointments"));

    int pages = 0;
    QString cursor;
    const QList<QJsonObject> rows = pullAll(doctor, {}, &cursor, &pages);
    EXPECT_EQ(pages, 3);
    QSet<QString> seen;
    for (const QJsonObject &row : rows)
        seen.insert(row.value(QStringLiteral("id")).toString());
    // The sets show that no row is missing or foreign but would hide one sent twice; comparing the
    // sizes as well catches that.
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(rows.size(), expected.size());

    // From the cursor on, only what changed since, and no catalogue again.
    const QString changed = ServiceSeed::rowId();
    service.putRow(clinic.workspaceId, QStringLiteral("cl_services"), { { QStringLiteral("id"), changed } });
    // Starts from the cursor of the full pull, so just the row added after it may come, and the
    // cursor moves on for the request below.
    const QList<QJsonObject> later = pullAll(doctor, cursor, &cursor, &pages);
    ASSERT_EQ(later.size(), 1);
    EXPECT_EQ(later.first().value(QStringLiteral("id")).toString(), changed);
    EXPECT_TRUE(doctor.get(QStringLiteral("changes"), { { "since", cursor.toStdString() } })
                    .json.value(QStringLiteral("drugs"))
                    .toArray()
                    .isEmpty());
}

TEST_F(ServiceSync, PagesHoldAtMostThePageSize)
{
    struct Case
    {
        // How many rows are added for this case, not how many the clinic holds by then.
        int rows;
        int pageSize;
        int pages;
    };
    // No rows still take one page. Six rows at three a page take two, so a full last page must not
    // be followed by an empty one, while 13 at four a page need a fourth page for the single row
    // left over.
    const Case cases[] = { { 0, 3, 1 }, { 1, 50, 1 }, { 6, 3, 2 }, { 12, 4, 3 }, { 13, 4, 4 } };
    // Carried from case to case, so each pull sees only the rows its own case added. It starts
    // empty, which makes the first pull a full one.
    QString cursor;
    // Counts on over all cases, up to 32 at the end, so that no two patients get the same file
    // number.
    int made = 0;
    for (const Case &item : cases) {
        SCOPED_TRACE(testing::Message() << item.rows << " rows, pages of " << item.pageSize);
        service.setPageSize(item.pageSize);
        // Even turns go to services and odd ones to patients, so pages have to run on from one
        // table into the other: 13 rows are 7 services and 6 patients.
        for (int k = 0; k < item.rows; ++k)
            service.putRow(
                clinic.workspaceId, k % 2 ? QStringLiteral("cl_patients") : QStringLiteral("cl_services"),
                { { QStringLiteral("id"), ServiceSeed::rowId() }, { QStringLiteral("file_no"), ++made } });
        int pages = 0;
        const QList<QJsonObject> rows = pullAll(doctor, cursor, &cursor, &pages);
        EXPECT_EQ(rows.size(), item.rows);
        EXPECT_EQ(pages, item.pages);
    }
}
