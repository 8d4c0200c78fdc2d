/*
 * Checks the local SQLite store through its public calls: opening, row writes, dirty generations,
 * transactions, change notifications, settings, wiping and bulk reads. The tests share a fixture's
 * open store, a clock they move by hand through `now`, and a spy on the change signal. notified()
 * returns the count since the last look and empties the spy, so a bare call drops the
 * notifications of the setup; without it the later counts would be off. A typical test writes
 * through insert, update or remove, reads the stored row back column by column, then checks the
 * notifications.
 */
#include "schema.h"
#include "store_fixture.h"
#include "test_tables.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

using LocalDbTest = StoreTest;

using TestTables::appointments;
using TestTables::patients;

// Opens a second store beside the fixture's, under a nested path, and checks what open() sets on
// disk and on the connection.
TEST_F(LocalDbTest, OpensPrivateFileInWalMode)
{
    const QString nested = dir.filePath(QStringLiteral("a/b/halvora-clinic.db"));
    const auto other = LocalDb::open(nested);
    EXPECT_EQ(other->path, nested);
    EXPECT_EQ(other->kind, QStringLiteral("clinic"));
    EXPECT_EQ(other->workspaceId, 0);
    // The checks below expect no bit in common with this mask, so a single one such as ReadGroup,
    // on the file or on its folder, fails the test.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions file = QFileInfo(nested).permissions();
    EXPECT_TRUE(file.testFlags(QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_FALSE(file & others);
    EXPECT_FALSE(QFileInfo(dir.filePath(QStringLiteral("a/b"))).permissions() & others);
    // scalar() gives numbers, so the text answer of journal_mode is read from a row.
    EXPECT_EQ(s(other->one(QStringLiteral("PRAGMA journal_mode"))->value(QStringLiteral("journal_mode"))),
              QStringLiteral("wal"));
    EXPECT_EQ(other->scalar(QStringLiteral("PRAGMA synchronous")), 1); // NORMAL
    // SQLite reads a negative cache_size as KiB and not as a page count: -65536 is 65536 KiB.
    EXPECT_EQ(other->scalar(QStringLiteral("PRAGMA cache_size")), -65536); // 64 MiB of pages
    EXPECT_EQ(other->scalar(QStringLiteral("PRAGMA user_version")), 1);
}

TEST_F(LocalDbTest, InsertStampsTheRow)
{
    // The row below passes 99, but the store's own workspaceId wins and 7 is stored. A caller may
    // set created_at, while updated_at and `_dirty` come from the store, and an unknown column is
    // dropped without an error.
    db->workspaceId = 7;
    const QString id = db->insert(patients,
                                  { { QStringLiteral("name"), QStringLiteral("سارة") },
                                    { QStringLiteral("file_no"), 12 },
                                    { QStringLiteral("created_at"), QStringLiteral("2020-01-01 08:00:00") },
                                    { QStringLiteral("updated_at"), QStringLiteral("1999-01-01 00:00:00") },
                                    { QStringLiteral("workspace_id"), 99 },
                                    { QStringLiteral("_dirty"), 0 },
                                    { QStringLiteral("not_a_column"), QStringLiteral("x") } });
    EXPECT_EQ(id.size(), 26);
    EXPECT_EQ(notified(), 1);
    const Row stored = row(patients, id);
    EXPECT_EQ(s(stored.value(QStringLiteral("name"))), QStringLiteral("سارة"));
    EXPECT_EQ(i(stored.value(QStringLiteral("file_no"))), 12);
    EXPECT_EQ(s(stored.value(QStringLiteral("workspace_id"))), QStringLiteral("7"));
    EXPECT_EQ(s(stored.value(QStringLiteral("created_at"))), QStringLiteral("2020-01-01 08:00:00"));
    EXPECT_EQ(s(stored.value(QStringLiteral("updated_at"))), QStringLiteral("2024-03-01 10:00:00"));
    // An invalid QVariant is how SQL NULL comes back: a new row is not deleted.
    EXPECT_FALSE(stored.value(QStringLiteral("deleted_at")).isValid());
    EXPECT_EQ(i(stored.value(QStringLiteral("_dirty"))), 1);
    EXPECT_FALSE(stored.contains(QStringLiteral("not_a_column")));

    // Without a created_at from the caller the clock fills it in; `now` has not moved, so it
    // equals the first row's updated_at.
    const QString second = db->insert(patients, { { QStringLiteral("name"), QStringLiteral("علي") } });
    EXPECT_NE(second, id);
    EXPECT_EQ(s(row(patients, second).value(QStringLiteral("created_at"))),
              QStringLiteral("2024-03-01 10:00:00"));
}

// Inserting an id that exists replaces the row and does not merge into it: columns left out of the
// second call, such as phone, fall back to NULL. A caller that wants to keep them has to use
// update().
TEST_F(LocalDbTest, InsertWithAnExistingIdReplacesTheRowWhole)
{
    const QString id = db->insert(patients,
                                  { { QStringLiteral("id"), QStringLiteral("p1") },
                                    { QStringLiteral("name"), QStringLiteral("A") },
                                    { QStringLiteral("phone"), QStringLiteral("0999") } });
    EXPECT_EQ(id, QStringLiteral("p1"));
    db->insert(
        patients,
        { { QStringLiteral("id"), QStringLiteral("p1") }, { QStringLiteral("name"), QStringLiteral("B") } });
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM cl_patients")), 1);
    const Row stored = row(patients, QStringLiteral("p1"));
    EXPECT_EQ(s(stored.value(QStringLiteral("name"))), QStringLiteral("B"));
    EXPECT_FALSE(stored.value(QStringLiteral("phone")).isValid());
    EXPECT_EQ(i(stored.value(QStringLiteral("_dirty"))), 2); // one more write generation
}

// An invoice line has no workspace, timestamps or dirty counter of its own. Fields the table does
// not have vanish instead of failing the statement.
TEST_F(LocalDbTest, ChildRowsKeepOnlyTheirColumns)
{
    const QString id = db->insert(QStringLiteral("cl_invoice_lines"),
                                  { { QStringLiteral("invoice_id"), QStringLiteral("inv") },
                                    { QStringLiteral("name"), QStringLiteral("كشف") },
                                    { QStringLiteral("qty"), 2 },
                                    { QStringLiteral("created_at"), QStringLiteral("2020-01-01 00:00:00") },
                                    { QStringLiteral("workspace_id"), 5 } });
    EXPECT_EQ(notified(), 1);
    const Row stored = row(QStringLiteral("cl_invoice_lines"), id);
    // The seven are id, invoice_id, name, service_id, qty, price and total; columns that were not
    // given are present in the row too.
    EXPECT_EQ(stored.keys().size(), 7);
    EXPECT_FALSE(stored.contains(QStringLiteral("_dirty")));
    EXPECT_EQ(n(stored.value(QStringLiteral("qty"))), 2);
    // Without a `_dirty` column a line adds nothing to the pending count.
    EXPECT_EQ(db->pending(), 0);
}

// Update changes the given columns of one row: an invalid QVariant writes NULL, an `id` in the map
// does not rename the row, and an unknown column is skipped. The write also raises `_dirty`, here
// from the insert's 1 to 2.
TEST_F(LocalDbTest, UpdateSetsColumnsAndRaisesTheGeneration)
{
    const QString id = db->insert(patients,
                                  { { QStringLiteral("name"), QStringLiteral("A") },
                                    { QStringLiteral("phone"), QStringLiteral("1") } });
    notified();
    // Moving the clock by 60 seconds makes the new updated_at, 10:01:00, differ from the one the
    // insert left.
    now = now.addSecs(60);
    db->update(patients, id,
               { { QStringLiteral("name"), QStringLiteral("B") },
                 { QStringLiteral("phone"), QVariant() },
                 { QStringLiteral("id"), QStringLiteral("other") },
                 { QStringLiteral("bogus"), 1 } });
    EXPECT_EQ(notified(), 1);
    const Row stored = row(patients, id);
    EXPECT_EQ(s(stored.value(QStringLiteral("name"))), QStringLiteral("B"));
    EXPECT_FALSE(stored.value(QStringLiteral("phone")).isValid());
    EXPECT_EQ(s(stored.value(QStringLiteral("updated_at"))), QStringLiteral("2024-03-01 10:01:00"));
    EXPECT_EQ(i(stored.value(QStringLiteral("_dirty"))), 2);
    EXPECT_FALSE(db->find(patients, QStringLiteral("other")));

    // A missing id changes nothing and still notifies.
    db->update(patients, QStringLiteral("missing"), { { QStringLiteral("name"), QStringLiteral("C") } });
    EXPECT_EQ(notified(), 1);
    // The missing id was not inserted either: the count stays at one.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM cl_patients")), 1);
}

// Covers two kinds of deletion. A patient keeps its row with deleted_at set; an appointment loses
// its row and leaves a tombstone in _deletions with its table and id, so the deletion still counts
// as pending.
TEST_F(LocalDbTest, RemoveSoftOrWithTombstone)
{
    const QString patient = db->insert(patients, { { QStringLiteral("name"), QStringLiteral("A") } });
    // Marks the row clean with plain SQL, so the 1 checked below can only come from the soft
    // delete. Without this step the insert's own 1 would already be there and the delete would
    // raise it further.
    db->exec(QStringLiteral("UPDATE cl_patients SET _dirty = 0"));
    now = now.addSecs(5);
    notified();
    db->remove(patients, patient);
    EXPECT_EQ(notified(), 1);
    const Row soft = row(patients, patient); // found although deleted
    EXPECT_EQ(s(soft.value(QStringLiteral("deleted_at"))), QStringLiteral("2024-03-01 10:00:05"));
    EXPECT_EQ(s(soft.value(QStringLiteral("updated_at"))), QStringLiteral("2024-03-01 10:00:05"));
    EXPECT_EQ(i(soft.value(QStringLiteral("_dirty"))), 1);

    const QString appointment
        = db->insert(appointments, { { QStringLiteral("status"), QStringLiteral("booked") } });
    notified();
    db->remove(appointments, appointment);
    // The second removal finds no row: it notifies again, yet adds no second tombstone.
    db->remove(appointments, appointment);
    EXPECT_EQ(notified(), 2);
    EXPECT_FALSE(db->find(appointments, appointment));
    const Rows tombstones = db->q(QStringLiteral("SELECT table_name, row_id FROM _deletions"));
    ASSERT_EQ(tombstones.size(), 1);
    EXPECT_EQ(s(tombstones.first().value(QStringLiteral("table_name"))), appointments);
    EXPECT_EQ(s(tombstones.first().value(QStringLiteral("row_id"))), appointment);

    // The soft-deleted patient and the tombstone count once each.
    EXPECT_EQ(db->pending(), 2);
}

TEST_F(LocalDbTest, PendingCountsDirtyRowsAndTombstones)
{
    EXPECT_EQ(db->pending(), 0);
    for (const TableDef &def : Schema::forKind())
        db->insert(def.name, {});
    db->insert(QStringLiteral("cl_invoice_lines"), {});
    // One empty row per table of Schema::forKind() makes the 14; the invoice line adds none, as it
    // has no dirty counter.
    EXPECT_EQ(db->pending(), 14);
    // One visit turned clean takes the count to 13, and the tombstone written next brings it back
    // to 14: a dirty row and a tombstone weigh the same.
    db->exec(QStringLiteral("UPDATE cl_visits SET _dirty = 0"));
    db->exec(QStringLiteral("INSERT INTO _deletions VALUES ('cl_payments', 'x')"));
    EXPECT_EQ(db->pending(), 14);
}

// A second edit within the same second as the push's read must stay dirty: the push marks
// clean only the generation it sent.
TEST_F(LocalDbTest, SameSecondEditSurvivesTheCleanMark)
{
    const QString id = db->insert(patients, { { QStringLiteral("name"), QStringLiteral("A") } });
    // Takes the generation as a push would before sending: 1 after the insert. The update raises
    // it to 2, so markClean() with 1 has to refuse and leave the row pending. updated_at could not
    // tell the two writes apart, since both carry the same second.
    const qint64 sent = i(row(patients, id).value(QStringLiteral("_dirty")));
    db->update(patients, id, { { QStringLiteral("name"), QStringLiteral("B") } }); // same second
    EXPECT_FALSE(db->markClean(patients, id, sent));
    EXPECT_EQ(db->pending(), 1);

    // With the current generation, 2, the mark is accepted and `_dirty` goes to 0.
    const qint64 resent = i(row(patients, id).value(QStringLiteral("_dirty")));
    EXPECT_TRUE(db->markClean(patients, id, resent));
    EXPECT_EQ(db->pending(), 0);
    EXPECT_EQ(i(row(patients, id).value(QStringLiteral("_dirty"))), 0);

    // A pulled (clean) row becomes dirty again with the next local write.
    db->update(patients, id, { { QStringLiteral("phone"), QStringLiteral("1") } });
    EXPECT_EQ(i(row(patients, id).value(QStringLiteral("_dirty"))), 1);
    // A child table has no generation to compare, so the call is an error and not a plain false.
    EXPECT_THROW(db->markClean(QStringLiteral("cl_invoice_lines"), id, 1), DbError);
}

// Reads that find nothing answer with an empty optional, an empty list or 0; exceptions are left
// for calls that fail.
TEST_F(LocalDbTest, ReadsWithoutRows)
{
    EXPECT_FALSE(db->find(patients, QString()));
    EXPECT_FALSE(db->find(patients, QStringLiteral("none")));
    EXPECT_FALSE(db->one(QStringLiteral("SELECT * FROM cl_patients")));
    // scalar() gives 0 for no row and for NULL alike, so a caller that must tell these from a
    // stored 0 has to use one().
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT file_no FROM cl_patients")), 0);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT NULL")), 0);
    // A numeric text is converted to its number.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT '12.5'")), 12.5);
    EXPECT_TRUE(
        db->q(QStringLiteral("SELECT * FROM cl_visits WHERE id = ?"), { QStringLiteral("x") }).isEmpty());

    // The row is written with plain SQL, which sends no notification; the last check of this test
    // relies on that.
    db->exec(QStringLiteral("INSERT INTO drugs (id, name) VALUES ('d1', 'Panadol')"));
    EXPECT_EQ(s(row(QStringLiteral("drugs"), QStringLiteral("d1")).value(QStringLiteral("name"))),
              QStringLiteral("Panadol"));
    EXPECT_EQ(notified(), 0);
}

