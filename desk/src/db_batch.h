#pragma once

#include "localdb.h"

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
            } catch (...) {
                // the store reports the original failure; a failed rollback adds nothing to it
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
