#pragma once

#include "local_db.h"

// One transaction of the sync engine: begun on construction, committed by commit(),
// rolled back when it goes out of scope uncommitted. Unlike LocalDb::tx it notifies nobody.
class DbBatch
{
public:
    explicit DbBatch(LocalDb &db)
        : m_db(db)
    {
        m_db.begin();
    }
    ~DbBatch()
    {
        if (m_open) {
            try {
                m_db.rollback();
            } catch (const DbError &error) {
                // the caller reports the original failure; the rollback's own is only noted
                qWarning("A sync batch could not be rolled back: %s", error.what());
            } catch (...) {
                qWarning("A sync batch could not be rolled back: unknown failure");
            }
        }
    }
    DbBatch(const DbBatch &) = delete;
    DbBatch &operator=(const DbBatch &) = delete;

    void commit()
    {
        m_db.commit();
        m_open = false;
    }

private:
    LocalDb &m_db;
    bool m_open = true;
};