// Binds one value of each kind and reads it back without a table, so the types come from the
// binding alone and no column affinity changes them.
TEST_F(LocalDbTest, ValuesRoundTrip)
{
    db->exec(QStringLiteral("INSERT INTO kv (k, v) VALUES (?, ?)"),
             { QStringLiteral("a"), QStringLiteral("نص ١") });
    // A SELECT without FROM gives exactly one row, so the optional can be dereferenced at once.
    const Row values = *db->one(
        QStringLiteral("SELECT ? AS i, ? AS d, ? AS t, ? AS z, ? AS b, ? AS m"),
        { 42, 2.5, QStringLiteral("x"), QVariant(), true, QVariantMap { { QStringLiteral("k"), 1 } } });
    // The int 42 comes back as a 64-bit LongLong, the size of SQLite's integers.
    EXPECT_EQ(values.value(QStringLiteral("i")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(values.value(QStringLiteral("i")).toLongLong(), 42);
    EXPECT_EQ(values.value(QStringLiteral("d")).toDouble(), 2.5);
    EXPECT_EQ(values.value(QStringLiteral("t")).toString(), QStringLiteral("x"));
    EXPECT_FALSE(values.value(QStringLiteral("z")).isValid());
    // SQLite has no boolean or map type: true comes back as 1, and the map as compact JSON text.
    EXPECT_EQ(i(values.value(QStringLiteral("b"))), 1);
    EXPECT_EQ(s(values.value(QStringLiteral("m"))), QStringLiteral("{\"k\":1}"));
    EXPECT_EQ(db->get(QStringLiteral("a")), QStringLiteral("نص ١"));
}

// A column read through shared texts gives what reading it alone gives, for every kind of
// value and however many distinct texts one read holds; a text that comes again is decoded once
// while the shared set has room for it.
TEST_F(LocalDbTest, SharedTextsReadAsTheColumnReads)
{
    // 44 texts more than the shared set keeps, so the read covers both a set that is filling and
    // one that is full.
    constexpr int distinct = int(SharedTexts::kKept) + 44;
    QJsonArray values;
    // Two equal rounds: a value of the second has its twin exactly half the list earlier.
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < distinct; ++k)
            values.append(QStringLiteral("موعد %1").arg(k));
        // Beside the texts come an empty string, null, an integer, a real and characters of
        // different UTF-8 lengths. In the first round they take the indexes from distinct to
        // distinct + 4.
        for (const QJsonValue &other : { QJsonValue(QString()), QJsonValue(), QJsonValue(42), QJsonValue(2.5),
                                         QJsonValue(QStringLiteral("\U0001F600 \u00E9")) })
            values.append(other);
    }
    SharedTexts shared;
    QStringList alone;
    QStringList throughShared;
    // json_each() turns the one bound text into a row per array element, so no table has to be
    // filled first.
    db->each(QStringLiteral("SELECT value FROM json_each(?)"),
             { QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)) },
             [&](const DbCursor &c) {
                 alone << c.text(0);
                 // Both readings come from the same cursor row, so a difference can only be due to
                 // the shared set.
                 throughShared << c.text(0, shared);
             });
    ASSERT_EQ(throughShared.size(), values.size());
    EXPECT_EQ(throughShared, alone);
    EXPECT_EQ(throughShared.at(1), QStringLiteral("موعد 1"));
    EXPECT_EQ(throughShared.at(distinct + 2), QStringLiteral("42"));
    EXPECT_EQ(throughShared.at(distinct + 3), QStringLiteral("2.5"));
    // An equal address means that the second round reused the buffer of the first instead of
    // decoding again. This is asked just for texts that came while the set had room, at the
    // positions 0, 1 and the last that fits.
    const qsizetype second = values.size() / 2;
    for (const int k : { 0, 1, int(SharedTexts::kKept) - 1 }) {
        SCOPED_TRACE(k);
        EXPECT_EQ(throughShared.at(second + k).constData(), throughShared.at(k).constData());
    }
}

