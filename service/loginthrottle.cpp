/*
 * Keeps the times of failed sign-ins for each e-mail and compares those of the last 60 seconds
 * with a limit. The public methods take the mutex; recent() relies on its caller holding it,
 * because it returns a reference into the shared hash.
 */
#include "loginthrottle.h"

LoginThrottle::LoginThrottle(int failuresPerMinute)
    : m_limit(failuresPerMinute)
{ }

QList<QDateTime> &LoginThrottle::recent(const QString &email)
{
    QList<QDateTime> &times = m_failures[email.trimmed().toLower()];
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-60);
    // Each failure ages out by itself, so the window slides instead of starting afresh every
    // minute.
    times.removeIf([&](const QDateTime &at) { return at < cutoff; });
    return times;
}

bool LoginThrottle::blocked(const QString &email)
{
    std::lock_guard guard(m_mutex);
    // A limit of zero or less turns the throttle off. With a limit of 5, the fifth recent failure
    // blocks the sixth attempt.
    return m_limit > 0 && recent(email).size() >= m_limit;
}

void LoginThrottle::failed(const QString &email)
{
    std::lock_guard guard(m_mutex);
    recent(email).append(QDateTime::currentDateTimeUtc());
}

void LoginThrottle::succeeded(const QString &email)
{
    std::lock_guard guard(m_mutex);
    m_failures.remove(email.trimmed().toLower());
}

void LoginThrottle::reset()
{
    std::lock_guard guard(m_mutex);
    m_failures.clear();
}
