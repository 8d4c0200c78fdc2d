/*
 * Answers each time query from a replacement function when one is set, and from the real clock
 * otherwise. Both replacements live in function-local statics, created on first use, so setters,
 * getters and queries share them for the whole process.
 */
#include "clock.h"

#include <QElapsedTimer>

namespace {
std::function<QDateTime()> &nowSource()
{
    static std::function<QDateTime()> source;
    return source;
}

std::function<qint64()> &monotonicSource()
{
    static std::function<qint64()> source;
    return source;
}
} // namespace

QDateTime Clock::now()
{
    const auto &source = nowSource();
    return source ? source() : QDateTime::currentDateTimeUtc();
}

qint64 Clock::monotonicMs()
{
    const auto &source = monotonicSource();
    if (source)
        return source();
    // Counts from the first real reading, not from program start, so readings compare only within
    // one run.
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    // Offset so that 0 means "long ago" for callers that start from zero.
    return timer.elapsed() + 24LL * 3600 * 1000;
}

void Clock::setNow(std::function<QDateTime()> source)
{
    nowSource() = std::move(source);
}

void Clock::setMonotonic(std::function<qint64()> source)
{
    monotonicSource() = std::move(source);
}

std::function<QDateTime()> Clock::nowReplacement()
{
    return nowSource();
}

std::function<qint64()> Clock::monotonicReplacement()
{
    return monotonicSource();
}