// Texts read together share one allocation: each must still read as the column alone reads,
// end where it ends, and stay as it is while another changes or after the others are gone.
TEST_F(LocalDbTest, TextsReadTogetherAsEachColumnReads)
{
    // Each select gives one row that puts a hard case next to plain neighbours. Lengths in UTF-8
    // bytes and in UTF-16 units differ: an Arabic letter takes two bytes but one unit, U+1F600
    // four bytes and two units. An offset counted in the wrong measure would show in the next
    // column.
    const struct
    {
        const char *what;
        const char *select; // five columns
    } cases[] = {
        { "ascii and arabic", "SELECT 'a01', 'سارة أحمد', '0791234567', 'ملاحظة', 'z'" },
        { "null, empty, numbers", "SELECT NULL, '', 42, 2.5, 'x'" },
        { "beyond U+FFFF", "SELECT 'ok ' || char(0x1F600), char(0x1F600) || 'z', 'a', '', 'b'" },
        { "mark at the start", "SELECT char(0xFEFF) || 'a', 'b', char(0xFEFF), NULL, 'c'" },
        { "bad UTF-8",
          "SELECT CAST(x'61ff62' AS TEXT), CAST(x'e0a0' AS TEXT), 'c', CAST(x'c0' AS TEXT), 'd'" },
        { "nothing to share", "SELECT NULL, '', NULL, 7, ''" },
    };
    constexpr int kColumns = 5;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList alone;
        // Sized before the read, because texts() writes through pointers to the elements, and a
        // list that grew later could move them.
        QList<QString> together(kColumns);
        db->each(QString::fromUtf8(c.select), {}, [&](const DbCursor &cursor) {
            for (int k = 0; k < kColumns; ++k)
                alone << cursor.text(k);
            cursor.texts({ { 0, &together[0] },
                           { 1, &together[1] },
                           { 2, &together[2] },
                           { 3, &together[3] },
                           { 4, &together[4] } });
        });
        // ASSERT ends the test here, before the at() calls below could run past the end.
        ASSERT_EQ(alone.size(), kColumns);
        for (int k = 0; k < kColumns; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(together.at(k), alone.at(k));
            // QString compares null and empty as equal, so telling NULL from '' needs a check of
            // its own.
            EXPECT_EQ(together.at(k).isNull(), alone.at(k).isNull());
            if (!together.at(k).isNull()) {
                // The unit after the text has to be the terminator; in a shared block the next
                // text could begin right there.
                EXPECT_EQ(together.at(k).utf16()[together.at(k).size()], 0);
            }
        }
        // The copy shares its buffer with together[0], so growing it has to detach and must not
        // write over the text that follows.
        QString first = together.at(0);
        first += QStringLiteral("+++++");
        EXPECT_EQ(first, alone.at(0) + QStringLiteral("+++++"));
        for (int k = 1; k < kColumns; ++k)
            EXPECT_EQ(together.at(k), alone.at(k));
        // The last one left of a row grows in place of the others.
        QString last = together.at(0);
        // Replacing the list lets go of the row's other texts, and `first` got a buffer of its own
        // when it grew. `last` is then the remaining holder when it grows by 20 characters.
        together = QList<QString>(kColumns);
        first.clear();
        last.append(QStringLiteral("!!!!!!!!!!!!!!!!!!!!"));
        EXPECT_EQ(last, alone.at(0) + QStringLiteral("!!!!!!!!!!!!!!!!!!!!"));
    }
}

