/*
 * Small helpers for the shell's widgets: one cuts a text down to its first grapheme, the other
 * starts a coroutine and lets go of its handle.
 */
#include "shell_common.h"

#include <QTextBoundaryFinder>

QString firstCharacter(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? trimmed.left(end) : trimmed.left(1);
}

namespace {
// Nobody waits for the task, so its failure ends here, as a warning.
QCoro::Task<void> awaitAndWarn(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qWarning("A task of the shell failed: %s", error.what());
    } catch (...) {
        qWarning("A task of the shell failed: unknown failure");
    }
}
} // namespace

void runDetached(QCoro::Task<void> task)
{
    // Dropping the returned task does not stop the coroutine, whose frame owns the moved-in task.
    awaitAndWarn(std::move(task));
}
