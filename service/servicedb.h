#pragma once

#include "servicesql.h"

#include <mutex>

#include <QString>

// The service's data file and the lock every store takes around its work: the HTTP
// server answers on several threads, and tests seed from theirs.
class ServiceDb
{
public:
    explicit ServiceDb(const QString &path);

    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(m_mutex); }
    SqlDatabase &sql() { return m_sql; }

    // "yyyy-MM-dd HH:mm:ss" in UTC, the program's own time text.
    static QString now();

private:
    void migrate();

    std::recursive_mutex m_mutex;
    SqlDatabase m_sql;
};