// Runs calls that have to end in a DbError, then checks that none of them notified, left a
// transaction open or took a table away.
TEST_F(LocalDbTest, FailuresAreThrownAndTheStoreStaysUsable)
{
    const struct
    {
        const char *what;
        // The calls capture `db` by reference and run in the loop below, so a later case meets the
        // store as the earlier failures left it.
        std::function<void()> call;
    } cases[] = {
        { "bad statement", [&] { db->q(QStringLiteral("SELEKT 1")); } },
        { "missing table", [&] { db->exec(QStringLiteral("DELETE FROM nowhere")); } },
        { "two statements", [&] { db->exec(QStringLiteral("DELETE FROM kv; DELETE FROM drugs")); } },
        { "too many arguments",
          [&] {
              // One placeholder and two values: a surplus argument is an error and is not ignored.
              db->q(QStringLiteral("SELECT ?"), { 1, 2 });
          } },
        { "constraint",
          [&] { db->exec(QStringLiteral("INSERT INTO _deletions VALUES ('t', 'a'), ('t', 'a')")); } },
        { "insert unknown",
          [&] {
              // kv is a real table, yet the row calls refuse it: insert() here and find() in the
              // last case.
              db->insert(QStringLiteral("kv"), { { QStringLiteral("k"), 1 } });
          } },
        { "insert injected", [&] { db->insert(QStringLiteral("cl_patients; DROP TABLE kv"), {}); } },
        { "update unknown", [&] { db->update(QStringLiteral("drugs"), QStringLiteral("x"), {}); } },
        { "remove unknown", [&] { db->remove(QStringLiteral("sqlite_master"), QStringLiteral("x")); } },
        { "find unknown", [&] { db->find(QStringLiteral("kv"), QStringLiteral("x")); } },
    };
    for (const auto &c : cases)
        EXPECT_THROW(c.call(), DbError) << c.what;
    EXPECT_EQ(notified(), 0);
    EXPECT_FALSE(db->inTransaction());
    // The table is still there: the name with a DROP in it was refused and not run as SQL.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'kv'")), 1);
    // An ordinary write after the failures shows that the store still works; one new row makes one
    // pending.
    db->insert(patients, {});
    EXPECT_EQ(db->pending(), 1);
}

