/*
 * Runs the desk's backups to their end with waitTask and then looks at the resulting files
 * directly, reading their kv rows through a separate SQLite connection. The test clock stands at
 * noon on 2025-03-14, and that date goes into the file names. A plain copy is made once per date,
 * while a forced one carries a suffix and replaces its earlier file of that day. Other cases cover
 * which old copies are kept, what is left out of a copy, where the folder lies, and what happens
 * when a copy or its time cannot be written.
 */
#include "notices_fixture.h"
#include "wait_task.h"
#include "warning_log.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// The kv rows of a database file.
QMap<QString, QString> kvOf(const QString &path)
{
    // Stays empty when the file cannot be opened or has no kv table, so a missing copy fails the
    // caller's comparison instead of crashing the test.
    QMap<QString, QString> rows;
    sqlite3 *handle = nullptr;
    // Read-only mode also keeps SQLite from creating the file when it is missing.
    if (sqlite3_open_v2(path.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(handle, "SELECT k, v FROM kv", -1, &statement, nullptr) == SQLITE_OK) {
            // SQLite's text pointers hold only until the next step, so both columns are copied
            // into QStrings within the loop.
            while (sqlite3_step(statement) == SQLITE_ROW)
                rows.insert(
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))),
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1))));
        }
        // Must come before the close, since SQLite refuses to close a connection with an
        // unfinished statement. After a failed prepare the statement is null, which finalize
        // accepts.
        sqlite3_finalize(statement);
    }
    // Runs after a failed open too, because SQLite usually hands out a handle even then.
    sqlite3_close(handle);
    return rows;
}

QStringList filesIn(const QString &folder)
{
    // Sorted by name, so that tests can compare the whole list and also notice files that should
    // not be there.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}
} // namespace

using BackupTest = NoticesTest;

TEST_F(BackupTest, DailyCopyOncePerDateThenForcedCopiesReplaceTheirFile)
{
    desk->db().put(QStringLiteral("marker"), QStringLiteral("first"));
    EXPECT_TRUE(waitTask(desk->backup()));
    const QString daily = backupFolder() + QStringLiteral("/halvora-clinic-2025-03-14.db");
    ASSERT_TRUE(QFileInfo::exists(daily));
    EXPECT_EQ(kvOf(daily).value(QStringLiteral("marker")), QStringLiteral("first"));
    const auto lastBackup = desk->db().get(QStringLiteral("last_backup"));
    ASSERT_TRUE(lastBackup);
    EXPECT_TRUE(lastBackup->startsWith(QStringLiteral("2025-03-14T12:00:00")));

    // A second start of the loop on the same date keeps the day's copy as it was.
    desk->db().put(QStringLiteral("marker"), QStringLiteral("second"));
    // Only the content checked below matters here: if either call copied again, the marker would
    // read "second".
    waitTask(desk->backup());
    waitTask(desk->backupIfDue());
    EXPECT_EQ(kvOf(daily).value(QStringLiteral("marker")), QStringLiteral("first"));

    // An update adds the before-update copy; a second update that day replaces it.
    EXPECT_TRUE(waitTask(desk->backup(true)));
    const QString beforeUpdate
        = backupFolder() + QStringLiteral("/halvora-clinic-2025-03-14-before-update.db");
    EXPECT_EQ(kvOf(beforeUpdate).value(QStringLiteral("marker")), QStringLiteral("second"));
    desk->db().put(QStringLiteral("marker"), QStringLiteral("third"));
    EXPECT_TRUE(waitTask(desk->backup(true)));
    EXPECT_EQ(kvOf(beforeUpdate).value(QStringLiteral("marker")), QStringLiteral("third"));

    // Linking anew asks for its own copy.
    EXPECT_TRUE(waitTask(desk->backup(true, QStringLiteral("-before-link"))));
    // The names with a suffix come first because '-' sorts before '.'. Two update copies left just
    // one file.
    EXPECT_EQ(filesIn(backupFolder()),
              (QStringList { QStringLiteral("halvora-clinic-2025-03-14-before-link.db"),
                             QStringLiteral("halvora-clinic-2025-03-14-before-update.db"),
                             QStringLiteral("halvora-clinic-2025-03-14.db") }));
}

