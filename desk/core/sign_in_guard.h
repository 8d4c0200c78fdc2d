#pragma once

#include <QtGlobal>

// The lockout of staff sign-in on this computer: failed sign-ins are counted, and from the
// fifth on each one makes the next try wait longer.
class SignInGuard
{
public:
    // Seconds still to wait before a sign-in may be tried (0 when none).
    qint64 secondsLeft() const;
    // A sign-in failed: counted, and the wait grows once the lockout has begun.
    void failed();
    // A sign-in succeeded: the count starts again.
    void succeeded() { m_failed = 0; }

private:
    friend class DeskTestAccess;

    int m_failed = 0;
    qint64 m_lockedUntilMs = 0; // monotonic ms before which no sign-in is tried
};
