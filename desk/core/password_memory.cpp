/*
 * Derives a digest from salt, e-mail and password, either on the caller's thread or on a worker,
 * and compares digests as text. Checking a password means deriving again with the same salt,
 * e-mail and rounds, then calling equal.
 */
#include "password_memory.h"

#include <array>

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QtConcurrent>

// The count is not kept in the digest text, so digests made before a change of this value no
// longer match.
int PasswordMemory::rounds = 130000;

namespace {
QString derive(const QString &salt, const QString &email, const QString &password, int count)
{
    // The e-mail is part of the salt, so one digest never fits another member.
    const QByteArray saltBytes = (salt + QLatin1Char('|') + email.trimmed().toLower()).toUtf8();
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(),
                                                              saltBytes, count, 32);
    return QString::fromLatin1(key.toBase64());
}
} // namespace

QString PasswordMemory::newSalt()
{
    std::array<quint32, 4> words {};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof(words));
    return QString::fromLatin1(bytes.toBase64());
}

QString PasswordMemory::digest(const QString &salt, const QString &email, const QString &password)
{
    return derive(salt, email, password, rounds);
}

// The parameters are taken by value because the coroutine can outlive the call that started it;
// references could dangle once it suspends.
QCoro::Task<QString> PasswordMemory::digestAsync(QString salt, QString email, QString password)
{
    QFuture<QString> future = QtConcurrent::run(&derive, salt, email, password, rounds);
    const QString result = co_await future;
    co_return result;
}

bool PasswordMemory::equal(const QString &a, const QString &b)
{
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    // The lengths of two digests are public (both are Base64 of 32 bytes).
    unsigned difference = left.size() == right.size() ? 0U : 1U;
    const qsizetype length = std::min(left.size(), right.size());
    // A bit that differs in one byte stays set in difference to the end, which is why the loop
    // needs no early exit.
    for (qsizetype index = 0; index < length; ++index)
        difference |= static_cast<unsigned>(static_cast<unsigned char>(left.at(index))
                                            ^ static_cast<unsigned char>(right.at(index)));
    return difference == 0;
}
