/*
 * Gates the daily copy by a running flag and a monotonic deadline: failing at 90,000,000 ms bars
 * tries until 90,900,000.
 */
#include "daily_backup.h"

#include "clock.h"

namespace DailyBackupTimes {

constexpr qint64 retryAfterFailureMs = 15 * 60 * 1000;

} // namespace DailyBackupTimes

bool DailyBackup::mayStart() const
{
    return !m_running && Clock::monotonicMs() >= m_retryAtMs;
}

void DailyBackup::ended(bool done)
{
    m_running = false;
    if (!done)
        m_retryAtMs = Clock::monotonicMs() + DailyBackupTimes::retryAfterFailureMs;
}
