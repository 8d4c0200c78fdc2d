/*
 * Cuts live connections by walking the process's own descriptors and shutting down the sockets
 * whose two ports satisfy a predicate. Both public functions only supply the predicate; the
 * template does the lookup and the cut. Outside Linux the template has an empty body, so callers
 * still compile and nothing is cut.
 */
#include "connectiondrop.h"

#include <QDir>
#include <QStringList>

#if defined(Q_OS_LINUX)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace ConnectionDrop {

namespace {

#if defined(Q_OS_LINUX)
int portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    // Matches no real port, so sockets of other families, such as Unix ones, are left alone.
    return -1;
}

template<typename Pick> void shutdownWhere(Pick pick)
{
    const QStringList descriptors
        = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &name : descriptors) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        if (!ok)
            continue;
        sockaddr_storage local {};
        sockaddr_storage peer {};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        // Fails for files and pipes, which are skipped.
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0)
            continue;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0)
            continue; // the listening socket has no peer
        // Shut down, not closed: the descriptor still belongs to the code that opened it.
        if (pick(portOf(local), portOf(peer)))
            ::shutdown(fd, SHUT_RDWR);
    }
}
#else
template<typename Pick> void shutdownWhere(Pick) { }
#endif

} // namespace

void shutdownConnection(int localPort, int remotePort)
{
    shutdownWhere([&](int local, int peer) { return local == localPort && peer == remotePort; });
}

void shutdownAll(int localPort)
{
    shutdownWhere([&](int local, int) { return local == localPort; });
}

} // namespace ConnectionDrop
