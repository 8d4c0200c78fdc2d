/*
 * Carries stop signals from the handler, where hardly any call is allowed, to the event loop: the
 * handler writes one byte into a socket pair, a notifier wakes drain(), and that quits the
 * application. The handler finds the socket through the global writeEnd, which also marks that a
 * watch exists.
 */
#include "quitsignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace {

// Where the handler writes; -1 while nobody watches.
std::atomic<int> writeEnd { -1 };
// An atomic that used a lock inside could deadlock in a signal handler.
static_assert(std::atomic<int>::is_always_lock_free);

// Runs on whichever thread the signal lands on: only async-signal-safe calls.
extern "C" void onStopSignal(int signal)
{
    // The write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const int fd = writeEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = saved;
}

// Non-blocking, so that drain() stops at an empty socket and the handler does not hang on a full
// one; closed on exec, so that started programs do not inherit it.
bool prepare(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0
        && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

} // namespace

// Kept in the order of watched(), which the destructor relies on.
struct QuitSignals::Previous
{
    QList<struct sigaction> actions;
};

const QList<int> &QuitSignals::watched()
{
    static const QList<int> stops { SIGTERM, SIGINT, SIGHUP };
    return stops;
}

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
    , m_previous(std::make_unique<Previous>())
{
    int pair[2];
    if (writeEnd.load() >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return;
    m_read = pair[0];
    m_write = pair[1];
    if (!prepare(m_read) || !prepare(m_write)) {
        ::close(m_read);
        ::close(m_write);
        m_read = m_write = -1;
        return;
    }
    // Set before the handlers go in, so that the first signal already finds a socket.
    writeEnd.store(m_write);
    m_notifier = new QSocketNotifier(m_read, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::drain);

    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : watched()) {
        struct sigaction previous = {};
        ::sigaction(signal, &action, &previous);
        m_previous->actions.append(previous);
    }
}

QuitSignals::~QuitSignals()
{
    if (!isWatching())
        return;
    // The old handlers return before the socket is closed, so that a later signal does not write
    // to a closed descriptor.
    for (qsizetype k = 0; k < watched().size(); ++k)
        ::sigaction(watched().at(k), &m_previous->actions.at(k), nullptr);
    writeEnd.store(-1);
    delete m_notifier;
    ::close(m_read);
    ::close(m_write);
}

void QuitSignals::drain()
{
    unsigned char numbers[64];
    ssize_t count = 0;
    bool any = false;
    while ((count = ::read(m_read, numbers, sizeof numbers)) > 0) {
        any = true;
        for (ssize_t k = 0; k < count; ++k)
            Q_EMIT received(numbers[k]);
    }
    // Several signals read in one go still ask for one quit.
    if (any)
        QCoreApplication::quit();
}