// Writes inside tx() hold their notification back until the outer commit sends one for them all,
// and a rollback sends none. A nested tx() can be undone alone while the outer one goes on.
TEST_F(LocalDbTest, TransactionNotifiesOnceAfterCommit)
{
    // A spy cannot count -1, so an action that did not run is told from the expected 0.
    int seenDuringTx = -1;
    const QString id = db->tx([&](Tx &tx) {
        const QString first = tx.insert(patients, { { QStringLiteral("name"), QStringLiteral("A") } });
        tx.update(patients, first, { { QStringLiteral("phone"), QStringLiteral("1") } });
        tx.insert(QStringLiteral("cl_invoice_lines"),
                  { { QStringLiteral("invoice_id"), QStringLiteral("x") } });
        db->insert(appointments, {}); // a write on the store inside the action is held back too
        // The inner insert runs first, since its id is an argument of the update. Both are handed
        // `tx`, the other way to write inside the open transaction.
        db->update(appointments, db->insert(appointments, {}, &tx),
                   { { QStringLiteral("status"), QStringLiteral("done") } }, &tx);
        tx.exec(QStringLiteral("INSERT INTO kv (k, v) VALUES ('t', '1')"));
        seenDuringTx = int(spy->count());
        // What the action returns becomes the result of tx(), here the id that is read after the
        // commit.
        return first;
    });
    EXPECT_EQ(seenDuringTx, 0);
    EXPECT_EQ(notified(), 1);
    // notified() has emptied the spy, which the counts further down depend on.
    EXPECT_EQ(spy->isEmpty(), true);
    EXPECT_EQ(s(row(patients, id).value(QStringLiteral("phone"))), QStringLiteral("1"));
    // The insert gives 1 and the update in the same transaction 2: the generation counts writes,
    // not commits.
    EXPECT_EQ(i(row(patients, id).value(QStringLiteral("_dirty"))), 2);

    // The last statement fails after other writes. The exception leaves tx(), and the new row, a
    // tombstone and the notification held back must all be gone with the rollback.
    EXPECT_THROW(db->tx([&](Tx &tx) {
        tx.insert(patients, { { QStringLiteral("id"), QStringLiteral("rolled") } });
        db->remove(appointments, QStringLiteral("whatever"));
        tx.exec(QStringLiteral("INSERT INTO nowhere VALUES (1)"));
    }),
                 DbError);
    EXPECT_EQ(notified(), 0);
    EXPECT_FALSE(db->find(patients, QStringLiteral("rolled")));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM _deletions")), 0);
    EXPECT_FALSE(db->inTransaction());

    // A failure of a nested transaction rolls back only its own writes.
    db->tx([&](Tx &tx) {
        tx.insert(patients, { { QStringLiteral("id"), QStringLiteral("kept") } });
        try {
            db->tx([&](Tx &inner) {
                inner.insert(patients, { { QStringLiteral("id"), QStringLiteral("dropped") } });
                // This is not a DbError, so the rollback does not depend on the exception's type.
                // It is caught inside the outer action, which therefore ends normally and commits
                // `kept`.
                throw std::runtime_error("stop");
            });
        } catch (const std::runtime_error &) { }
    });
    EXPECT_EQ(notified(), 1);
    EXPECT_TRUE(db->find(patients, QStringLiteral("kept")));
    EXPECT_FALSE(db->find(patients, QStringLiteral("dropped")));
}

