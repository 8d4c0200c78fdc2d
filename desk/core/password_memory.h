#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// The remembered password of a member who signed in on this computer: a random salt and a
// slow PBKDF2-HMAC-SHA256 digest of the password, so that signing in works offline while the
// stored digest is costly to guess from.
class PasswordMemory
{
public:
    // Work factor: about 0.3 to 0.5 s per digest on a current computer. Tests lower it.
    static int rounds;

    // Base64 text of 16 random bytes from the system's secure generator.
    static QString newSalt();
    // Base64 text of the digest of password for the trimmed, lower-cased e-mail. Blocking.
    static QString digest(const QString &salt, const QString &email, const QString &password);
    // The same, computed on a worker thread so the event loop stays responsive.
    static QCoro::Task<QString> digestAsync(QString salt, QString email, QString password);
    // Compares two digests in time that does not depend on where they differ.
    static bool equal(const QString &a, const QString &b);
};
