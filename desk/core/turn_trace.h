#pragma once

#include <QElapsedTimer>
#include <QList>

// Marks of what a turn of the event loop is busy with, for the benchmarks that look for the
// turns that hold the screen longest. Off unless a benchmark turns it on: a mark then costs a
// clock read and an append, and nothing otherwise. Marks are set on the event loop's thread.
namespace TurnTrace {

struct Mark
{
    const char *what; // a text with static storage
    qint64 ns; // on the clock that now() reads
};

// Starts (or stops) recording; starting clears what was recorded.
void setEnabled(bool on);
bool enabled();
// What the loop does from now on, until the next mark.
void mark(const char *what);
// The marks recorded since the last take, oldest first; clears them.
QList<Mark> take();
// Nanoseconds on the marks' clock.
qint64 now();

} // namespace TurnTrace
