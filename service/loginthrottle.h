#pragma once

#include <mutex>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// Slows down password guessing: after too many failures for one e-mail within a minute,
// further attempts are refused until the minute has passed.
class LoginThrottle
{
public:
    explicit LoginThrottle(int failuresPerMinute);

    bool blocked(const QString &email);
    void failed(const QString &email);
    void succeeded(const QString &email);
    void reset();

private:
    QList<QDateTime> &recent(const QString &email);

    std::mutex m_mutex;
    const int m_limit;
    QHash<QString, QList<QDateTime>> m_failures;
};
