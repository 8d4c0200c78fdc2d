#pragma once

// Guards for the process-wide settings that tests change: each sets a value for its scope and
// puts the former one back when it ends, also when the test fails halfway.

#include "clock.h"
#include "money.h"
#include "password_memory.h"

#include <ctime>
#include <functional>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QDateTime>
#include <QString>

class ScopedCurrency
{
public:
    explicit ScopedCurrency(const QString &code)
        : m_saved(std::exchange(Money::currency, code))
    { }
    ~ScopedCurrency() { Money::currency = m_saved; }
    ScopedCurrency(const ScopedCurrency &) = delete;
    ScopedCurrency &operator=(const ScopedCurrency &) = delete;

private:
    QString m_saved;
};

class ScopedPasswordRounds
{
public:
    explicit ScopedPasswordRounds(int rounds)
        : m_saved(std::exchange(PasswordMemory::rounds, rounds))
    { }
    ~ScopedPasswordRounds() { PasswordMemory::rounds = m_saved; }
    ScopedPasswordRounds(const ScopedPasswordRounds &) = delete;
    ScopedPasswordRounds &operator=(const ScopedPasswordRounds &) = delete;

private:
    int m_saved;
};

// Sets a process-wide value, such as a limit or a test hook's cap, for the scope.
template<typename T> class ScopedValue
{
public:
    ScopedValue(T &value, T scoped)
        : m_value(value)
        , m_saved(std::exchange(value, scoped))
    { }
    ~ScopedValue() { m_value = m_saved; }
    ScopedValue(const ScopedValue &) = delete;
    ScopedValue &operator=(const ScopedValue &) = delete;

private:
    T &m_value;
    T m_saved;
};

// A process-wide limit, such as a time limit in milliseconds.
using ScopedLimit = ScopedValue<int>;

// Replaces the wall clock (an empty source means the real one) for the scope.
class ScopedClock
{
public:
    explicit ScopedClock(std::function<QDateTime()> source = {})
        : m_saved(Clock::nowReplacement())
    {
        Clock::setNow(std::move(source));
    }
    ~ScopedClock() { Clock::setNow(m_saved); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;

    void set(std::function<QDateTime()> source) { Clock::setNow(std::move(source)); }

private:
    std::function<QDateTime()> m_saved;
};

// Sets (or, with nothing, removes) an environment variable such as HOME for the scope.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const std::optional<QByteArray> &value)
        : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_saved = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_saved)
            qputenv(m_name, *m_saved);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    std::optional<QByteArray> m_saved;
};

// Switches the process's local time zone (TZ, which the C library and so Qt read) for the scope.
class ScopedZone
{
public:
    explicit ScopedZone(const QByteArray &zone)
    {
        if (qEnvironmentVariableIsSet("TZ"))
            m_saved = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedZone()
    {
        if (m_saved)
            qputenv("TZ", *m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedZone(const ScopedZone &) = delete;
    ScopedZone &operator=(const ScopedZone &) = delete;

private:
    std::optional<QByteArray> m_saved;
};
