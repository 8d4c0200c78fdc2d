/*
 * Compresses a whole body in one pass, into a buffer sized beforehand from zlib's own upper bound.
 */
#include "bodycompression.h"

#include <stdexcept>

#define ZLIB_CONST
#include <zlib.h>

namespace BodyCompression {

QByteArray encode(const QByteArray &body, const QByteArray &encoding)
{
    // Plain MAX_WBITS (15) makes a zlib stream; adding 16 gives 31, zlib's sign for gzip.
    int windowBits = MAX_WBITS;
    if (encoding == "gzip")
        windowBits += 16; // a gzip header and trailer around the stream
    else if (encoding != "deflate")
        throw std::invalid_argument("not a compressing content encoding");

    z_stream stream {};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib refused to start");
    // Room for the worst case lets the single Z_FINISH call below reach Z_STREAM_END.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(body.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<const Bytef *>(body.constData());
    stream.avail_in = uInt(body.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const qsizetype written = qsizetype(stream.total_out);
    // Ended before the result is checked, so the throw below leaves no zlib state behind.
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("zlib could not compress the body");
    out.truncate(written);
    return out;
}

} // namespace BodyCompression
