// Notices, alerts, backup and update. (Placeholder bodies until they land.)
#include "desk.h"

QCoro::Task<void> Desk::loadNotices()
{
    // The co_return makes this body a coroutine, so callers get a task they can await even though
    // there is nothing to wait for.
    co_return;
}

QCoro::Task<void> Desk::readNotices(std::optional<QString>)
{
    co_return;
}

void Desk::alert(const QString &, const QString &, const QString &) { }

void Desk::backup(bool) { }

QCoro::Task<void> Desk::checkUpdate()
{
    co_return;
}

bool Desk::_newer(const QString &) const
{
    // Every version passed in is answered with false.
    return false;
}

QCoro::Task<void> Desk::installUpdate()
{
    co_return;
}

QCoro::Task<void> Desk::_toastNew()
{
    co_return;
}
