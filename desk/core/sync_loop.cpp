/*
 * Times the sync with two timers: a repeating beat that calls the tick callback, and a single-shot
 * timer that calls the settled callback once local changes pause. Neither starts a run itself;
 * due() only answers from the times and state passed in, plus the stored pace start.
 */
#include "sync_loop.h"

#include "desk.h"
#include "shared_run.h"

namespace SyncPacing {

constexpr int tickMs = 10000;
constexpr qint64 idleAfterMs = 300 * 1000;
constexpr qint64 activePaceMs = 30 * 1000;
constexpr qint64 idlePaceMs = 120 * 1000;
constexpr qint64 offlineRetryMs = 20 * 1000;

} // namespace SyncPacing

SyncLoop::SyncLoop(QObject *parent, std::function<void()> tick, std::function<void()> settled)
    : m_parent(parent)
    , m_tick(std::move(tick))
    , m_settled(std::move(settled))
{ }

SyncLoop::~SyncLoop() = default;

void SyncLoop::start()
{
    if (!m_beat) {
        // Created on first use and owned by the parent; the QPointer turns null if the parent
        // deletes it.
        m_beat = new QTimer(m_parent);
        m_beat->setInterval(SyncPacing::tickMs);
        QObject::connect(m_beat, &QTimer::timeout, m_parent, [this] { m_tick(); });
    }
    m_beat->start();
}

void SyncLoop::stop()
{
    if (m_beat)
        m_beat->stop();
}

void SyncLoop::stopAll()
{
    stop();
    if (m_debounceTimer)
        m_debounceTimer->stop();
}

void SyncLoop::changedLocally()
{
    if (!m_debounceTimer) {
        m_debounceTimer = new QTimer(m_parent);
        m_debounceTimer->setSingleShot(true);
        QObject::connect(m_debounceTimer, &QTimer::timeout, m_parent, [this] { m_settled(); });
    }
    // Starting a running timer restarts its wait: with the default 2000 ms, changes at 0 and 1500
    // ms settle once, at 3500 ms.
    m_debounceTimer->start(debounce);
}

bool SyncLoop::active(const QDateTime &lastActivity, const QDateTime &now)
{
    // An activity time later than now gives a negative difference and counts as active.
    return lastActivity.msecsTo(now) < SyncPacing::idleAfterMs;
}

bool SyncLoop::due(const QDateTime &now, const QDateTime &lastActivity,
                   const std::optional<QDateTime> &lastSync, SyncState state) const
{
    // Once set, the pace start takes precedence over lastSync, even if lastSync is newer. With
    // neither, a run is due at once.
    const std::optional<QDateTime> start = m_paceStart ? m_paceStart : lastSync;
    if (!start)
        return true;
    // A clock set back makes the elapsed time negative: that counts as due, never as "not yet".
    const qint64 elapsed = start->msecsTo(now);
    const bool idle = !active(lastActivity, now);
    // At 40 s elapsed an active user is due (30 s), while an idle one waits until 120 s. Offline
    // shortens either wait to 20 s.
    if (elapsed < 0 || elapsed >= (idle ? SyncPacing::idlePaceMs : SyncPacing::activePaceMs))
        return true;
    return state == SyncState::offline && elapsed >= SyncPacing::offlineRetryMs;
}

void SyncLoop::ended(const std::shared_ptr<SharedRun> &run)
{
    // Compares object identity, so a late ending of an old run cannot clear a newer one.
    if (m_running == run)
        m_running.reset();
}