TEST_F(BackupTest, CopyIsMadeBesideAnOpenTransaction)
{
    // The copy reads the store through a connection of its own: a transaction that is open on
    // the program's connection neither stops it nor gets into it.
    desk->db().put(QStringLiteral("marker"), QStringLiteral("committed"));
    desk->db().begin();
    desk->db().put(QStringLiteral("marker"), QStringLiteral("open"));
    EXPECT_TRUE(waitTask(desk->backup()));
    // Comes after the copy has finished, so the transaction is open during the whole backup.
    desk->db().rollback();
    const QString daily = backupFolder() + QStringLiteral("/halvora-clinic-2025-03-14.db");
    EXPECT_EQ(kvOf(daily).value(QStringLiteral("marker")), QStringLiteral("committed"));
}

TEST_F(BackupTest, TickMakesTheNextDaysCopy)
{
    waitTask(desk->backupIfDue());
    // Only the clock moves on; the same desk keeps running, as it would over midnight.
    setDay(QDate(2025, 3, 15), QTime(9, 30));
    waitTask(desk->backupIfDue());
    EXPECT_EQ(filesIn(backupFolder()),
              (QStringList { QStringLiteral("halvora-clinic-2025-03-14.db"),
                             QStringLiteral("halvora-clinic-2025-03-15.db") }));
}

TEST_F(BackupTest, KeepsTheSevenGreatestNames)
{
    ASSERT_TRUE(QDir().mkpath(backupFolder()));
    // Nine older copies and today's make ten. The seven greatest names are the 14th and the 9th
    // down to the 4th, so the 1st, 2nd and 3rd go. The dates are zero-padded, which makes the
    // order of the names the order of the days.
    for (int day = 1; day <= 9; ++day) {
        QFile old(backupFolder() + QStringLiteral("/halvora-clinic-2025-03-0%1.db").arg(day));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }
    // A file that is not a backup: it must neither be deleted nor take one of the seven places.
    QFile other(backupFolder() + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    EXPECT_TRUE(waitTask(desk->backup()));
    QStringList expected { QStringLiteral("halvora-clinic-2025-03-14.db") };
    for (int day = 4; day <= 9; ++day)
        expected << QStringLiteral("halvora-clinic-2025-03-0%1.db").arg(day);
    expected << QStringLiteral("notes.txt");
    // The list was built with the 14th first, while filesIn returns names in order.
    expected.sort();
    EXPECT_EQ(filesIn(backupFolder()), expected);
}

TEST_F(BackupTest, CopyHoldsNoSecretsAndOnlyItsOwnerCanReadIt)
{
    const QString token = QStringLiteral("device-token-7f3a9c1e5b");
    const QString digest = QStringLiteral("remembered-digest-4d2b8e");
    desk->db().put(QStringLiteral("link"), QStringLiteral("{\"token\":\"%1\"}").arg(token));
    desk->db().put(QStringLiteral("pw:nour@example.com"), QStringLiteral("{\"hash\":\"%1\"}").arg(digest));
    // An ordinary row next to the two secret ones, to show that the copy drops chosen keys and not
    // the whole table.
    desk->db().put(QStringLiteral("last_email"), QStringLiteral("nour@example.com"));
    ASSERT_TRUE(waitTask(desk->backup()));

    const QString copy = backupFolder() + QStringLiteral("/halvora-clinic-2025-03-14.db");
    const auto kv = kvOf(copy);
    EXPECT_FALSE(kv.contains(QStringLiteral("link")));
    EXPECT_FALSE(kv.contains(QStringLiteral("pw:nour@example.com")));
    EXPECT_EQ(kv.value(QStringLiteral("last_email")), QStringLiteral("nour@example.com"));
    // Not even in the file's free pages.
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reads the raw bytes because SQLite can leave the content of deleted rows in the file, where
    // a query no longer finds it.
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains(token.toUtf8()));
    EXPECT_FALSE(bytes.contains(digest.toUtf8()));
    // The live store keeps them.
    EXPECT_TRUE(desk->db().get(QStringLiteral("link")));

    // The mask leaves out Qt's separate bits for the current user and keeps owner, group and
    // others. What remains must be read and write for the owner alone, mode 0600 on Unix.
    EXPECT_EQ(QFileInfo(copy).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The folder also needs the owner's execute bit, without which it could not be entered: mode
    // 0700.
    EXPECT_EQ(QFileInfo(backupFolder()).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(QDir(backupFolder()).entryList({ QStringLiteral("*.part") }, QDir::Files).isEmpty());
}

TEST_F(BackupTest, HomeFolderWithAnApostrophe)
{
    // An apostrophe ends a string literal in SQL, so a path put into a statement unescaped would
    // break it.
    const QString odd = home.filePath(QStringLiteral("O'Neil's home"));
    ASSERT_TRUE(QDir().mkpath(odd));
    // Set after the desk has booted, and the copy still lands there: the folder is worked out when
    // the backup runs.
    qputenv("HOME", odd.toUtf8());
    EXPECT_TRUE(waitTask(desk->backup()));
    EXPECT_TRUE(QFileInfo::exists(
        odd + QStringLiteral("/Documents/Halvora Backups/Clinic/halvora-clinic-2025-03-14.db")));
}

TEST_F(BackupTest, UserProfileComesBeforeHome)
{
    const QString profile = home.filePath(QStringLiteral("profile"));
    // This folder does not exist yet; the backup has to create the whole path. HOME stays set, so
    // both variables compete.
    qputenv("USERPROFILE", profile.toUtf8());
    EXPECT_TRUE(waitTask(desk->backup()));
    // The environment belongs to the whole process, so the variable would otherwise reach later
    // tests.
    qunsetenv("USERPROFILE");
    EXPECT_TRUE(QFileInfo::exists(
        profile + QStringLiteral("/Documents/Halvora Backups/Clinic/halvora-clinic-2025-03-14.db")));
    EXPECT_FALSE(QFileInfo::exists(backupFolder()));
}

TEST_F(BackupTest, WithoutHomeOrWritableFolderNothingChanges)
{
    qunsetenv("HOME");
    EXPECT_FALSE(waitTask(desk->backup()));
    EXPECT_FALSE(desk->db().get(QStringLiteral("last_backup")));

    // A file where the folder should be: the copy cannot be written, the old state stays.
    qputenv("HOME", home.path().toUtf8());
    // Creates only the parent, which leaves the last name free for the blocking file.
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("Documents/Halvora Backups"))));
    QFile blocker(backupFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(waitTask(desk->backup()));
    waitTask(desk->backupIfDue());
    EXPECT_FALSE(desk->db().get(QStringLiteral("last_backup")));
}