// touch() sends the change signal without a row write; its argument says where the change came
// from and is Local when left out.
TEST_F(LocalDbTest, NotificationsTellWhereTheChangeCameFrom)
{
    db->touch(LocalDb::ChangeSource::Pull);
    db->touch();
    ASSERT_EQ(spy->count(), 2);
    EXPECT_EQ(spy->at(0).at(0).value<LocalDb::ChangeSource>(), LocalDb::ChangeSource::Pull);
    EXPECT_EQ(spy->at(1).at(0).value<LocalDb::ChangeSource>(), LocalDb::ChangeSource::Local);
    spy->clear();

    // Between begin() and commit() the touch is held back, and the source given to it is still
    // Pull when the commit sends it. The exec() adds no notification, so the count is one.
    db->begin();
    db->exec(QStringLiteral("INSERT INTO drugs (id) VALUES ('d')"));
    db->touch(LocalDb::ChangeSource::Pull);
    db->commit();
    ASSERT_EQ(spy->count(), 1);
    EXPECT_EQ(spy->at(0).at(0).value<LocalDb::ChangeSource>(), LocalDb::ChangeSource::Pull);
}

// Settings live in kv, one text per key; the writes here send no change notification.
TEST_F(LocalDbTest, KeyValueSettings)
{
    EXPECT_FALSE(db->get(QStringLiteral("link")));
    db->put(QStringLiteral("link"), QStringLiteral("one"));
    db->put(QStringLiteral("link"), QStringLiteral("two"));
    EXPECT_EQ(db->get(QStringLiteral("link")), QStringLiteral("two"));
    // An empty optional deletes the key instead of storing NULL, hence the count of 0 below.
    db->put(QStringLiteral("link"), std::nullopt);
    EXPECT_FALSE(db->get(QStringLiteral("link")));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM kv")), 0);

    EXPECT_FALSE(db->getJson(QStringLiteral("print")));
    const QVariantMap print { { QStringLiteral("paper"), QStringLiteral("A5") },
                              { QStringLiteral("copies"), 2 } };
    db->putJson(QStringLiteral("print"), print);
    const auto back = db->getJson(QStringLiteral("print"));
    ASSERT_TRUE(back);
    EXPECT_EQ(s(back->value(QStringLiteral("paper"))), QStringLiteral("A5"));
    EXPECT_EQ(i(back->value(QStringLiteral("copies"))), 2);

    // This is valid JSON, but an array, while getJson() gives a map. That is an error, unlike a
    // missing key, which gives an empty optional.
    db->put(QStringLiteral("broken"), QStringLiteral("[1, 2]"));
    EXPECT_THROW(db->getJson(QStringLiteral("broken")), DbError);
    EXPECT_EQ(notified(), 0);
}

