#include "wal_checkpointer.h"

#include <sqlite3.h>

WalCheckpointer::WalCheckpointer(QString path)
    : m_path(std::move(path))
    , m_thread([this] { run(); })
{ }

WalCheckpointer::~WalCheckpointer()
{
    {
        std::lock_guard guard(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void WalCheckpointer::request()
{
    {
        std::lock_guard guard(m_mutex);
        m_wanted = true;
    }
    m_wake.notify_one();
}

int WalCheckpointer::completed() const
{
    std::lock_guard guard(m_mutex);
    return m_completed;
}

void WalCheckpointer::run()
{
    sqlite3 *connection = nullptr;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_wanted || m_stopping; });
            if (m_stopping)
                break;
            m_wanted = false;
        }
        if (!connection
            && sqlite3_open_v2(m_path.toUtf8().constData(), &connection, SQLITE_OPEN_READWRITE, nullptr)
                != SQLITE_OK) {
            sqlite3_close_v2(connection);
            connection = nullptr;
            continue; // the next request tries again
        }
        // Passive: copies what no reader still needs and never waits for the other connection.
        const int rc
            = sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            std::lock_guard guard(m_mutex);
            ++m_completed;
        }
    }
    sqlite3_close_v2(connection);
}
