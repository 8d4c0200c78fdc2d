// Sync loop, sync state and sync log. (Placeholder bodies until the sync loop lands.)
#include "desk.h"

QCoro::Task<void> Desk::syncNow()
{
    co_return;
}

QCoro::Task<void> Desk::firstSync()
{
    co_return;
}

void Desk::_startLoop() { }

void Desk::_log(const QString &, const QString &, const QString &, const QString &) { }

void Desk::clearLog() { }

QCoro::Task<void> Desk::_sync()
{
    co_return;
}

void Desk::_onLocalChange() { }
