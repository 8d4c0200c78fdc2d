#include "attachment_files_data.h"

#include "api.h"
#include "desk.h"
#include "local_db.h"
#include "ulid.h"

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

namespace {

const QString entryPrefix = QStringLiteral("file:");

// Names that stay one plain file name inside the folder, whatever a synced row holds.
bool plainId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return pattern.match(id).hasMatch();
}

bool plainExtension(const QString &extension)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    return pattern.match(extension).hasMatch();
}

// The extension of a stored path: what follows the last dot of its last part.
QString extensionOf(const QString &path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

} // namespace

AttachmentFiles::AttachmentFiles(Desk &desk)
    : m_desk(desk)
{ }

const QStringList &AttachmentFiles::extensions()
{
    static const QStringList all { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                   QStringLiteral("pdf"), QStringLiteral("webp") };
    return all;
}

QString AttachmentFiles::dir() const
{
    const QString folder = QFileInfo(m_desk.db().path).absoluteDir().filePath(QStringLiteral("clinic-files"));
    QDir().mkpath(folder);
    return folder;
}

Rows AttachmentFiles::list(const QString &patientId) const
{
    return m_desk.db().q(
        QStringLiteral("SELECT * FROM cl_attachments WHERE patient_id = ? ORDER BY created_at DESC"),
        { patientId });
}

QString AttachmentFiles::mimeOf(const QString &extension)
{
    if (extension == QStringLiteral("pdf"))
        return QStringLiteral("application/pdf");
    if (extension == QStringLiteral("png"))
        return QStringLiteral("image/png");
    if (extension == QStringLiteral("webp"))
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

AttachmentFiles::Added AttachmentFiles::add(const QString &patientId, const QString &pickedPath)
{
    const QFileInfo picked(pickedPath);
    if (picked.size() > sizeLimit)
        return { Outcome::TooLarge, {} };
    // The picker's filter is the system's; the extension is checked again here.
    const QString extension = picked.suffix().toLower();
    if (!extensions().contains(extension) || !picked.isFile())
        return { Outcome::NotAllowed, {} };

    const QString id = Ulid::next();
    const QString folder = dir();
    const QString copy = QDir(folder).filePath(id + QLatin1Char('.') + extension);
    if (!QFile::copy(pickedPath, copy)) {
        QFile::remove(copy);
        return { Outcome::Failed, {} };
    }
    const QString mime = mimeOf(extension);
    LocalDb &db = m_desk.db();
    const QString entry = entryPrefix + id;
    QVariant userId;
    if (const QString member = m_desk.memberId(); !member.isEmpty())
        userId = member;
    try {
        db.put(entry, copy);
        db.insert(QStringLiteral("cl_attachments"),
                  {
                      { QStringLiteral("id"), id },
                      { QStringLiteral("patient_id"), patientId },
                      { QStringLiteral("title"), picked.completeBaseName() },
                      { QStringLiteral("kind"),
                        mime.startsWith(QStringLiteral("image/")) ? QStringLiteral("image")
                                                                  : QStringLiteral("document") },
                      { QStringLiteral("path"),
                        QStringLiteral("clinic/") + QString::number(db.workspaceId)
                            + QStringLiteral("/desktop/") + id + QLatin1Char('.') + extension },
                      { QStringLiteral("mime"), mime },
                      { QStringLiteral("size"), picked.size() },
                      { QStringLiteral("user_id"), userId },
                  });
    } catch (const std::exception &) {
        // A row without its copy would be pushed empty, and a copy without its row is never
        // shown: neither is kept.
        try {
            db.put(entry, std::nullopt);
        } catch (const std::exception &) { }
        QFile::remove(copy);
        return { Outcome::Failed, {} };
    }
    return { Outcome::Added, id };
}

std::optional<QString> AttachmentFiles::localCopy(const Row &attachment) const
{
    const std::optional<QString> path
        = m_desk.db().get(entryPrefix + s(attachment.value(QStringLiteral("id"))));
    if (!path || path->isEmpty())
        return std::nullopt;
    const QFileInfo copy(*path);
    if (!copy.isFile())
        return std::nullopt;
    // A copy shorter than the size its row records was left cut off (or empty) by an earlier
    // download that took a failed transfer for a whole one: it is fetched again. The row's size
    // is all there is to judge by, so a copy is never refused for being longer, and an empty
    // copy of a row that records no size, or size 0, is a whole empty file.
    const double recorded = n(attachment.value(QStringLiteral("size")));
    if (recorded > 0 && double(copy.size()) < recorded)
        return std::nullopt;
    return path;
}

std::optional<QString> AttachmentFiles::downloadTarget(const Row &attachment) const
{
    const QString id = s(attachment.value(QStringLiteral("id")));
    const QString extension = extensionOf(s(attachment.value(QStringLiteral("path"))));
    if (!plainId(id) || !plainExtension(extension))
        return std::nullopt;
    return QDir(dir()).filePath(id + QLatin1Char('.') + extension);
}

QCoro::Task<std::optional<QString>> AttachmentFiles::download(Row attachment)
{
    const std::optional<QString> target = downloadTarget(attachment);
    QPointer<Api> api = m_desk.api;
    if (!target || !api)
        co_return std::nullopt;
    const QString id = s(attachment.value(QStringLiteral("id")));
    // Copies for the frame: the desk may unlink (and drop its client) while this waits.
    LocalDb *db = &m_desk.db();
    QPointer<LocalDb> store(db);
    try {
        QCoro::Task<void> fetch = api->download(QStringLiteral("file/") + id, *target);
        co_await std::move(fetch);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (!store || !QFileInfo(*target).isFile())
        co_return std::nullopt;
    store->put(entryPrefix + id, *target);
    co_return target;
}

bool AttachmentFiles::canOpen(const QString &path)
{
    return extensions().contains(QFileInfo(path).suffix().toLower());
}

QString AttachmentFiles::sizeText(const QVariant &bytes)
{
    return QString::number(std::llround(n(bytes) / 1024.0)) + QStringLiteral(" KB");
}
