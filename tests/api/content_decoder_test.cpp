// Undoing an answer's Content-Encoding piece by piece: whole streams, streams that stop short
// and bodies that are no stream at all.
#include "bodycompression.h"
#include "content_decoder.h"

#include <gtest/gtest.h>

namespace {

// Runs encoded bodies through a ContentDecoder in pieces of chosen sizes and compares the outcome
// with a table of cases. The helper collects two separate verdicts, whether every piece was
// accepted and whether the stream had ended, along with the bytes written so far. A stream cut
// short is therefore valid but not complete, while a damaged one is neither. Running each case at
// several piece sizes shows that the verdicts don't depend on where the body is split.
struct Decoded
{
    bool valid = true;
    bool complete = false;
    QByteArray bytes;
};

// Feeds the body in pieces of `piece` bytes.
Decoded decode(const QByteArray &encoding, const QByteArray &body, qsizetype piece)
{
    Decoded result;
    // An encoding the factory can't undo gives a null decoder, reported as invalid and not
    // complete without feeding anything.
    const std::unique_ptr<ContentDecoder> decoder = ContentDecoder::forEncoding(encoding);
    if (!decoder) {
        result.valid = false;
        return result;
    }
    // Stops at the first refused piece. The last piece may be shorter: 10 bytes in pieces of 7 go
    // in as 7 and 3. An empty body is never fed, so complete() answers for an untouched decoder.
    for (qsizetype from = 0; from < body.size() && result.valid; from += piece)
        result.valid = decoder->feed(QByteArrayView(body).sliced(from, std::min(piece, body.size() - from)),
                                     result.bytes);
    result.complete = decoder->complete();
    return result;
}

} // namespace

TEST(ContentDecoder, OnlyAWholeStreamIsComplete)
{
    QByteArray text;
    for (int line = 0; line < 20000; ++line)
        text += "line " + QByteArray::number(line) + "\n";
    const QByteArray gzip = BodyCompression::encode(text, "gzip");
    const QByteArray deflate = BodyCompression::encode(text, "deflate");
    QByteArray badCheck = gzip;
    // A gzip member ends with four CRC bytes and four length bytes, so this is the third CRC byte.
    // XOR with a nonzero value is certain to change it.
    badCheck[badCheck.size() - 6] = char(badCheck.at(badCheck.size() - 6) ^ 0x5a); // inside the CRC

    struct Case
    {
        const char *name;
        QByteArray encoding;
        QByteArray body;
        bool valid;
        bool complete;
        QByteArray decoded;
    };
    const Case cases[] = {
        { "identity", "identity", text, true, true, text },
        { "no encoding named", "", text, true, true, text },
        { "gzip", "gzip", gzip, true, true, text },
        { "gzip named in capitals", " GZIP ", gzip, true, true, text },
        { "deflate", "deflate", deflate, true, true, text },
        { "two gzip members", "gzip", gzip + BodyCompression::encode("tail", "gzip"), true, true,
          text + "tail" },
        { "empty body", "gzip", {}, true, true, {} },
        { "gzip without its last byte", "gzip", gzip.chopped(1), true, false, {} },
        { "deflate cut half-way", "deflate", deflate.left(deflate.size() / 2), true, false, {} },
        { "a second member begun", "gzip", gzip + gzip.left(5), true, false, {} },
        { "gzip with a wrong check", "gzip", badCheck, false, false, {} },
        { "no stream at all", "gzip", QByteArray("plain text, not compressed"), false, false, {} },
        { "an encoding it cannot undo", "br", gzip, false, false, {} },
    };
    for (const Case &c : cases) {
        // The text is 208,890 bytes, so pieces of 1,048,576 pass each body whole, while 1 and 7
        // split headers and trailers.
        for (const qsizetype piece : { qsizetype(1), qsizetype(7), qsizetype(1) << 20 }) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            const Decoded decoded = decode(c.encoding, c.body, piece);
            EXPECT_EQ(decoded.valid, c.valid);
            EXPECT_EQ(decoded.complete, c.complete);
            // The output of an incomplete stream is left unchecked. Comparing inside EXPECT_TRUE
            // keeps a failure from printing the whole text.
            if (c.complete) {
                EXPECT_TRUE(decoded.bytes == c.decoded);
            }
        }
    }
}