TEST_F(BackupTest, TickWaitsAfterACopyThatCouldNotBeWritten)
{
    qint64 monotonic = 1'000'000;
    // The lambda holds a reference, so adding to the variable moves the clock forward.
    Clock::setMonotonic([&monotonic] { return monotonic; });
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("Documents/Halvora Backups"))));
    QFile blocker(backupFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    waitTask(desk->backupIfDue());

    // The disk is fixed: the next ticks wait, and the copy comes a quarter of an hour later.
    ASSERT_TRUE(QFile::remove(backupFolder()));
    monotonic += 60'000;
    waitTask(desk->backupIfDue());
    EXPECT_FALSE(QFileInfo::exists(backupFolder()));
    // Now 60,000 + 900,000 = 960,000 ms have passed since the failed try, which is beyond the
    // quarter of an hour; the tick before came after only 60,000 ms.
    monotonic += 15 * 60'000;
    waitTask(desk->backupIfDue());
    EXPECT_TRUE(QFileInfo::exists(backupFolder() + QStringLiteral("/halvora-clinic-2025-03-14.db")));
}

TEST_F(BackupTest, ACopyWhoseTimeCannotBeStoredStillCountsAndTheFailureIsNoted)
{
    // Refuses just this one key, so other writes to kv still work and the copy itself can succeed.
    desk->db().exec(
        QStringLiteral("CREATE TRIGGER refuse_last_backup BEFORE INSERT ON kv "
                       "WHEN NEW.k = 'last_backup' BEGIN SELECT RAISE(ABORT, 'kv is full'); END"));
    const WarningLog warnings;
    EXPECT_TRUE(waitTask(desk->backup()));
    EXPECT_TRUE(QFileInfo::exists(backupFolder() + QStringLiteral("/halvora-clinic-2025-03-14.db")));
    EXPECT_FALSE(desk->db().get(QStringLiteral("last_backup")));
    EXPECT_TRUE(warnings.has({ QStringLiteral("backup"), QStringLiteral("kv is full") }))
        << warnings.lines().join(u'\n').toStdString();
}
