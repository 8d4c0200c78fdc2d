#include "sign_in_guard.h"

#include "clock.h"

namespace SignInLockout {

constexpr int from = 5; // the failure that starts the lockout
constexpr qint64 stepMs = 30000; // added wait per failure from then on

} // namespace SignInLockout

qint64 SignInGuard::secondsLeft() const
{
    const qint64 left = m_lockedUntilMs - Clock::monotonicMs();
    return left > 0 ? left / 1000 + 1 : 0;
}

void SignInGuard::failed()
{
    ++m_failed;
    if (m_failed >= SignInLockout::from)
        m_lockedUntilMs
            = Clock::monotonicMs() + SignInLockout::stepMs * (m_failed - (SignInLockout::from - 1));
}
