// Daily copies of the local database into the user's Documents folder.
#include "clock.h"
#include "desk.h"
#include "timetext.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr qsizetype keptCopies = 7;
constexpr qint64 retryAfterFailureMs = 15 * 60 * 1000;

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

bool Desk::backup(bool force, const QString &suffix)
{
    try {
        const QString tail = !suffix.isEmpty() ? suffix
            : force                            ? QStringLiteral("-before-update")
                                               : QString();
        if (tail.contains(QLatin1Char('/')) || tail.contains(QLatin1Char('\\')))
            return false;
        const QString home = homeFolder();
        const QString folder = backupFolder();
        if (folder.isEmpty() || !makeFolder(home, folder))
            return false;
        const QString path = folder + QLatin1Char('/') + backupName(tail);
        if (QFileInfo::exists(path)) {
            if (!force)
                return true;
            if (!QFile::remove(path))
                return false;
        }
        // VACUUM cannot run inside a transaction; the next attempt will make the copy.
        if (db().inTransaction())
            return false;

        // The copy is made under a working name and takes its real name only when complete
        // and free of secrets, so a failed attempt never leaves a file that passes for a copy.
        const QString working = path + QStringLiteral(".part");
        QFile::remove(working);
        if (!createPrivateFile(working))
            return false;
        bool done = false;
        try {
            db().exec(QStringLiteral("VACUUM INTO ?"), { working });
            done = scrubSecrets(working) && QFile::setPermissions(working, ownerOnlyFile)
                && QFile::rename(working, path);
        } catch (const DbError &) { }
        if (!done) {
            QFile::remove(working);
            return false;
        }

        prune(folder);
        db().put(QStringLiteral("last_backup"), Clock::now().toLocalTime().toString(Qt::ISODateWithMs));
        return true;
    } catch (...) {
        return false;
    }
}

void Desk::backupIfDue()
{
    const QString folder = backupFolder();
    if (!folder.isEmpty() && QFileInfo::exists(folder + QLatin1Char('/') + backupName({})))
        return;
    // A copy that cannot be written (disk full, no permission) is not tried at every tick:
    // each attempt copies the whole database on the interface's thread.
    const qint64 now = Clock::monotonicMs();
    if (now < m_backupRetryAtMs)
        return;
    if (!backup())
        m_backupRetryAtMs = now + retryAfterFailureMs;
}
