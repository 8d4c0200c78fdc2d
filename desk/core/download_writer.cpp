/*
 * Streams the chunks of a body through a decoder into a QSaveFile, whose commit replaces the
 * target in one step. The first take creates both, so its encoding holds for the whole body. The
 * first failure drops both, and finish reports it instead of committing.
 */
#include "download_writer.h"

#include <QSaveFile>

DownloadWriter::DownloadWriter(QString target)
    : m_target(std::move(target))
{ }

// Defined here, where QSaveFile is complete: the header only declares it, and unique_ptr needs the
// whole type to delete.
DownloadWriter::~DownloadWriter() = default;

bool DownloadWriter::fail(Failure failure)
{
    // Stays set from here on, so later calls to take stop at their first test.
    m_failure = failure;
    discard();
    return false;
}

void DownloadWriter::discard()
{
    // Destroying an uncommitted QSaveFile removes its temporary file.
    m_file.reset();
    m_decoder.reset();
}

bool DownloadWriter::take(const QByteArray &contentEncoding, QByteArrayView raw)
{
    if (m_failure != Failure::None)
        return false;
    if (!m_decoder) {
        m_decoder = ContentDecoder::forEncoding(contentEncoding);
        if (!m_decoder)
            return fail(Failure::Unreadable);
        m_file = std::make_unique<QSaveFile>(m_target);
        if (!m_file->open(QIODevice::WriteOnly))
            return fail(Failure::Disk);
    }
    m_received += raw.size();
    QByteArray decoded;
    if (!m_decoder->feed(raw, decoded))
        return fail(Failure::Unreadable);
    if (m_file->write(decoded) != decoded.size())
        return fail(Failure::Disk);
    return true;
}

DownloadWriter::Failure DownloadWriter::finish(const QByteArray &contentEncoding,
                                               std::optional<qint64> contentLength)
{
    // An empty body brings no bytes at all: the file is made here.
    if (!take(contentEncoding, {}))
        return m_failure;
    if (!m_decoder->complete() || (contentLength && *contentLength != m_received)) {
        fail(Failure::Cut);
        return m_failure;
    }
    if (!m_file->commit()) {
        fail(Failure::Disk);
        return m_failure;
    }
    m_file.reset();
    m_decoder.reset();
    return m_failure;
}
