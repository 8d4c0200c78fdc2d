/*
 * Awaits the task in a coroutine frame that holds task and text, and logs whatever exception comes
 * out.
 */
#include "detached.h"

#include <exception>
#include <utility>

#include <QtGlobal>

QCoro::Task<void> detached(QCoro::Task<void> task, QString failure)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qWarning("%s: %s", qUtf8Printable(failure), error.what());
    } catch (...) {
        qWarning("%s: unknown failure", qUtf8Printable(failure));
    }
}
