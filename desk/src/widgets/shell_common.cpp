/*
 * Takes the first visible character of a text, and runs a coroutine that nobody waits for,
 * dropping whatever it throws.
 */
#include "shell_common.h"

#include <QTextBoundaryFinder>

QString firstCharacter(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // One visible character can span several UTF-16 units, which left(1) would split.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? trimmed.left(end) : trimmed.left(1);
}

namespace {
QCoro::Task<void> swallow(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) { }
}
} // namespace

void runDetached(QCoro::Task<void> task)
{
    swallow(std::move(task));
}
