#pragma once

#include "value.h"

#include <optional>

#include <QCoroTask>
#include <QString>
#include <QStringList>

class Desk;

// A patient's attached files on this computer: each is a synced cl_attachments row, a copy in
// the "clinic-files" folder beside the store (recorded in the key-value entry "file:" + id)
// and, once pushed, a file on the service that other computers download on first opening.
class AttachmentFiles
{
public:
    explicit AttachmentFiles(Desk &desk);

    // 20 MiB: the largest file that is added (and sent with a push).
    static constexpr qint64 sizeLimit = 20971520;
    // What can be picked and what the system is asked to open: passive documents only.
    static const QStringList &extensions();

    // The folder of the local copies, made (with its parents) when missing.
    QString dir() const;
    // The patient's attachments, newest first.
    Rows list(const QString &patientId) const;

    enum class Outcome { Added, TooLarge, NotAllowed, Failed };
    struct Added
    {
        Outcome outcome = Outcome::Failed;
        QString id; // the new attachment, when added
    };
    // Copies a picked file in and records it. Nothing is kept unless all of it succeeds: a
    // failed insert takes the copy and its entry away again.
    Added add(const QString &patientId, const QString &pickedPath);

    // The recorded local copy of an attachment when it is still on the disk and not shorter
    // than the size its row records.
    std::optional<QString> localCopy(const Row &attachment) const;
    // Where a download of the attachment goes: directly in the folder, named after the row's
    // id and the extension of its path; nothing when the id or extension is not a plain name.
    std::optional<QString> downloadTarget(const Row &attachment) const;
    // Downloads the file from the service into its target and records it; the local path, or
    // nothing when that failed (not linked, offline, refused, disk error).
    QCoro::Task<std::optional<QString>> download(Row attachment);

    // Whether the system may be asked to open this file: by its extension, passive types only.
    static bool canOpen(const QString &path);
    static QString mimeOf(const QString &extension);
    // The size as whole kilobytes, halves away from zero: "2 KB".
    static QString sizeText(const QVariant &bytes);

private:
    Desk &m_desk;
};
