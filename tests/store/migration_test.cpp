/*
 * Opens database files left by an older build or an earlier open and checks what LocalDb::open()
 * makes of them: missing tables and columns are added, an outdated trigger is made again, and drug
 * search keys are filled in by portions. raw() prepares such a file with the bare SQLite library,
 * and the tests then open the store several times on the same path. Inner blocks end one store's
 * lifetime before the next open, so that it starts from what is on disk. schemaText() and
 * columnsOf() read the resulting structure back.
 */
#include "digits.h"
#include "local_db.h"
#include "schema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>

namespace {

// Runs statements on a database file without the store, as an older build left it.
void raw(const QString &path, const QStringList &statements)
{
    sqlite3 *handle = nullptr;
    // ASSERT_EQ returns from the function it stands in, which is why raw() has to return void.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &handle), SQLITE_OK);
    for (const QString &sql : statements) {
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "") << " in " << sql.toStdString();
        // SQLite allocated the message, so it is given back here, after it was printed; on success
        // it is null and the call does nothing.
        sqlite3_free(error);
    }
    sqlite3_close(handle);
}

// Joins the SQL of the schema entries in a fixed order, so that two opens can be compared as one
// string.
QString schemaText(LocalDb &db)
{
    QStringList parts;
    for (const Row &row :
         db.q(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name")))
        parts << s(row.value(QStringLiteral("sql")));
    return parts.join(u'\n');
}

QStringList columnsOf(LocalDb &db, const QString &table)
{
    QStringList names;
    for (const Row &row :
         db.q(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), { table }))
        names << s(row.value(QStringLiteral("name")));
    return names;
}

class Migration : public ::testing::Test
{
protected:
    // Has to stay before `path`, whose initialiser uses it. The folder and the files in it go away
    // with the fixture.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("halvora-clinic.db"));
};

TEST_F(Migration, OlderFileGainsMissingColumnsAndKeepsItsRows)
{
    raw(path,
        {
            QStringLiteral("CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT)"),
            QStringLiteral("INSERT INTO kv VALUES ('link', '{\"token\":\"t\"}')"),
            QStringLiteral("CREATE TABLE drugs (id TEXT PRIMARY KEY, name TEXT, generic_name TEXT, "
                           "strength TEXT, form TEXT, form_label TEXT, manufacturer TEXT, barcode TEXT, "
                           "pack_units NUMERIC, strip_units NUMERIC, price NUMERIC, rx_only NUMERIC, "
                           "search TEXT)"),
            QStringLiteral("INSERT INTO drugs (id, name, generic_name) VALUES ('d1', 'Panadol', "
                           "'Paracetamol'), ('d2', NULL, NULL), ('d3', 'بنادول', NULL)"),
            // services without the later "code" column, invoices without "appointment_id"
            QStringLiteral("CREATE TABLE cl_services (id TEXT PRIMARY KEY, workspace_id TEXT, name TEXT, "
                           "kind TEXT, price NUMERIC, minutes NUMERIC, is_active NUMERIC, sort NUMERIC, "
                           "created_at TEXT, updated_at TEXT, deleted_at TEXT, "
                           "_dirty INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral("INSERT INTO cl_services (id, name, price, _dirty) VALUES ('s1', 'كشف', 5000, 1)"),
            QStringLiteral("CREATE TABLE cl_invoice_lines (id TEXT PRIMARY KEY, invoice_id TEXT, name TEXT)"),
            QStringLiteral("INSERT INTO cl_invoice_lines VALUES ('l1', 'i1', 'x')"),
        });

    {
        const auto db = LocalDb::open(path);
        // SQLite adds a column at the end of the table, so `code` comes even after `_dirty`.
        EXPECT_EQ(columnsOf(*db, QStringLiteral("cl_services")).last(), QStringLiteral("code"));
        EXPECT_TRUE(columnsOf(*db, QStringLiteral("drugs")).contains(QStringLiteral("skey")));
        // The three old columns keep their places, and the four missing ones follow in this order.
        const QStringList lines
            = { QStringLiteral("id"),         QStringLiteral("invoice_id"), QStringLiteral("name"),
                QStringLiteral("service_id"), QStringLiteral("qty"),        QStringLiteral("price"),
                QStringLiteral("total") };
        EXPECT_EQ(columnsOf(*db, QStringLiteral("cl_invoice_lines")), lines);
        // The old file has no cl_invoices at all, so here open() made the whole table.
        EXPECT_TRUE(columnsOf(*db, QStringLiteral("cl_invoices")).contains(QStringLiteral("appointment_id")));

        const auto service = db->find(QStringLiteral("cl_services"), QStringLiteral("s1"));
        ASSERT_TRUE(service);
        EXPECT_EQ(s(service->value(QStringLiteral("name"))), QStringLiteral("كشف"));
        EXPECT_EQ(n(service->value(QStringLiteral("price"))), 5000);
        // The row s1 was already dirty; adding columns must not mark further rows as changed.
        EXPECT_EQ(db->pending(), 1);
        EXPECT_EQ(db->get(QStringLiteral("link")), QStringLiteral("{\"token\":\"t\"}"));
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM cl_invoice_lines")), 1);

        // The key folds spellings together: vowels drop and p becomes b, so 'Panadol' and 'بنادول'
        // both give bndl, and the generic name follows after a blank. A drug without names gets an
        // empty key and not NULL, which marks a row still to be filled in.
        const struct
        {
            const char *id;
            const char *skey;
        } keys[] = { { "d1", "bndl brstml" }, { "d2", "" }, { "d3", "bndl" } };
        for (const auto &k : keys)
            EXPECT_EQ(s(db->find(QStringLiteral("drugs"), QString::fromLatin1(k.id))
                            ->value(QStringLiteral("skey"))),
                      QString::fromLatin1(k.skey))
                << k.id;
    }

    // Opening again changes nothing.
    QString before;
    {
        const auto db = LocalDb::open(path);
        before = schemaText(*db);
        // open() would not compute this value itself, so it would be lost if the next open filled
        // in d2 again.
        db->exec(QStringLiteral("UPDATE drugs SET skey = 'kept' WHERE id = 'd2'"));
    }
    const auto db = LocalDb::open(path);
    EXPECT_EQ(schemaText(*db), before);
    EXPECT_EQ(s(db->find(QStringLiteral("drugs"), QStringLiteral("d2"))->value(QStringLiteral("skey"))),
              QStringLiteral("kept"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM cl_services")), 1);
}

// SQLite raises schema_version when the schema changes, so an equal number after the second open
// means that nothing was created, altered or dropped.
TEST_F(Migration, AnUnchangedStoreOpensWithoutWritingItsSchemaAndAStaleTriggerIsMadeAgain)
{
    double version = 0;
    {
        const auto db = LocalDb::open(path);
        version = db->scalar(QStringLiteral("PRAGMA schema_version"));
    }
    {
        const auto db = LocalDb::open(path);
        EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA schema_version")), version);
    }

    // A trigger an older build made before the table had all its columns.
    raw(path,
        { QStringLiteral("DROP TRIGGER cl_patients_base_edit"),
          QStringLiteral("CREATE TRIGGER cl_patients_base_edit BEFORE UPDATE OF _dirty ON cl_patients "
                         "WHEN OLD._dirty = 0 AND NEW._dirty > 0 BEGIN "
                         "INSERT OR REPLACE INTO _bases (table_name, row_id, base) VALUES "
                         "('cl_patients', OLD.id, json_object('id', OLD.id)); END") });
    // The stale trigger records the id alone but bears the right name, so looking for the name
    // would not be enough to find it.
    const auto db = LocalDb::open(path);
    const Rows triggers = db->q(QStringLiteral(
        "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = 'cl_patients_base_edit'"));
    ASSERT_EQ(triggers.size(), 1);
    const QString trigger = s(triggers.first().value(QStringLiteral("sql")));
    EXPECT_TRUE(trigger.contains(QStringLiteral("'name', OLD.name"))) << trigger.toStdString();
    EXPECT_TRUE(trigger.contains(QStringLiteral("'phone', OLD.phone"))) << trigger.toStdString();

    // The remade trigger records the whole row as it was.
    db->exec(
        QStringLiteral("INSERT INTO cl_patients (id, name, phone, _dirty) VALUES ('p1', 'سامي', '0933', 0)"));
    // Taking `_dirty` from 0 to 1 is the step that gets recorded, with the values from before it:
    // the base holds 'سامي', not the new name.
    db->exec(QStringLiteral("UPDATE cl_patients SET name = 'سامي علي', _dirty = 1 WHERE id = 'p1'"));
    const Rows bases = db->q(QStringLiteral("SELECT base FROM _bases WHERE row_id = 'p1'"));
    ASSERT_EQ(bases.size(), 1);
    const QString base = s(bases.first().value(QStringLiteral("base")));
    EXPECT_TRUE(base.contains(QStringLiteral("\"name\":\"سامي\""))) << base.toStdString();
    EXPECT_TRUE(base.contains(QStringLiteral("\"phone\":\"0933\""))) << base.toStdString();
}

// One open fills in a limited number of search keys and leaves the rest to the next.
TEST_F(Migration, DrugBackfillIsBoundedPerOpen)
{
    {
        const auto db = LocalDb::open(path);
    }
    {
        const auto db = LocalDb::open(path);
        // Adds 40005 rows, d0 to d40004, without a key. They come after this open has done its
        // filling in, so the later opens find them.
        db->exec(
            QStringLiteral("WITH RECURSIVE c(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM c WHERE k < 40004) "
                           "INSERT INTO drugs (id, name) SELECT 'd' || k, 'Amoxil ' || (k % 7) FROM c"));
    }
    // Opens the store, which fills in a portion, then counts the rows left and closes it on
    // return.
    const auto remaining = [this] {
        const auto db = LocalDb::open(path);
        return qint64(db->scalar(QStringLiteral("SELECT COUNT(*) FROM drugs WHERE skey IS NULL")));
    };
    // The first open takes 40000 of the 40005 rows and leaves 5, which the second takes.
    EXPECT_EQ(remaining(), 5);
    EXPECT_EQ(remaining(), 0);
    const auto db = LocalDb::open(path);
    // d3 is named 'Amoxil 3', as 3 % 7 is 3: the vowels drop, x becomes ks and the digit stays.
    EXPECT_EQ(s(db->find(QStringLiteral("drugs"), QStringLiteral("d3"))->value(QStringLiteral("skey"))),
              QStringLiteral("mksl 3"));
}

} // namespace
