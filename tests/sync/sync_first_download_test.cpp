// The first sync of a new computer: its pages are decoded and written away from the event
// loop, the loop keeps turning between them, and a download cut off part way leaves an empty
// store without a cursor that a second first sync fills completely.
#include "schema.h"
#include "sync_fixture.h"
#include "test_tables.h"
#include "wait_task.h"

#include <QTemporaryDir>
#include <QTimer>

namespace {

using TestTables::invoices;
using TestTables::lines;
using TestTables::patients;

// The store's indexes by name, with their statements.
QMap<QString, QString> indexesOf(Desk &desk)
{
    QMap<QString, QString> indexes;
    for (const Row &row : desk.db().q(
             QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")))
        indexes.insert(s(row.value(QStringLiteral("name"))), s(row.value(QStringLiteral("sql"))));
    return indexes;
}

qint64 countOf(Desk &desk, const QString &table)
{
    return i(desk.db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table));
}

} // namespace

class FirstSyncDownload : public SyncFixture
{
protected:
    // Ten patients and five invoices of two lines each on the service, as another computer
    // would have pushed them; the whole workspace comes in pages of `pageSize` rows.
    void SetUp() override
    {
        SyncFixture::SetUp();
        for (int k = 0; k < 10; ++k) {
            const QString id = QStringLiteral("p%1").arg(k);
            service().putRow(clinic.workspaceId, patients,
                             { { QStringLiteral("id"), id },
                               { QStringLiteral("name"), QStringLiteral("مريض %1").arg(k) },
                               { QStringLiteral("file_no"), k + 1 },
                               { QStringLiteral("created_at"), QStringLiteral("2025-03-01 08:00:00") },
                               { QStringLiteral("updated_at"), QStringLiteral("2025-03-01 08:00:00") } });
            patientIds << id;
        }
        for (int k = 0; k < 5; ++k) {
            const QString id = QStringLiteral("inv%1").arg(k);
            QJsonArray invoiceLines;
            for (int line = 0; line < 2; ++line)
                invoiceLines.append(
                    QJsonObject { { QStringLiteral("id"), QStringLiteral("%1-l%2").arg(id).arg(line) },
                                  { QStringLiteral("invoice_id"), id },
                                  { QStringLiteral("name"), QStringLiteral("كشف") },
                                  { QStringLiteral("qty"), 1 },
                                  { QStringLiteral("price"), 5000 },
                                  { QStringLiteral("total"), 5000 } });
            service().putRow(clinic.workspaceId, invoices,
                             { { QStringLiteral("id"), id },
                               { QStringLiteral("number"), k + 1 },
                               { QStringLiteral("patient_id"), patientIds.at(k) },
                               { QStringLiteral("total"), 10000 },
                               { QStringLiteral("paid"), 0 },
                               { QStringLiteral("created_at"), QStringLiteral("2025-03-01 08:00:00") },
                               { QStringLiteral("updated_at"), QStringLiteral("2025-03-01 08:00:00") } },
                             invoiceLines);
        }
        service().setPageSize(3);
    }

    // A computer linked to the clinic that has not synced yet.
    Desk &fresh()
    {
        m_fresh = Desk::boot(m_dir.filePath(QStringLiteral("fresh.db")));
        const QVariantList choices = QCoro::waitFor(
            m_fresh->link(clinic.doctor.email, service().url(), clinic.doctor.password, clinic.slug));
        EXPECT_TRUE(choices.isEmpty());
        return *m_fresh;
    }

    void TearDown() override
    {
        if (m_fresh)
            settle(*m_fresh);
        m_fresh.reset();
        SyncFixture::TearDown();
    }

    // Every row and line of the service is on the computer, as the service has it.
    void expectWhole(Desk &desk)
    {
        EXPECT_EQ(countOf(desk, patients), service().rowCount(clinic.workspaceId, patients));
        EXPECT_EQ(countOf(desk, invoices), 5);
        EXPECT_EQ(countOf(desk, lines), 10);
        EXPECT_EQ(countOf(desk, QStringLiteral("drugs")) > 0, true);
        const std::optional<Row> patient = row(desk, patients, QStringLiteral("p7"));
        ASSERT_TRUE(patient);
        EXPECT_EQ(s(patient->value(QStringLiteral("name"))), QStringLiteral("مريض 7"));
        EXPECT_EQ(i(patient->value(QStringLiteral("_dirty"))), 0);
        EXPECT_EQ(i(desk.db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + lines
                                         + QStringLiteral(" WHERE invoice_id = ?"),
                                     { QStringLiteral("inv3") })),
                  2);
        EXPECT_EQ(desk.db().pending(), 0);
    }

