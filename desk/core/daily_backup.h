#pragma once

#include <QtGlobal>

// When the daily copy of the store may be tried: never while one is under way, and after a
// failed copy (disk full, no permission) not before a while has passed.
class DailyBackup
{
public:
    // Nothing under way and no wait after a failure.
    bool mayStart() const;
    void started() { m_running = true; }
    // The copy ended; a failed one makes the next try wait.
    void ended(bool done);
    // The next try may come at once (every start of the sync loop tries the day's copy).
    void retryNow() { m_retryAtMs = 0; }

private:
    qint64 m_retryAtMs = 0; // after a failed copy the tick waits until then (monotonic ms)
    bool m_running = false; // a daily copy is under way
};
