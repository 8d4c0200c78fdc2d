#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QDateTime>
#include <QPointer>
#include <QTimer>

class SharedRun;
enum class SyncState;

// The sync loop's own state, kept by the desk: the beat of the loop, the wait after a local
// change, the flag that repeats a pass at once, the run in flight and where the pacing counts
// from. The desk decides what a run does; this says when one is due.
class SyncLoop
{
public:
    // tick runs at every beat of the loop, settled once the local changes have rested for
    // the debounce; both run on the timers of parent.
    SyncLoop(QObject *parent, std::function<void()> tick, std::function<void()> settled);
    ~SyncLoop();

    SyncLoop(const SyncLoop &) = delete;
    SyncLoop &operator=(const SyncLoop &) = delete;

    // Starts (or restarts) the beat.
    void start();
    // Stops the beat; a run in flight goes on.
    void stop();
    // Stops the beat and the wait after local changes (the desk is closing).
    void stopAll();
    // A local change: the settled callback runs once the changes have rested for the debounce.
    void changedLocally();

    // Whether the pacing has a start to count from (a sync that ended, well or not).
    bool counting(const std::optional<QDateTime> &lastSync) const { return m_paceStart || lastSync; }
    // Whether the pacing makes a run due now, given the last user activity, the last
    // successful sync and the sync state.
    bool due(const QDateTime &now, const QDateTime &lastActivity, const std::optional<QDateTime> &lastSync,
             SyncState state) const;
    // Whether the user worked recently enough to count as active.
    static bool active(const QDateTime &lastActivity, const QDateTime &now);

    // The pass repeats at once (a push that reached its limit, a sync asked for during a run).
    void repeat() { m_again = true; }
    // Whether the pass was asked to repeat; the request is consumed.
    bool takeRepeat() { return std::exchange(m_again, false); }

    // The run in flight, or nothing.
    const std::shared_ptr<SharedRun> &running() const { return m_running; }
    void setRunning(std::shared_ptr<SharedRun> run) { m_running = std::move(run); }
    // The run ended; a newer one in flight is left alone.
    void ended(const std::shared_ptr<SharedRun> &run);

    // Where the pacing counts from: the last success, or the last failure of a computer that
    // never synced (which has no last sync to show).
    void setPaceStart(const QDateTime &start) { m_paceStart = start; }

    // From the last local change to its run.
    std::chrono::milliseconds debounce { 2000 };

private:
    friend class DeskTestAccess;

    QObject *m_parent;
    std::function<void()> m_tick;
    std::function<void()> m_settled;
    QPointer<QTimer> m_beat;
    QPointer<QTimer> m_debounceTimer;
    bool m_again = false;
    std::shared_ptr<SharedRun> m_running;
    std::optional<QDateTime> m_paceStart;
};
