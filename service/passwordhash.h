#pragma once

#include <QByteArray>
#include <QString>

// Salted PBKDF2-SHA256 password hashes and random secrets.
namespace PasswordHash {

struct Hashed
{
    QByteArray salt; // Base64
    QByteArray hash; // Base64
    int iterations = 0;
};

Hashed make(const QString &password, int iterations);
bool matches(const QString &password, const Hashed &stored);
// Hex text of n bytes from the system's secure random source.
QString randomHex(int bytes);
// Hex SHA-256 of a text, how device tokens are kept.
QString tokenDigest(const QString &token);

} // namespace PasswordHash