TEST_F(LocalDbTest, WipeEmptiesEveryTable)
{
    // Puts a row into each schema table and its child tables; a child pair holds the table name
    // and the column that points to the parent.
    for (const TableDef &def : Schema::forKind()) {
        const QString id = db->insert(def.name, {});
        for (const auto &child : def.children)
            db->insert(child.first, { { child.second, id } });
    }
    // Inserting and removing at once leaves a tombstone, so _deletions is not empty before the
    // wipe.
    db->remove(appointments, db->insert(appointments, {}));
    db->exec(QStringLiteral("INSERT INTO drugs (id) VALUES ('d')"));
    db->put(QStringLiteral("pw:a@b.c"), QStringLiteral("{}"));
    notified();

    db->wipe();
    EXPECT_EQ(notified(), 1);
    // These lie outside Schema::forKind() and have to be named by hand; the loop adds the others.
    QStringList tables = { QStringLiteral("kv"), QStringLiteral("_deletions"), QStringLiteral("drugs") };
    for (const TableDef &def : Schema::forKind()) {
        tables << def.name;
        for (const auto &child : def.children)
            tables << child.first;
    }
    for (const QString &table : std::as_const(tables))
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table), 0) << table.toStdString();
    EXPECT_EQ(db->pending(), 0);
}

