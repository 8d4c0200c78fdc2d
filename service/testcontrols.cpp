/*
 * Keeps the faults a test has set, the journal of received requests, the page size and the client
 * ports seen so far. A test writes faults and reads the journal while request threads take faults
 * and add entries, so each TestControls method holds the one mutex for its whole body and hands
 * out copies. A FaultGate has a mutex of its own, so a request blocked at a gate does not hold up
 * the other controls.
 */
#include "testcontrols.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QJsonDocument>

namespace {

const QString apiBase = QStringLiteral("/api/desktop/");

bool matches(const QString &key, const QString &endpoint)
{
    if (key == endpoint)
        return true;
    // Desktop endpoints come without a leading slash ("push") and site pages with one, which is
    // how "*" leaves the site pages alone.
    if (key == QLatin1String("*"))
        return !endpoint.startsWith(QLatin1Char('/'));
    return key.endsWith(QLatin1Char('/')) && endpoint.startsWith(key);
}

// A held request never waits longer than this.
constexpr auto gateBound = std::chrono::seconds(60);

} // namespace

Fault Fault::delayed(int milliseconds)
{
    Fault fault;
    fault.delayMs = milliseconds;
    fault.times = 1;
    return fault;
}

Fault Fault::held(std::shared_ptr<FaultGate> gate)
{
    Fault fault;
    fault.gate = std::move(gate);
    fault.times = 1;
    return fault;
}

Fault Fault::endless()
{
    Fault fault;
    fault.endlessNext = true;
    return fault;
}

void FaultGate::open()
{
    {
        std::lock_guard guard(m_mutex);
        m_open = true;
    }
    m_wake.notify_all();
}

void FaultGate::wait(const std::atomic<bool> &stopping)
{
    std::unique_lock lock(m_mutex);
    // Counted before the wait, so a test can see that the request has arrived while it is still
    // held. wait_for gives up the mutex while it sleeps, which lets reached() and open() in.
    ++m_reached;
    // The service's stop does not know this gate: look at its flag now and then. A gate the
    // test forgot to open lets the request go after a bound, so it cannot hang a run.
    const auto giveUp = std::chrono::steady_clock::now() + gateBound;
    while (!m_open && !stopping && std::chrono::steady_clock::now() < giveUp)
        m_wake.wait_for(lock, std::chrono::milliseconds(20));
}

int FaultGate::reached() const
{
    std::lock_guard guard(m_mutex);
    return m_reached;
}

QJsonObject JournalEntry::json() const
{
    return QJsonDocument::fromJson(body).object();
}

void TestControls::setFault(const QString &endpoint, const Fault &fault)
{
    std::lock_guard guard(m_mutex);
    m_faults.insert(endpoint, fault);
}

void TestControls::clearFaults()
{
    std::lock_guard guard(m_mutex);
    m_faults.clear();
}

std::optional<Fault> TestControls::takeFault(const QString &endpoint)
{
    std::lock_guard guard(m_mutex);
    // The map is walked in key order and the first match wins: with both "*" and "push" set, "*"
    // sorts first and is taken.
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!matches(it.key(), endpoint))
            continue;
        // Copied before the erase below destroys the stored one. With times 2 the first request
        // leaves 1 and the second removes the fault; -1 is not counted down.
        const Fault fault = it.value();
        if (it->times > 0 && --it->times == 0)
            m_faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

void TestControls::record(JournalEntry entry)
{
    std::lock_guard guard(m_mutex);
    m_journal.append(std::move(entry));
}

QList<JournalEntry> TestControls::journal() const
{
    std::lock_guard guard(m_mutex);
    return m_journal;
}

QList<JournalEntry> TestControls::journal(const QString &endpoint) const
{
    std::lock_guard guard(m_mutex);
    QList<JournalEntry> result;
    std::copy_if(m_journal.cbegin(), m_journal.cend(), std::back_inserter(result),
                 [&](const JournalEntry &entry) {
                     // A site path ("/clinic/") takes every page under it.
                     if (endpoint.startsWith(QLatin1Char('/')))
                         return entry.path.startsWith(endpoint);
                     return entry.path == apiBase + endpoint;
                 });
    return result;
}

void TestControls::clearJournal()
{
    std::lock_guard guard(m_mutex);
    m_journal.clear();
}

void TestControls::setPageSize(int rows)
{
    std::lock_guard guard(m_mutex);
    m_pageSize = std::clamp(rows, 1, 5000);
}

int TestControls::pageSize() const
{
    std::lock_guard guard(m_mutex);
    return m_pageSize;
}

bool TestControls::connectionReused(int remotePort)
{
    std::lock_guard guard(m_mutex);
    // Asking also registers the port, so ask once per request: a second call for the same request
    // would answer true.
    if (m_connections.contains(remotePort))
        return true;
    m_connections.insert(remotePort);
    return false;
}

void TestControls::forgetConnection(int remotePort)
{
    std::lock_guard guard(m_mutex);
    m_connections.remove(remotePort);
}
