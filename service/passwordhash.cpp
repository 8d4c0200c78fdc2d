/*
 * Derives a key from a password and a random salt, and later checks a password by deriving it
 * again. make() returns the salt, the key and the iteration count together, and matches() uses the
 * stored salt and count, so a higher count for new passwords leaves older hashes valid. The same
 * random source also supplies secrets as hex text.
 */
#include "passwordhash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace PasswordHash {

namespace {

QByteArray randomBytes(int count)
{
    // The array starts with undefined content, and the loop below fills each byte with a value
    // from 0 to 255.
    QByteArray bytes(count, Qt::Uninitialized);
    for (int index = 0; index < count; ++index)
        bytes[index] = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// The key length of 32 bytes is part of the stored format: with another length, existing hashes
// would no longer match.
QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              32);
}

// Compares without leaving early, so the time taken says nothing about the hash.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of all byte pairs, so one unequal pair leaves it non-zero.
    unsigned char diff = 0;
    for (qsizetype index = 0; index < a.size(); ++index)
        diff |= static_cast<unsigned char>(a.at(index) ^ b.at(index));
    return diff == 0;
}

} // namespace

Hashed make(const QString &password, int iterations)
{
    const QByteArray salt = randomBytes(16);
    return { salt.toBase64(), derive(password, salt, iterations).toBase64(), iterations };
}

bool matches(const QString &password, const Hashed &stored)
{
    // Refuses an empty record first: Qt derives no bytes for zero iterations, and two empty arrays
    // would compare as equal.
    if (stored.iterations <= 0 || stored.hash.isEmpty())
        return false;
    const QByteArray salt = QByteArray::fromBase64(stored.salt);
    return sameBytes(derive(password, salt, stored.iterations), QByteArray::fromBase64(stored.hash));
}

// A byte takes two hex digits, so 16 bytes give 32 characters.
QString randomHex(int bytes)
{
    return QString::fromLatin1(randomBytes(bytes).toHex());
}

// Uses no salt, so the same token gives the same digest and a stored one can be found by it.
QString tokenDigest(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace PasswordHash
