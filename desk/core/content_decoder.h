#pragma once

#include <memory>

#include <QByteArray>
#include <QByteArrayView>

struct z_stream_s;

// Undoes the Content-Encoding of an answer while its bytes arrive: none ("identity"), "gzip"
// or "deflate". Unlike Qt's own decoding it tells whether the compressed stream reached its
// end, so a body cut off half-way is never taken for a whole one, and it keeps nothing in
// memory beyond the piece at hand.
class ContentDecoder
{
public:
    // The encodings a download asks for, as its "Accept-Encoding".
    static const QByteArray accepted;

    // A decoder for the answer's Content-Encoding header; nothing for one it cannot undo.
    static std::unique_ptr<ContentDecoder> forEncoding(const QByteArray &contentEncoding);
    ~ContentDecoder();

    // Appends the decoded bytes of the next raw piece to `decoded`; false when the body is
    // not a valid stream of its encoding (and from then on).
    bool feed(QByteArrayView raw, QByteArray &decoded);
    // Whether what came so far is a whole body: every compressed stream in it ended and was
    // checked. An empty body counts as whole.
    bool complete() const;

private:
    explicit ContentDecoder(bool compressed);

    std::unique_ptr<z_stream_s> m_stream; // nothing for an identity body
    bool m_failed = false;
    bool m_ended = false; // the last stream reached its end
    bool m_started = false; // some raw bytes came
};
