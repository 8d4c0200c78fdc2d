#pragma once

#include <QHash>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// Compiles sql, a single statement, on db to be kept and run many times. Throws DbError when it
// does not compile, or holds no statement or more than one.
sqlite3_stmt *compileStatement(sqlite3 *db, const QString &sql);

// A connection's compiled statements by their text, finalized when the cache is cleared or goes
// (clear it before the connection closes). With a limit, a full cache is emptied before it
// compiles the next text, so that texts built per call (IN lists of varying length) do not grow
// it forever; its user then holds one statement at a time.
class StatementCache
{
public:
    explicit StatementCache(qsizetype limit = 0)
        : m_limit(limit)
    { }
    ~StatementCache() { clear(); }
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    // The statement of sql on db, compiled on first use.
    sqlite3_stmt *get(sqlite3 *db, const QString &sql);
    // Finalizes every statement: the next get() compiles again.
    void clear();

private:
    QHash<QString, sqlite3_stmt *> m_statements;
    const qsizetype m_limit;
};
