#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

// Holds the requests of a fault until the test opens it (or the service stops), so that a
// test decides when an answer goes out instead of guessing how long a request takes.
class FaultGate
{
public:
    void open();
    // Blocks the calling request until the gate is open or `stopping` is set.
    void wait(const std::atomic<bool> &stopping);
    // How many requests have reached the gate so far.
    int reached() const;
    bool arrived() const { return reached() > 0; }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_open = false;
    int m_reached = 0;
};

// How the service misbehaves for one endpoint, for tests of the program's failure handling.
struct Fault
{
    int status = 0; // when set, answer with this status and body instead of the real answer
    QByteArray body {}; // the body sent with `status` (JSON or anything else)
    bool drop = false; // close the connection without any answer
    int delayMs = 0; // wait this long first (the real answer follows unless status or drop is set)
    // Close the connection after reading the request, but only when the connection already
    // carried an earlier request (a kept-alive connection that the client reused).
    bool dropReused = false;
    // Handle the request, then close the connection without sending the answer.
    bool dropAnswer = false;
    std::shared_ptr<FaultGate> gate {}; // hold the request here first, until the gate opens
    // Handle the request, then hold its answer here until the gate opens.
    std::shared_ptr<FaultGate> answerGate {};
    // The answer (the real one or `status` with `body`) goes out compressed with this
    // Content-Encoding, "gzip" or "deflate", whatever the request accepts.
    QByteArray encoding {};
    // Only this many bytes of the body (as it goes out, compressed or not) are sent, then the
    // connection closes; the headers announce the whole body. -1 sends all of it.
    qint64 cutAfter = -1;
    // The body (as it goes out) is shortened to this many bytes and the headers announce just
    // those: a well-framed answer whose compressed stream stops short. -1 keeps all of it.
    qint64 shortenTo = -1;
    // "changes" only: the real page, but with a "next" one step past the one the request
    // resumed from, so that the pages never end.
    bool endlessNext = false;
    int times = -1; // how many requests it applies to; -1 until cleared

    // The real answer, once, after a pause of `milliseconds`.
    static Fault delayed(int milliseconds);
    // The real answer, once, held at `gate` until the test opens it.
    static Fault held(std::shared_ptr<FaultGate> gate);
    // Pages of changes that always name a further page, until cleared.
    static Fault endless();
};

// One received request, as the service saw it.
struct JournalEntry
{
    QString method;
    QString path; // the full path, e.g. "/api/desktop/push"
    QMap<QString, QString> query; // decoded query parameters
    QMap<QString, QString> headers; // header names in lower case
    QByteArray body;

    QString header(const QString &name) const { return headers.value(name.toLower()); }
    // The body decoded as a JSON object (empty when it is not one).
    QJsonObject json() const;
};

// Test-only behaviour of the service: faults per endpoint, the journal of requests and the
// size of "changes" pages. Safe to use from any thread.
class TestControls
{
public:
    // `endpoint` is the path under "/api/desktop/" ("push", "notices/read", "latest"); one
    // ending with "/" matches every path that begins with it ("file/"); "*" matches all.
    void setFault(const QString &endpoint, const Fault &fault);
    void clearFaults();
    // The fault for this request, counting it down. Site pages are matched by their path
    // ("/clinic/", "/clinic-report/"), and "*" does not reach them.
    std::optional<Fault> takeFault(const QString &endpoint);

    void record(JournalEntry entry);
    QList<JournalEntry> journal() const;
    // The entries of one endpoint (path under "/api/desktop/"), or of every site page under a
    // path beginning with "/", oldest first.
    QList<JournalEntry> journal(const QString &endpoint) const;
    void clearJournal();

    void setPageSize(int rows);
    int pageSize() const;

    // Whether the connection from this client port carried a request before (and now it has).
    bool connectionReused(int remotePort);
    // A connection that was closed: its port may come back for a new one.
    void forgetConnection(int remotePort);

private:
    mutable std::mutex m_mutex;
    QSet<int> m_connections;
    QMap<QString, Fault> m_faults;
    QList<JournalEntry> m_journal;
    int m_pageSize = 500;
};
