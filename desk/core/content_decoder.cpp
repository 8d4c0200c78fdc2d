/*
 * Turns the raw pieces of an HTTP body into plain bytes as they arrive. forEncoding() picks
 * pass-through or zlib, feed() then takes the pieces in order, and complete() is asked once the
 * last has come. The zlib state carries over between calls, so one decoder serves one body.
 */
#include "content_decoder.h"

#include <algorithm>
#include <array>

#define ZLIB_CONST
#include <zlib.h>

const QByteArray ContentDecoder::accepted = QByteArrayLiteral("gzip, deflate");

std::unique_ptr<ContentDecoder> ContentDecoder::forEncoding(const QByteArray &contentEncoding)
{
    const QByteArray name = contentEncoding.trimmed().toLower();
    if (name.isEmpty() || name == "identity")
        return std::unique_ptr<ContentDecoder>(new ContentDecoder(false));
    if (name == "gzip" || name == "x-gzip" || name == "deflate") {
        auto decoder = std::unique_ptr<ContentDecoder>(new ContentDecoder(true));
        // A null stream here means inflateInit2 failed; returned as it is, the decoder would pass
        // compressed bytes through as if they were identity.
        if (!decoder->m_stream)
            return nullptr;
        return decoder;
    }
    return nullptr;
}

ContentDecoder::ContentDecoder(bool compressed)
{
    if (!compressed)
        return;
    auto stream = std::make_unique<z_stream_s>();
    // 15 bits of window, plus 32: the stream's own header says whether it is gzip or zlib.
    if (inflateInit2(stream.get(), MAX_WBITS + 32) == Z_OK)
        m_stream = std::move(stream);
}

ContentDecoder::~ContentDecoder()
{
    if (m_stream)
        inflateEnd(m_stream.get());
}

bool ContentDecoder::feed(QByteArrayView raw, QByteArray &decoded)
{
    if (m_failed)
        return false;
    if (raw.isEmpty())
        return true;
    m_started = true;
    if (!m_stream) {
        decoded.append(raw);
        return true;
    }

    z_stream_s &stream = *m_stream;
    std::array<char, 64 * 1024> out;
    constexpr qsizetype slice = qsizetype(1) << 30; // zlib counts its input in 32 bits
    for (qsizetype from = 0; from < raw.size(); from += slice) {
        const QByteArrayView piece = raw.sliced(from, std::min(slice, raw.size() - from));
        stream.next_in = reinterpret_cast<const Bytef *>(piece.data());
        stream.avail_in = uInt(piece.size());
        for (;;) {
            if (m_ended) {
                // With no input left m_ended stays set, which is what complete() reads afterwards.
                if (stream.avail_in == 0)
                    break;
                // Another stream follows, as gzip members may.
                if (inflateReset(&stream) != Z_OK) {
                    m_failed = true;
                    return false;
                }
                m_ended = false;
            }
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            const int result = inflate(&stream, Z_NO_FLUSH);
            // avail_out is the room inflate left unused: 60,000 left of 65,536 means 5,536 new
            // bytes.
            decoded.append(out.data(), qsizetype(out.size() - stream.avail_out));
            if (result == Z_STREAM_END) {
                m_ended = true;
                continue;
            }
            // No progress without more input: this piece is used up.
            if (result == Z_BUF_ERROR && stream.avail_in == 0)
                break;
            // Damaged data ends up here, and m_failed makes every later feed() and complete()
            // return false.
            if (result != Z_OK) {
                m_failed = true;
                return false;
            }
            // A full output buffer may mean more output is waiting inside zlib, so inflate runs
            // again even without input.
            if (stream.avail_in == 0 && stream.avail_out != 0)
                break;
        }
    }
    return true;
}

bool ContentDecoder::complete() const
{
    if (m_failed)
        return false;
    // Identity bytes carry no end mark, so they count as complete at whatever length they stopped.
    return !m_stream || !m_started || m_ended;
}