// Splits a long id list into chunks that one statement can bind, and checks that together they
// cover the list.
TEST_F(LocalDbTest, ChunksStayBelowTheParameterLimit)
{
    QStringList ids;
    for (int k = 0; k < 40001; ++k)
        ids << QStringLiteral("id%1").arg(k);
    // Inserts the even ids from id0 to id40000: 20001 of the 40001 asked for, so about half of the
    // lookups miss.
    db->exec(QStringLiteral("WITH RECURSIVE c(k) AS (SELECT 0 UNION ALL SELECT k + 2 FROM c WHERE k < 40000) "
                            "INSERT INTO cl_services (id) SELECT 'id' || k FROM c"));

    QList<int> sizes;
    qint64 found = 0;
    // Adds up the hits of the chunks; a chunk lost or given twice would move the total away from
    // 20001.
    LocalDb::forChunks(ids, [&](const QStringList &chunk, const QString &placeholders) {
        sizes << int(chunk.size());
        EXPECT_EQ(placeholders.count(u'?'), chunk.size());
        found += qint64(db->scalar(QStringLiteral("SELECT COUNT(*) FROM cl_services WHERE id IN (")
                                       + placeholders + QLatin1Char(')'),
                                   QVariantList(chunk.cbegin(), chunk.cend())));
    });
    // 80 chunks of 500 take 40000 ids, and the one left over makes chunk 81.
    EXPECT_EQ(sizes.size(), 81);
    EXPECT_EQ(sizes.first(), 500);
    EXPECT_EQ(sizes.last(), 1);
    EXPECT_EQ(found, 20001);

    int calls = 0;
    // An empty list leads to no call, so a caller never builds an empty IN ().
    LocalDb::forChunks({}, [&](const QStringList &, const QString &) { ++calls; });
    EXPECT_EQ(calls, 0);
}

// A watch collects the rowids of changed rows, and changedRows() reads those rows as they are at
// the time of the call.
TEST_F(LocalDbTest, ChangedRowsReadWhatAWatchListed)
{
    // Taken before the writes, so that the rowids it lists are theirs.
    const std::shared_ptr<RowChanges> changes = db->watch(QStringLiteral("cl_services"));
    const QString kept
        = db->insert(QStringLiteral("cl_services"), { { QStringLiteral("name"), QStringLiteral("حشوة") } });
    const QString priced
        = db->insert(QStringLiteral("cl_services"), { { QStringLiteral("name"), QStringLiteral("تاج") } });
    db->update(QStringLiteral("cl_services"), priced, { { QStringLiteral("price"), 90 } });
    const QString gone
        = db->insert(QStringLiteral("cl_services"), { { QStringLiteral("name"), QStringLiteral("قلع") } });
    db->exec(QStringLiteral("DELETE FROM cl_services WHERE id = ?"), { gone });
    // Three inserts make three rowids: the update of `priced` adds none, and the rowid of the
    // deleted row stays listed.
    ASSERT_EQ(changes->rowids.size(), 3);

    // A row deleted outright is left out; the others come with the asked columns.
    QStringList names;
    for (const Row &row :
         db->changedRows(QStringLiteral("cl_services"), QStringLiteral("id, name"), *changes)) {
        EXPECT_EQ(row.keys(), (QStringList { QStringLiteral("id"), QStringLiteral("name") }));
        names << s(row.value(QStringLiteral("name")));
    }
    // Sorted so that the check does not depend on the order in which the rows come back.
    names.sort();
    EXPECT_EQ(names, (QStringList { QStringLiteral("تاج"), QStringLiteral("حشوة") }));

    // A condition and its parameters narrow them further.
    const Rows cheap = db->changedRows(QStringLiteral("cl_services"), QStringLiteral("rowid AS _rowid, *"),
                                       *changes, QStringLiteral("coalesce(price, 0) < ? AND name <> ?"),
                                       { 50, QStringLiteral("x") });
    // `kept` has no price and counts as 0, below 50, while `priced` at 90 falls out. The second
    // condition excludes neither and shows that both parameters reach their places.
    ASSERT_EQ(cheap.size(), 1);
    EXPECT_EQ(s(cheap.first().value(QStringLiteral("id"))), kept);
    // `*` does not include the rowid of such a table, so the query has to ask for it under a name.
    EXPECT_GT(i(cheap.first().value(QStringLiteral("_rowid"))), 0);

    EXPECT_TRUE(
        db->changedRows(QStringLiteral("cl_services"), QStringLiteral("id"), RowChanges {}).isEmpty());
    EXPECT_THROW(db->changedRows(QStringLiteral("no_such_table"), QStringLiteral("id"), *changes), DbError);

    // More rows than SQLite takes parameters in one statement.
    db->exec(QStringLiteral("WITH RECURSIVE c(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM c WHERE k < 39999) "
                            "INSERT INTO cl_services (id) SELECT 'bulk' || k FROM c"));
    // Drops what the watch has listed, to fill in the rowids 1 to 40000 by hand.
    changes->clear();
    for (qint64 rowid = 1; rowid <= 40000; ++rowid)
        changes->rowids.insert(rowid);
    // Counted and not taken as 40000, so a gap in the rowids would not break the check.
    const qsizetype all
        = qsizetype(db->scalar(QStringLiteral("SELECT COUNT(*) FROM cl_services WHERE rowid <= 40000")));
    EXPECT_EQ(db->changedRows(QStringLiteral("cl_services"), QStringLiteral("id"), *changes).size(), all);
}

} // namespace