    QStringList patientIds;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Desk> m_fresh;
};

TEST_F(FirstSyncDownload, TheEventLoopTurnsBetweenEveryTwoPages)
{
    Desk &desk = fresh();
    const QMap<QString, QString> indexesBefore = indexesOf(desk);

    // A timer started at each page's progress must have ticked by the next page's: the pages
    // are written while the loop goes on turning, never in one stretch on it.
    // Notifications after the last page (progress 1.0, shown once) repeat its value.
    int pages = 0;
    int ticks = 0;
    bool last = false;
    QList<int> ticksAtPage;
    QObject::connect(&desk, &Desk::changed, &desk, [&] {
        if (last || !desk.progress || desk.progressLabel == QStringLiteral("تجهيز البيانات…"))
            return;
        last = *desk.progress == 1.0;
        ++pages;
        ticksAtPage << ticks;
        QTimer::singleShot(0, &desk, [&ticks] { ++ticks; });
    });
    QCoro::waitFor(desk.firstSync());

    // 10 patients, 5 invoices and the services of the clinic, three rows a page.
    ASSERT_GE(pages, 5);
    for (int page = 1; page < ticksAtPage.size(); ++page)
        EXPECT_GT(ticksAtPage.at(page), ticksAtPage.at(page - 1)) << "page " << page + 1;
    expectWhole(desk);
    EXPECT_TRUE(desk.db().get(QStringLiteral("cursor")));
    EXPECT_EQ(desk.stage, Stage::ready);
    // The indexes dropped for the download are all back, as they were.
    EXPECT_EQ(indexesOf(desk), indexesBefore);
}

TEST_F(FirstSyncDownload, ACutOffDownloadLeavesNoCursorAndStartsAgainCleanly)
{
    Desk &desk = fresh();
    const QMap<QString, QString> indexesBefore = indexesOf(desk);

    // Once the first page is written, every further page fails: the service is gone.
    int pagesWritten = 0;
    QObject::connect(&desk, &Desk::changed, &desk, [&] {
        if (desk.progress && desk.progressLabel != QStringLiteral("تجهيز البيانات…") && pagesWritten++ == 0) {
            Fault gone;
            gone.drop = true;
            service().fault(QStringLiteral("changes"), gone);
        }
    });
    bool failed = false;
    try {
        waitTask(desk.firstSync());
    } catch (const ApiError &error) {
        failed = error.offline;
    }
    EXPECT_TRUE(failed);
    ASSERT_GE(pagesWritten, 1);
    EXPECT_EQ(desk.stage, Stage::setup);

    // Nothing of the download stayed: no cursor, no rows, no lines, every index as before.
    EXPECT_FALSE(desk.db().get(QStringLiteral("cursor")));
    EXPECT_EQ(countOf(desk, patients), 0);
    EXPECT_EQ(countOf(desk, invoices), 0);
    EXPECT_EQ(countOf(desk, lines), 0);
    EXPECT_EQ(indexesOf(desk), indexesBefore);

    // The service is back: the next first sync takes everything, from the start.
    service().clearFaults();
    service().clearJournal();
    QCoro::waitFor(desk.firstSync());
    const QList<JournalEntry> pages = service().journal(QStringLiteral("changes"));
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_FALSE(pages.first().query.contains(QStringLiteral("since")));
    EXPECT_FALSE(pages.first().query.contains(QStringLiteral("resume")));
    expectWhole(desk);
    EXPECT_TRUE(desk.db().get(QStringLiteral("cursor")));
    EXPECT_EQ(desk.stage, Stage::ready);
    EXPECT_EQ(indexesOf(desk), indexesBefore);
}

TEST_F(FirstSyncDownload, AStoreWithRowsOfItsOwnIsPulledOnTheEventLoopAsBefore)
{
    // A computer that already holds a row (here one waiting to be sent) is no empty store: its
    // first sync merges as every pull does, and the row with unsent changes keeps them.
    Desk &desk = fresh();
    const QString mine = newPatient(desk, QStringLiteral("مريض محلي"), 99);
    QCoro::waitFor(desk.firstSync());
    EXPECT_EQ(countOf(desk, patients), service().rowCount(clinic.workspaceId, patients) + 1);
    EXPECT_EQ(countOf(desk, lines), 10);
    EXPECT_GT(dirty(desk, patients, mine), 0);
    EXPECT_TRUE(desk.db().get(QStringLiteral("cursor")));
}

