#pragma once

#include "desk.h"

#include <chrono>

#include <QCoroTask>
#include <QTimer>

// The one door through which tests and benchmarks reach the desk's inner workings: the steps of
// a sync pass one at a time, the loop's timers, the sign-in count. The program never uses it.
class DeskTestAccess
{
public:
    // ---- the steps of a sync pass
    static QCoro::Task<void> push(Desk &desk) { return desk._push(); }
    static QCoro::Task<void> pull(Desk &desk, bool progress = false) { return desk._pull(progress); }
    static QCoro::Task<void> context(Desk &desk, QVariantMap page) { return desk._context(std::move(page)); }
    static void apply(Desk &desk, const TableDef &table, const QVariantList &rows,
                      const QVariantMap &children)
    {
        desk._apply(table, rows, children);
    }
    static void log(Desk &desk, const QString &type, const QString &text, const QString &table = {},
                    const QString &id = {})
    {
        desk._log(type, text, table, id);
    }
    // The most pages one pull fetches (lowered by tests of a service that never stops paging).
    static int &pullPageLimit() { return Desk::pullPageLimit; }

    // ---- the sync loop
    static void startLoop(Desk &desk) { desk._startLoop(); }
    // One beat of the loop, as its timer gives it.
    static void tick(Desk &desk) { desk._tick(); }
    // The loop's timers; nothing until the loop (or a local change) first needs them.
    static QTimer *loopTimer(const Desk &desk) { return desk.m_loop.m_beat.data(); }
    static QTimer *debounceTimer(const Desk &desk) { return desk.m_loop.m_debounceTimer.data(); }
    // Stops the loop's beat, so that only what a test drives runs.
    static void stopLoop(Desk &desk) { desk.m_loop.stop(); }
    static void setDebounce(Desk &desk, std::chrono::milliseconds wait) { desk.m_loop.debounce = wait; }

    // ---- sign-in
    static int failedLogins(const Desk &desk) { return desk.m_signIn.m_failed; }
    static void setFailedLogins(Desk &desk, int count) { desk.m_signIn.m_failed = count; }

    // ---- update
    static bool newer(const Desk &desk, const QString &version) { return desk._newer(version); }
};
