// The bases of rows with unsent changes: recorded by the store's own writes, kept in the file,
// and the column merge that uses them.
#include "local_db.h"
#include "row_bases.h"
#include "schema.h"
#include "test_tables.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>

namespace {

using TestTables::patients;

// The fixture only prepares a path and opens nothing, so a test can close and reopen the same
// file, or build it by hand before LocalDb sees it.
class RowBasesTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Must stay below dir: members are initialised in the order they are declared, and the path is
    // built from the folder.
    QString path = dir.filePath(QStringLiteral("halvora-clinic.db"));
};

TEST_F(RowBasesTest, FirstLocalChangeOfACleanRowRecordsItsBaseInTheFile)
{
    QString clean;
    QString created;
    {
        // This store is destroyed at the end of the block, so the second open below starts from
        // what was written to the file.
        const auto db = LocalDb::open(path);
        // A row as the pull writes it: clean.
        db->exec(QStringLiteral("INSERT INTO cl_patients (id, name, phone, file_no, _dirty) "
                                "VALUES ('p1', 'سعاد', '0911', 4, 0)"));
        clean = QStringLiteral("p1");
        // The first update finds the row clean and records 0911 as its base. The second finds it
        // already changed and must leave that base alone; recording again would give 0922, a value
        // the service never sent.
        db->update(patients, clean, { { QStringLiteral("phone"), QStringLiteral("0922") } });
        db->update(patients, clean, { { QStringLiteral("phone"), QStringLiteral("0933") } });
        created = db->insert(patients, { { QStringLiteral("name"), QStringLiteral("جديد") } });
    }

    // Opened again, as after a restart.
    const auto db = LocalDb::open(path);
    // The result is keyed by row id, and an id without a base is simply absent, so contains()
    // tells a missing base from one with empty values.
    const QHash<QString, QVariantMap> bases = RowBases::load(*db, patients, { clean, created });
    ASSERT_TRUE(bases.contains(clean));
    EXPECT_EQ(bases.value(clean).value(QStringLiteral("phone")).toString(), QStringLiteral("0911"));
    EXPECT_EQ(bases.value(clean).value(QStringLiteral("file_no")).toInt(), 4);
    // A row created here has no base until it is first sent.
    EXPECT_FALSE(bases.contains(created));

    const Row sent = *db->find(patients, created);
    // From here the values being sent serve as the base, before any answer has come. The same copy
    // of the row is handed to accepted() below.
    RowBases::sending(*db, patients, created, sent);
    EXPECT_EQ(
        RowBases::load(*db, patients, { created }).value(created).value(QStringLiteral("name")).toString(),
        QStringLiteral("جديد"));
    // Accepted and clean: no base is kept; the wipe forgets every base.
    RowBases::accepted(*db, patients, created, sent, true);
    EXPECT_FALSE(RowBases::load(*db, patients, { created }).contains(created));
    db->wipe();
    // The base of p1 was loaded above and no call since has named that row, so the zero comes from
    // the wipe. The count also needs the table itself to outlive it.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM _bases")), 0);
}

TEST_F(RowBasesTest, OlderFileWithUnsentRowsOpensAndKeepsThem)
{
    {
        // Built through SQLite directly, so the file has no _bases table and only a few of the
        // patient columns. The handle is closed before LocalDb opens the same path.
        sqlite3 *handle = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &handle), SQLITE_OK);
        const char *older = "CREATE TABLE cl_patients (id TEXT PRIMARY KEY, name TEXT, phone TEXT, "
                            "_dirty INTEGER NOT NULL DEFAULT 0);"
                            "INSERT INTO cl_patients VALUES ('old', 'قديم', '0955', 3);";
        ASSERT_EQ(sqlite3_exec(handle, older, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
    }
    const auto db = LocalDb::open(path);
    // Rows are counted, not the values in _dirty: the single row holding 3 gives 1.
    EXPECT_EQ(db->pending(), 1);
    EXPECT_EQ(s(db->find(patients, QStringLiteral("old"))->value(QStringLiteral("phone"))),
              QStringLiteral("0955"));
    // Without a base, the service's version changes only what the service owns.
    EXPECT_TRUE(RowBases::load(*db, patients, { QStringLiteral("old") }).isEmpty());
}

TEST(RowBasesMerge, TakesOnlyWhatTheServiceAloneChanged)
{
    const TableDef table = *Schema::table(patients);
    struct Case
    {
        const char *name;
        QVariant local;
        QVariant base;
        QVariant service;
        bool taken;
    };
    // The service's value is taken only where the local value still equals the base. With base أ,
    // local أ and service ب the result is ب; with local ج the local change stays. Numbers are
    // compared by value, otherwise 1 against 1.0 would look like a local change and the service's
    // 2.0 would be refused.
    const Case cases[] = {
        { "only the service changed it", QStringLiteral("أ"), QStringLiteral("أ"), QStringLiteral("ب"),
          true },
        { "only this computer changed it", QStringLiteral("ج"), QStringLiteral("أ"), QStringLiteral("أ"),
          false },
        { "both changed it: this computer's goes out", QStringLiteral("ج"), QStringLiteral("أ"),
          QStringLiteral("ب"), false },
        { "the service emptied it", QStringLiteral("أ"), QStringLiteral("أ"), QVariant(), true },
        { "a number stored as 1 and sent as 1.0 is the same", qint64(1), 1.0, 2.0, true },
        { "a number this computer changed", qint64(3), 1.0, 2.0, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Row local { { QStringLiteral("id"), QStringLiteral("p") },
                          { QStringLiteral("notes"), c.local } };
        const QVariantMap base { { QStringLiteral("notes"), c.base } };
        const QVariantMap service { { QStringLiteral("id"), QStringLiteral("p") },
                                    { QStringLiteral("notes"), c.service } };
        const QVariantMap writes = RowBases::merge(table, local, base, service);
        EXPECT_EQ(writes.contains(QStringLiteral("notes")), c.taken);
        if (c.taken) {
            EXPECT_EQ(writes.value(QStringLiteral("notes")), c.service);
        }
    }

    // The balance is the service's, with or without a base; without one nothing else is taken.
    const Row local { { QStringLiteral("id"), QStringLiteral("p") },
                      { QStringLiteral("balance"), 0 },
                      { QStringLiteral("notes"), QStringLiteral("أ") } };
    const QVariantMap service { { QStringLiteral("balance"), 70 },
                                { QStringLiteral("notes"), QStringLiteral("ب") } };
    // The whole map is compared, so a write to notes would fail here as well: 70 replaces the
    // local 0, while the differing notes value is left out.
    EXPECT_EQ(RowBases::merge(table, local, std::nullopt, service),
              (QVariantMap { { QStringLiteral("balance"), 70 } }));
}

} // namespace
