#pragma once

#include <QByteArray>

// A body compressed as an HTTP Content-Encoding, for the test controls that send an answer
// compressed: "gzip" (RFC 1952) or "deflate" (a zlib stream, RFC 1950). Throws
// std::invalid_argument for any other name.
namespace BodyCompression {

QByteArray encode(const QByteArray &body, const QByteArray &encoding);

} // namespace BodyCompression
