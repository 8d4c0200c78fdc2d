#include "turn_trace.h"

namespace {

struct TurnTraceState
{
    bool on = false;
    QElapsedTimer clock;
    QList<TurnTrace::Mark> marks;
};

TurnTraceState &turnTraceState()
{
    static TurnTraceState state;
    return state;
}

} // namespace

namespace TurnTrace {

void setEnabled(bool on)
{
    TurnTraceState &state = turnTraceState();
    state.on = on;
    state.marks.clear();
    if (on && !state.clock.isValid())
        state.clock.start();
}

bool enabled()
{
    return turnTraceState().on;
}

void mark(const char *what)
{
    TurnTraceState &state = turnTraceState();
    if (state.on)
        state.marks.append({ what, state.clock.nsecsElapsed() });
}

QList<Mark> take()
{
    return std::exchange(turnTraceState().marks, {});
}

qint64 now()
{
    TurnTraceState &state = turnTraceState();
    if (!state.clock.isValid())
        state.clock.start();
    return state.clock.nsecsElapsed();
}

} // namespace TurnTrace
