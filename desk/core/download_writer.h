#pragma once

#include "content_decoder.h"

#include <memory>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QSaveFile;

// Writes the body of one download, decoded, to a temporary file beside the target, and puts
// it in place of the target only when the body came whole. Until then, and after any failure,
// the target stays as it was.
class DownloadWriter
{
public:
    enum class Failure {
        None,
        Unreadable, // an encoding it cannot undo, or a body that is no valid stream of it
        Cut, // fewer bytes than announced, or a compressed stream that did not reach its end
        Disk, // the file could not be written or put in place
    };

    explicit DownloadWriter(QString target);
    ~DownloadWriter();

    // Takes the next raw bytes of the body, encoded as the answer's Content-Encoding says;
    // false once the download has failed.
    bool take(const QByteArray &contentEncoding, QByteArrayView raw);
    Failure failure() const { return m_failure; }
    // Puts the file in place when nothing failed, the stream ended and, when the answer gave
    // its length, exactly that many raw bytes came (the length of the compressed body, for
    // a compressed one). Otherwise the temporary file goes and the target stays.
    Failure finish(const QByteArray &contentEncoding, std::optional<qint64> contentLength);
    // Drops what was written; the target stays as it was.
    void discard();

private:
    bool fail(Failure failure);

    const QString m_target;
    std::unique_ptr<QSaveFile> m_file; // open from the first bytes until finished or dropped
    std::unique_ptr<ContentDecoder> m_decoder;
    qint64 m_received = 0; // raw bytes, as they came over the connection
    Failure m_failure = Failure::None;
};
