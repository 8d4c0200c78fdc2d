#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include <QString>

struct sqlite3;

// Copies the write-ahead log back into the database file from a connection of its own on a
// worker thread, so that no commit on the interface's thread waits for that copy. The store
// asks for a checkpoint after a commit that left the log long; requests that come while one
// runs are folded into the next.
class WalCheckpointer
{
public:
    explicit WalCheckpointer(QString path);
    ~WalCheckpointer(); // lets a running checkpoint end, then stops
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    void request();
    // Checkpoints that ran to their end (for tests and benchmarks).
    int completed() const;

private:
    void run();

    const QString m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_wanted = false;
    bool m_stopping = false;
    int m_completed = 0;
    std::thread m_thread;
};
