// Daily copies of the local database into the user's Documents folder.
#include "clock.h"
#include "desk.h"
#include "time_text.h"

#include <sqlite3.h>

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
constexpr qsizetype keptCopies = 7;

constexpr auto ownerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString homeFolder()
{
    const QString profile = qEnvironmentVariable("USERPROFILE");
    return profile.isEmpty() ? qEnvironmentVariable("HOME") : profile;
}

// Creates the folder with its parents; the folders this program owns are owner-only.
bool makeFolder(const QString &home, const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QString parent = QFileInfo(folder).path(); // ".../Halvora Backups"
    if (parent != home + QStringLiteral("/Documents"))
        QFile::setPermissions(parent, ownerOnlyFolder);
    return QFile::setPermissions(folder, ownerOnlyFolder);
}

// An empty file that only its owner can read, for VACUUM INTO to fill.
bool createPrivateFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnlyFile))
        return false;
    file.close();
    return file.setPermissions(ownerOnlyFile);
}

// Removes the device's link token and the remembered-password digests from a copy, and
// overwrites the freed space so that they cannot be read back from the file.
bool scrubSecrets(const QString &path)
{
    sqlite3 *handle = nullptr;
    const QByteArray name = path.toUtf8();
    const bool opened
        = sqlite3_open_v2(name.constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    const bool scrubbed = opened
        && sqlite3_exec(handle,
                        "PRAGMA journal_mode = OFF;"
                        "PRAGMA secure_delete = ON;"
                        "DELETE FROM kv WHERE k = 'link' OR substr(k, 1, 3) = 'pw:';",
                        nullptr, nullptr, nullptr)
            == SQLITE_OK;
    return sqlite3_close(handle) == SQLITE_OK && scrubbed;
}

// Writes a compacted, consistent copy of the database at source into target (an existing
// empty file) from a connection of its own, while the program's connection stays in use.
bool vacuumInto(const QString &source, const QString &target)
{
    sqlite3 *handle = nullptr;
    bool copied = false;
    if (sqlite3_open_v2(source.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        const QByteArray path = target.toUtf8();
        copied = sqlite3_prepare_v2(handle, "VACUUM INTO ?", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_bind_text(statement, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT)
                == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(handle);
    return copied;
}

void prune(const QString &folder)
{
    const QDir dir(folder);
    QStringList paths;
    for (const QString &name : dir.entryList({ QStringLiteral("*.db") }, QDir::Files))
        paths.append(dir.filePath(name));
    std::sort(paths.begin(), paths.end(), std::greater<> {});
    for (qsizetype index = keptCopies; index < paths.size(); ++index)
        QFile::remove(paths.at(index));
}

// The file work of a copy, on a worker thread. The copy is made under a working name and takes
// its real name only when complete and free of secrets, so a failed attempt never leaves a
// file that passes for a copy.
bool makeCopy(const QString &source, const QString &working, const QString &path, const QString &folder)
{
    const bool done = vacuumInto(source, working) && scrubSecrets(working)
        && QFile::setPermissions(working, ownerOnlyFile) && QFile::rename(working, path);
    if (!done) {
        QFile::remove(working);
        return false;
    }
    prune(folder);
    return true;
}
} // namespace

QString Desk::backupFolder()
{
    const QString home = homeFolder();
    if (home.isEmpty())
        return {};
    return home + QStringLiteral("/Documents/Halvora Backups/Clinic");
}

QString Desk::backupName(const QString &suffix) const
{
    return QStringLiteral("halvora-") + db().kind + QLatin1Char('-') + today() + suffix
        + QStringLiteral(".db");
}

QCoro::Task<bool> Desk::backup(bool force, QString suffix)
{
    QString path;
    QString working;
    QString folder;
    try {
        const QString tail = !suffix.isEmpty() ? suffix
            : force                            ? QStringLiteral("-before-update")
                                               : QString();
        if (tail.contains(QLatin1Char('/')) || tail.contains(QLatin1Char('\\')))
            co_return false;
        const QString home = homeFolder();
        folder = backupFolder();
        if (folder.isEmpty() || !makeFolder(home, folder))
            co_return false;
        path = folder + QLatin1Char('/') + backupName(tail);
        if (QFileInfo::exists(path)) {
            if (!force)
                co_return true;
            if (!QFile::remove(path))
                co_return false;
        }
        working = path + QStringLiteral(".part");
        QFile::remove(working);
        if (!createPrivateFile(working))
            co_return false;
    } catch (...) {
        co_return false;
    }

    const QPointer<Desk> self(this);
    QFuture<bool> copying = QtConcurrent::run(makeCopy, db().path, working, path, folder);
    const bool done = co_await copying;
    if (!done || !self)
        co_return done;
    try {
        db().put(QStringLiteral("last_backup"), Clock::now().toLocalTime().toString(Qt::ISODateWithMs));
    } catch (const DbError &error) {
        // the copy is there; only its time could not be noted
        qWarning("The backup's time could not be stored: %s", error.what());
    } catch (...) {
        qWarning("The backup's time could not be stored: unknown failure");
    }
    co_return true;
}

QCoro::Task<void> Desk::backupIfDue()
{
    // A copy that cannot be written (disk full, no permission) is not tried at every tick.
    if (!m_dailyBackup.mayStart())
        co_return;
    const QString folder = backupFolder();
    if (!folder.isEmpty() && QFileInfo::exists(folder + QLatin1Char('/') + backupName({})))
        co_return;
    m_dailyBackup.started();
    const QPointer<Desk> self(this);
    QCoro::Task<bool> copying = backup();
    const bool done = co_await std::move(copying);
    if (!self)
        co_return;
    m_dailyBackup.ended(done);
}