TEST_F(FirstSyncDownload, EveryKindOfValueIsWrittenAsAPullOnTheEventLoopWritesIt)
{
    // A patient whose fields carry every kind of JSON value.
    service().putRow(
        clinic.workspaceId, patients,
        { { QStringLiteral("id"), QStringLiteral("odd") },
          { QStringLiteral("name"), QStringLiteral("مريضة «خاصة» \"مقتبسة\"") },
          { QStringLiteral("file_no"), 42 },
          { QStringLiteral("phone"), 2.5 },
          { QStringLiteral("gender"), QString() },
          { QStringLiteral("birth_date"), QJsonValue::Null },
          { QStringLiteral("blood_type"), true },
          { QStringLiteral("medications"), false },
          { QStringLiteral("allergies"), QJsonArray { QStringLiteral("بنسلين"), 3 } },
          { QStringLiteral("conditions"),
            QJsonObject { { QStringLiteral("sugar"), true }, { QStringLiteral("level"), 1.25 } } },
          { QStringLiteral("history"), 1e20 },
          { QStringLiteral("referred_by"), -7 },
          { QStringLiteral("created_at"), QStringLiteral("2025-03-01 08:00:00") },
          { QStringLiteral("updated_at"), QStringLiteral("2025-03-01 08:00:00") } });

    // Written by the first download of an empty store...
    Desk &downloaded = fresh();
    QCoro::waitFor(downloaded.firstSync());

    // ...and by the pull of a store that holds a row of its own.
    QTemporaryDir dir;
    std::unique_ptr<Desk> merged = Desk::boot(dir.filePath(QStringLiteral("merged.db")));
    QCoro::waitFor(merged->link(clinic.doctor.email, service().url(), clinic.doctor.password, clinic.slug));
    newPatient(*merged, QStringLiteral("مريض محلي"), 99);
    QCoro::waitFor(merged->firstSync());

    // Every column of every pulled row and line, with its storage class.
    auto cells = [](Desk &desk, const QString &table) {
        QStringList quoted;
        for (const QString &column : Schema::columnsOf(table))
            quoted << QStringLiteral("typeof(%1) || ':' || quote(%1)").arg(column);
        QStringList rows;
        for (const Row &row :
             desk.db().q(QStringLiteral("SELECT ") + quoted.join(QStringLiteral(" || '|' || "))
                         + QStringLiteral(" AS cells FROM ") + table + QStringLiteral(" ORDER BY id")))
            rows << s(row.value(QStringLiteral("cells")));
        return rows;
    };
    for (const QString &table : { patients, invoices, lines }) {
        const QStringList mine = cells(downloaded, table);
        ASSERT_FALSE(mine.isEmpty()) << qPrintable(table);
        QStringList theirs = cells(*merged, table);
        theirs.removeIf([](const QString &cells) { return cells.contains(QStringLiteral("مريض محلي")); });
        EXPECT_EQ(mine.join(QLatin1Char('\n')).toStdString(), theirs.join(QLatin1Char('\n')).toStdString())
            << qPrintable(table);
    }

    // And what that is: true and false as 1 and 0, structured values as their JSON text.
    const std::optional<Row> odd = row(downloaded, patients, QStringLiteral("odd"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(s(odd->value(QStringLiteral("blood_type"))), QStringLiteral("1"));
    EXPECT_EQ(s(odd->value(QStringLiteral("medications"))), QStringLiteral("0"));
    EXPECT_EQ(s(odd->value(QStringLiteral("allergies"))), QStringLiteral("[\"بنسلين\",3]"));
    EXPECT_EQ(s(odd->value(QStringLiteral("conditions"))), QStringLiteral("{\"level\":1.25,\"sugar\":true}"));
    EXPECT_EQ(s(odd->value(QStringLiteral("name"))), QStringLiteral("مريضة «خاصة» \"مقتبسة\""));
    EXPECT_TRUE(odd->value(QStringLiteral("birth_date")).isNull());
    settle(*merged);
}
