// Sync loop, sync state and sync log: when a sync runs, what the user sees of it, and its failures.
#include "api.h"
#include "clock.h"
#include "desk.h"
#include "detached.h"
#include "shared_run.h"

#include <QCoroSignal>
#include <QLocale>

namespace {

constexpr qint64 activeNoticesMs = 55 * 1000;
constexpr qint64 idleNoticesMs = 120 * 1000;
constexpr int logLimit = 60;

// Local time as ISO-8601 with milliseconds and without a zone.
QString localIso(const QDateTime &moment)
{
    return QLocale::c().toString(moment.toLocalTime(), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Milliseconds from then to now; negative when the wall clock was set back.
qint64 since(const QDateTime &then, const QDateTime &now)
{
    return then.msecsTo(now);
}

// How a failed background task of the loop is noted.
QString backgroundFailure()
{
    return QStringLiteral("A background task of the sync loop failed");
}

} // namespace

QCoro::Task<void> Desk::syncNow()
{
    const std::shared_ptr<SharedRun> run = _startRun();
    if (!run)
        co_return;
    if (!run->done)
        co_await qCoro(run.get(), &SharedRun::finished);
    if (run->failure)
        std::rethrow_exception(run->failure);
}

std::shared_ptr<SharedRun> Desk::_startRun()
{
    if (!api || stage == Stage::setup)
        return {};
    if (m_loop.running()) {
        m_loop.repeat();
        return m_loop.running();
    }
    auto run = std::make_shared<SharedRun>();
    m_loop.setRunning(run);
    _drive(run);
    return run;
}

QCoro::Task<void> Desk::_drive(std::shared_ptr<SharedRun> run)
{
    const QPointer<Desk> self(this);
    std::exception_ptr failure;
    try {
        co_await _sync();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        run->finish(failure); // the desk closed during the run
        co_return;
    }
    m_loop.ended(run);
    run->finish(failure);
}

bool Desk::_hasUnsentRows() const
{
    for (const TableDef &def : Schema::forKind(m_db->kind)) {
        if (m_db->one(QStringLiteral("SELECT 1 FROM ") + def.name
                      + QStringLiteral(" WHERE _dirty > 0 LIMIT 1")))
            return true;
    }
    return false;
}

bool Desk::syncRunning() const
{
    return m_loop.running() != nullptr;
}

QCoro::Task<void> Desk::_sync()
{
    const QPointer<Desk> self(this);
    syncState = SyncState::syncing;
    notify();

    std::exception_ptr failure;
    try {
        do {
            m_loop.takeRepeat(); // a fresh pass: an earlier request is answered by it
            // Whole rows go out: a computer with unsent rows first takes in the service's
            // version of them, so that what another computer changed meanwhile is merged into
            // them rather than overwritten by the push. A page that is no page ends the pass
            // here: taken as empty, it would let the push overwrite what it never showed.
            if (_hasUnsentRows())
                co_await _pull(false, PageCheck::strict);
            co_await _push();
            co_await _pull();
        } while (m_loop.takeRepeat());

        syncState = SyncState::idle;
        syncMessage.reset();
        const QDateTime now = Clock::now().toLocalTime();
        lastSync = now;
        m_loop.setPaceStart(now);
        m_db->put(QStringLiteral("last_sync"), localIso(now));

        const bool active = SyncLoop::active(lastActivity, now);
        const qint64 noticesAge = noticesAt ? since(*noticesAt, now) : 0;
        if (!noticesAt || noticesAge < 0 || noticesAge > (active ? activeNoticesMs : idleNoticesMs))
            co_await loadNotices();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) { // the desk closed during the run: nothing to show
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }

    std::exception_ptr handlingFailure;
    if (failure) {
        try {
            _failed(failure);
        } catch (...) {
            handlingFailure = std::current_exception();
        }
    } else {
        const auto hooks = afterSync;
        for (const auto &hook : hooks) {
            // an edition's hook never changes the outcome of the run; its failure is logged
            try {
                co_await hook();
            } catch (const std::exception &error) {
                _log(QStringLiteral("error"), QString::fromUtf8(error.what()));
            } catch (...) {
                _log(QStringLiteral("error"), QStringLiteral("unknown failure"));
            }
        }
    }

    pending = m_db->pending();
    notify();
    if (handlingFailure)
        std::rethrow_exception(handlingFailure);
}

void Desk::_failed(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        if (error.status == 401) {
            _unlinked();
            return;
        }
        syncState = error.offline ? SyncState::offline : SyncState::error;
        syncMessage = error.message;
        // A computer that never synced still needs a start for the offline pacing; it is kept
        // apart from lastSync so that nothing shows a sync that never happened.
        if (!lastSync)
            m_loop.setPaceStart(Clock::now().toLocalTime());
        if (!error.offline)
            _log(QStringLiteral("error"), error.message);
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        syncState = SyncState::error;
        syncMessage = QStringLiteral("تعذّرت المزامنة: ") + text;
        _log(QStringLiteral("error"), text);
    } catch (...) {
        const QString text = QStringLiteral("unknown failure");
        syncState = SyncState::error;
        syncMessage = QStringLiteral("تعذّرت المزامنة: ") + text;
        _log(QStringLiteral("error"), text);
    }
}

QCoro::Task<void> Desk::firstSync()
{
    progress = 0.0;
    progressLabel = QStringLiteral("تجهيز البيانات…");
    notify();

    co_await _pull(true);
    co_await loadNotices();

    progress.reset();
    stage = Stage::ready;
    _startLoop();
    notify();
}

void Desk::_startLoop()
{
    m_loop.start();

    connect(m_db.get(), &LocalDb::changed, this, &Desk::_onStoreChanged, Qt::UniqueConnection);

    _startRun();
    detached(checkUpdate(), backgroundFailure());
    // Every start of the loop tries the day's copy, even soon after a failed one.
    m_dailyBackup.retryNow();
    detached(backupIfDue(), backgroundFailure());
}

void Desk::_tick()
{
    try {
        if (!m_loop.counting(lastSync)) {
            // nothing to count from yet (no run has ended): a run now; the day's copy waits
            _startRun();
            return;
        }
        if (m_loop.due(Clock::now(), lastActivity, lastSync, syncState))
            _startRun();
    } catch (const std::exception &error) {
        // a timer has nobody to report to; the next tick tries again
        qWarning("A tick of the sync loop failed: %s", error.what());
    } catch (...) {
        qWarning("A tick of the sync loop failed: unknown failure");
    }
    detached(backupIfDue(), backgroundFailure());
}

void Desk::_onStoreChanged(LocalDb::ChangeSource source)
{
    // The pull's own notification is not local work: no activity, no debounce.
    if (source == LocalDb::ChangeSource::Local)
        _onLocalChange();
}

void Desk::_onLocalChange()
{
    activity();
    m_loop.changedLocally();
}

void Desk::_log(const QString &type, const QString &text, const QString &table, const QString &id)
{
    const bool error = type == QStringLiteral("error");
    QVariantMap entry;
    entry.insert(QStringLiteral("type"), type);
    entry.insert(QStringLiteral("text"), text);
    entry.insert(QStringLiteral("table"), error && table.isEmpty() ? QVariant() : QVariant(table));
    entry.insert(QStringLiteral("id"), error && id.isEmpty() ? QVariant() : QVariant(id));
    entry.insert(QStringLiteral("at"), localIso(Clock::now()));
    log.prepend(entry);
    while (log.size() > logLimit)
        log.removeLast();
    m_db->putJson(QStringLiteral("sync_log"), { { QStringLiteral("list"), log } });
}

void Desk::clearLog()
{
    log.clear();
    m_db->putJson(QStringLiteral("sync_log"), { { QStringLiteral("list"), QVariantList {} } });
    notify();
}
