#pragma once

#include <functional>

#include <QDateTime>

// The one source of "now" for the whole program. Tests replace it to fix the wall clock
// or to move the monotonic clock without waiting.
class Clock
{
public:
    // Current wall-clock time (UTC-based QDateTime; convert with toLocalTime() where needed).
    static QDateTime now();
    // Milliseconds of a clock that never steps back (for lockouts and pacing).
    static qint64 monotonicMs();

    static void setNow(std::function<QDateTime()> source); // empty function restores the real clock
    static void setMonotonic(std::function<qint64()> source);
    // The replacements in force (empty for the real clocks), so that they can be restored.
    static std::function<QDateTime()> nowReplacement();
    static std::function<qint64()> monotonicReplacement();
};
